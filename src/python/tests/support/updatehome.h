// The surroundings of the plug-in update tests: a configuration home of the test's own
// (PluginHome) with its registry, a session with the server stand-in as a user of the test's
// own in two universes of the test's own, the shared model registry over that session, and
// a host that stands in for the rest of the program:
// - a file-storage client that serves archives from a folder by their content hash and
//   calls the registry's downloadFinished on the GUI thread;
// - recorders of the user plug-in settings window, the tray and the restarts;
// - an answerer of questions (answers given in order, the default button once they run out).
//
//     TEST_F(UpdatesTest, NewNetworkPlugin) {
//         addPlugin(pluginId(1), u1, "/srv/tools", 2);      // a row of "pluginList"
//         logOn();                                         // watchPluginTable, models loaded
//         EXPECT_EQ(host.offered.size(), 1);
//     }
#pragma once

#include "support/pluginhome.h"
#include "support/pytest.h"

#include "pyupdates_p.h"

#include "pykeywords_begin_p.h"
#include "support/requesttest.h"
#include "pykeywords_end_p.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// Writes a text file, making its folder.
void writeTextFile(const QString& path, const char* text);
// Whether something, a dangling link included, has that name.
bool pathTaken(const QString& path);

class UpdatesHost : public RecordingHost {
public:
    struct Question {
        QString title;
        QString text;
        int buttons;
        int defaultButton;
    };

    ServerConnection* connection() const override { return conn; }
    QList<int> clusterKeys() const override;
    QList<int> universeIds() const override;
    bool profileAnyUserHas(int column, const QVariant& value) const override;
    SqlTableModel* sharedModel(int kind, const QVariant& param, int maxAge, int priority) override;
    void downloadPlugin(int requestId, const QString& hash) override;
    // Lets a download arrive: the archive with that hash, from the storage folder.
    void serve(int requestId, const QString& hash);
    // Lets every download asked for so far arrive.
    void serveAll();
    bool extractArchive(const QString& archive, const QString& folder, qint64 maxEntries,
                        qint64 maxUnpackedBytes) const override;
    int askQuestion(const QString& title, const QString& text, int buttons, int defaultButton) override;
    bool isApplicationActive() const override { return active; }
    void offerNewPlugins(QObject*, const QList<QPair<qint64, int>>& plugins) override { offered.append(plugins); }
    void closeUserPluginsWindow(QObject*) override { ++windowCloses; }

    ServerConnection* conn = nullptr;
    CacheDbModels* models = nullptr;
    // The folder the file-storage stand-in serves from.
    QString storageFolder;
    // Downloads asked for: "<request id>:<hash>".
    QStringList downloads;
    // Whether asked downloads arrive.
    bool deliver = true;
    std::vector<Question> questions;
    QList<int> answers;
    QList<QList<QPair<qint64, int>>> offered;
    int windowCloses = 0;
    bool active = true;
};

class UpdatesTest : public PythonTest {
public:
    static void SetUpTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // Logs the session on, loads the plug-in record and makes the registry, then runs the
    // registry's log-on step and waits until the server's models are in.
    void logOn();
    // Reloads both plug-in models from the server (their reloads drive the registry) and
    // waits for them.
    void reloadModels();
    // Waits until the registry has no download pending and no module installation running.
    bool waitInstalled(int msec = 20000);

    // Rows of the test's own on the server.
    qint64 pluginId(int n) const { return qint64(u1) * 100 + n; }
    void addPlugin(qint64 id, int universe, const QString& path, int flags, const QString& package = QString(),
                   const QString& title = QString(), const QString& version = QString(),
                   const QString& hash = QString());
    void setPlugin(qint64 id, const std::string& assignments);
    // A universe attribute of the test's universe; null for none.
    void setAttribute(int universe, int attr, const char* value);

    // A zip archive in the storage folder (entries as makezip.py takes them); its hash.
    QString archive(const std::string& name, const std::string& entriesJson);

    // The plug-in record's entries as "<type>:<uid>:<unid>:<flags>:<version>:<path>".
    QStringList entries() const;
    xPlugin& entry(qint64 uid, int unid);
    std::string configDir() const { return home.configFile(""); }

    PluginHome home;
    UpdatesHost host;
    RequestTest::Session session{false, "plg"};
    CacheDbModels models;
    VimuTest::TempDir storage;
    int u1 = 0;
    int u2 = 0;
};
