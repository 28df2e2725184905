// The root scanner: a new file is listed in one scan and recorded in the next, a moved file
// keeps its hash and universe without being read, a file that changed is dropped as a
// phantom, younger copies go to the duplicates folder, hidden folders, empty files and
// links never reach the store, a folder the walk cannot read keeps its records, the
// hang-up signal rescans at once, and a killed agent loses nothing on its restart.
#include "catalog/scanroot.h"

#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "config/durnaconfig.h"

#include "support/agenthost.h"
#include "support/agenttest.h"

#include <vimu/vimu.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using Durnavel::Catalog;
using Durnavel::DBCatalog;
using Vimu::String;

namespace fs = std::filesystem;

namespace {

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class ScanRootTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zConf->xLoad();
        zConf->catalog.wait_catalog.xSet(0.2);
        zConf->catalog.DB.basePath.xSet(String(file("db").c_str()));
        zRoot = file("root");
        fs::create_directories(zRoot);
    }
    void TearDown() override
    {
        zScanner.reset();
        zCatalog.reset();
        zStore.reset();
        zConf.reset();
        AgentTest::Fixture::TearDown();
    }
    DBCatalog& store()
    {
        if (!zStore)
            zStore = std::make_unique<DBCatalog>(
                zConf->catalog.DB, Catalog::catalogDatabaseFolder(String(zRoot.c_str()), zConf->catalog, &zStop));
        return *zStore;
    }
    void start()
    {
        store();
        zCatalog = std::make_unique<Catalog>(zConf->catalog, String(zRoot.c_str()), String(""), *zStore, &zStop);
        zScanner = std::make_unique<Durnavel::ScanRootThread>(zConf->catalog, *zCatalog, Vimu::SyncEvent(true), 2,
                                                              false, zStop);
        waitScans(1);
    }
    std::size_t scans() const { return count(log(), "scan stop. Next scan in"); }
    void waitScans(std::size_t n)
    {
        const Vimu::Timer limit(30.0);
        while (scans() < n && !limit.expired())
            Vimu::Thread::sleep(Vimu::Timer(0.01));
        ASSERT_GE(scans(), n) << log();
    }
    void rescan()
    {
        const std::size_t before = scans();
        Vimu::hupEvent().set();
        waitScans(before + 1);
    }
    std::string sql(const std::string& text) { return AgentTest::sqlite(file("db/catalog.sqlite"), text); }
    void put(const std::string& name, const std::string& bytes) { write("root/" + name, bytes); }

    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::string zRoot;
    std::unique_ptr<DBCatalog> zStore;
    std::unique_ptr<Catalog> zCatalog;
    std::unique_ptr<Durnavel::ScanRootThread> zScanner;
    Vimu::SyncEvent zStop;
};

TEST_F(ScanRootTest, NewFilesTakeTwoScansAndMovedOnesKeepTheirRecord)
{
    put("proj/a.bin", "content of a");
    put("proj/empty.bin", "");
    put(".hidden/h.bin", "hidden");
    write("outside.bin", "outside");
    fs::create_symlink(file("outside.bin"), zRoot + "/proj/link.bin");
    start();
    EXPECT_TRUE(logHas("File in New List : proj/a.bin"));
    EXPECT_EQ(sql("select count(*) from catalog;"), "0\n");

    rescan();
    EXPECT_EQ(sql("select path from catalog;"), "proj/a.bin\n");
    EXPECT_TRUE(logHas("Hashing complete."));

    // Moved to another folder with its name, size and time: matched, not read again.
    sql("update catalog set unid=77;");
    fs::create_directories(zRoot + "/other");
    fs::rename(zRoot + "/proj/a.bin", zRoot + "/other/a.bin");
    const std::size_t hashedBefore = count(log(), "Insert record.");
    // A record made in a scan counts as seen by the next one: the move shows a scan later.
    rescan();
    rescan();
    EXPECT_TRUE(logHas("Record updated 'a.bin' -> 'other/a.bin'")) << log();
    EXPECT_EQ(count(log(), "Insert record."), hashedBefore);
    EXPECT_EQ(sql("select path, unid, hex(hash) = '" + AgentTest::text(tcrypt::Hash::calc("content of a", 12).asStr(Vimu::Base16)) +
                  "' from catalog;"),
              "other/a.bin|77|1\n");

    // A file that changed between two scans is listed again and read only once it stays.
    put("proj/b.bin", "b");
    rescan();
    put("proj/b.bin", "bb");
    rescan();
    EXPECT_TRUE(logHas("Phantom New File dropped 'proj/b.bin'"));
    EXPECT_EQ(sql("select count(*) from catalog where path='proj/b.bin';"), "0\n");
    rescan();
    EXPECT_EQ(sql("select size from catalog where path='proj/b.bin';"), "2\n");
    EXPECT_EQ(sql("select count(*) from catalog where path like '%h.bin' or path like '%empty%' or path like '%link%';"),
              "0\n");
}

TEST_F(ScanRootTest, YoungerCopiesGoToTheDuplicatesFolder)
{
    zConf->catalog.root_scanner.look_for_dups.xSet(0);
    put("proj/a.bin", "same bytes");
    put("proj/b.bin", "same bytes");
    start();
    rescan();
    // Of copies found in one scan, the elder is the later one in the store's list.
    const bool aWent = fs::exists(zRoot + "/.system/duplicates/proj/a.bin");
    const std::string young = aWent ? "a" : "b";
    const std::string elder = aWent ? "b" : "a";
    EXPECT_TRUE(logHas("Duplicate file removed : 'proj/" + young + ".bin' -> '.system/duplicates/proj/" + young +
                       ".bin'. Elder : 'proj/" + elder + ".bin'"))
        << log();
    EXPECT_TRUE(fs::exists(zRoot + "/.system/duplicates/proj/" + young + ".bin"));
    EXPECT_FALSE(fs::exists(zRoot + "/proj/" + young + ".bin"));
    EXPECT_EQ(sql("select path from catalog;"), "proj/" + elder + ".bin\n");
}

TEST_F(ScanRootTest, DuplicatesStayWhenAllowed)
{
    zConf->catalog.root_scanner.look_for_dups.xSet(0);
    zConf->catalog.allow_duplicates.xSet(true);
    put("proj/a.bin", "same bytes");
    put("proj/b.bin", "same bytes");
    start();
    rescan();
    rescan();
    EXPECT_EQ(sql("select count(*) from catalog;"), "2\n");
    EXPECT_FALSE(logHas("Duplicate file removed"));
}

// A folder whose full path is longer than the system takes cannot be listed, whoever runs
// the test: its records stay, while a gone file of a folder walked whole is removed.
TEST_F(ScanRootTest, AFolderThatCannotBeReadKeepsItsRecords)
{
    const std::string level(200, 'l');
    while (zRoot.size() < 3860)
        zRoot += "/" + level;
    fs::create_directories(zRoot + "/ok");
    const std::string deep(255, 'd');
    const int rootFd = ::open(zRoot.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(rootFd, 0);
    ASSERT_EQ(::mkdirat(rootFd, deep.c_str(), 0755), 0);
    const int fileFd = ::openat(rootFd, (deep + "/f.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fileFd, 0);
    ASSERT_EQ(::write(fileFd, "kept", 4), 4);
    ::close(fileFd);
    ::close(rootFd);

    DBCatalog::Entry kept;
    kept.hash = tcrypt::Hash::calc("kept", 4);
    kept.path = String((deep + "/f.bin").c_str());
    kept.size = 4;
    kept.mtm = Vimu::TimeStamp::now();
    kept.ctm = kept.mtm;
    kept.unid = 3;
    store().catalogInsertEntry(kept, 0);
    DBCatalog::Entry gone = kept;
    gone.hash = tcrypt::Hash::calc("gone", 4);
    gone.path = String("ok/gone.bin");
    store().catalogInsertEntry(gone, 0);

    start();
    EXPECT_TRUE(logHas("ScanRootThread::scanDir() : ")) << log();
    EXPECT_TRUE(logHas("Remove record: ok/gone.bin"));
    EXPECT_EQ(sql("select path, unid from catalog;"), deep + "/f.bin|3\n");
}

TEST_F(ScanRootTest, HangUpRescansAtOnceAndAKilledAgentLosesNothing)
{
    AgentTest::HostFiles files;
    files.agentConf = AgentTest::AgentHost::defaultAgentConf(
        AgentTest::loopbackAddress(0), "<root_scanner><loop_time>600</loop_time></root_scanner>");
    const std::string folder = file("host");
    for (int i = 0; i < 300; ++i)
        write("host/root/bulk/" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".bin", "file " + std::to_string(i));
    const auto hostScans = [](const AgentTest::AgentHost& h) { return count(h.log(), "scan stop. Next scan in"); };
    const auto waitHostScans = [&](const AgentTest::AgentHost& h, std::size_t n) {
        const Vimu::Timer limit(120.0);
        while (hostScans(h) < n && !limit.expired())
            Vimu::Thread::sleep(Vimu::Timer(0.02));
        return hostScans(h) >= n;
    };
    const std::string db = folder + "/root/.system/catalog.sqlite";
    {
        AgentTest::AgentHost host(folder, AgentTest::loopbackAddress(0), files);
        host.start();
        ASSERT_TRUE(host.waitReady(20.0)) << host.log();
        ASSERT_TRUE(waitHostScans(host, 1)) << host.log();
        // The next scan is a minute away: the hang-up signal starts it now.
        const Vimu::Timer rescanned;
        host.signal(SIGUSR1);
        while (!host.logHas("Rescan catalog due to HUP-signal") && rescanned.elapsedSec() < 30.0)
            Vimu::Thread::sleep(Vimu::Timer(0.01));
        EXPECT_LT(rescanned.elapsedSec(), 30.0);
        ASSERT_TRUE(waitHostScans(host, 2)) << host.log();
        ASSERT_EQ(AgentTest::sqlite(db, "select count(*) from catalog;"), "300\n");
        AgentTest::sqlite(db, "update catalog set unid=5;");

        host.signal(SIGUSR1);
        const Vimu::Timer limit(20.0);
        while (count(host.log(), "Scanning " + folder) < 3 && !limit.expired())
            Vimu::Thread::sleep(Vimu::Timer(0.005));
        host.signal(SIGKILL);
        EXPECT_EQ(host.wait(10.0), -SIGKILL);
    }
    // A transfer the agent was receiving when it died.
    write("host/root/.system/incoming/half.bin.AAAA", std::string(1000, 'h'));
    {
        AgentTest::AgentHost host(folder, AgentTest::loopbackAddress(0), files);
        host.start();
        ASSERT_TRUE(host.waitReady(20.0)) << host.log();
        ASSERT_TRUE(waitHostScans(host, 1)) << host.log();
        host.signal(SIGUSR1);
        ASSERT_TRUE(waitHostScans(host, 2)) << host.log();
        EXPECT_EQ(host.stop(), 0);
    }
    EXPECT_EQ(AgentTest::sqlite(db, "select count(*), min(unid), max(unid) from catalog;"), "300|5|5\n");
    EXPECT_EQ(AgentTest::sqlite(db, "select count(*) from catalog where path like '%half%';"), "0\n");
}

} // namespace
