// The catalog store, checked with the sqlite3 tool on the same file: its schema and
// version, the versions it accepts, the scan bookkeeping, the unique file key, quotas and
// thumbnail links.
#include "catalog/dbcatalog.h"

#include "config/durnaconfig.h"
#include "platform/diskfiles.h"

#include "support/agenttest.h"

#include <cstring>
#include <filesystem>
#include <memory>

using Durnavel::DBCatalog;
using Vimu::String;

using AgentTest::text;

namespace {

class DbCatalogTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zConf->xLoad();
        std::filesystem::create_directories(file("db"));
    }
    void TearDown() override
    {
        zConf.reset();
        AgentTest::Fixture::TearDown();
    }
    std::unique_ptr<DBCatalog> open() { return std::make_unique<DBCatalog>(zConf->catalog.DB, path("db")); }
    std::string db() const { return file("db/catalog.sqlite"); }
    std::string sql(const std::string& text) const { return AgentTest::sqlite(db(), text); }

    static DBCatalog::Entry entry(const char* p, double mtm, std::int64_t size, const char* content, int unid = 1)
    {
        DBCatalog::Entry e;
        e.hash = tcrypt::Hash::calc(content, std::strlen(content));
        e.path = String(p);
        e.mtm = Vimu::TimeStamp::fromMilleniumSec(mtm);
        e.ctm = Vimu::TimeStamp::fromMilleniumSec(mtm + 1);
        e.size = size;
        e.unid = unid;
        return e;
    }

    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
};

TEST_F(DbCatalogTest, NewStore)
{
    open();
    EXPECT_EQ(sql("select version from state where id=0;"), "2\n");
    EXPECT_EQ(sql("select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name;"),
              "catalog\nstate\nthumbs\nuniverse_quote\n");
    EXPECT_EQ(sql("select count(*) from sqlite_master where type='index' and name like 'ix_%';"), "3\n");
    EXPECT_EQ(sql("PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(Durnavel::Disk::modeOf(path("db/catalog.sqlite")), 0600u);
}

TEST_F(DbCatalogTest, VersionsAccepted)
{
    open();
    sql("update state set version=3;");
    EXPECT_NO_THROW(open());

    sql("update state set version=4;");
    const Vimu::Error wrong = VimuTest::thrown([&] { open(); });
    EXPECT_EQ(wrong.code(), 1);
    EXPECT_EQ(text(wrong.msg()).rfind("Wrong Catalog DB version. Expected 2, but has 4", 0), 0u) << text(wrong.msg());
    EXPECT_NE(text(wrong.msg()).find(db()), std::string::npos) << text(wrong.msg());

    sql("delete from state;");
    const Vimu::Error unknown = VimuTest::thrown([&] { open(); });
    EXPECT_EQ(unknown.code(), 1);
    EXPECT_EQ(text(unknown.msg()).rfind("Can't determine DB version", 0), 0u) << text(unknown.msg());
    EXPECT_NE(text(unknown.msg()).find(db()), std::string::npos);
}

TEST_F(DbCatalogTest, ScanBookkeeping)
{
    {
        auto store = open();
        store->catalogInsertEntry(entry("a/one.mov", 100.5, 10, "one"), 5);
        store->catalogInsertEntry(entry("a/two.mov", 200.25, 20, "two"), 5);
        EXPECT_EQ(sql("select path, scan_seq_no from catalog order by uid;"), "a/one.mov|5\na/two.mov|5\n");
    }
    auto store = open();
    EXPECT_EQ(sql("select scan_seq_no from catalog;"), "0\n0\n");

    EXPECT_EQ(store->catalogTouchEntry(String("a/one.mov"), Vimu::TimeStamp::fromMilleniumSec(100.5), 10, 1),
              tcrypt::Hash::calc("one", 3));
    EXPECT_TRUE(store->catalogTouchEntry(String("a/one.mov"), Vimu::TimeStamp::fromMilleniumSec(100.5), 11, 1).isNull());
    const DBCatalog::Entries swept = store->catalogSweep(1);
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_EQ(text(swept[0].path), "a/two.mov");
    EXPECT_EQ(swept[0].size, 20);
    EXPECT_EQ(swept[0].mtm.asSecFromMillenium(), 200.25);
    EXPECT_EQ(sql("select path from catalog;"), "a/one.mov\n");
}

TEST_F(DbCatalogTest, FileKeyIsUnique)
{
    auto store = open();
    store->catalogInsertEntry(entry("x.mov", 1, 5, "x"), 1);
    EXPECT_VIMU_ERROR(store->catalogInsertEntry(entry("x.mov", 1, 5, "other content"), 1), 6006,
                      "DBCatalog::catalogInsertEntry() : same (path, mtm, size) already exists");
    store->catalogInsertEntry(entry("x.mov", 2, 5, "x"), 1);
    store->catalogInsertEntry(entry("x.mov", 1, 6, "x"), 1);
    EXPECT_EQ(store->catalogEntriesByHash(tcrypt::Hash::calc("x", 1)).size(), 3u);
    EXPECT_EQ(store->catalogDuplicates().size(), 3u);
    EXPECT_TRUE(store->catalogHashExists(tcrypt::Hash::calc("x", 1)));
    EXPECT_FALSE(store->catalogHashExists(tcrypt::Hash::calc("y", 1)));

    DBCatalog::Entry nullHash = entry("n.mov", 1, 1, "");
    nullHash.hash = tcrypt::Hash::null();
    EXPECT_VIMU_ERROR(store->catalogInsertEntry(nullHash, 1), 6014, "Won't insert NULL hash");
    EXPECT_VIMU_ERROR(store->catalogDeleteEntry(0), 6005, "DBCatalog::catalogDeleteEntry");
}

TEST_F(DbCatalogTest, QuotaAndUsage)
{
    auto store = open();
    EXPECT_EQ(store->catalogQuota(7).fileCount, -1);
    EXPECT_EQ(store->catalogQuota(7).fileSize, -1);
    EXPECT_EQ(store->catalogUsage(7).fileCount, 0);
    EXPECT_EQ(store->catalogUsage(7).fileSize, 0);

    store->catalogInsertEntry(entry("a", 1, 100, "a", 7), 1);
    store->catalogInsertEntry(entry("b", 1, 50, "b", 7), 1);
    store->catalogInsertEntry(entry("c", 1, 9, "c", 8), 1);
    EXPECT_EQ(store->catalogUsage(7).fileCount, 2);
    EXPECT_EQ(store->catalogUsage(7).fileSize, 150);
    const auto all = store->catalogUsageAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(8).second, 9);

    store->catalogSetQuota(DBCatalog::UniverseStat{7, 0, 1000});
    EXPECT_EQ(store->catalogQuota(7).fileSize, 1000);
    EXPECT_EQ(store->catalogQuotaTable()->size(), 1);
    store->catalogSetQuota(DBCatalog::UniverseStat{7, 0, 0});
    EXPECT_EQ(store->catalogQuota(7).fileSize, -1);
    EXPECT_EQ(sql("select count(*) from universe_quote;"), "0\n");
}

TEST_F(DbCatalogTest, DeletingAnEntryDropsItsThumbnailLinks)
{
    auto store = open();
    store->catalogInsertEntry(entry("full.mov", 1, 10, "full"), 1);
    store->catalogInsertEntry(entry("copy.mov", 1, 10, "full"), 1);
    store->catalogInsertEntry(entry("thumb.jpg", 1, 2, "thumb"), 1);
    const std::string full = "x'" + std::string(text(tcrypt::Hash::calc("full", 4).asStr(Vimu::Base16))) + "'";
    const std::string thumb = "x'" + std::string(text(tcrypt::Hash::calc("thumb", 5).asStr(Vimu::Base16))) + "'";
    sql("insert into thumbs values(" + full + ", 64, 64, 1, " + thumb + ");");
    sql("insert into thumbs values(" + thumb + ", 8, 8, 1, " + full + ");");
    ASSERT_EQ(sql("select count(*) from thumbs;"), "2\n");

    const DBCatalog::Entries copies = store->catalogEntriesByHash(tcrypt::Hash::calc("full", 4));
    ASSERT_EQ(copies.size(), 2u);
    store->catalogDeleteEntry(copies[0].uid);
    // Both directions go, although another entry still holds the hash.
    EXPECT_EQ(sql("select count(*) from thumbs;"), "0\n");
    EXPECT_EQ(store->catalogEntriesByHash(tcrypt::Hash::calc("full", 4)).size(), 1u);
    store->catalogDeleteHash(tcrypt::Hash::calc("full", 4));
    EXPECT_EQ(sql("select path from catalog;"), "thumb.jpg\n");
}

} // namespace
