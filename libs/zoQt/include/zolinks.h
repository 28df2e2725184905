// Links between a shared object and the objects that follow it.
//
// Server<T, I> is a mix-in of a shared object T (a shared row table, a bundle, an updater)
// that keeps the set of its clients; T tells them about changes by calling the interface I
// on each. A Server<T, I>::Client holds a counted reference to its T for as long as it
// lives, so the last client (or other holder) to go destroys T:
//
//     struct Table : Server<Table, TableClient> { void rename(...) { for (auto* c : clients()) ... } };
//     struct Model : QModel, Server<Table, TableClient>::Client {
//         explicit Model(const Vimu::Ref<Table>& t) : Client(t) {}
//         void columnsAboutToChange(const QStringList&, const QStringList&) override;
//         void columnsChanged(bool inserted) override;
//     };
//
// ServerOwn<P, I> is a mix-in of an owner P (a proxy model) whose clients (filters, sorters)
// it owns: destroying P deletes them.
//
// The client interfaces: TableClient (a shared table's column list changes), BundleClient
// (a bundle of links changed, for the keys the client follows), PFilter and PSorter (the
// filtering and sorting parts of a proxy).
//
// Only the counted references lock (the base library's reference lock); the client sets are
// used by one thread, the GUI thread.
#pragma once

#include <vimu/ref.h>

#include <QModelIndex>
#include <QSet>
#include <QStringList>

#include <utility>

template <class T, class I> class Server {
public:
    class Client : public I {
    public:
        // Holds `server` and joins its set.
        explicit Client(const Vimu::Ref<T>& server) : zServer(server)
        {
            if (!!zServer)
                static_cast<Server&>(*zServer).zClients.insert(this);
        }
        // Leaves the set before letting go of the reference: the release may destroy T.
        ~Client() override
        {
            if (!!zServer)
                static_cast<Server&>(*zServer).zClients.remove(this);
            zServer = Vimu::Ref<T>();
        }
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;

        const Vimu::Ref<T>& server() const { return zServer; }

    private:
        Vimu::Ref<T> zServer;
    };

    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const QSet<I*>& clients() const { return zClients; }

protected:
    ~Server() = default;

private:
    QSet<I*> zClients;
};

template <class P, class I> class ServerOwn {
public:
    class Client : public I {
    public:
        // Joins the owner's set; the owner deletes it.
        explicit Client(P* owner) : zOwner(owner)
        {
            static_cast<ServerOwn&>(*zOwner).zClients.insert(this);
        }
        // A client deleted before its owner leaves the set, so the owner never deletes it a
        // second time; while the owner deletes its clients the set is already empty.
        ~Client() override
        {
            if (zOwner)
                static_cast<ServerOwn&>(*zOwner).zClients.remove(this);
        }
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;

        P* owner() const { return zOwner; }

    private:
        P* zOwner;
    };

    ServerOwn() = default;
    ServerOwn(const ServerOwn&) = delete;
    ServerOwn& operator=(const ServerOwn&) = delete;

    const QSet<I*>& clients() const { return zClients; }

protected:
    ~ServerOwn()
    {
        const QSet<I*> owned = std::exchange(zClients, QSet<I*>());
        for (I* client : owned)
            delete client;
    }

private:
    QSet<I*> zClients;
};

// A follower of a shared table's column list.
class TableClient {
public:
    virtual ~TableClient() = default;
    // Before the table takes the new names.
    virtual void columnsAboutToChange(const QStringList& newNames, const QStringList& oldNames) = 0;
    // After it took them; `inserted` when the new list is the longer one.
    virtual void columnsChanged(bool inserted) = 0;
};

// A follower of a bundle of links, for the local ids of the bundle's first side it keeps.
class BundleClient {
public:
    virtual ~BundleClient() = default;
    // Always called with the client's own keys.
    virtual void bundleChanged(const QSet<int>& keys) = 0;
    // Keeps the keys and reports them, also when they did not change.
    void setKeys(const QSet<int>& keys)
    {
        zKeys = keys;
        bundleChanged(zKeys);
    }
    const QSet<int>& keys() const { return zKeys; }

private:
    QSet<int> zKeys;
};

// The filtering part of a proxy.
class PFilter {
public:
    virtual ~PFilter() = default;
    // True to hide the source row.
    virtual bool rejects(int sourceRow, const QModelIndex& sourceParent) const = 0;
};

// The sorting part of a proxy.
class PSorter {
public:
    virtual ~PSorter() = default;
    // 0: no decision; odd: left sorts first; even and not 0: it does not.
    virtual int compare(const QModelIndex& left, const QModelIndex& right) const = 0;
};
