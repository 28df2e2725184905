// The hash workers: each posted record is hashed and recorded, and counted back whatever
// happens to it; a file that is a symbolic link or has gone is not recorded.
#include "catalog/hashcalculator.h"

#include "catalog/catalog.h"
#include "config/durnaconfig.h"

#include "support/agenttest.h"

#include <vimu/file.h>
#include <vimu/queue.h>

#include <filesystem>
#include <memory>

using Durnavel::Catalog;
using Durnavel::DBCatalog;
using Durnavel::ScanFileRecord;
using Vimu::String;

namespace {

class HashCalculatorTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zConf->xLoad();
        std::filesystem::create_directories(file("root"));
        const String root(file("root").c_str());
        zStore = std::make_unique<DBCatalog>(zConf->catalog.DB, Catalog::catalogDatabaseFolder(root, zConf->catalog, &zStop));
        zCatalog = std::make_unique<Catalog>(zConf->catalog, root, String(""), *zStore, &zStop);
    }
    void TearDown() override
    {
        zCatalog.reset();
        zStore.reset();
        zConf.reset();
        AgentTest::Fixture::TearDown();
    }
    ScanFileRecord record(const std::string& name, std::int64_t size)
    {
        ScanFileRecord r;
        r.path = String(name.c_str());
        r.size = size;
        r.mtm = Vimu::TimeStamp::now();
        r.ctm = r.mtm;
        return r;
    }

    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<DBCatalog> zStore;
    std::unique_ptr<Catalog> zCatalog;
    Vimu::SyncEvent zStop;
};

TEST_F(HashCalculatorTest, RecordsHashedFilesAndCountsEveryRecordBack)
{
    const std::string whole(131072 * 2, 'w');
    write("root/whole.bin", whole);
    write("root/small.bin", std::string(100, 's'));
    write("outside.bin", "secret");
    std::filesystem::create_symlink(file("outside.bin"), file("root/link.bin"));

    std::vector<ScanFileRecord> records{record("whole.bin", 262144), record("small.bin", 100),
                                        record("link.bin", 6), record("gone.bin", 5)};
    Vimu::Queue queue(64);
    std::atomic<std::uint32_t> pending{0};
    std::atomic<std::uint64_t> hashed{0};
    const Vimu::SyncEvent green(true);
    {
        Durnavel::HashCalculator worker(String("hashCalculator_0"), *zCatalog, zCatalog->root(), queue, green, pending,
                                        hashed, zStop);
        for (ScanFileRecord& r : records) {
            ++pending;
            queue.postMsg(Vimu::Queue::Msg().setPtr(&r), Vimu::Timer(1.0));
        }
        const Vimu::Timer limit(20.0);
        while (pending.load() != 0 && !limit.expired())
            Vimu::Thread::sleep(Vimu::Timer(0.01));
        EXPECT_EQ(pending.load(), 0u);
    }
    EXPECT_TRUE(zStop.wait(Vimu::Timer(0.0)));
    EXPECT_EQ(hashed.load(), 262144u + 100u);
    EXPECT_EQ(records[0].hash, tcrypt::Hash::calc(whole.data(), whole.size()));
    EXPECT_EQ(zCatalog->resolveSingleDownloadFile(records[1].hash).path, String("small.bin"));
    // Never read through the link: nothing of the file outside is recorded.
    EXPECT_TRUE(records[2].hash.isNull());
    EXPECT_FALSE(zCatalog->hashExists(tcrypt::Hash::calc("secret", 6)));
    EXPECT_TRUE(logHas("hashCalculator_0. Insert record. Time="));
    EXPECT_EQ(AgentTest::sqlite(file("root/.system/catalog.sqlite"), "select count(*) from catalog;"), "2\n");
}

} // namespace
