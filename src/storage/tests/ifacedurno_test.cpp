// The storage client object: the connect procedure row by row (the in-process agent, a
// storage server polled every 500 ms until it answers, the universe's storage site adopted
// once its path is usable, the fallback question), the file events from the clients'
// threads, the log-off reset and the questions about active transfers.
#include "support/durnotest.h"

#include <ifaceDurno/creatorthumbs.h>
#include <ifaceDurno/durnoobject.h>
#include <ifaceDurno/hashtext.h>

#include "cachedbmodels.h"
#include "cachemanager.h"
#include "engine/vimuqt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>

#include <filesystem>

using AgentTest::text;
using StorageTest::vs;

namespace {

class Connect : public DurnoTest::Fixture {
protected:
    void account(bool local, bool useAuto, const std::string& address, int forcedUpload)
    {
        MainConf::Durnavel& d = host.conf->currentAccount().durnavel;
        d.local.xSet(local);
        d.useAuto.xSet(useAuto);
        d.address.xSet(vs(address));
        host.conf->forcedUpload.xSet(forcedUpload);
    }
    // The universe's sites as the shared sites model holds them: column 10 is the address.
    void siteRows(const QStringList& addresses)
    {
        const CSql::QueryRef batch(new CSql::Query(CSql::WaitAnimation(), QStringLiteral("test")));
        SqlTableModel* model = cache->cacheDbModels->loadModel(DbModelKind::Sites, QVariant(), batch, -1);
        SqlTableRef table(new SqlTable);
        for (int c = 0; c <= 10; ++c)
            table->columns << QStringLiteral("c%1").arg(c);
        for (const QString& a : addresses) {
            SqlTable::Row row;
            for (int c = 0; c < 10; ++c)
                row << QVariant(c);
            row << a;
            table->rows.append(SqlTable::RowRef(new SqlTable::Row(row)));
        }
        model->result(1, table, CacheDbModels::modelProcedure(DbModelKind::Sites, QVariant()), PSql::Params());
    }
    QString canonical(const std::string& name) const
    {
        return QFileInfo(QString::fromStdString(file(name))).canonicalFilePath();
    }
};

TEST_F(Connect, LocalAccountRunsTheInProcessAgent)
{
    account(true, false, "localhost:45430", 0);
    const Vimu::Ref<IDurno::Client> client = durno->connectStorage("tester");
    ASSERT_TRUE(~client);
    EXPECT_TRUE(client->waitConnected(Vimu::Timer(30.0))) << log();
    EXPECT_TRUE(durno->isLocalStorage());
    EXPECT_TRUE(~durno->agentThread());
    EXPECT_EQ(QFileInfo(durno->storagePath()).canonicalFilePath(), canonical("root"));
    EXPECT_FALSE(durno->sitePolling());
    EXPECT_TRUE(logHas("Local Durnavel Storage - ")) << log();
    EXPECT_EQ(durno->host(), QString("127.0.0.1:%1").arg(localPort));
    // Nothing moves, nothing is asked of a table that has no such kind.
    EXPECT_FALSE(durno->hasActiveTransfers(IDurno::ioExports));
    EXPECT_FALSE(durno->hasActiveTransfers(IDurno::ioUploads));
    const QString h = QString(64, QLatin1Char('a'));
    EXPECT_FALSE(durno->transferProgress(h, IDurno::ioExports).isValid());
    EXPECT_FALSE(durno->transferProgress(h, IDurno::ioDownloads).isValid());
}

TEST_F(Connect, ARemoteAccountInSeveralUniversesUsesTheLocalAgentAsLocalStorage)
{
    // Not one universe and no forced upload: the in-process agent serves, and it is what
    // counts as local, so its exports go on to the sites.
    account(false, true, siteControl(), 0);
    durno->connectStorage("tester");
    EXPECT_TRUE(durno->isLocalStorage());
    EXPECT_FALSE(durno->connectPolling());
    EXPECT_EQ(durno->host(), QString("127.0.0.1:%1").arg(localPort));
}

TEST_F(Connect, AServerThatIsDownIsPolledAndAnUnusablePathFallsBackToTheLocalAgent)
{
    account(false, true, siteControl(), 1);
    const Vimu::Ref<IDurno::Client> client = durno->connectStorage("tester");
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(durno->connectPolling());
    EXPECT_FALSE(durno->isLocalStorage());
    EXPECT_FALSE(~durno->agentThread());

    // The server comes up; its network path is an empty folder.
    std::filesystem::create_directories(file("emptynet"));
    startSite(file("emptynet"));
    host.answers = {6};
    ASSERT_TRUE(waitFor([&] { return !host.questions.isEmpty(); }, 60000)) << log();
    EXPECT_TRUE(host.questions.first().contains(QString("Path %1 not available.").arg(QString::fromStdString(file("emptynet")))))
        << host.questions.first().toStdString();
    EXPECT_TRUE(host.questions.first().contains("Pellora can not use a common network file storage"));
    // The active client is under test: no "always".
    EXPECT_EQ(host.buttonIds.first(), (QList<int>{5, 6}));
    ASSERT_TRUE(waitFor([&] { return host.pages.size() == 1; })) << log();
    EXPECT_TRUE(durno->isLocalStorage());
    EXPECT_TRUE(~durno->agentThread());
    EXPECT_FALSE(durno->connectPolling());
    EXPECT_EQ(host.pages.first().obj(), durno->activeClient().obj());
}

TEST_F(Connect, TheUniversesSiteIsAdoptedOnceItsPathIsUsable)
{
    hookUp();
    std::filesystem::create_directories(file("net/sub"));
    startSite(file("net"));
    account(true, true, "localhost:45430", 1);
    // Rows that are no host and port are no candidates.
    siteRows({"", "noport", "a:b:c", QString::fromStdString(siteControl())});
    durno->connectStorage("tester");
    EXPECT_TRUE(durno->isLocalStorage());
    EXPECT_TRUE(durno->sitePolling());
    ASSERT_TRUE(waitFor([&] { return host.pages.size() == 1; }, 60000)) << log() << site->log();
    EXPECT_FALSE(durno->isLocalStorage());
    EXPECT_FALSE(durno->sitePolling());
    EXPECT_FALSE(~durno->candidateClient());
    EXPECT_EQ(durno->host().toStdString(), siteControl());
    EXPECT_EQ(durno->storagePath(), QString::fromStdString(file("net")));
    EXPECT_TRUE(logHas("Pellora has been connect to " + siteControl() + " Durnavel host.")) << log();
    EXPECT_TRUE(host.questions.isEmpty());
}

TEST_F(Connect, TheSiteFallbackQuestionOffersAlwaysAndLogOff)
{
    hookUp();
    // B reports no network path at all.
    startSite();
    account(true, true, "localhost:45430", 1);
    siteRows({QString::fromStdString(siteControl())});
    host.answers = {1};
    durno->connectStorage("tester");
    ASSERT_TRUE(waitFor([&] { return !host.questions.isEmpty(); }, 60000)) << log();
    EXPECT_TRUE(host.questions.first().contains("Network path to the network file storage(Durnavel) not specified."));
    EXPECT_EQ(host.buttonIds.first(), (QList<int>{5, 1, 6}));
    ASSERT_TRUE(waitFor([&] { return !durno->sitePolling(); }));
    EXPECT_TRUE(durno->isLocalStorage());
    // "Always": the next login uses the local agent only.
    EXPECT_TRUE(host.conf->currentAccount().durnavel.local.xGet());
    EXPECT_FALSE(host.conf->currentAccount().durnavel.useAuto.xGet());

    // The same with "Log off": the log-off starts, the local agent stays active.
    host.conf->currentAccount().durnavel.useAuto.xSet(true);
    host.answers = {5};
    durno->connectStorage("tester");
    ASSERT_TRUE(waitFor([&] { return host.logoffs == 1; }, 60000)) << log();
    EXPECT_TRUE(logHas("Logoff to solved problem"));
    EXPECT_TRUE(durno->isLocalStorage());
    EXPECT_TRUE(host.pages.isEmpty());
}

// The file events of a client reach the object as EventIOComplete on the GUI thread, and
// reach nothing once the object is gone.
TEST_F(Connect, FileEventsArePostedWhileTheObjectLives)
{
    account(true, false, "localhost:45430", 0);
    durno->connectStorage("tester");
    ASSERT_TRUE(durno->activeClient()->waitConnected(Vimu::Timer(30.0)));
    write("root/x/done.bin", "done");
    QSignalSpy downloads(durno, SIGNAL(downloaded(QStringList)));
    const Vimu::Ref<IDurno::ClientDelegate> delegate = durno->makeDelegate();
    const tcrypt::Hash h = tcrypt::Hash::calc("done", 4);
    delegate->onFileEvent(IDurno::dirDownload, h, path("root/x/done.bin"));
    // Kind 3 is no transfer: only QObject sees it.
    delegate->onFileEvent(3, h, path("root/x/done.bin"));
    // A path outside the storage is not handed on.
    write("elsewhere.bin", "x");
    delegate->onFileEvent(IDurno::dirDownload, h, path("elsewhere.bin"));
    // Nor is a link inside it.
    std::filesystem::create_symlink(file("elsewhere.bin"), file("root/x/link.bin"));
    delegate->onFileEvent(IDurno::dirDownload, h, path("root/x/link.bin"));
    ASSERT_TRUE(waitFor([&] { return downloads.size() >= 1; }));
    RequestTest::spin(300);
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads.first().first().toStringList(),
              (QStringList{vimuStringToQString(hashText(h)), QString::fromStdString(file("root/x/done.bin"))}));
    EXPECT_EQ(logCount("Downloading of "), 3);

    delete durno;
    durno = nullptr;
    // A client that outlives the object reports into nothing.
    delegate->onFileEvent(IDurno::dirDownload, h, path("root/x/done.bin"));
    RequestTest::spin(100);
}

TEST_F(Connect, LogOffDropsParkedTransfersAndClientsButKeepsTheAgent)
{
    hookUp();
    account(true, false, "localhost:45430", 0);
    durno->connectStorage("tester");
    // Three downloads wait for the project's site list, which the server is asked for.
    struct Listener : DurnoObject {
        void downloadFinished(int, const QString&, const QString&) override {}
        void uploadFinished(int, const QString&, const QString&) override {}
    } listener;
    listener.attach(durno);
    listener.attach(durno);
    EXPECT_EQ(durno->registeredObjects(), 2);
    for (int i = 0; i < 3; ++i)
        listener.download(1, i, QString(64, QLatin1Char('b')), "/p/x", false, false);
    listener.download(0, 9, QString(64, QLatin1Char('b')), "/p/x", false, false);
    EXPECT_EQ(durno->parkedTransfers(0), 3);
    durno->resetSession();
    EXPECT_EQ(durno->parkedTransfers(0), 0);
    EXPECT_FALSE(~durno->activeClient());
    EXPECT_TRUE(~durno->agentThread());
    EXPECT_EQ(durno->storagePath(), QString());
    // The list arrives after the reset: nothing starts.
    RequestTest::spin(1500);
    EXPECT_EQ(durno->transfersInProgress(0), 0);
    EXPECT_FALSE(logHas("Downloading of file"));
}

} // namespace
