// Files of the fixed storage folders and the look-ups by hash, with the in-process agent,
// agent B as the icon site and the project's storage site, agent C as the data site: avatars
// and status icons up and back, a plug-in package packed, fetched and checked, a thumbnail
// sent to the project's sites, an export that outlasts its wait cancelled, resolves by hash
// and the usage of a universe per site.
#include "support/durnotest.h"
#include "support/pg_standin.h"

#include <ifaceDurno/durnoobject.h>
#include <ifaceDurno/hashtext.h>

#include "cachemanager.h"
#include "engine/vimuqt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>

using StorageTest::vs;

namespace {

struct Listener : DurnoObject {
    void downloadFinished(int value, const QString& hash, const QString& path) override
    {
        done << QStringList{QString::number(value), hash, path};
    }
    void uploadFinished(int, const QString&, const QString&) override {}
    QList<QStringList> done;
};

// The asker of a resolve: told by the queued slot call the storage client makes.
class Resolver : public QObject {
    Q_OBJECT
public:
    QList<int> ids;
public slots:
    void resolveFile(int id) { ids << id; }
};

class Sites : public DurnoTest::Fixture {
protected:
    void SetUp() override
    {
        DurnoTest::Fixture::SetUp();
        hookUp();
        startSite();
        dataSite = std::make_unique<AgentTest::AgentHost>(file("c"), AgentTest::loopbackAddress(1));
        dataSite->start();
        ASSERT_TRUE(dataSite->waitReady(30.0)) << dataSite->log();
        host.conf->storageIconsUrl.xSet(vs(siteTransfer()));
        host.conf->storageDataUrl.xSet(vs(AgentTest::loopbackAddress(1) + ":45431"));
        ASSERT_NO_FATAL_FAILURE(connectLocal());
        listener->attach(durno);
        registry->attach(durno);
        durno->setPluginRegistry(registry.get());
    }
    void TearDown() override
    {
        listener.reset();
        registry.reset();
        DurnoTest::Fixture::TearDown();
        if (dataSite)
            dataSite->stop();
    }
    QString made(const std::string& name, const std::string& bytes)
    {
        write(name, bytes);
        return QString::fromStdString(file(name));
    }
    // What the agent at the loopback address serves under the hash ("" when nothing).
    std::string served(int site, std::string hash)
    {
        for (char& c : hash)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string out = file("fetched-" + hash);
        std::filesystem::remove(out);
        AgentTest::shell("curl -sf -o " + AgentTest::quoted(out) + " 'http://" + AgentTest::loopbackAddress(site) +
                         ":4080/?hash=" + hash + "'");
        return StorageTest::contents(out);
    }

    std::unique_ptr<AgentTest::AgentHost> dataSite;
    std::unique_ptr<Listener> listener = std::make_unique<Listener>();
    std::unique_ptr<Listener> registry = std::make_unique<Listener>();
};

TEST_F(Sites, AvatarsAndStatusIconsGoUpToTheIconSiteAndComeBack)
{
    const struct {
        const char* folder;
        const char* bytes;
        int id;
    } kinds[] = {{"Pellora-avatars", "avatar picture", 5}, {"Pellora-statuses", "status icon picture", 6}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.folder);
        const QString hash = durno->uploadAvatar(made(std::string(k.folder) + ".png", k.bytes), vs(k.folder));
        ASSERT_EQ(hash.size(), 64);
        EXPECT_TRUE(waitFor([&] { return served(0, hash.toStdString()) == k.bytes; }, 90000)) << log() << site->log();
        EXPECT_TRUE(logHas(std::string("Uploading of Avatar ") + k.folder + ".png to " + siteTransfer())) << log();

        durno->downloadAvatar(k.id, hash, vs(k.folder), listener.get());
        ASSERT_TRUE(waitFor([&] { return !listener->done.isEmpty(); }, 90000)) << log();
        const QStringList done = listener->done.takeFirst();
        EXPECT_EQ(done[0], QString::number(k.id));
        EXPECT_EQ(done[1], hash);
        EXPECT_EQ(StorageTest::contents(done[2].toStdString()), k.bytes);
    }
    EXPECT_TRUE(logHas("Downloading of Avatar 5 from " + siteTransfer() + " is started")) << log();

    // Without a client nothing is asked for: an error line, no request kept.
    durno->resetSession();
    durno->downloadAvatar(9, QString(64, QLatin1Char('C')), vs("Pellora-avatars"), listener.get());
    EXPECT_EQ(durno->transfersInProgress(0), 0);
    EXPECT_TRUE(logHas("Durnavel is disconnected")) << log();
}

TEST_F(Sites, APluginFolderIsPackedFetchedAndATamperedPackageRefused)
{
    write("p/myplug/a.py", "print('a')\n");
    write("p/myplug/sub/b.py", "print('b')\n");
    // A link out of the folder is no part of the package.
    write("outside.txt", "not of the plug-in");
    std::filesystem::create_symlink(file("outside.txt"), file("p/myplug/link.txt"));
    const QString hash = durno->uploadPlugin(1, QString::fromStdString(file("p/myplug")));
    ASSERT_EQ(hash.size(), 64) << log();
    const QString local = durno->fileNameFromHash(vs(hash.toStdString()));
    ASSERT_EQ(QFileInfo(local).fileName(), "myplug.zip") << log();
    const std::string names = AgentTest::python(
        "import sys, zipfile\nprint(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\n", AgentTest::quoted(local.toStdString()));
    EXPECT_EQ(names, "['a.py', 'sub/b.py']\n");
    ASSERT_TRUE(waitFor([&] { return !served(1, hash.toStdString()).empty(); }, 90000)) << log() << dataSite->log();

    durno->downloadPlugin(7, hash);
    ASSERT_TRUE(waitFor([&] { return !registry->done.isEmpty(); }, 90000)) << log();
    EXPECT_EQ(registry->done[0], (QStringList{"7", hash, registry->done[0][2]}));
    EXPECT_EQ(QFileInfo(registry->done[0][2]).fileName(), "myplug.zip");

    // A package whose bytes are not those of the hash it was asked for never reaches the
    // registry, even when the storage reports it finished.
    const QString other = durno->uploadAvatar(made("other.bin", "other bytes"), vs("Pellora-avatars"));
    const QString tampered = durno->fileNameFromHash(vs(other.toStdString()));
    ASSERT_FALSE(tampered.isEmpty());
    const QString wanted = QString(63, QLatin1Char('1')) + QLatin1Char('2');
    durno->downloadPlugin(8, wanted);
    EXPECT_FALSE(durno->transferCompleted(0, hashFromText(vs(wanted.toStdString())), true, vs(tampered.toStdString())));
    EXPECT_EQ(registry->done.size(), 1);
    EXPECT_TRUE(logHas("does not hold the content of hash")) << log();

    // Refusals before anything is sent.
    const auto raises = [&](const QString& folder, const std::string& part) {
        try {
            durno->uploadPlugin(1, folder);
            ADD_FAILURE() << "no error for " << folder.toStdString();
        } catch (const Vimu::Error& e) {
            EXPECT_NE(AgentTest::text(e.msg()).find(part), std::string::npos) << AgentTest::text(e.msg());
        }
    };
    std::filesystem::create_directories(file("p/empty/sub"));
    raises(QString(), "Path to plugin is empty");
    raises(QString::fromStdString(file("p/none")), "Path to plugin is not exist");
    raises(QString::fromStdString(file("p/empty")), "is empty.");
}

TEST_F(Sites, AThumbnailGoesToTheProjectsSites)
{
    const std::string project =
        PgTest::superuser()
            .value("insert into projects(id, universe_id, name) values (nextval('demo_ids'), 1, 'thumbs') returning id")
            .value_or("");
    PgTest::superuser().exec("insert into storage_sites(project_id, name, dns) values ($1, 'B', $2)",
                             {project, siteTransfer()});
    cache->projectUniverses.insert(std::stoll(project), 1);
    const QString picture = made("thumb.png", "thumbnail picture");
    EXPECT_TRUE(durno->uploadThumbnail(picture, 0).isEmpty());

    const QString hash = durno->uploadThumbnail(picture, std::stoll(project));
    ASSERT_EQ(hash.size(), 64) << log();
    // The line names each site by its address and name only.
    EXPECT_TRUE(logHas("Uploading of Thumbnail thumb.png to " + siteTransfer() + "?B is started")) << log();
    EXPECT_TRUE(waitFor([&] { return served(0, hash.toStdString()) == "thumbnail picture"; }, 90000)) << site->log();

    // A project without a site: the export is kept, the upload refused with 100000.
    const std::string bare =
        PgTest::superuser()
            .value("insert into projects(id, universe_id, name) values (nextval('demo_ids'), 1, 'bare') returning id")
            .value_or("");
    cache->projectUniverses.insert(std::stoll(bare), 1);
    try {
        durno->uploadThumbnail(picture, std::stoll(bare));
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), IFaceDurno::noStorageError);
    }
}

TEST_F(Sites, AnExportThatOutlastsItsWaitIsCancelledAndReported)
{
    {
        std::ofstream big(file("big.bin"), std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 200; ++i)
            big << block;
    }
    durno->setUploadWaitLimit(0.05);
    try {
        durno->uploadAvatar(QString::fromStdString(file("big.bin")), vs("Pellora-avatars"));
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), Vimu::Error::codeTimeout) << AgentTest::text(e.msg());
        EXPECT_NE(AgentTest::text(e.msg()).find("was cancelled"), std::string::npos);
    }
    EXPECT_FALSE(durno->hasActiveTransfers(IDurno::ioExports));
    // A missing file is refused before any export.
    durno->setUploadWaitLimit(60.0);
    EXPECT_THROW(durno->uploadAvatar(QString::fromStdString(file("none.png")), vs("Pellora-avatars")), Vimu::Error);
}

TEST_F(Sites, HashesResolveWithinTheirLimitAndSiteUsageArrivesPerAddress)
{
    for (const int length : {63, 65}) {
        try {
            durno->resolveHash(vs(std::string(length, 'a')), vs("x"), QWeakPointer<QObject>());
            ADD_FAILURE() << length;
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), Vimu::Error::codeInvalidArgument);
        }
    }
    QSharedPointer<Resolver> resolver(new Resolver);
    EXPECT_FALSE(~durno->resolveHash(vs(std::string(64, '0')), vs("x"), resolver));
    EXPECT_TRUE(logHas("queryResolve: hash is null"));

    const QString hash = durno->uploadAvatar(made("known.png", "known bytes"), vs("Pellora-avatars"));
    const Vimu::Ref<IDurno::QueryResolve> query = durno->resolveHash(vs(hash.toStdString()), vs("known.png"), resolver);
    ASSERT_TRUE(~query);
    ASSERT_TRUE(waitFor([&] { return !resolver->ids.isEmpty(); }, 15000));
    EXPECT_EQ(resolver->ids, QList<int>{query->id()});
    EXPECT_EQ(query->resultCode(), 0);
    EXPECT_EQ(StorageTest::contents(AgentTest::text(*query->path())), "known bytes");

    EXPECT_TRUE(durno->fileNameFromHash(Vimu::String()).isEmpty());
    QElapsedTimer started;
    started.start();
    EXPECT_TRUE(durno->fileNameFromHash(vs(std::string(63, '1') + "2")).isEmpty());
    EXPECT_LT(started.elapsed(), 10000);

    // The site usage: one query for a LAN address without a port, two with one; each
    // answer is reported with the site's id.
    QSignalSpy usage(durno, &IFaceDurno::siteQuotaCompleted);
    durno->querySiteQuota(0, QString(), QString(), QStringLiteral("127.0.0.1"), 41);
    EXPECT_EQ(durno->pendingQuotaQueries(), 1);
    ASSERT_TRUE(waitFor([&] { return durno->pendingQuotaQueries() == 0; }, 15000));
    ASSERT_EQ(usage.size(), 1);
    EXPECT_EQ(usage[0][0].toInt(), 0);
    EXPECT_EQ(usage[0][1].toLongLong(), 41);
    EXPECT_GE(usage[0][2].toLongLong(), 1);
    EXPECT_GE(usage[0][3].toLongLong(), 11);
    // The hub's first question to B may find its link still coming up: asked again then.
    bool both = false;
    for (const Vimu::Timer limit(40.0); !both && !limit.expired();) {
        usage.clear();
        durno->querySiteQuota(1, QString(), QString(), QString::fromStdString(siteTransfer()), 42);
        EXPECT_EQ(durno->pendingQuotaQueries(), 2);
        ASSERT_TRUE(waitFor([&] { return durno->pendingQuotaQueries() == 0; }, 30000));
        both = usage.size() == 2;
    }
    ASSERT_TRUE(both) << log();
    EXPECT_EQ(usage[0][1].toLongLong(), 42);
    EXPECT_EQ(usage[1][1].toLongLong(), 42);
    // An id no table holds changes nothing.
    durno->querySiteQuotaComplete(-5);
}

} // namespace

#include "ifacedurnosites_test.moc"
