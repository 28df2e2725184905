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
// The session owns what plug-ins leave between two calls into Python: their loaded packages,
// the events between their before and after hooks, their actions, menus, timers, callbacks
// and windows, the redirection of Python output and the query receiver of the plug-in API.
// It also fixes the table of event kinds: the code with which an operation announces itself
// to plug-ins, and the Python classes under which plug-ins see it.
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
#include <QSet>
#include <QString>
#include <QVariant>

class QAction;
class QSignalMapper;
struct PluginPackage;
struct PyEvent;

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

public Q_SLOTS:
    // Runs the plug-in function whose callable key a triggered QAction carries as its data.
    void actionTrigger(QObject* object);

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

    PySession();
    void loadModules();
    void runPluginAction(const QString& key);
    void restoreOutput();

    PluginPackage* systemPackage = nullptr;
    // Loaded packages by plug-in id text; owned.
    QMap<QString, PluginPackage*> packages;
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
    // Windows plug-ins opened during a call.
    QHash<int, QObject*> pluginWindows;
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
// At application shutdown: deletes the session.
void destroyPySession();
// At application exit, after destroyPySession and before the QApplication goes (Python may
// own widgets): finalises the interpreter. Python does not start again afterwards.
void finalizePython();

// Process-wide switches; every run starts with Python use on and reloading off.
extern bool usePython;
extern bool pythonAvailable;
extern bool redirectPythonOutput;
extern bool autoReloadPython;
extern bool pythonPathsSet;
