// PyHost: what the plug-in runtime needs of the application and its server connection.
//
// The runtime asks the session's connection for its clusters, its session state and its id
// translations, asks for the query receiver through which the plug-in API talks to the
// server, and asks the application for the few services around plug-ins: the program's
// temporary folder, message boxes, tray notices, usage statistics, the universe of the
// current task, the session's task cache and file-storage client, the directory map, and
// restarting Python with its log-on hooks. The application installs its implementation once its connection exists:
//
//     class AppPyHost : public PyHost { ... };   // answers from the ServerConnection
//     setPyHost(&appHost);                        // before the first Python session
//
// Until one is installed, pyHost() answers as a program that is not logged on: no
// clusters, no session, ids unchanged, a receiver that sends nothing, no universes and no
// current task; message boxes are only logged, notices and statistics go nowhere.
#pragma once

#include <vimu/error.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class CacheManager;
class PyFileStorage;
class QObject;
class ServerConnection;
class IFaceSqlTable;
namespace CSql {
template <class T> class QueryReceiver;
}
using SqlTableModel = CSql::QueryReceiver<IFaceSqlTable>;

class PyHost {
public:
    // Id kinds of the translations.
    enum IdKind : int {
        KindUniverse = 0,
        KindUser = 7,
        KindCheckItem = 26
    };
    // The two message boxes of the widget library.
    enum BoxKind : int {
        ErrorBox = 0,
        WarningBox = 1
    };

    virtual ~PyHost();

    // The keys of the connection's cluster map, in ascending order; empty before log-on.
    virtual QList<int> clusterKeys() const;
    // Whether the server interface holds a session (the connection is live).
    virtual bool hasSession() const;
    // The server cluster of an object of the kind; -1 when it is unknown.
    virtual int serverClusterOf(int kind, const QVariant& id) const;
    // The session's id for a server id of the kind in a cluster.
    virtual QVariant fromServerId(int kind, int cluster, const QVariant& id) const;
    // The server id for a session id of the kind, without naming a cluster.
    virtual QVariant toServerId(int kind, const QVariant& id) const;
    // A new query receiver for the session, a child of `parent`; the session names it.
    virtual QObject* newQueryReceiver(QObject* parent);

    // The universe of the task that is current in the views; invalid without one.
    virtual QVariant currentTaskUniverse() const;
    // The session's task cache (its id map, row caches and shared models); null before
    // log-on. The plug-in API reads and stores server data through it.
    virtual CacheManager* cacheManager() const;
    // The main window's "Show deleted tasks and messages" switch.
    virtual bool showDeleted() const;
    // The file-storage client; null while the program has none.
    virtual PyFileStorage* fileStorage() const;
    // The first universe of the user's universe list; invalid when the list is empty.
    virtual QVariant firstUniverseId() const;
    // A folder with a mapped prefix replaced (the external viewers' directory map).
    virtual QString mapDirectoryPath(const QString& path) const;

    // The program's temporary folder, private to the user; no trailing slash.
    virtual QString applicationTempDir() const;
    // Shows the error under the title (an empty text first); the box logs the error and
    // shows nothing for code 0. Default: logged only.
    virtual void messageBox(BoxKind kind, const QString& title, const Vimu::Error& error);
    // A notice of the tray icon (-2 for notices that belong to no task).
    virtual void notifyUser(qint64 id, const QString& text, bool kind);
    // Sets a value of today's plug-in API record of the usage statistics ("event", "action",
    // "logon", "logoff" as bools, "errors" as an int).
    virtual void recordApiUsage(const QString& key, const QVariant& value);
    // The user plug-in settings window, owned by the caller; null when the program has none.
    virtual QObject* newUserPluginsWindow();
    // Checks or clears the main window's developer-mode action without its signals.
    virtual void setDeveloperModeChecked(bool on);
    // The application's "Reload python modules": restarts Python, then runs the plug-ins'
    // log-on hooks. Default: nothing (only a program that is logged on refreshes).
    virtual void refreshPython();

    // ---- What the plug-in updates need (pyupdates.cpp, pyinstall.cpp, ostrivaneconf.cpp) ----
    // The session's connection; null while there is none (nothing is asked of the server).
    virtual ServerConnection* connection() const;
    // The ids of the user's universes, in the profile's order; empty before log-on.
    virtual QList<int> universeIds() const;
    // Whether a user row of the profile holds the value in the column.
    virtual bool profileAnyUserHas(int column, const QVariant& value) const;
    // The shared table model of a kind and parameter from the model registry; null without one.
    virtual SqlTableModel* sharedModel(int kind, const QVariant& param, int maxAge, int priority);
    // Asks the file-storage client for the plug-in package with that content hash; when it has
    // arrived, the client calls PyPlugins::downloadFinished on the GUI thread with the request
    // id. Failures are the client's to log. Default: logged only.
    virtual void downloadPlugin(int requestId, const QString& hash);
    // Unpacks the zip archive below the folder with the widget library's extraction, refusing
    // an archive with more entries or more unpacked bytes than the caps (0: none); runs on any
    // thread and touches no shared state. Default: false.
    virtual bool extractArchive(const QString& archive, const QString& folder, qint64 maxEntries,
                                qint64 maxUnpackedBytes) const;
    // A question box over the active window; the pressed button as a QMessageBox::StandardButton
    // value. Default: logged, and answered with the last of the buttons (No or Cancel).
    virtual int askQuestion(const QString& title, const QString& text, int buttons, int defaultButton);
    // False from the application's deactivation until it is activated again.
    virtual bool isApplicationActive() const;
    // Hands the newly found plug-ins (plug-in id, universe id) to the user plug-in settings
    // window (WUserPlugins::setNewPlugins) and brings it to the front. Default: nothing.
    virtual void offerNewPlugins(QObject* window, const QList<QPair<qint64, int>>& plugins);
    // Closes the user plug-in settings window. Default: nothing.
    virtual void closeUserPluginsWindow(QObject* window);
};

// The installed host; the host of a program that is not logged on when none is installed.
PyHost& pyHost();
// Installs `host` (not owned; null goes back to the default).
void setPyHost(PyHost* host);
