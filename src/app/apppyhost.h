// The plug-in runtime's view of the program: its host answers from the session's server
// connection (clusters, session state), the program's temporary folder and its message boxes.
// Ids are translated by the connection's server interface; the current task's universe keeps the
// runtime's default until the views that know it are part of the program.
//
// The plug-in records of the run live here too: the plug-in configuration, the registry over
// it (pyplugins.h), the file-share module's settings and the registry's package downloads
// through the storage client. The application makes them once at session start, lets the
// registry follow the server's plug-in tables after each log-on and runs the plug-ins' log-off
// step before it logs off or quits:
//
//     startPythonPlugins(durno, ask);        // session start
//     watchPythonPlugins();                  // after each log-on
//     if (!pythonLogoff(warn)) return false; // a plug-in refused the log-off
//     stopPythonPlugins();                   // at exit, before the storage client goes
//
// Built apart from the shell, since the runtime's headers take Qt's keywords away.
#pragma once

#include <QString>

#include <functional>

class CacheManager;
class IFaceDurno;
class OstrivaneConf;
class PyPlugins;
class ServerConnection;
namespace Vimu {
class Error;
}

// Installs the host; `connection` names the session's connection (null while there is none),
// `box` shows an error (kind 0) or a warning (1) under a title, `cache` names the session's task
// cache (null while there is none), `storage` the file-storage client (null while there is none).
void installPythonHost(std::function<ServerConnection*()> connection,
                       std::function<void(int kind, const QString& title, const Vimu::Error& error)> box,
                       std::function<CacheManager*()> cache = {}, std::function<IFaceDurno*()> storage = {});
// Back to the runtime's host of a program that is not logged on.
void removePythonHost();

// The question box of the plug-in updates: the pressed button as a QMessageBox::StandardButton.
using PythonQuestionBox = std::function<int(const QString& title, const QString& text, int buttons, int defaultButton)>;

// Session start, once per run: loads the plug-in configuration (carrying older records over)
// and makes the registry, whose packages `storage` downloads, and the module's settings.
void startPythonPlugins(IFaceDurno* storage, PythonQuestionBox ask);
// Null before startPythonPlugins and after stopPythonPlugins.
PyPlugins* pythonPlugins();
OstrivaneConf* ostrivaneConf();
// After each log-on: the registry tidies its entries and follows the server's plug-in tables.
void watchPythonPlugins();
// The plug-ins' log-off and quit step: the plug-ins' "logoff" hook may refuse (false); their
// timers stop, and the registry stops following the server. A failure is shown through `warn`
// under the title "Python logoff", and the step then answers true.
bool pythonLogoff(const std::function<void(const QString& title, const Vimu::Error& error)>& warn);
// The application was activated or deactivated; the registry's periodic check skips while it
// is inactive.
void setPythonApplicationActive(bool active);
// At quit: stores the plug-in configuration, then the registry, its downloads and the Python
// session go. Before the storage client is deleted.
void stopPythonPlugins();

// ---- The plug-in developer tools ----
// What the host asks of the running program; set once by the application, unset members
// answer as a program without windows.
struct PythonAppHooks {
    // The runtime's "Reload python modules": restart, then the log-on step.
    std::function<void()> refresh;
    // Checks or clears the main window's developer mode.
    std::function<void(bool on)> setDeveloperMode;
    // The main window's "Show deleted tasks and messages" switch.
    std::function<bool()> showDeleted;
};
void setPythonAppHooks(PythonAppHooks hooks);
void pythonRestart();
void pythonSetAutoReload(bool on);
void pythonSetEnabled(bool on);
// Python's output into the log (on) or to the console (off).
void pythonSetOutputRedirect(bool on);
// The developer's test events, when a plug-in defines "event": one that ends well
// ("after_event") and one that fails with "Test error" ("error_event"). False when no plug-in
// defines it. Throws a failure of the hooks.
bool pythonTestEvents();
