// Plug-in packages through the program's own storage client: the in-process agent, agent B as
// the configured data storage holding the archive, the server stand-in announcing the package
// with its hash, and the application's plug-in host and registry. An accepted package arrives
// by its hash and is installed; a package whose stored bytes were altered is refused on the way
// and nothing is unpacked.
#include "apppyhost.h"

#include "support/durnotest.h"
#include "support/pg_standin.h"

#include <ifaceDurno/hashtext.h>
#include <pyplugins.h>
#include <pyupdates_p.h>

#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <vimu/path.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

using AgentTest::text;
using StorageTest::vs;

namespace {

std::string num(qint64 value)
{
    return std::to_string(value);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PluginDownloads : public DurnoTest::Fixture {
protected:
    void SetUp() override
    {
        DurnoTest::Fixture::SetUp();
        hookUp();
        startSite();
        host.conf->storageDataUrl.xSet(vs(siteTransfer()));
        ASSERT_NO_FATAL_FAILURE(connectLocal());

        std::filesystem::create_directories(file("config"));
        Vimu::Path::setUserLocalConfigDir(vs(file("config")));
        // A universe of this test alone, without the file-share module.
        auto& su = PgTest::superuser();
        static int counter = 0;
        universe = 2000000 + (::getpid() % 400000) * 4 + (++counter % 4);
        su.exec("insert into universes(id, name) values ($1, 'Plug-in downloads')", {num(universe)});
        su.exec("insert into universe_users(universe_id, user_id, rights) values ($1, $2, 255)",
                {num(universe), num(session->user.id)});
        for (const int attr : {560, 561, 562, 563})
            su.exec("insert into universe_attributes(universe_id, attr, value) values ($1, $2, null)",
                    {num(universe), num(attr)});
        ASSERT_TRUE(session->connection.refreshProfile(false));

        installPythonHost([this] { return &session->connection; }, {}, [this] { return cache; });
        startPythonPlugins(durno, [](const QString&, const QString&, int, int defaultButton) { return defaultButton; });
        ASSERT_NE(pythonPlugins(), nullptr);
    }

    void TearDown() override
    {
        stopPythonPlugins();
        removePythonHost();
        auto& su = PgTest::superuser();
        su.exec("delete from plugins where universe_id = $1", {num(universe)});
        su.exec("delete from universe_attributes where universe_id = $1", {num(universe)});
        su.exec("delete from universe_users where universe_id = $1", {num(universe)});
        su.exec("delete from universes where id = $1", {num(universe)});
        DurnoTest::Fixture::TearDown();
    }

    // A zip archive made by Python's zipfile, stored on B by a client of its own; its hash.
    QString storeArchive(const std::string& name)
    {
        const std::string archive = file(name);
        const std::string script = "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    z.writestr('__init__.py', '')\n"
                                   "    z.writestr('tool.py', 'VALUE = ' + repr('x' * 4000) + '\\n')\n";
        QProcess maker;
        maker.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QString::fromStdString(script), QString::fromStdString(archive)});
        EXPECT_TRUE(maker.waitForFinished(30000));
        EXPECT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();

        std::shared_ptr<StorageTest::Recorder> recorder;
        const auto other = IDurno::Client::create(vs("other"), StorageTest::Recorder::make(&recorder), 4);
        other->setAddresses(vs(siteControl()));
        EXPECT_TRUE(other->waitConnected(Vimu::Timer(30.0)));
        const auto exp = other->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("Pellora-plugins"), 1,
                                                   path(name), true);
        EXPECT_TRUE(exp->wait(Vimu::Timer(60.0)));
        EXPECT_EQ(exp->error().code(), 0) << text(exp->error().formatMsg());
        return vimuStringToQString(hashText(exp->hash()));
    }

    // Announces the package on the server, lets the registry see it and the user accept it.
    void announceAndAccept(qint64 id, const QString& hash)
    {
        PgTest::superuser().exec("insert into plugins(id, universe_id, path, flags, package, title, version, hash) "
                                 "values ($1, $2, '', 0, 'toolkit', 'Toolkit', '2.0', $3)",
                                 {num(id), num(universe), hash.toStdString()});
        PyPlugins* registry = pythonPlugins();
        watchPythonPlugins();
        ASSERT_TRUE(waitFor([&] {
            return registry->activePluginsModel && registry->pluginListModel &&
                   !hasQueryInFlight(registry->activePluginsModel) && !hasQueryInFlight(registry->pluginListModel);
        }));
        SqlTableModel* model = registry->activePluginsModel;
        const int row = model->findRowByValue(0, QVariant(qlonglong(id)));
        ASSERT_GE(row, 0);
        registry->acceptPlugins({rowOf(model, row)}, {});
        ASSERT_EQ(registry->pendingDownloads.size(), 1);
    }

    int universe = 0;
};

TEST_F(PluginDownloads, AnAcceptedPackageArrivesByItsHashAndIsInstalled)
{
    const QString hash = storeArchive("toolkit.zip");
    const qint64 id = qint64(universe) * 100 + 1;
    announceAndAccept(id, hash);
    PyPlugins* registry = pythonPlugins();

    const QString folder = PyPlugins::installFolder(universe, QStringLiteral("toolkit"));
    ASSERT_TRUE(waitFor([&] { return registry->pendingDownloads.isEmpty() && QFileInfo::exists(folder + "/tool.py"); },
                        90000))
        << log() << site->log();
    EXPECT_TRUE(logHas("Downloading of Plugin 1 from " + siteTransfer() + " is started")) << log();
    EXPECT_EQ(readAll(folder.toStdString() + "/tool.py"), "VALUE = '" + std::string(4000, 'x') + "'\n");
    // The entry now names the installed package: its folder goes on the module search path.
    EXPECT_EQ(registry->pluginPackageName(QStringLiteral("%1_%2").arg(id).arg(universe)), QStringLiteral("toolkit"));
    EXPECT_EQ(registry->pluginText(QStringLiteral("%1_%2").arg(id).arg(universe)), QFileInfo(folder).path());
    // No staging folder is left beside it.
    EXPECT_EQ(QDir(PyPlugins::installFolder(universe, QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"toolkit"}));
}

TEST_F(PluginDownloads, AnArchiveAlteredInTheStorageNeverReachesTheInstallation)
{
    const QString hash = storeArchive("toolkit.zip");
    // The stored copy on B loses its integrity: one byte changes, the size stays.
    const std::string original = readAll(file("toolkit.zip"));
    bool altered = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(file("b"))) {
        if (!entry.is_regular_file() || entry.file_size() != original.size() || readAll(entry.path()) != original)
            continue;
        std::string bytes = original;
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << bytes;
        altered = true;
    }
    ASSERT_TRUE(altered) << "the stored archive was not found on B";

    const qint64 id = qint64(universe) * 100 + 2;
    announceAndAccept(id, hash);
    PyPlugins* registry = pythonPlugins();
    // The storage refuses bytes that do not match the hash they were asked by: the download
    // fails there and nothing reaches the registry.
    ASSERT_TRUE(waitFor([&] { return logHas("different Hash than requested"); }, 90000)) << log() << site->log();
    RequestTest::spin(500);
    EXPECT_EQ(registry->pendingDownloads.size(), 1);
    EXPECT_TRUE(QDir(PyPlugins::installFolder(universe, QString()))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_NE(registry->pluginPackageName(QStringLiteral("%1_%2").arg(id).arg(universe)), QStringLiteral("toolkit"));
}

} // namespace
