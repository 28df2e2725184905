// Link templates over a small shared object: clients join and leave its set around their
// counted reference, the last reference destroys it, and an owner deletes its clients.
#include "zolinks.h"

#include <gtest/gtest.h>

#include <vimu/vimu.h>

namespace {

class Shared;

// Notes what happened, so that the order of events can be checked.
struct Journal {
    QStringList events;
};

class Shared : public Server<Shared, TableClient> {
public:
    explicit Shared(Journal& journal) : zJournal(journal) {}
    ~Shared() { zJournal.events.append(QStringLiteral("shared gone, clients %1").arg(clients().size())); }

    void rename(const QStringList& names)
    {
        for (TableClient* client : clients())
            client->columnsAboutToChange(names, zNames);
        const bool longer = names.size() > zNames.size();
        zNames = names;
        for (TableClient* client : clients())
            client->columnsChanged(longer);
    }

private:
    Journal& zJournal;
    QStringList zNames;
};

class Follower : public Server<Shared, TableClient>::Client {
public:
    Follower(const Vimu::Ref<Shared>& shared, Journal& journal, QString name)
        : Client(shared), zJournal(journal), zName(std::move(name))
    {
    }
    ~Follower() override { zJournal.events.append(zName + QStringLiteral(" gone")); }

    void columnsAboutToChange(const QStringList& newNames, const QStringList& oldNames) override
    {
        zJournal.events.append(QStringLiteral("%1 about %2/%3").arg(zName).arg(newNames.size()).arg(oldNames.size()));
    }
    void columnsChanged(bool inserted) override
    {
        zJournal.events.append(QStringLiteral("%1 changed %2").arg(zName).arg(inserted));
    }

private:
    Journal& zJournal;
    QString zName;
};

class Proxy;

class Filter : public ServerOwn<Proxy, PFilter>::Client {
public:
    Filter(Proxy* owner, int& alive) : Client(owner), zAlive(alive) { ++zAlive; }
    ~Filter() override { --zAlive; }
    bool rejects(int sourceRow, const QModelIndex&) const override { return sourceRow % 2 != 0; }

private:
    int& zAlive;
};

class Proxy : public ServerOwn<Proxy, PFilter> {
public:
    bool accepts(int row) const
    {
        for (const PFilter* filter : clients())
            if (filter->rejects(row, QModelIndex()))
                return false;
        return true;
    }
};

class Keys : public BundleClient {
public:
    QList<QSet<int>> seen;
    void bundleChanged(const QSet<int>& keys) override { seen.append(keys); }
};

class LinksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Vimu::init(); }
};

TEST_F(LinksTest, ClientsFollowTheSharedObjectAndTheLastReferenceDestroysIt)
{
    Journal journal;
    Vimu::Ref<Shared> shared(new Shared(journal));
    auto* first = new Follower(shared, journal, QStringLiteral("first"));
    auto* second = new Follower(shared, journal, QStringLiteral("second"));
    EXPECT_EQ(shared->clients().size(), 2);

    shared->rename({QStringLiteral("id"), QStringLiteral("name")});
    EXPECT_EQ(journal.events.count(QStringLiteral("first about 2/0")), 1);
    EXPECT_EQ(journal.events.count(QStringLiteral("second changed 1")), 1);

    // Our own reference goes: the clients keep the object alive.
    Shared* raw = shared;
    shared = Vimu::Ref<Shared>();
    delete first;
    EXPECT_EQ(raw->clients().size(), 1);
    journal.events.clear();

    // The last client leaves the set, then its release destroys the object, which finds no
    // client left.
    delete second;
    EXPECT_EQ(journal.events, (QStringList{QStringLiteral("second gone"), QStringLiteral("shared gone, clients 0")}));
}

TEST_F(LinksTest, OwnerDeletesItsClients)
{
    int alive = 0;
    {
        Proxy proxy;
        new Filter(&proxy, alive);
        auto* early = new Filter(&proxy, alive);
        EXPECT_EQ(alive, 2);
        EXPECT_TRUE(proxy.accepts(2));
        EXPECT_FALSE(proxy.accepts(3));
        // A client deleted before its owner is not deleted a second time.
        delete early;
        EXPECT_EQ(proxy.clients().size(), 1);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST_F(LinksTest, SetKeysAlwaysReports)
{
    Keys keys;
    keys.setKeys({1, 2});
    keys.setKeys({1, 2});
    ASSERT_EQ(keys.seen.size(), 2);
    EXPECT_EQ(keys.seen.at(1), (QSet<int>{1, 2}));
    EXPECT_EQ(keys.keys(), (QSet<int>{1, 2}));
}

} // namespace
