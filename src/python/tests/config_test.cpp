// The plug-in configuration record and the one-time carrying over of the two old records.
#include "support/pluginhome.h"
#include "support/pytest.h"

#include "pyconfig.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class ConfigTest : public PythonTest {
protected:
    std::string file(const char* name) const { return home.configFile(name); }
    void write(const char* name, const std::string& body) const { home.dir.write(std::string("config/") + name, body); }
    std::string read(const char* name) const { return home.dir.read(std::string("config/") + name); }

    PluginHome home;
};

std::string text(const Vimu::xmlString& value)
{
    const Vimu::String& s = value.xGet();
    return s.isEmpty() ? std::string() : std::string(s.utf8());
}

TEST_F(ConfigTest, FirstStartWithoutOldFilesStoresTheDefaults)
{
    xPlugins config;
    loadPluginsConfig(config);
    EXPECT_TRUE(config.use.xGet());
    EXPECT_FALSE(config.disabledAll.xGet());
    EXPECT_FALSE(config.enabledDevelop.xGet());
    EXPECT_EQ(config.pyplugins.xSize(), 0);
    EXPECT_EQ(config.ostrivane_plugin.unids.xSize(), 0);
    EXPECT_EQ(text(config.ostrivane_plugin.version), "2020-01-01 00:00:00");
    ASSERT_TRUE(fs::exists(file("plugins.personal.conf")));

    xPlugins again;
    loadPluginsConfig(again);
    EXPECT_TRUE(again.use.xGet());
}

// Hand-written files of the old layout, and a "plugins" file from before the carrying over
// that already lists one entry.
TEST_F(ConfigTest, OldRecordsAreCarriedOverOnceAndDeleted)
{
    write("plugins.personal.conf", "<config><use>false</use><pyplugins><plugin><typeInstall>1</typeInstall>"
                                   "<uid>99</uid><unid>9</unid><path>/net/kept</path></plugin></pyplugins></config>");
    write("developer_plugins.personal.conf",
          "<config><is_on>true</is_on><plugins>"
          "<plugin><path>/dev/off</path><desc>four</desc><flags>4</flags><unid>5</unid></plugin>"
          "<plugin><path>/dev/on</path><flags>0</flags></plugin>"
          "<plugin><path>/dev/odd</path><flags>-3</flags><unid>2</unid></plugin>"
          "</plugins></config>");
    write("user_plugins.personal.conf",
          "<config><ostrivane_version>2023-05-06 07:08:09</ostrivane_version><is_off_all>true</is_off_all>"
          "<plugins><plugin><uid>17</uid><unid>3</unid><local_path>/inst/tools</local_path>"
          "<version>1.2</version><flags>2</flags></plugin></plugins>"
          "<net_plugins><net_plugin><uid>18</uid><unid>4</unid><path>//server/share/net</path></net_plugin></net_plugins>"
          "<ostrivane_plugin><unids><unid>3</unid><unid>7</unid></unids><path>/share/costrivane</path></ostrivane_plugin>"
          "</config>");

    xPlugins config;
    loadPluginsConfig(config);
    EXPECT_TRUE(config.use.xGet());
    EXPECT_TRUE(config.enabledDevelop.xGet());
    EXPECT_TRUE(config.disabledAll.xGet());
    EXPECT_EQ(text(config.ostrivane_plugin.version), "2023-05-06 07:08:09");
    EXPECT_EQ(text(config.ostrivane_plugin.path), "/share/costrivane");
    ASSERT_EQ(config.ostrivane_plugin.unids.xSize(), 2);
    EXPECT_EQ(config.ostrivane_plugin.unids[0].xGet(), 3);
    EXPECT_EQ(config.ostrivane_plugin.unids[1].xGet(), 7);

    struct Expected {
        int type;
        long long uid;
        int unid;
        const char* version;
        const char* path;
        const char* desc;
        int flags;
    };
    // What was there, then the developer plug-ins, the installed ones and the network ones.
    const Expected expected[] = {
        {1, 99, 9, "", "/net/kept", "", 0},
        {2, -2, 5, "", "/dev/off", "four", 1},
        {2, -2, -1, "", "/dev/on", "", 0},
        {2, -2, 2, "", "/dev/odd", "", -3},
        {0, 17, 3, "1.2", "/inst/tools", "", 1},
        {1, 18, 4, "", "//server/share/net", "", 0},
    };
    ASSERT_EQ(config.pyplugins.xSize(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const xPlugin& entry = config.pyplugins[i];
        EXPECT_EQ(entry.typeInstall.xGet(), expected[i].type);
        EXPECT_EQ(entry.uid.xGet(), expected[i].uid);
        EXPECT_EQ(entry.unid.xGet(), expected[i].unid);
        EXPECT_EQ(text(entry.version), expected[i].version);
        EXPECT_EQ(text(entry.path), expected[i].path);
        EXPECT_EQ(text(entry.desc), expected[i].desc);
        EXPECT_EQ(entry.flags.xGet(), expected[i].flags);
    }
    EXPECT_FALSE(fs::exists(file("developer_plugins.personal.conf")));
    EXPECT_FALSE(fs::exists(file("user_plugins.personal.conf")));

    // Stored: the next start reads the result and never the old records again, even when
    // their files come back.
    write("developer_plugins.personal.conf", "<config><plugins><plugin><path>/dev/new</path></plugin></plugins></config>");
    xPlugins next;
    loadPluginsConfig(next);
    EXPECT_EQ(next.pyplugins.xSize(), 6);
    EXPECT_TRUE(next.disabledAll.xGet());
    EXPECT_TRUE(fs::exists(file("developer_plugins.personal.conf")));
}

// Files the program cannot read are never lost under what it stores: they are kept beside.
TEST_F(ConfigTest, UnreadableFilesAreKeptAsBad)
{
    const std::string broken = "<config><pyplugins><plugin><path>/mine</path>";
    write("plugins.personal.conf", broken);
    write("developer_plugins.personal.conf", "<config><plugins><plugin><path>");
    write("user_plugins.personal.conf", "<config><is_off_all>true</is_off_all></config>");
    mark();

    xPlugins config;
    loadPluginsConfig(config);
    EXPECT_TRUE(config.use.xGet());
    EXPECT_TRUE(config.disabledAll.xGet()) << "the readable old record is carried over";
    EXPECT_EQ(config.pyplugins.xSize(), 0);
    EXPECT_EQ(read("plugins.personal.conf.bad"), broken);
    EXPECT_EQ(read("developer_plugins.personal.conf.bad"), "<config><plugins><plugin><path>");
    EXPECT_FALSE(fs::exists(file("developer_plugins.personal.conf")));
    EXPECT_FALSE(fs::exists(file("user_plugins.personal.conf")));
    EXPECT_EQ(logCount("Unreadable plug-in configuration kept as"), 2);

    xPlugins stored;
    loadPluginsConfig(stored);
    EXPECT_TRUE(stored.use.xGet());
    EXPECT_TRUE(stored.disabledAll.xGet());
}

} // namespace
