// Storage keys: the lines that count, the duplicates that invalidate a file, reloads on a
// changed modification time, and the universe-id rule of uploads.
#include "endpoints/keystore.h"

#include "config/durnaconfig.h"

#include "support/agenttest.h"

#include <vimu/file.h>
#include <vimu/path.h>

#include <filesystem>
#include <memory>

using Durnavel::KeyStore;
using Vimu::String;

namespace {

class KeyStoreTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zConf->xLoad();
        zConf->tcpServer.secureKeyStore.xSet(String(file("keys.txt").c_str()));
    }
    // Writes the file with a modification time of its own, so each version reloads.
    void writeKeys(const std::string& text, int second)
    {
        write("keys.txt", text);
        path("keys.txt").setTime(0, Vimu::File::toFTime(1700000000 + second));
    }
    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
};

TEST_F(KeyStoreTest, LinesDuplicatesAndReloads)
{
    KeyStore keys(zConf->tcpServer);
    EXPECT_VIMU_ERROR(keys.resolveUnid(-17, false), 5, "StorageKey unknown");
    keys.reloadIfChanged();
    EXPECT_EQ(keys.size(), 0u);

    writeKeys("# comment line\n"
              "a b 17 1001 c # a comment\n"
              "a b 18 1002\n"
              "a b x 1003 c\n"
              "\"a site\" \"b c\" 19 1004 \"the description\"\n",
              1);
    keys.reloadIfChanged();
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.resolveUnid(-17, true), 1001);
    EXPECT_EQ(keys.resolveUnid(-19, false), 1004);
    EXPECT_VIMU_ERROR(keys.resolveUnid(-18, false), 5, "StorageKey unknown");
    EXPECT_TRUE(logHas("Stats file loaded. In use 2 StorageID(s)"));

    // A duplicate key or universe leaves the map in force.
    writeKeys("a b 17 1001 c\na b 17 1005 c\n", 2);
    keys.reloadIfChanged();
    EXPECT_TRUE(logHas("duplicate KEY: 17"));
    writeKeys("a b 17 1001 c\na b 20 1001 c\n", 3);
    keys.reloadIfChanged();
    EXPECT_TRUE(logHas("duplicate UNID: 1001"));
    EXPECT_EQ(keys.size(), 2u);

    // Touched with new content: loaded again; unchanged time: not read.
    writeKeys("a b 21 1010 c\n", 4);
    keys.reloadIfChanged();
    EXPECT_EQ(keys.resolveUnid(-21, false), 1010);
    EXPECT_TRUE(logHas("Stats file loaded. In use 1 StorageID(s)"));
    write("keys.txt", "a b 22 1011 c\n");
    path("keys.txt").setTime(0, Vimu::File::toFTime(1700000004));
    keys.reloadIfChanged();
    EXPECT_VIMU_ERROR(keys.resolveUnid(-22, false), 5, "StorageKey unknown");
}

TEST_F(KeyStoreTest, KeysRequiredByKindOfUpload)
{
    KeyStore keys(zConf->tcpServer);
    EXPECT_EQ(keys.resolveUnid(1001, true), 1001);
    zConf->tcpServer.secureKeyRequireHttp.xSet(true);
    EXPECT_VIMU_ERROR(keys.resolveUnid(1001, true), 5, "StorageKey is required but not provided");
    EXPECT_EQ(keys.resolveUnid(1001, false), 1001);
    zConf->tcpServer.secureKeyRequireNative.xSet(true);
    EXPECT_VIMU_ERROR(keys.resolveUnid(1001, false), 5, "StorageKey is required but not provided");
}

TEST_F(KeyStoreTest, RelativeNamesLiveBesideTheProgramNeverInTheWorkingFolder)
{
    write("stats-here.txt", "a b 1 2 c\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(file(""));
    const bool found = !!KeyStore::findFile(String("stats-here.txt"));
    std::filesystem::current_path(before);
    EXPECT_FALSE(found);
    EXPECT_EQ(AgentTest::text(*KeyStore::findFile(String(file("stats-here.txt").c_str()))), file("stats-here.txt"));
    EXPECT_TRUE(!KeyStore::findFile(String(file("missing.txt").c_str())));
}

} // namespace
