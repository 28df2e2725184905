// PySession: the embedded Python session, the one object through which the program drives
// the interpreter and the plug-ins loaded into it.
//
// There is at most one per process. pySession() creates it on first use, together with the
// interpreter, while Python use is on; it goes on a restart, when Python is switched off and
// at shutdown. The interpreter outlives any number of sessions and is finalised only at
// exit:
//
//     if (PySession* session = pySession())   // null: Python is off or could not start
//         ...;
//     restartPython();                         // the "Reload python modules" command
//     ...
//     destroyPySession();                      // at exit, while the QApplication lives
//     finalizePython();
//
// A new session loads the hook modules of every enabled plug-in of the registry
// (pyplugins.h), each plug-in's set of modules under its identifier (pyloader.h). The
// program then calls the plug-ins at fixed points:
//
//     if (PySession::hasEventHook()) {
//         const int number = pySession()->beforeEvent(payload);   // throws: vetoed
//         ...                                                     // the operation runs
//         pySession()->afterEvents({number});                     // or errorEvents
//     }
//     if (PySession::hasMenuHook())
//         pySession()->initMenuGuarded();                         // "init_menu", "init_actions"
//
// and runs the plug-in functions bound to actions, timers and panel callbacks by callable
// key: the plug-in identifier, "|" and "package.module.function".
//
// Every call into plug-in code runs under one running plug-in (currentPlugin) with that
// plug-in's folder first on the module search path, and puts both back when it ends;
// windows that plug-ins opened during the call are deleted when the outermost call
// returns. Python output goes to "pellora.python.log.txt" in the program's temporary folder
// unless a console is attached.
//
// Everything here runs on the GUI thread. A restart or a switch of Python use asked for
// while plug-in code runs (from a nested event loop inside a plug-in call) waits until the
// outermost call has returned.
#pragma once

#include "pypython.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <vimu/ref.h>

#include <initializer_list>

namespace Vimu {
class Error;
}
namespace CSql {
class Query;
}

class RowCache;
class SqlResult;
struct FileRow;

class PyModules;
class PySearchPath;
class QAction;
class QSignalMapper;
struct PyEvent;
struct PyMessage;

class PySession : public QObject {
    Q_OBJECT

public:
    // The Python classes of one event kind: for "before_event" and "error_event", and for
    // "after_event".
    using EventClasses = QPair<QString, QString>;

    // The session, created (and the interpreter started) on first use; null while Python
    // use is off or Python could not start.
    static PySession* instance();

    ~PySession() override;

    // The event kinds: code to its classes.
    const QHash<int, EventClasses>& eventClassTable() const { return eventClasses; }
    // The query receiver through which the plug-in API reads and writes server data.
    QObject* queryReceiver() const { return querySender; }

    // ---- Plug-in packages ----

    // Loads (or loads again, from the modules already imported) the package of a plug-in.
    void loadPackage(const QVariant& id);
    // Makes the plug-in the running one, its folder first on the search path that
    // `searchPath` remembers; its package is bound afresh. The running plug-in's set.
    PyModules* enterPlugin(const QVariant& id, PySearchPath& searchPath);
    // Runs the support modules of every loaded plug-in anew.
    void reloadPluginModules();
    // The loaded plug-ins, in the order hooks run; the set of one of them (null when not
    // loaded) and the built-in set "pellora".
    QStringList packageIds() const { return packages.keys(); }
    const PyModules* package(const QString& id) const { return packages.value(id); }
    const PyModules* systemModules() const { return systemPackage; }

    // ---- Hooks ----

    // Whether a loaded plug-in has the module: "event"; "logon"; "logoff"; "gui"; "action"
    // or "menu". Each creates the session when there is none, and reloads the plug-ins'
    // support modules first while automatic reloading is on.
    static bool hasEventHook();
    static bool hasLogonHook();
    static bool hasLogoffHook();
    static bool hasGuiHook();
    static bool hasMenuHook();

    // Takes the payload and runs "before_event" of the plug-ins of its universe; the event
    // number (1, 2, 3 ... over the run). When a hook fails, the error is thrown and the
    // payload is the caller's again.
    int beforeEvent(PyEvent* event);
    int beforeMessageEvent(PyMessage* event);
    // Runs "after_event" or "error_event" of a pending event and deletes its payload; a
    // failing hook is shown in a box. Never throws.
    void afterEvent(int number);
    void afterEvents(const QList<int>& numbers);
    void errorEvent(int number, const Vimu::Error& error);
    void errorEvents(const QList<int>& numbers, const Vimu::Error& error);
    // The payload of a pending event (still the session's); null when not pending.
    PyEvent* eventData(int number) const { return pendingEvents.value(number); }
    // The same for the plug-in API: throws "Event id %1 is invalid" when not pending.
    PyEvent* eventById(int number) const;
    // Deletes a pending event's payload without any hook.
    void releaseEvent(int number);
    // Calls the event hook `function` of every plug-in whose universe is `universe`; the
    // first failure is thrown and the remaining plug-ins are not called.
    void callHook(int number, int type, const QString& function, const QVariant& universe, const Vimu::Error& error);

    // "logon" and "logoff" of every plug-in; logoff answers false when the last plug-in
    // that answered a bool or an int said no. The guarded forms also close the plug-ins'
    // windows, failures included, and pass the failure on.
    void callLogon();
    bool callLogoff();
    void logonGuarded();
    bool logoffGuarded();

    // ---- Menus, actions, panels and callbacks ----

    // "init_menu" then "init_actions" of every plug-in; "init_panels" of every plug-in.
    void callInitMenu();
    void callInitPanels();
    // The same with the windows closed afterwards, failures included (passed on); panels
    // drop every callback first.
    void initMenuGuarded();
    void initPanels();
    // Routes the action's triggered() to the plug-in function that its data names.
    void connectAction(QObject* action);
    // Records the callable key of an action, bound into the running plug-in's set.
    void addActionKey(const QString& key);
    // Runs a plug-in function by callable key, showing a failure in a box.
    void runPluginAction(const QString& key);
    // Runs a plug-in function by callable key; throws when it is missing or fails. A key
    // whose plug-in is not loaded does nothing.
    void callPluginFunction(const QString& key);
    // Registers a callable of the running plug-in (a new reference is kept) for a callback
    // point; its id, from the counter of window ids.
    int addCallback(const QString& point, PyObject* callable);
    // Calls a registered callback with the values (bools and ints as ints, anything else as
    // text), while the connection is live; a failure is shown in a warning box.
    void invokeCallback(int id, const QVariantList& arguments);
    void removeCallbacks(const QList<int>& ids);
    QList<int> callbackIds() const { return callbacks.keys(); }

    // ---- Windows, timers and output ----

    // Records a window a plug-in opened; its id (1, 2, 3 ... in the session).
    int addPluginWindow(QObject* window);
    QObject* pluginWindow(int id) const { return pluginWindows.value(id); }
    // Deletes the windows plug-ins opened, unless a plug-in call is still running: nested
    // calls leave them to the outermost one.
    void closePluginWindows();
    // A repeating timer calling the plug-in function of the callable key; its Qt timer id.
    int startPluginTimer(const QString& key, int intervalMs);
    // Stops the first timer of the key; false when none runs.
    bool stopPluginTimer(const QString& key);
    void stopAllTimers();
    QStringList timerKeys() const;
    // Python's standard output and error into the log file (not while a console is
    // attached), and back to the process's own streams.
    void redirectOutputToLog();
    void restoreStandardStreams();

    // ---- Server data of the plug-in API (pysessiondata.cpp) ----
    //
    // The readers answer from the task cache and ask the server (one blocking query through
    // the session's receiver) only on a miss, storing what it sent; the writers send one
    // procedure and wait for it. Every failure is thrown as the error the server gave, or
    // "Query result is empty" when a table or a row that was required is missing.

    using Row = Vimu::Ref<QList<QVariant>>;
    using QueryRef = Vimu::ObjRef<CSql::Query>;

    SqlResult& querySync(SqlResult& result, const QueryRef& query, bool tablesRequired, bool rowsRequired);
    Row loadTask(qint64 id);
    Row loadMessage(qint64 id);
    // The attachment group ids of a message.
    QList<int> loadMessageAttachments(qint64 messageId);
    // The user rows of the task's allocated users that the users model has.
    QList<Row> taskAllocated(qint64 taskId);
    QList<qint64> loadToDoTasks(int userId, bool flag);
    // The children of a task (0: the top-level tasks); `all` keeps the hidden ones (flag bit
    // 61) that a cached list would leave out.
    QList<qint64> loadTaskChildren(qint64 taskId, bool all);
    QList<qint64> loadTaskMessages(qint64 taskId);
    // The task's value row of the tag; empty when it has none.
    Row loadTaskTagValue(qint64 taskId, qint64 tagId);
    // (uid, name) rows of the tag's elements set for the task.
    QList<Row> loadTagEnums(qint64 taskId, qint64 tagId);
    // The rows of many tasks or messages in one query; nothing is kept unless every one came.
    void preloadTasks(const QList<qint64>& ids);
    void preloadMessages(const QList<qint64>& ids);
    // The attachment groups of (message, group) pairs not cached yet, after the tasks' rows.
    void preloadAttachments(const QVariantList& tasks, const QVariantList& messages, const QVariantList& groups);
    // Nothing is sent for a record without a file or link row.
    void storeAttachmentComment(const FileRow& record);
    void storeAttachmentFlags(const FileRow& record);
    // Nothing is sent when either list is empty.
    void setTaskChecks(const QList<qint64>& tasks, const QVariantList& names, bool set);
    void setHashtags(int queryId, const QList<qint64>& ids, const QVariantList& hashtags, bool add);

private:
    Row loadRow(RowCache* rows, int queryId, qint64 id, bool notify, const char* invalid);

public:

public Q_SLOTS:
    // Runs the plug-in function whose callable key a triggered QAction carries as its data.
    void actionTrigger(QObject* object);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // A menu of plug-in actions with its submenus by name.
    struct PyMenu {
        ~PyMenu() { qDeleteAll(subMenus); }
        QList<QAction*> actions;
        QMap<QString, PyMenu*> subMenus;
    };
    struct PyTimerRecord {
        int id = -1;
        QString key;
    };
    struct PyCallbackRecord {
        int id = -1;
        QString text;
        QVariant pluginId;
        PyObject* callable = nullptr;
    };
    class RunningScope;

    PySession();
    void loadModules();
    static bool hasModule(std::initializer_list<const char*> modules);
    // The initialisation hooks: (module, function) pairs called in every plug-in.
    void callInitHooks(const QList<QPair<QString, QString>>& hooks);
    void finishEvent(int number, int stage, const QString& function, const Vimu::Error& error);

    PyModules* systemPackage = nullptr;
    // Loaded packages by plug-in id text; owned.
    QMap<QString, PyModules*> packages;
    // Events between their before hook and their after or error hook; owned.
    QHash<int, PyEvent*> pendingEvents;
    // Four slots of menus; owned.
    QList<PyMenu*> menuSlots;
    // Callable keys ("<plug-in id>|package.module.function") bound to actions.
    QSet<QString> actionKeys;
    // Plug-in timers by Qt timer id.
    QHash<int, PyTimerRecord> timers;
    QHash<int, PyCallbackRecord> callbacks;
    QSignalMapper* actionMapper = nullptr;
    // Windows plug-ins opened during a call; a window deleted meanwhile leaves a null.
    QHash<int, QPointer<QObject>> pluginWindows;
    int lastWindowId = 0;
    QObject* querySender = nullptr;
    QHash<int, EventClasses> eventClasses;
    // The log file while Python output is redirected; owned.
    PyObject* logFile = nullptr;
};

// The session: PySession::instance().
PySession* pySession();

// Deletes the session and, while Python use is on, starts a new one. The interpreter and
// every module it imported stay.
void restartPython();
// Switches Python use on (a new session at once) or off (the session goes; the
// interpreter stays initialised).
void setPythonEnabled(bool on);
// Plug-in modules are reloaded before each hook check while this is on.
void setAutoReloadPython(bool on);
// Python output into the log file (on) or to the process's streams (off: the console is
// open); acts on the session at once.
void setPythonOutputRedirect(bool on);
// At application shutdown: deletes the session.
void destroyPySession();
// At application exit, after destroyPySession and before the QApplication goes (Python may
// own widgets): finalises the interpreter. Python does not start again afterwards.
void finalizePython();

// Whether a console is attached to the process: standard output and error both terminals
// (Detect), or as a test sets it.
enum class PyConsole { Detect, Attached, Detached };
void setPyConsole(PyConsole mode);
bool pyConsoleAttached();

// The panel name scoped to the running plug-in: "<plug-in id>_<name>". Throws "Panel name
// is empty" and, outside plug-in calls, "Current module is not defined".
QString pluginScopedName(const QString& name);

// Process-wide switches; every run starts with Python use on and reloading off.
extern bool usePython;
extern bool pythonAvailable;
extern bool redirectPythonOutput;
extern bool autoReloadPython;
extern bool pythonPathsSet;
