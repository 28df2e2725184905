// The plug-in registry: identifiers, switches, path splitting, the load list, universes,
// entry lookup and the restart after changes.
#include "support/pluginhome.h"
#include "support/pytest.h"

#include "pyconfig.h"
#include "pyinterpreter.h"
#include "pyplugins.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace {

// The application without a Python session behind it: a refresh is only counted.
class CountingHost : public RecordingHost {
public:
    void refreshPython() override { ++refreshes; }
};

class PluginsTest : public PythonTest {
protected:
    void SetUp() override
    {
        host.firstUniverse = 42;
        host.mapFrom = "//server/share";
        host.mapTo = "/mnt/share";
        setPyHost(&host);

        entry(2, -2, 5, "/dev/F/devtool", 0);
        entry(2, -2, 5, "/dev/F/devoff", 1);
        entry(0, 17, 3, "C:\\plugins\\u_3\\tools", 0);
        entry(1, 18, 4, "//server/share/netp", 0);
        entry(0, 19, 3, "/inst/gone", 2);
        entry(2, -2, -1, "/dev/F/nouniverse", 0);
        entry(0, 20, 3, "noslash", 0);
        entry(0, 21, 3, "/a/first", 1);
        entry(0, 21, 3, "/b/second", 0);
        for (int universe : {3, 7}) {
            config.ostrivane_plugin.unids.xInsert(config.ostrivane_plugin.unids.xSize());
            config.ostrivane_plugin.unids[config.ostrivane_plugin.unids.xSize() - 1].xSet(universe);
        }
        config.ostrivane_plugin.path.xSet(Vimu::String("/share/costrivane"));
        registry = std::make_unique<PyPlugins>(&config);
    }
    void TearDown() override
    {
        registry.reset();
        setPyHost(nullptr);
    }

    void entry(int type, long long uid, int unid, const char* path, int flags)
    {
        config.pyplugins.xInsert(config.pyplugins.xSize());
        xPlugin& e = config.pyplugins[config.pyplugins.xSize() - 1];
        e.typeInstall.xSet(type);
        e.uid.xSet(uid);
        e.unid.xSet(unid);
        e.path.xSet(Vimu::String(path));
        e.flags.xSet(flags);
    }
    void mode(bool developer, bool allOff)
    {
        config.enabledDevelop.xSet(developer);
        config.disabledAll.xSet(allOff);
    }

    PluginHome home; // a configuration folder of its own for the switches to store into
    CountingHost host;
    xPlugins config;
    std::unique_ptr<PyPlugins> registry;
};

struct Case {
    bool developer;
    bool allOff;
    QVariant id;
    bool enabled;
    const char* package;
    QString folder;
    QVariant universe;
};

TEST_F(PluginsTest, Identifiers)
{
    const QVariant none;
    const QVariant ostrivane = QStringLiteral("costrivane#+#12");
    const std::vector<Case> cases = {
        // Installed and network plug-ins by "<uid>_<unid>"; backslash paths split at
        // backslashes; network folders mapped, installed ones not.
        {false, false, "17_3", true, "tools", "C:/plugins/u_3", 3},
        {false, false, "18_4", true, "netp", "/mnt/share", 4},
        // Bit 1 (not available): not enabled, no name, no universe.
        {false, false, "19_3", false, "", "", none},
        // A path without separators is a package without a folder.
        {false, false, "20_3", true, "noslash", "", 3},
        // The first entry decides enabling; the names come from the first enabled one.
        {false, false, "21_3", false, "second", "/b", 3},
        // A developer plug-in's path means nothing outside developer mode...
        {false, false, "/dev/F/devtool", false, "", "", none},
        // ...and an installed plug-in's id nothing in it.
        {true, false, "17_3", false, "", "", none},
        {true, false, "/dev/F/devtool", true, "devtool", "/dev/F", 5},
        {true, false, "/dev/F/devoff", false, "", "", none},
        // Developer paths compare whole and case-sensitively.
        {true, false, "/dev/F/DevTool", false, "", "", none},
        {true, false, "/dev/F/devtool/", false, "", "", none},
        // A developer plug-in without a universe works in the user's first one.
        {true, false, "/dev/F/nouniverse", true, "nouniverse", "/dev/F", 42},
        // All plug-ins off: installed ones are off, developer ones are not affected.
        {false, true, "17_3", false, "", "", none},
        {true, true, "/dev/F/devtool", true, "devtool", "/dev/F", 5},
        // The file-share module, in every mode, only as a QString.
        {false, false, ostrivane, true, "costrivane", "/share", 12},
        {true, true, ostrivane, true, "costrivane", "/share", 12},
        {false, false, QByteArray("costrivane#+#12"), false, "", "", none},
        {false, false, 17, false, "", "", none},
        {false, false, QStringLiteral("Costrivane#+#12"), false, "", "", none},
        {false, false, QStringLiteral("costrivane#+#x"), true, "costrivane", "/share", 0},
        {false, false, QStringLiteral("costrivane#+#1#+#2"), true, "costrivane", "/share", none},
        // The built-in front-end package has a folder only.
        {false, false, "PYTHON_FRONT_UID", false, "", pyFrontendDir(), none},
        {false, false, "unknown", false, "", "", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toString().toStdString() + (c.developer ? " developer" : "") + (c.allOff ? " all off" : ""));
        mode(c.developer, c.allOff);
        EXPECT_EQ(registry->isPluginEnabled(c.id), c.enabled);
        EXPECT_EQ(registry->pluginPackageName(c.id), QString::fromLatin1(c.package));
        EXPECT_EQ(registry->pluginText(c.id), c.folder);
        const QVariant universe = registry->pluginUniverse(c.id);
        EXPECT_EQ(universe.isValid(), c.universe.isValid());
        if (c.universe.isValid()) {
            EXPECT_EQ(universe.typeId(), QMetaType::Int);
            EXPECT_EQ(universe.toInt(), c.universe.toInt());
        }
    }

    EXPECT_TRUE(isOstrivanePluginId(ostrivane));
    EXPECT_FALSE(isOstrivanePluginId(QByteArray("costrivane#+#12")));
    EXPECT_EQ(&pyPlugins(), registry.get());
}

TEST_F(PluginsTest, FileShareUniverseFollowsTheCurrentTask)
{
    const QVariant ostrivane = QStringLiteral("costrivane#+#12");
    host.currentUniverse = 4;
    EXPECT_EQ(registry->pluginUniverse(ostrivane), QVariant(4));
    host.currentUniverse = QVariant();
    EXPECT_EQ(registry->pluginUniverse(ostrivane), QVariant(12));
}

TEST_F(PluginsTest, DeveloperPluginWithoutUniversesKeepsItsOwnValue)
{
    host.firstUniverse = QVariant();
    mode(true, false);
    EXPECT_EQ(registry->pluginUniverse("/dev/F/nouniverse"), QVariant(-1));
}

TEST_F(PluginsTest, LoadList)
{
    const QVariantList ostrivane = {QStringLiteral("costrivane#+#3"), QStringLiteral("costrivane#+#7")};
    const QVariantList installed = ostrivane + QVariantList{"17_3", "18_4", "20_3", "21_3"};
    const QVariantList developer = ostrivane + QVariantList{"/dev/F/devtool", "/dev/F/nouniverse"};
    mode(false, false);
    EXPECT_EQ(registry->loadList(), installed);
    mode(true, false);
    EXPECT_EQ(registry->loadList(), developer);
    mode(false, true);
    EXPECT_EQ(registry->loadList(), ostrivane);
    mode(true, true);
    EXPECT_EQ(registry->loadList(), developer);
    for (const QVariant& id : registry->loadList())
        EXPECT_EQ(id.typeId(), QMetaType::QString);
}

TEST_F(PluginsTest, IndexOf)
{
    EXPECT_EQ(registry->indexOf(qlonglong(17), 3), 2);
    EXPECT_EQ(registry->indexOf(17, 3), 2) << "an int equals the stored 64-bit id";
    EXPECT_EQ(registry->indexOf(qlonglong(17), 4), -1);
    EXPECT_EQ(registry->indexOf(qlonglong(19), 3), 4) << "unavailable entries are still found";
    EXPECT_EQ(registry->indexOf(qlonglong(21), 3), 7);
    EXPECT_EQ(registry->indexOf(qlonglong(-2), 5), 0);
    EXPECT_EQ(pyPlugins().indexOf(qlonglong(99), 3), -1);
}

TEST_F(PluginsTest, WithoutRegistryNothingIsKnown)
{
    registry.reset();
    EXPECT_TRUE(pyPlugins().loadList().isEmpty());
    EXPECT_FALSE(pyPlugins().isPluginEnabled("17_3"));
    EXPECT_EQ(pyPlugins().pluginText("PYTHON_FRONT_UID"), pyFrontendDir());
    EXPECT_EQ(pyPlugins().indexOf(qlonglong(17), 3), -1);
}

TEST_F(PluginsTest, SwitchesStoreLogAndRestart)
{
    host.session = true;
    registry->updateMessages << "kept until a switch turns something off";
    registry->pendingDownloads.insert(1, {17, 3});
    registry->missingPaths << "/net/missing";

    mark();
    registry->setPluginsDisabled(false);
    EXPECT_EQ(logCount("Plugins were enabled"), 1);
    EXPECT_EQ(host.refreshes, 1);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices.at(0), "-2|Plugins updates\nkept until a switch turns something off|1");
    EXPECT_TRUE(registry->updateMessages.isEmpty());
    EXPECT_TRUE(registry->missingPaths.isEmpty());
    EXPECT_EQ(registry->pendingDownloads.size(), 1);

    mark();
    registry->updateMessages << "dropped";
    registry->setPluginsDisabled(true);
    EXPECT_EQ(logCount("Plugins were disabled"), 1);
    EXPECT_TRUE(registry->pendingDownloads.isEmpty());
    EXPECT_EQ(host.notices.size(), 1) << "nothing left to report";
    EXPECT_EQ(host.refreshes, 2);

    mark();
    registry->pendingDownloads.insert(2, {18, 4});
    registry->setDeveloperMode(true);
    EXPECT_EQ(logCount("Developer mode was enabled"), 1);
    EXPECT_EQ(host.developerChecked, 1);
    EXPECT_TRUE(registry->pendingDownloads.isEmpty());
    registry->setDeveloperMode(false);
    EXPECT_EQ(host.developerChecked, 0);
    EXPECT_EQ(host.refreshes, 4);

    // Stored at once.
    xPlugins stored;
    stored.xLoad();
    EXPECT_TRUE(stored.disabledAll.xGet());
    EXPECT_FALSE(stored.enabledDevelop.xGet());
}

TEST_F(PluginsTest, UpdatesWaitForALiveSession)
{
    registry->updateMessages << "Plugin \"a\" has been removed." << "Plugin \"b\" has been updated.";
    registry->missingPaths << "/net/missing";
    registry->updatePlugins();
    EXPECT_EQ(host.refreshes, 0);
    EXPECT_EQ(registry->updateMessages.size(), 2);

    host.session = true;
    mark();
    registry->updatePlugins();
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(logCount("Plugin \"a\" has been removed.\nPlugin \"b\" has been updated."), 1);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices.at(0), "-2|Plugins updates\nPlugin \"a\" has been removed.\nPlugin \"b\" has been updated.|1");
    EXPECT_TRUE(registry->missingPaths.isEmpty());

    // Without messages the missing folders are kept for the next report.
    registry->missingPaths << "/net/missing";
    registry->updatePlugins();
    EXPECT_EQ(host.refreshes, 2);
    EXPECT_EQ(host.notices.size(), 1);
    EXPECT_EQ(registry->missingPaths.size(), 1);
}

} // namespace
