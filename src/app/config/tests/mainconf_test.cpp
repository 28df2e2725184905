// The main configuration: its defaults, the files it reads, and the choice of the active
// connection profile.
#include "mainconf.h"

#include "tests/support/expecterror.h"
#include "tests/support/tempdir.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using VimuTest::text;
using Vimu::String;

namespace {

class MainConfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vimu::init(true);
        // The personal file lives in the configuration folder named after the program.
        Vimu::out().setPrompt(String("pellora"), Vimu::OutLog::ltProgram);
        std::filesystem::create_directories(zDir.file("xdg/pellora"));
    }
    void TearDown() override { Vimu::done(); }
    void write(const std::string& name, const std::string& body)
    {
        std::ofstream(zDir.file(name)) << "<?xml version=\"1.0\"?>\n<config>" << body << "</config>\n";
    }

    VimuTest::TempDir zDir;
    VimuTest::ScopedEnv zHome{"HOME", zDir.str()};
    VimuTest::ScopedEnv zConfigHome{"XDG_CONFIG_HOME", zDir.str() + "/xdg"};
    VimuTest::ScopedEnv zMain{"PELLORA_MAIN_CONF", zDir.str()};
};

TEST_F(MainConfTest, Defaults)
{
    MainConf::Root conf;
    conf.xLoad();
    EXPECT_TRUE(conf.xGlobalCfgName()->isEmpty());
    EXPECT_EQ(conf.xBaseName(), String("main.conf"));
    EXPECT_EQ(conf.xPersonalName(), String("main.personal.conf"));
    EXPECT_EQ(conf.pelloraPort.xGet(), 51051);
    EXPECT_EQ(conf.refreshDb_sec.xGet(), 60);
    EXPECT_EQ(conf.log.granulaSize.xGet(), 524288);
    EXPECT_TRUE(conf.log.sysLogTrunc.xGet());
    EXPECT_EQ(conf.rpc.timeout.xGet(), 20);
    const MainConf::Conf& profile = conf.currentAccount();
    EXPECT_EQ(&profile, &conf.defaultConf);
    EXPECT_EQ(profile.db.name.xGet(), String("tolvare"));
    EXPECT_EQ(profile.db.timeout.xGet(), 5);
    EXPECT_EQ(profile.durnavel.root.xGet(), String("%HOME%/pellora.files"));
    EXPECT_EQ(profile.durnavel.address.xGet(), String("localhost:45430"));
    EXPECT_TRUE(profile.durnavel.local.xGet());
    EXPECT_FALSE(profile.useProxy.xGet());
    EXPECT_TRUE(text(conf.prefixICal.xGet()).rfind("https://", 0) == 0);
}

TEST_F(MainConfTest, ActiveProfile)
{
    // PELLORA_MAIN_CONF names the folder that holds main.conf.
    write("main.conf", "<conf><set><name>first</name><durnavel><root>/g1</root></durnavel></set></conf>"
                       "<activeConf>second</activeConf>");
    write("xdg/pellora/main.personal.conf",
          "<conf><set><name>second</name><durnavel><root>/p1</root></durnavel></set></conf>");
    MainConf::Root conf;
    conf.xLoad();
    ASSERT_EQ(conf.conf.xSize(), 2);
    // Profiles of the global file come first.
    EXPECT_EQ(conf.conf[0].name.xGet(), String("first"));
    EXPECT_EQ(conf.currentAccount().durnavel.root.xGet(), String("/p1"));

    for (const char* active : {"", "missing"}) {
        conf.activeConf.xSet(String(active));
        EXPECT_EQ(&conf.currentAccount(), &conf.defaultConf) << active;
    }
    conf.activeConf.xSet(String("first"));
    EXPECT_EQ(conf.currentAccount().durnavel.root.xGet(), String("/g1"));

    MainConf::Conf copy(nullptr, String("copy"));
    copy = conf.currentAccount();
    EXPECT_EQ(copy.durnavel.root.xGet(), String("/g1"));
    EXPECT_EQ(copy.name.xGet(), String("first"));
}

} // namespace

#include "support/confcheck.h"

#include <vimu/xmlrootschema.h>

#include <sys/stat.h>

namespace {

class MainConfFiles : public ConfTest::Folder {
protected:
    VimuTest::ScopedEnv zNoGlobal{"PELLORA_MAIN_CONF", nullptr};
};

// What a user changes is stored in the personal file, in the order of the declarations,
// readable by any XML reader and by the owner alone (it holds the proxy passwords).
TEST_F(MainConfFiles, StoresPrivatelyInDeclarationOrder)
{
    {
        MainConf::Root conf;
        conf.xLoad();
        conf.log.debugLevel.xSet(3);
        conf.pelloraPort.xSet(51052);
        MainConf::Conf& profile = conf.conf.xAppend();
        profile.name.xSet(String("office"));
        profile.db.address.xSet(String("db.office.test:5432"));
        profile.proxy.user.xSet(String("me"));
        profile.proxy.password.xSet(String("s3cret"));
        profile.useProxy.xSet(true);
        conf.activeConf.xSet(String("office"));
        conf.xStore();
    }
    const std::string file = personal("main");
    ConfTest::expectGolden(file, "main.golden.xml");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    MainConf::Root again;
    again.xLoad();
    const MainConf::Conf& profile = MainConf::currentAccount(again);
    EXPECT_EQ(profile.name.xGet(), String("office"));
    EXPECT_EQ(profile.proxy.password.xGet(), String("s3cret"));
    EXPECT_EQ(again.log.debugLevel.xGet(), 3);
    // No description of the configuration shows a password.
    EXPECT_EQ(text(Vimu::xmlRootSchema(again).xSchema(String(""))).find("s3cret"), std::string::npos);
}

// Without any file every value is the declared default, the files' names are the root's.
TEST_F(MainConfFiles, DefaultsWithoutFiles)
{
    MainConf::Root conf;
    conf.xLoad();
    EXPECT_FALSE(conf.log.logTrunc.xGet());
    EXPECT_EQ(conf.log.granulaMaxAge.xGet(), 7);
    EXPECT_EQ(conf.log.debugLevel.xGet(), 0);
    EXPECT_FALSE(conf.log.printToStdErr.xGet());
    EXPECT_EQ(text(conf.prefixDownload.xGet()).rfind("https://", 0), 0u);
    EXPECT_EQ(conf.forcedUpload.xGet(), 0);
    EXPECT_TRUE(conf.autoLoadThumbs.xGet());
    EXPECT_FALSE(conf.debugColumns.xGet());
    EXPECT_EQ(conf.rpc.loginMaxCount.xGet(), 50);
    EXPECT_EQ(conf.rpc.loginCount.xGet(), 0);
    EXPECT_FALSE(conf.rpc.useSSL.xGet());
    EXPECT_EQ(conf.conf.xSize(), 0);
    const MainConf::Conf& profile = MainConf::currentAccount(conf);
    EXPECT_EQ(&profile, &conf.defaultConf);
    EXPECT_FALSE(text(profile.proxy.address.xGet()).empty());
    EXPECT_TRUE(profile.httpProxy.address.xGet().isEmpty());
    EXPECT_FALSE(profile.useDbAddress.xGet());
    EXPECT_FALSE(profile.useRpcAddress.xGet());
    EXPECT_TRUE(profile.durnavel.useAuto.xGet());
    EXPECT_FALSE(profile.durnavel.useSSL.xGet());
    EXPECT_FALSE(profile.db.useSSL.xGet());
}

} // namespace
