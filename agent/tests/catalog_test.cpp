// The catalog: ingestion under free revision names, exile without overwriting, the sweep of
// exiled files by age, quotas, the password-guarded operations, the names it refuses and
// the catalog root it waits for.
#include "catalog/catalog.h"

#include "config/durnaconfig.h"
#include "platform/diskfiles.h"
#include "transfer/storagepath.h"

#include "support/agenttest.h"

#include <vimu/file.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

using Durnavel::Catalog;
using Durnavel::DBCatalog;
using Vimu::Path;
using Vimu::String;

namespace fs = std::filesystem;

using AgentTest::text;

namespace {

tcrypt::Hash hashOf(const std::string& bytes) { return tcrypt::Hash::calc(bytes.data(), bytes.size()); }

class CatalogTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zConf->xLoad();
        zConf->catalog.wait_catalog.xSet(0.2);
    }
    void TearDown() override
    {
        zCatalog.reset();
        zStore.reset();
        zConf.reset();
        AgentTest::Fixture::TearDown();
    }
    Catalog& catalog()
    {
        if (!zCatalog) {
            fs::create_directories(file("root"));
            const String root(file("root").c_str());
            const Path dbFolder = Catalog::catalogDatabaseFolder(root, zConf->catalog, &zStop);
            zStore = std::make_unique<DBCatalog>(zConf->catalog.DB, dbFolder);
            zCatalog = std::make_unique<Catalog>(zConf->catalog, root, String(""), *zStore, &zStop);
        }
        return *zCatalog;
    }
    // A file outside the catalog with the given bytes.
    Path source(const std::string& name, const std::string& bytes)
    {
        write("in/" + name, bytes);
        return path("in/" + name);
    }
    std::string sql(const std::string& text) { return AgentTest::sqlite(file("root/.system/catalog.sqlite"), text); }

    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<DBCatalog> zStore;
    std::unique_ptr<Catalog> zCatalog;
    Vimu::SyncEvent zStop;
};

TEST_F(CatalogTest, Layout)
{
    Catalog& c = catalog();
    EXPECT_EQ(text(*c.systemFolder()), file("root/.system"));
    EXPECT_EQ(Durnavel::Disk::modeOf(c.systemFolder()), 0700u);
    EXPECT_EQ(Durnavel::Disk::modeOf(path("root/.system/catalog.sqlite")), 0600u);
    for (const char* folder : {"duplicates", "incoming", "deleted"})
        EXPECT_TRUE(fs::is_directory(file("root/.system/" + std::string(folder)))) << folder;
    EXPECT_EQ(text(*c.downloadQueueFile()), file("root/.system/download.queue"));
    EXPECT_EQ(text(*c.uploadQueueFile()), file("root/.system/upload.queue"));
    EXPECT_FALSE(fs::exists(file("root/.system/download.queue")));
    EXPECT_EQ(text(c.relativePath(String(file("root/proj/a.mov").c_str()))), "proj/a.mov");
    EXPECT_EQ(text(c.relativePath(String(file("rootx/a.mov").c_str()))), "");
    EXPECT_TRUE(Catalog::hasHiddenComponent(String("proj/.tmp/a")));
    EXPECT_TRUE(Catalog::hasHiddenComponent(String(".tmp/a")));
    EXPECT_TRUE(Catalog::hasHiddenComponent(String("../a")));

    // A database folder of its own takes the stores out of the system folder.
    zConf->catalog.DB.basePath.xSet(String(file("stores").c_str()));
    EXPECT_EQ(text(*Catalog::catalogDatabaseFolder(String(file("root").c_str()), zConf->catalog, &zStop)),
              file("stores"));
    EXPECT_TRUE(fs::is_directory(file("stores")));
    EXPECT_FALSE(Catalog::hasHiddenComponent(String("proj/a.b")));
}

TEST_F(CatalogTest, IngestionUnderFreeRevisionNames)
{
    Catalog& c = catalog();
    const char* contents[] = {"first", "second", "third"};
    const char* expected[] = {"proj/a.mov", "proj/a.rev00.mov", "proj/a.rev01.mov"};
    for (int i = 0; i < 3; ++i) {
        const Path src = source("a.mov", contents[i]);
        const Path stored = c.ingestReceivedFile(src, String("proj/a.mov"), hashOf(contents[i]), 7, false);
        EXPECT_EQ(text(*stored), file("root/" + std::string(expected[i])));
        EXPECT_EQ(AgentTest::shell("cat " + AgentTest::quoted(text(*stored))).output, contents[i]);
        EXPECT_FALSE(fs::exists(text(*src)));
        const DBCatalog::Entry e = c.resolveSingleDownloadFile(hashOf(contents[i]));
        EXPECT_EQ(text(e.path), expected[i]);
        EXPECT_EQ(e.unid, 7);
        EXPECT_EQ(e.size, static_cast<std::int64_t>(std::strlen(contents[i])));
    }
    EXPECT_EQ(sql("select scan_seq_no from catalog limit 1;"), "1\n");

    // A hash already catalogued is not stored twice: a moved source goes, a copied one stays.
    const Path moved = source("again.mov", "first");
    EXPECT_FALSE(~c.ingestReceivedFile(moved, String("proj/again.mov"), hashOf("first"), 7, false));
    EXPECT_FALSE(fs::exists(text(*moved)));
    const Path copied = source("again.mov", "first");
    EXPECT_FALSE(~c.ingestReceivedFile(copied, String("proj/again.mov"), hashOf("first"), 7, true));
    EXPECT_TRUE(fs::exists(text(*copied)));
    EXPECT_FALSE(fs::exists(file("root/proj/again.mov")));

    EXPECT_VIMU_ERROR(c.ingestReceivedFile(source("x", "x"), String(""), hashOf("x"), 7, false), 6005,
                      "ingestReceivedFile() toFileName is empty");
}

TEST_F(CatalogTest, NamesOutsideTheRootAreRefused)
{
    Catalog& c = catalog();
    for (const std::string name : {"../escape.mov", "/etc/escape.mov", "a/../../escape.mov", "./a.mov"}) {
        SCOPED_TRACE(name);
        const Path src = source("e.mov", "escape");
        EXPECT_VIMU_ERROR(c.ingestReceivedFile(src, String(name.c_str()), hashOf("escape"), 1, false), 6005, nullptr);
        EXPECT_TRUE(fs::exists(text(*src)));
    }
    EXPECT_FALSE(fs::exists(file("escape.mov")));
    EXPECT_FALSE(c.hashExists(hashOf("escape")));
    EXPECT_VIMU_ERROR(c.composePath(String("../x"), false), 6005, nullptr);
}

TEST_F(CatalogTest, IngestCopyAndInPlace)
{
    Catalog& c = catalog();
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    const Path src = source("big.bin", bytes);
    const tcrypt::Hash copied = c.ingestCopy(src, String("proj/big.bin"), 3);
    EXPECT_EQ(copied, hashOf(bytes));
    EXPECT_EQ(copied, Durnavel::hashFile(src, nullptr));
    EXPECT_TRUE(fs::exists(text(*src)));
    EXPECT_EQ(AgentTest::shell("cmp " + AgentTest::quoted(text(*src)) + " " + AgentTest::quoted(file("root/proj/big.bin")))
                  .status,
              0);
    EXPECT_TRUE(fs::is_empty(file("root/.system/incoming")));

    const Path moved = source("small.txt", "in place");
    EXPECT_EQ(c.ingestInPlace(moved, String("notes/small.txt"), 3), hashOf("in place"));
    EXPECT_FALSE(fs::exists(text(*moved)));
    EXPECT_TRUE(fs::exists(file("root/notes/small.txt")));

    tcrypt::Hash thumb;
    const Path preview = source("prev.jpg", "jpeg bytes");
    c.copyImageProxyDesktop(thumb, hashOf(bytes), preview);
    EXPECT_EQ(thumb, hashOf("jpeg bytes"));
    const std::string today = text(Vimu::TimeStamp::now().local().asString(Vimu::IsoDate));
    EXPECT_TRUE(fs::exists(file("root/thumbnail.cache/proj/" + today + "/big.bin"))) << today;
    EXPECT_TRUE(fs::exists(text(*preview)));
}

TEST_F(CatalogTest, ExileNeverOverwrites)
{
    Catalog& c = catalog();
    c.ingestReceivedFile(source("a.mov", "keep me"), String("proj/a.mov"), hashOf("keep me"), 1, false);
    write("root/.system/deleted/proj/a.mov", "exiled before");

    EXPECT_EQ(c.deleteByHash(hashOf("keep me")).code(), 0);
    EXPECT_FALSE(fs::exists(file("root/proj/a.mov")));
    EXPECT_FALSE(c.hashExists(hashOf("keep me")));
    EXPECT_EQ(AgentTest::shell("cat " + AgentTest::quoted(file("root/.system/deleted/proj/a.mov"))).output,
              "exiled before");
    int exiled = 0;
    for (const auto& e : fs::directory_iterator(file("root/.system/deleted/proj"))) {
        const std::string name = e.path().filename().string();
        if (name == "a.mov")
            continue;
        ++exiled;
        EXPECT_EQ(name.rfind("a.mov", 0), 0u) << name;
        EXPECT_EQ(AgentTest::shell("cat " + AgentTest::quoted(e.path().string())).output, "keep me");
        // The exile ages from its deletion.
        const double age = (Vimu::File::ftimeNow(true) - Vimu::Path(e.path().c_str()).getTimeAccess()) /
                           double(Vimu::File::ftimeTicksPerSec);
        EXPECT_LT(age, 60.0);
    }
    EXPECT_EQ(exiled, 1);

    const Vimu::Error nullHash = c.deleteByHash(tcrypt::Hash::null());
    EXPECT_EQ(nullHash.code(), 6005);
    EXPECT_EQ(text(nullHash.msg()), "Null-Hash can not be deleted");
    const Vimu::Error missing = c.deleteByHash(hashOf("never stored"));
    EXPECT_EQ(missing.code(), 2);
    EXPECT_EQ(text(missing.msg()), "File is not found");
}

TEST_F(CatalogTest, SweepByAge)
{
    Catalog& c = catalog();
    const std::uint64_t now = Vimu::File::ftimeNow(true);
    const std::uint64_t day = 86400ull * Vimu::File::ftimeTicksPerSec;
    struct Case {
        const char* name;
        int days;
        bool removed;
    };
    // Defaults: deleted 30 days, incoming 2, duplicates 5.
    const Case cases[] = {{"deleted/old", 31, true},  {"deleted/young", 29, false}, {"incoming/old", 3, true},
                          {"incoming/young", 1, false}, {"duplicates/a/old", 6, true}, {"duplicates/young", 4, false}};
    for (const Case& k : cases) {
        const std::string name = "root/.system/" + std::string(k.name);
        write(name, "x");
        path(name).setTime(now - k.days * day, now - k.days * day);
    }
    c.sweepExiled();
    for (const Case& k : cases)
        EXPECT_EQ(fs::exists(file("root/.system/" + std::string(k.name))), !k.removed) << k.name;
    EXPECT_TRUE(logHas("3 exiled files removed from HDD")) << log();
}

TEST_F(CatalogTest, Quota)
{
    Catalog& c = catalog();
    c.ingestReceivedFile(source("a", "0123456789"), String("a"), hashOf("0123456789"), 7, false);
    c.checkQuota(7);
    EXPECT_EQ(c.universeQuota(7), -1);
    zCatalog->store().catalogSetQuota(DBCatalog::UniverseStat{7, 0, 10});
    c.checkQuota(7);
    c.ingestReceivedFile(source("b", "x"), String("b"), hashOf("x"), 7, false);
    EXPECT_VIMU_ERROR(c.checkQuota(7), 6013, "Size quota limit reached. Unid: 7");
    std::int64_t count = 0, size = 0, quota = 0;
    c.universeInfo(7, count, size, quota);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(quota, 10);
    c.checkQuota(8);
}

TEST_F(CatalogTest, WithoutPasswordNothingIsGuarded)
{
    Catalog& c = catalog();
    c.ingestReceivedFile(source("a", "data"), String("a"), hashOf("data"), 7, false);
    std::uint32_t block[8] = {};
    for (const Vimu::Error& e : {c.deleteWithPassword(hashOf("data"), String("")),
                                 c.deleteWithPassword(hashOf("data"), String("guess")),
                                 c.setQuotaWithPassword(7, 5, String("guess")),
                                 c.setQuotaWithPasswordHash(7, 5, tcrypt::Hash::null()),
                                 c.deleteWithEncryptedHash(block, 0)}) {
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(text(e.msg()), "Password has not been configured");
    }
    EXPECT_TRUE(c.hashExists(hashOf("data")));
    EXPECT_EQ(c.universeQuota(7), -1);
}

TEST_F(CatalogTest, PasswordGuardedOperations)
{
    zConf->catalog.del_password.xSet(String("s3cret-pass"));
    Catalog& c = catalog();
    for (const char* content : {"one", "two", "three"})
        c.ingestReceivedFile(source(content, content), String(content), hashOf(content), 7, false);

    const Vimu::Error wrong = c.deleteWithPassword(hashOf("one"), String("s3cret-pas"));
    EXPECT_EQ(wrong.code(), 6005);
    EXPECT_EQ(text(wrong.msg()), "Password mismatch");
    EXPECT_EQ(c.deleteWithPassword(hashOf("one"), String("s3cret-pass")).code(), 0);
    EXPECT_FALSE(c.hashExists(hashOf("one")));

    EXPECT_EQ(c.setQuotaWithPassword(7, 100, String("nope")).code(), 6005);
    EXPECT_EQ(c.setQuotaWithPassword(7, 100, String("s3cret-pass")).code(), 0);
    EXPECT_EQ(c.universeQuota(7), 100);
    const tcrypt::Hash digest = hashOf("s3cret-pass");
    EXPECT_EQ(c.setQuotaWithPasswordHash(7, 0, hashOf("nope")).code(), 6005);
    EXPECT_EQ(c.setQuotaWithPasswordHash(7, 0, digest).code(), 0);
    EXPECT_EQ(c.universeQuota(7), -1);

    // The hash enciphered with the password's digest, and the CRC of the plain hash.
    const tcrypt::Hash target = hashOf("two");
    std::uint32_t group[8];
    std::memcpy(group, target.words, sizeof group);
    const std::uint32_t crc = tcrypt::Crc32::calc(group, sizeof group);
    tcrypt::GostContext(digest).encrypt(&group, 1);
    EXPECT_EQ(c.deleteWithEncryptedHash(group, crc + 1).code(), 6005);
    EXPECT_TRUE(c.hashExists(target));
    EXPECT_EQ(c.deleteWithEncryptedHash(group, crc).code(), 0);
    EXPECT_FALSE(c.hashExists(target));
    EXPECT_TRUE(c.hashExists(hashOf("three")));

    EXPECT_FALSE(logHas("s3cret")) << log();
}

TEST_F(CatalogTest, WaitingForTheRoot)
{
    const Vimu::SyncEvent noStop;
    VimuTest::ScopedEnv empty("AGENT_TEST_EMPTY", "");
    VimuTest::ScopedEnv set("AGENT_TEST_SET", dir().str());
    struct Case {
        const char* root;
        int code;
    };
    // Nothing may end up relative to the working folder.
    for (const Case& k : {Case{"", 6005}, Case{"relative/root", 6005}, Case{"%AGENT_TEST_EMPTY%/files", 6005},
                          Case{"%AGENT_TEST_UNSET_VAR%/files", 6005}, Case{"%AGENT_TEST_SET/files", 6005}}) {
        SCOPED_TRACE(k.root);
        EXPECT_EQ(VimuTest::thrown([&] { Catalog::waitForCatalogRoot(String(k.root), Vimu::Timer(0.1), &noStop); }).code(),
                  k.code);
    }
    EXPECT_FALSE(fs::exists("relative"));

    const Path found = Catalog::waitForCatalogRoot(String("%AGENT_TEST_SET%/late"), Vimu::Timer(0.3), &noStop);
    EXPECT_EQ(text(*found), file("late"));
    EXPECT_TRUE(fs::is_directory(file("late")));
    EXPECT_TRUE(logHas("Recreating catalog root: " + file("late"))) << log();

    // A root that appears while the agent waits is taken as it is.
    std::thread maker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fs::create_directories(file("appears"));
    });
    Catalog::waitForCatalogRoot(String(file("appears").c_str()), Vimu::Timer(5.0), &noStop);
    maker.join();
    EXPECT_FALSE(logHas("Recreating catalog root: " + file("appears")));

    const Vimu::SyncEvent stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.set();
    });
    const Vimu::Timer started;
    EXPECT_VIMU_ERROR(Catalog::waitForCatalogRoot(String(file("never").c_str()), Vimu::Timer(30.0), &stop), 6009,
                      "Waiting for catalog interrupted");
    stopper.join();
    EXPECT_LT(started.elapsedSec(), 5.0);
    EXPECT_FALSE(fs::exists(file("never")));
}

TEST_F(CatalogTest, StatusText)
{
    Catalog& c = catalog();
    c.ingestReceivedFile(source("a", "0123456789"), String("a"), hashOf("0123456789"), 7, false);
    zCatalog->store().catalogSetQuota(DBCatalog::UniverseStat{7, 0, 2048});
    String status;
    c.statusText(status);
    const std::string s = text(status);
    EXPECT_EQ(s.rfind("Catalog running on ", 0), 0u) << s;
    EXPECT_NE(s.find("... local path " + file("root") + "\n"), std::string::npos) << s;
    EXPECT_NE(s.find("... aprox. size 10 B\n... aprox. number of files 1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("...... unid 7       10 B, 1 files, size quota 2.00 KB\n\n"), std::string::npos) << s;
}

} // namespace
