// The plug-in API's file storage through the program's storage client, with its in-process
// agent as the local storage and a hosted agent B as the project's storage site: what the
// durna functions report, a file the local storage holds (no transfer, its path), one
// transfer for two downloads of a hash that only B holds, and no mark for a download
// without a project.
#include "support/durnotest.h"
#include "support/pg_standin.h"
#include "support/pytest.h"

#include "pydurnostorage.h"
#include "pyfilestorage.h"
#include "pysession.h"

#include <ifaceDurno/hashtext.h>

#include <idurno/client.h>

#include "cachefiles.h"
#include "cachemanager.h"
#include "engine/vimuqt.h"

#include <memory>
#include <string>

using StorageTest::contents;
using StorageTest::vs;

namespace {

class StorageHost : public DirectDbHost {
public:
    CacheManager* cacheManager() const override { return cache; }
    PyFileStorage* fileStorage() const override { return storage; }

    CacheManager* cache = nullptr;
    PyFileStorage* storage = nullptr;
};

class FileStorageTest : public DurnoTest::Fixture {
protected:
    static void SetUpTestSuite() { PythonTest::SetUpTestSuite(); }

    void SetUp() override
    {
        DurnoTest::Fixture::SetUp();
        hookUp();
        MainConf::Durnavel& d = host.conf->currentAccount().durnavel;
        d.local.xSet(true);
        d.useAuto.xSet(false);
        durno->connectStorage("tester");
        ASSERT_TRUE(durno->activeClient()->waitConnected(Vimu::Timer(30.0))) << log();
        storage = std::make_unique<PyDurnoStorage>([this] { return durno; });
        runtimeHost.session = true;
        runtimeHost.cache = cache;
        runtimeHost.storage = storage.get();
        setPyHost(&runtimeHost);
        ASSERT_NE(pySession(), nullptr);
        ASSERT_EQ(PythonTest::run("import py_pellora_durna as c\n"), "");
    }
    void TearDown() override
    {
        destroyPySession();
        setPyHost(nullptr);
        DurnoTest::Fixture::TearDown();
    }

    // A project of this test's own in universe 1 with B as its storage site.
    qint64 newProject()
    {
        const std::string id = *PgTest::superuser().value(
            "insert into projects(id, universe_id, name) values (nextval('demo_ids'), 1, 'plug-in files') returning id");
        PgTest::superuser().exec("insert into storage_sites(project_id, name, dns) values ($1, 'B', $2)",
                                 {id, siteTransfer()});
        cache->projectUniverses.insert(std::stoll(id), 1);
        return std::stoll(id);
    }
    // The file exported by a client into its agent: its hash in capitals.
    std::string exported(const Vimu::Ref<IDurno::Client>& client, const std::string& name, const std::string& bytes)
    {
        write(name, bytes);
        const auto exp = client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("proj"), 1, path(name), true);
        EXPECT_TRUE(exp->wait(Vimu::Timer(60.0)));
        EXPECT_EQ(exp->error().code(), 0) << AgentTest::text(exp->error().formatMsg());
        return vimuStringToQString(hashText(exp->hash())).toUpper().toStdString();
    }
    static std::string value(const std::string& expression) { return PythonTest::value(expression); }
    CacheFiles& files() const { return *cache->cacheFiles; }
    bool requested(const QString& key) const { return files().requestAge(key) >= 0; }

    StorageHost runtimeHost;
    std::unique_ptr<PyDurnoStorage> storage;
};

TEST_F(FileStorageTest, ALocalFileStartsNoTransferAndNamesItsPath)
{
    EXPECT_EQ(value("c.durna_is_connected()"), "1");
    EXPECT_EQ(value("c.durna_is_local()"), "1");
    EXPECT_EQ(value("c.durna_host()"), "'" + durno->host().toStdString() + "'");
    EXPECT_EQ(value("c.durna_path()"), "'" + durno->storagePath().toStdString() + "'");

    const std::string hash = exported(durno->activeClient(), "here.bin", "bytes kept here");
    const std::string local = storage->fileNameFromHash(QString::fromStdString(hash)).toStdString();
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(contents(local), "bytes kept here");

    ASSERT_EQ(PythonTest::run("c.download_file('" + hash + "', 1, 'proj/here.bin')\n"), "");
    EXPECT_EQ(files().fileLink(CacheFiles::Files, QString::fromStdString(hash)).toStdString(), local);
    EXPECT_EQ(files().fileState(CacheFiles::Files, QString::fromStdString(local)).first.toStdString(), hash);
    EXPECT_FALSE(requested(QString::fromStdString(hash)));
    EXPECT_EQ(value("c.file_name_form_hash('" + hash + "')"), "'" + local + "'");
    EXPECT_FALSE(logHas("Downloading of file")) << log();

    // A hash the storage does not hold, and one of the wrong length.
    EXPECT_EQ(value("c.file_name_form_hash('" + std::string(64, 'A') + "')"), "''");
    EXPECT_EQ(value("c.file_name_form_hash('ABC')").rfind("ValueError: ", 0), 0u);
    // A hash the cache knows only as a thumbnail names the thumbnail's file.
    files().setFileLink(CacheFiles::Thumbnails, QStringLiteral("ABC"), QStringLiteral("/thumbs/abc.png"));
    EXPECT_EQ(value("c.file_name_form_hash('ABC')"), "'/thumbs/abc.png'");
    EXPECT_EQ(value("c.file_name_form_hash('')"), "ValueError: File hash is empty");
    EXPECT_EQ(value("c.download_thumbnail('', 1)"), "ValueError: Thumbnail hash is empty");
}

TEST_F(FileStorageTest, TwoDownloadsOfAnUnknownHashStartOneTransfer)
{
    startSite();
    const qint64 project = newProject();
    // B holds a file, put there by a client of its own.
    std::shared_ptr<StorageTest::Recorder> recorder;
    const auto other = IDurno::Client::create(vs("other"), StorageTest::Recorder::make(&recorder), 4);
    other->setAddresses(vs(siteControl()));
    ASSERT_TRUE(other->waitConnected(Vimu::Timer(30.0)));
    const std::string bytes = StorageTest::randomBytes(200000, 7);
    const std::string hash = exported(other, "far.bin", bytes);
    const QString key = QString::fromStdString(hash);

    // Without a project nothing starts and nothing is marked: a later call downloads.
    ASSERT_EQ(PythonTest::run("c.download_file('" + hash + "', 0, 'proj/far.bin')\n"), "");
    EXPECT_FALSE(requested(key));
    EXPECT_FALSE(files().hasFileLink(CacheFiles::Files, key));

    const std::string call = "c.download_file('" + hash + "', " + std::to_string(project) + ", 'proj/far.bin')\n";
    ASSERT_EQ(PythonTest::run(call + call), "");
    EXPECT_TRUE(requested(key));
    EXPECT_TRUE(files().hasFileLink(CacheFiles::Files, key));
    EXPECT_EQ(files().fileLink(CacheFiles::Files, key), QString());
    // The arrival fills the session's link and ends the request.
    ASSERT_TRUE(waitFor([&] { return !files().fileLink(CacheFiles::Files, key).isEmpty(); }, 90000))
        << log() << site->log();
    const std::string local = files().fileLink(CacheFiles::Files, key).toStdString();
    EXPECT_EQ(contents(local), bytes);
    EXPECT_FALSE(requested(key));
    EXPECT_EQ(logCount("Downloading of file"), 1) << log();
    EXPECT_EQ(value("c.file_name_form_hash('" + hash + "')"), "'" + local + "'");
}

} // namespace
