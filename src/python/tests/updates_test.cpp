// The plug-in registry against the server stand-in: the synchronisation pass over the real
// plug-in models (new, changed, withdrawn and vanished plug-ins, downloads and restarts), the
// installation of real zip archives (staged and swapped; broken, mismatching and hostile
// archives and names), and the user's switches.
#include "support/updatehome.h"

#include "pyconfig.h"
#include "pytext_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class Updates : public UpdatesTest {
protected:
    // An entry of the record, before log-on.
    void addEntry(int type, qint64 uid, int unid, int flags, const QString& version = QString(),
                  const QString& path = QString())
    {
        if (!home.registry)
            home.load();
        xPlugin& e = home.config.pyplugins.xAppend();
        e.typeInstall.xSet(type);
        e.uid.xSet(uid);
        e.unid.xSet(unid);
        e.flags.xSet(flags);
        e.version.xSet(toVimu(version));
        e.path.xSet(toVimu(path));
    }

    // A package folder as an earlier installation left it.
    QString installedFolder(int universe, const QString& package)
    {
        const QString folder = PyPlugins::installFolder(universe, package);
        writeTextFile(folder + "/old.txt", "old");
        return folder;
    }

    // The active row of the plug-in as the registry's model holds it.
    Caches::Data activeRow(qint64 id)
    {
        SqlTableModel* model = home.registry->activePluginsModel;
        return rowOf(model, model->findRowByValue(0, QVariant(qlonglong(id))));
    }

    Caches::Data listRow(qint64 id)
    {
        SqlTableModel* model = home.registry->pluginListModel;
        return rowOf(model, model->findRowByValue(1, QVariant(qlonglong(id))));
    }

    // A package whose logon hook writes the marker file.
    std::string packageEntries(const QString& marker, const char* extra = "")
    {
        return std::string("[{\"name\": \"__init__.py\", \"data\": \"\"},"
                           " {\"name\": \"logon.py\", \"data\": \"def logon():\\n    open(r'") +
               marker.toStdString() + "', 'w').write('ran')\\n\"}" + extra + "]";
    }
};

// ---- The synchronisation pass ----

TEST_F(Updates, DeveloperModeOnlyLogsTheSwitches)
{
    addEntry(2, -2, -1, 0, QString(), "/opt/dev/tool");
    home.config.enabledDevelop.xSet(true);
    addPlugin(pluginId(1), u1, "/srv/net/one", 2);
    logOn();
    addEntry(-1, 5, u1, 0);
    mark();
    reloadModels();
    EXPECT_GE(logCount("Developer mode true, Disable plugins false"), 1);
    EXPECT_EQ(entries(), QStringList({"2:-2:-1:0::/opt/dev/tool", QStringLiteral("-1:5:%1:0::").arg(u1)}));
    EXPECT_TRUE(host.offered.isEmpty());
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(Updates, NewNetworkPluginIsOfferedOffThenWatched)
{
    const QString path = QString::fromStdString(configDir()) + "/net/tools";
    addPlugin(pluginId(1), u1, path, 2, QString(), "Tools");
    logOn();
    EXPECT_EQ(entries(), QStringList({QStringLiteral("1:%1:%2:1::%3").arg(pluginId(1)).arg(u1).arg(path)}));
    ASSERT_EQ(host.offered.size(), 1);
    EXPECT_EQ(host.offered[0], (QList<QPair<qint64, int>>{{pluginId(1), u1}}));
    EXPECT_TRUE(home.registry->updateMessages.isEmpty());
    EXPECT_EQ(host.refreshes, 0);

    // Accepted: switched on, reported, Python restarted.
    home.registry->acceptPlugins({}, {listRow(pluginId(1))});
    EXPECT_EQ(entry(pluginId(1), u1).flags.xGet(), 0);
    EXPECT_EQ(host.refreshes, 1);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0], QStringLiteral("-2|Plugins updates\nPlugin \"%1\" has been updated.|1").arg(path));

    // The next pass hands its folder to the missing-folder check: missing, so a restart.
    reloadModels();
    ASSERT_TRUE(RequestTest::waitFor([&] { return home.registry->missingPaths.contains(path); }));
    EXPECT_EQ(host.refreshes, 2);
    // Still missing at the next check: nothing changed, no restart.
    QDir().mkpath(path);
    home.registry->checkMissingPaths({path});
    ASSERT_TRUE(RequestTest::waitFor([&] { return home.registry->missingPaths.isEmpty(); }));
    EXPECT_EQ(host.refreshes, 3);
    home.registry->checkMissingPaths({path});
    RequestTest::spin(200);
    EXPECT_EQ(host.refreshes, 3);
    // A relative path from the server is never taken for a folder of the current one.
    addEntry(1, pluginId(9), u1, 0, QString(), "relative/pkg");
    EXPECT_EQ(home.registry->pluginText(QStringLiteral("%1_%2").arg(pluginId(9)).arg(u1)), QString());
}

TEST_F(Updates, ChangedPathIsReportedWithARestart)
{
    addPlugin(pluginId(1), u1, "/srv/net/old", 2);
    addEntry(1, pluginId(1), u1, 0, QString(), "/srv/net/old");
    logOn();
    // The first pass checks the folder: missing, a restart.
    ASSERT_TRUE(RequestTest::waitFor([&] { return home.registry->missingPaths.contains("/srv/net/old"); }));
    const int before = host.refreshes;
    setPlugin(pluginId(1), "path = '/srv/net/new'");
    reloadModels();
    EXPECT_EQ(entry(pluginId(1), u1).path.xGet(), Vimu::String("/srv/net/new"));
    EXPECT_EQ(host.refreshes, before + 1);
    ASSERT_FALSE(host.notices.isEmpty());
    EXPECT_EQ(host.notices.last(), "-2|Plugins updates\nPlugin \"/srv/net/new\" has been updated.|1");
}

TEST_F(Updates, WithdrawnPackageLosesItsFolderAndEntry)
{
    const QString folder = installedFolder(u1, "gone");
    addEntry(0, pluginId(1), u1, 0, "1.0", folder);
    addPlugin(pluginId(1), u1, "Gone plug-in", 4, "gone", "Gone", "1.0", "00");
    logOn();
    EXPECT_FALSE(pathTaken(folder));
    EXPECT_TRUE(entries().isEmpty());
    ASSERT_FALSE(host.notices.isEmpty());
    EXPECT_EQ(host.notices.last(), "-2|Plugins updates\nPlugin \"Gone plug-in\" has been removed.|1");
}

TEST_F(Updates, VanishedIdIsMarkedUnavailableUntilItReturns)
{
    addEntry(1, pluginId(1), u1, 0, QString(), "/srv/net/lost");
    logOn();
    EXPECT_EQ(entry(pluginId(1), u1).flags.xGet(), 2);
    EXPECT_EQ(logCount("/srv/net/lost mark not found"), 1);
    EXPECT_FALSE(home.registry->isPluginEnabled(QStringLiteral("%1_%2").arg(pluginId(1)).arg(u1)));
    addPlugin(pluginId(1), u1, "/srv/net/lost", 2);
    reloadModels();
    EXPECT_EQ(entry(pluginId(1), u1).flags.xGet(), 0);
    EXPECT_EQ(logCount("/srv/net/lost mark was found"), 1);
}

TEST_F(Updates, LostFolderIsDownloadedAgainUnlessSwitchedOff)
{
    const QString hash = archive("lost.zip", "[{\"name\": \"__init__.py\", \"data\": \"\"}]");
    addPlugin(pluginId(1), u1, "", 0, "lost", "Lost", "2.0", hash);
    addPlugin(pluginId(2), u1, "", 0, "off", "Off", "2.0", hash);
    addEntry(0, pluginId(1), u1, 0, "2.0", PyPlugins::installFolder(u1, "lost"));
    addEntry(0, pluginId(2), u1, 1, "2.0", PyPlugins::installFolder(u1, "off"));
    host.deliver = false;
    logOn();
    // The first request id of a run is 1.
    EXPECT_EQ(host.downloads, QStringList({"1:" + hash}));
    ASSERT_EQ(home.registry->pendingDownloads.size(), 1);
    EXPECT_EQ(home.registry->pendingDownloads.value(1).pluginId, pluginId(1));
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(Updates, AcceptingAnInstalledVersionRecordsItAtOnce)
{
    const QString folder = installedFolder(u1, "kept");
    addPlugin(pluginId(1), u1, "", 0, "kept", "Kept", "3.1", "00");
    addEntry(0, pluginId(1), u1, 1, "3.1", folder);
    logOn();
    ASSERT_TRUE(host.downloads.isEmpty());
    home.registry->acceptPlugins({activeRow(pluginId(1))}, {});
    EXPECT_TRUE(host.downloads.isEmpty());
    EXPECT_EQ(entry(pluginId(1), u1).flags.xGet(), 0);
    EXPECT_EQ(host.refreshes, 1);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0], "-2|Plugins updates\nPlugin \"Kept\" has been updated to 3.1 version.|1");
}

// ---- Installation ----

TEST_F(Updates, ArchivesInstallStagedAndTheirHooksRunAfterOneRestart)
{
    const QString markers = QString::fromStdString(configDir());
    QStringList hashes;
    for (int n = 1; n <= 3; ++n) {
        const QString marker = markers + QStringLiteral("/ran%1").arg(n);
        hashes << archive("p" + std::to_string(n) + ".zip", packageEntries(marker));
        addPlugin(pluginId(n), u1, "", 0, QStringLiteral("pkg%1").arg(n), QStringLiteral("Package %1").arg(n), "1.0",
                  hashes.last());
    }
    // The first one replaces an older installation.
    const QString old = installedFolder(u1, "pkg1");
    addEntry(0, pluginId(1), u1, 0, "0.9", old);
    host.deliver = false;
    logOn();
    home.registry->acceptPlugins({activeRow(pluginId(2)), activeRow(pluginId(3))}, {});
    ASSERT_EQ(host.downloads.size(), 3);
    host.serveAll();
    ASSERT_TRUE(waitInstalled());

    for (int n = 1; n <= 3; ++n) {
        const QString folder = PyPlugins::installFolder(u1, QStringLiteral("pkg%1").arg(n));
        EXPECT_TRUE(QFileInfo::exists(folder + "/logon.py")) << n;
        EXPECT_EQ(entry(pluginId(n), u1).version.xGet(), Vimu::String("1.0"));
        EXPECT_EQ(toQString(entry(pluginId(n), u1).path.xGet()), folder);
        EXPECT_EQ(entry(pluginId(n), u1).flags.xGet(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(old + "/old.txt"));
    // No staging or moved-aside folder is left behind.
    EXPECT_EQ(QDir(PyPlugins::installFolder(u1, "")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"pkg1", "pkg2", "pkg3"}));
    // One restart after the last of the three, with all three messages.
    EXPECT_EQ(host.refreshes, 1);
    ASSERT_EQ(host.notices.size(), 1);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(host.notices[0].contains(QStringLiteral("Plugin \"Package %1\" has been updated to 1.0 version.").arg(n)));
        EXPECT_TRUE(QFileInfo::exists(markers + QStringLiteral("/ran%1").arg(n))) << n;
    }
}

TEST_F(Updates, ABrokenArchiveKeepsTheOldFolderAndVersion)
{
    const QString hash = archive("broken.zip", "[{\"raw\": \"broken\"}]");
    const QString folder = installedFolder(u1, "keep");
    addEntry(0, pluginId(1), u1, 0, "1.0", folder);
    addPlugin(pluginId(1), u1, "", 0, "keep", "Keep", "2.0", hash);
    logOn();
    ASSERT_TRUE(waitInstalled());
    EXPECT_TRUE(QFileInfo::exists(folder + "/old.txt"));
    EXPECT_EQ(entry(pluginId(1), u1).version.xGet(), Vimu::String("1.0"));
    EXPECT_EQ(QDir(PyPlugins::installFolder(u1, "")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"keep"}));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_TRUE(host.notices[0].contains("Plugin \"Keep\" could not be installed: the archive could not be unpacked"));
}

TEST_F(Updates, ArchivesBeyondTheCapsAreRefused)
{
    const QString many = archive("many.zip", "[{\"name\": \"a.py\"}, {\"name\": \"b.py\"}, {\"name\": \"c.py\"}]");
    const QString big = archive("big.zip", "[{\"name\": \"a.py\", \"data\": \"" + std::string(4096, 'x') + "\"}]");
    addPlugin(pluginId(1), u1, "", 0, "many", "Many", "1.0", many);
    addPlugin(pluginId(2), u1, "", 0, "big", "Big", "1.0", big);
    addEntry(0, pluginId(1), u1, 0, "0.1", QString());
    addEntry(0, pluginId(2), u1, 0, "0.1", QString());
    home.config.archiveMaxEntries.xSet(2);
    home.config.archiveMaxBytes.xSet(4000);
    logOn();
    ASSERT_TRUE(waitInstalled());
    EXPECT_FALSE(pathTaken(PyPlugins::installFolder(u1, "many")));
    EXPECT_FALSE(pathTaken(PyPlugins::installFolder(u1, "big")));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_TRUE(host.notices[0].contains("Plugin \"Many\" could not be installed"));
    EXPECT_TRUE(host.notices[0].contains("Plugin \"Big\" could not be installed"));
}

TEST_F(Updates, AnArchiveThatMissesItsHashUnpacksNothing)
{
    const QString announced = archive("announced.zip", "[{\"name\": \"a.py\", \"data\": \"a = 1\"}]");
    archive("other.zip", "[{\"name\": \"b.py\", \"data\": \"b = 1\"}]");
    addPlugin(pluginId(1), u1, "", 0, "pkg", "Pkg", "1.0", announced);
    addEntry(0, pluginId(1), u1, 0, "0.1", QString());
    host.deliver = false;
    logOn();
    ASSERT_EQ(host.downloads, QStringList({"1:" + announced}));
    home.registry->downloadFinished(1, announced, QString::fromStdString(storage.file("other.zip")));
    ASSERT_TRUE(waitInstalled());
    EXPECT_FALSE(pathTaken(PyPlugins::installFolder(u1, "pkg")));
    EXPECT_FALSE(pathTaken(PyPlugins::installFolder(u1, "")));
    EXPECT_EQ(entry(pluginId(1), u1).version.xGet(), Vimu::String("0.1"));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_TRUE(host.notices[0].contains("the package does not match its hash"));
}

TEST_F(Updates, HostileEntriesWriteNothingOutside)
{
    const QString outsideAbs = QString::fromStdString(storage.file("abs-target"));
    const std::string entriesJson =
        "[{\"name\": \"../escaped.py\", \"data\": \"x\"},"
        " {\"name\": \"" + outsideAbs.toStdString() + "\", \"data\": \"x\"},"
        " {\"name\": \"link\", \"data\": \"" + configDir() + "\", \"link\": true},"
        " {\"name\": \"link/through.py\", \"data\": \"x\"},"
        " {\"name\": \"ok.py\", \"data\": \"x\"}]";
    const QString hash = archive("hostile.zip", entriesJson);
    addPlugin(pluginId(1), u1, "", 0, "pkg", "Pkg", "1.0", hash);
    addEntry(0, pluginId(1), u1, 0, "0.1", QString());
    logOn();
    ASSERT_TRUE(waitInstalled());
    EXPECT_FALSE(pathTaken(PyPlugins::installFolder(u1, "escaped.py")));
    EXPECT_FALSE(pathTaken(outsideAbs));
    EXPECT_FALSE(pathTaken(QString::fromStdString(configDir()) + "/through.py"));
    // Refused entries fail the installation as a whole.
    EXPECT_FALSE(pathTaken(PyPlugins::installFolder(u1, "pkg")));
    EXPECT_EQ(entry(pluginId(1), u1).version.xGet(), Vimu::String("0.1"));
}

TEST_F(Updates, PackageNamesAndFoldersFromTheServerAreChecked)
{
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "../..", "..\\x", "/etc"})
        EXPECT_FALSE(PyPlugins::isSafePackageName(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(PyPlugins::isSafePackageName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    for (const char* name : {"tools", "my.tools", "..tools", "t o o l s"})
        EXPECT_TRUE(PyPlugins::isSafePackageName(QString::fromUtf8(name))) << name;

    home.load();
    const QString config = QString::fromStdString(configDir());
    QDir().mkpath(config + "/plugins/u_3/tools");
    QDir().mkpath(config + "/plugins/u_3/inside/deep");
    QDir().mkpath(config + "/elsewhere");
    struct Case {
        QString folder;
        bool removable;
    };
    const QList<Case> cases{
        {config + "/plugins/u_3/tools", true},
        {config + "/plugins/u_3/inside/deep", true},
        {config + "/costrivane", true},
        {config + "/costrivane.1700000000", true},
        {config + "/plugins/u_3", false},
        {config + "/plugins", false},
        {config, false},
        {config + "/elsewhere", false},
        {config + "/plugins/u_3/tools/../../..", false},
        {config + "/plugins/x_3/tools", false},
        {"/tmp", false},
        {"", false},
        {"relative/plugins/u_3/tools", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PyPlugins::isRemovableFolder(c.folder), c.removable) << c.folder.toStdString();
    // A link inside the plug-in folders that leads out is removed as a link.
    QDir().mkpath(config + "/elsewhere/keep");
    ASSERT_TRUE(QFile::link(config + "/elsewhere", config + "/plugins/u_3/link"));
    EXPECT_TRUE(PyPlugins::removePluginFolder(config + "/plugins/u_3/link"));
    EXPECT_TRUE(QFileInfo::exists(config + "/elsewhere/keep"));
    EXPECT_FALSE(PyPlugins::removePluginFolder(config + "/elsewhere"));
    EXPECT_TRUE(QFileInfo::exists(config + "/elsewhere/keep"));
}

TEST_F(Updates, AHostilePackageNameDeletesNothing)
{
    const QString hash = archive("p.zip", "[{\"name\": \"__init__.py\", \"data\": \"\"}]");
    const QString config = QString::fromStdString(configDir());
    writeTextFile(config + "/plugins/sentinel.txt", "keep");
    writeTextFile(PyPlugins::installFolder(u1, "") + "/sentinel.txt", "keep");
    addPlugin(pluginId(1), u1, "", 0, "..", "Dots", "1.0", hash);
    addEntry(0, pluginId(1), u1, 0, "0.1", config + "/plugins");
    logOn();
    ASSERT_TRUE(waitInstalled());
    EXPECT_TRUE(QFileInfo::exists(config + "/plugins/sentinel.txt"));
    EXPECT_TRUE(QFileInfo::exists(PyPlugins::installFolder(u1, "") + "/sentinel.txt"));
    EXPECT_EQ(entry(pluginId(1), u1).version.xGet(), Vimu::String("0.1"));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_TRUE(host.notices[0].contains("the package name \"..\" is refused"));
}

TEST_F(Updates, ALinkInTheOldFolderLeavesItsTargetAlone)
{
    const QString sentinel = QString::fromStdString(storage.file("sentinel"));
    writeTextFile(sentinel + "/keep.txt", "keep");
    const QString folder = installedFolder(u1, "pkg");
    ASSERT_TRUE(QFile::link(sentinel, folder + "/data"));
    const QString hash = archive("new.zip", "[{\"name\": \"new.py\", \"data\": \"x = 2\"}]");
    addEntry(0, pluginId(1), u1, 0, "1.0", folder);
    addPlugin(pluginId(1), u1, "", 0, "pkg", "Pkg", "2.0", hash);
    logOn();
    ASSERT_TRUE(waitInstalled());
    EXPECT_TRUE(QFileInfo::exists(folder + "/new.py"));
    EXPECT_FALSE(pathTaken(folder + "/data"));
    EXPECT_TRUE(QFileInfo::exists(sentinel + "/keep.txt"));
}

// ---- The user's switches ----

TEST_F(Updates, SwitchingOffDuringADownloadSwitchesOff)
{
    const QString hash = archive("p.zip", "[{\"name\": \"__init__.py\", \"data\": \"\"}]");
    addPlugin(pluginId(1), u1, "", 0, "pkg", "Pkg", "1.0", hash);
    host.deliver = false;
    logOn();
    home.registry->acceptPlugins({activeRow(pluginId(1))}, {});
    ASSERT_EQ(home.registry->pendingDownloads.size(), 1);
    const int request = home.registry->pendingDownloads.firstKey();

    home.registry->switchPlugin(QVariant(qlonglong(pluginId(1))), u1, false);
    EXPECT_TRUE(home.registry->pendingDownloads.isEmpty());
    EXPECT_EQ(entry(pluginId(1), u1).flags.xGet(), 1);

    // The late arrival is refused.
    mark();
    home.registry->downloadFinished(request, hash, QString::fromStdString(storage.file("p.zip")));
    RequestTest::spin(200);
    EXPECT_EQ(logCount("Downloading plugin disabled or not found"), 1);
    EXPECT_FALSE(pathTaken(PyPlugins::installFolder(u1, "pkg")));
    EXPECT_EQ(entry(pluginId(1), u1).flags.xGet(), 1);
}

TEST_F(Updates, SwitchingOffAnInstalledPackageRemovesItsFolder)
{
    const QString folder = installedFolder(u1, "pkg");
    addEntry(0, pluginId(1), u1, 0, "1.0", folder);
    addPlugin(pluginId(1), u1, "", 0, "pkg", "Pkg", "1.0", "00");
    logOn();
    entry(pluginId(1), u1).flags.xSet(2);
    const int before = host.refreshes;
    home.registry->switchPlugin(QVariant(qlonglong(pluginId(1))), u1, false);
    EXPECT_FALSE(pathTaken(folder));
    EXPECT_EQ(entry(pluginId(1), u1).path.xGet(), Vimu::String());
    EXPECT_EQ(entry(pluginId(1), u1).flags.xGet(), 1);
    EXPECT_EQ(host.refreshes, before + 1);

    // Switched on again: downloaded anew.
    host.deliver = false;
    home.registry->switchPlugin(QVariant(qlonglong(pluginId(1))), u1, true);
    EXPECT_EQ(host.downloads.size(), 1);
    EXPECT_EQ(entry(pluginId(1), u1).flags.xGet(), 0);

    // Log-off stops following the models and closes the settings window.
    home.registry->detachModels();
    EXPECT_EQ(host.windowCloses, 1);
    setPlugin(pluginId(1), "version = '9.9'");
    const int downloads = host.downloads.size();
    reloadModels();
    EXPECT_EQ(host.downloads.size(), downloads);
}
