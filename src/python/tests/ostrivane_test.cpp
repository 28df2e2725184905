// The file-share module: its local settings file, the universe list that follows the
// built-in setting, the release offer and its installation, and the locked-folder question.
#include "support/updatehome.h"

#include "ostrivaneconf.h"
#include "pyconfig.h"
#include "pysession.h"
#include "pytext_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int yes = 0x00004000;
constexpr int cancel = 0x00400000;

// The module's folder cannot be moved, as while another program holds it.
int lockedRename(const QString& from, const QString& to)
{
    if (from == PyPlugins::ostrivaneFolder())
        return EBUSY;
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

} // namespace

class Ostrivane : public UpdatesTest {
protected:
    void TearDown() override
    {
        PyPlugins::setFolderRenameForTests(nullptr);
        PgTest::superuser().exec("delete from releases where for_user = $1", {std::to_string(session.user.id)});
        UpdatesTest::TearDown();
    }

    // A release of the module for this test's user.
    void addRelease(const std::string& released, const QString& hash)
    {
        PgTest::superuser().exec("insert into releases(id, kind, hash, released, for_user) values ($1, 12, $2, $3, $1)",
                                 {std::to_string(session.user.id), hash.toStdString(), released});
    }

    QStringList moduleUniverses()
    {
        QStringList out;
        const auto& unids = home.config.ostrivane_plugin.unids;
        for (int i = 0; i < unids.xSize(); ++i)
            out << QString::number(unids[i].xGet());
        return out;
    }

    QStringList moduleFolders()
    {
        return QDir(QString::fromStdString(configDir())).entryList({"costrivane*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

TEST_F(Ostrivane, TheSettingsFileKeepsWhatItDoesNotKnow)
{
    const QString path = ostrivaneSettingsPath();
    writeTextFile(path, R"({"other": 1, "universe": {"7": {"debug": true, "note": "x"}}})");
    EXPECT_TRUE(readOstrivaneSettings(7));
    EXPECT_FALSE(readOstrivaneSettings(8));
    writeOstrivaneSettings(8, false);
    // Read back by Python's own json module.
    home.load();
    ASSERT_NE(pySession(), nullptr);
    EXPECT_EQ(run("import json\n"
                  "d = json.load(open(r'" + path.toStdString() + "', encoding='utf-8'))\n"
                  "assert d['other'] == 1, d\n"
                  "assert d['universe']['7'] == {'debug': True, 'note': 'x'}, d\n"
                  "assert d['universe']['8'] == {'debug': False}, d\n"),
              "");
    // A file that is no JSON reads as false and is replaced by the written universe alone.
    writeTextFile(path, "not json {");
    EXPECT_FALSE(readOstrivaneSettings(7));
    writeOstrivaneSettings(5, true);
    EXPECT_TRUE(readOstrivaneSettings(5));
    EXPECT_EQ(run("import json\n"
                  "d = json.load(open(r'" + path.toStdString() + "', encoding='utf-8'))\n"
                  "assert d == {'universe': {'5': {'debug': True}}}, d\n"),
              "");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList({"ostrivane*"}, QDir::Files), QStringList({"ostrivane_settings.json"}));
}

TEST_F(Ostrivane, ModuleConfigurationFilesAreChecked)
{
    const QString path = QString::fromStdString(storage.file("conf.json"));
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {Case{"[1, 2]", "Naming convention is not specified"},
                          Case{R"({"file_path": "a"})", "The project path is not specified"},
                          Case{"{nope", "Configuration file has invalid format"},
                          Case{R"({"file_path": "a", "project_path": "b"})", ""}}) {
        writeTextFile(path, c.text);
        try {
            EXPECT_EQ(OstrivaneConf::loadFrom(path), QString::fromUtf8(c.text));
            EXPECT_STREQ(c.error, "");
        } catch (const Vimu::Error& error) {
            EXPECT_EQ(toQString(error.msg()), QString::fromUtf8(c.error)) << c.text;
        }
    }
    EXPECT_EQ(OstrivaneConf::loadFrom(path + ".missing"), QString());
    // Exported as indented JSON.
    OstrivaneConf::exportTo(path, R"({"file_path":"a","project_path":"b"})");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("{\n    \"file_path\": \"a\",\n    \"project_path\": \"b\"\n}\n"));
}

TEST_F(Ostrivane, TheUniverseListFollowsTheBuiltinSetting)
{
    setAttribute(u2, 560, "builtin");
    const QString folder = PyPlugins::ostrivaneFolder();
    writeTextFile(folder + "/__init__.py", "");
    home.load();
    for (const int u : {u1, u2})
        home.config.ostrivane_plugin.unids.xAppend().xSet(u);
    home.config.ostrivane_plugin.path.xSet(toVimu(folder));
    mark();
    logOn();
    EXPECT_EQ(moduleUniverses(), QStringList({QString::number(u2)}));
    EXPECT_GE(host.refreshes, 1);
    // No release for this user: nothing is offered.
    ASSERT_TRUE(RequestTest::waitFor([&] { return logCount("Ostrivane Updates are not available.") == 1; }));
    EXPECT_TRUE(host.questions.empty());
    // The debugging variant on this machine: universe 2 uses it, and it is not set there.
    writeOstrivaneSettings(u2, true);
    EXPECT_FALSE(OstrivaneConf().usesBuiltin(u2));
    EXPECT_EQ(OstrivaneConf().builtinUniverses(), QList<int>());
}

TEST_F(Ostrivane, AnAcceptedReleaseIsDownloadedAndInstalled)
{
    setAttribute(u1, 560, "builtin");
    const QString marker = QString::fromStdString(configDir()) + "/module-ran";
    const QString hash = archive("module.zip", "[{\"name\": \"__init__.py\", \"data\": \"\"},"
                                               " {\"name\": \"logon.py\", \"data\": \"def logon():\\n    open(r'" +
                                                   marker.toStdString() + "', 'w').write('ran')\\n\"}]");
    addRelease("2024-03-05 10:20:30", hash);
    host.answers = {yes};
    logOn();
    ASSERT_TRUE(RequestTest::waitFor(
        [&] { return home.config.ostrivane_plugin.version.xGet() == Vimu::String("2024-03-05T10:20:30.000"); }));
    ASSERT_TRUE(waitInstalled());
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].title, "Update pending");
    EXPECT_EQ(host.questions[0].text, "Update Ostrivane to 2024-03-05 version?\n"
                                      "Please close all applications using Ostrivane integration before proceeding.");
    EXPECT_EQ(host.questions[0].defaultButton, yes);
    EXPECT_EQ(host.downloads, QStringList({"-1:" + hash}));
    EXPECT_EQ(toQString(home.config.ostrivane_plugin.path.xGet()), PyPlugins::ostrivaneFolder());
    EXPECT_EQ(moduleUniverses(), QStringList({QString::number(u1)}));
    EXPECT_TRUE(QFileInfo::exists(PyPlugins::ostrivaneFolder() + "/logon.py"));
    EXPECT_EQ(moduleFolders(), QStringList({"costrivane"}));
    ASSERT_FALSE(host.notices.isEmpty());
    EXPECT_TRUE(host.notices.last().contains("Ostrivane has been updated to 2024-03-05 version"));
    // The module is loaded like a plug-in after the restart.
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST_F(Ostrivane, CancellingTheLockedFolderQuestionKeepsTheOldModule)
{
    setAttribute(u1, 560, "builtin");
    const QString folder = PyPlugins::ostrivaneFolder();
    writeTextFile(folder + "/old.txt", "old");
    home.load();
    home.config.ostrivane_plugin.unids.xAppend().xSet(u1);
    home.config.ostrivane_plugin.path.xSet(toVimu(folder));
    home.config.ostrivane_plugin.version.xSet("2023-01-01T00:00:00.000");
    const QString hash = archive("module.zip", "[{\"name\": \"__init__.py\", \"data\": \"\"}]");
    addRelease("2024-03-05 10:20:30", hash);
    PyPlugins::setFolderRenameForTests(lockedRename);
    host.answers = {yes, yes, cancel};
    logOn();
    ASSERT_TRUE(RequestTest::waitFor([&] { return host.questions.size() == 3; }));
    ASSERT_TRUE(waitInstalled());
    EXPECT_EQ(host.questions[1].title, "Ostrivane folder is locked");
    EXPECT_EQ(host.questions[1].text, "Please close all related applications before proceeding.\nRetry?");
    EXPECT_EQ(host.questions[2].title, "Ostrivane folder is locked");
    EXPECT_TRUE(QFileInfo::exists(folder + "/old.txt"));
    EXPECT_EQ(home.config.ostrivane_plugin.version.xGet(), Vimu::String("2023-01-01T00:00:00.000"));
    EXPECT_TRUE(home.registry->pendingOstrivaneVersion.isNull());
    EXPECT_EQ(moduleFolders(), QStringList({"costrivane"}));
}
