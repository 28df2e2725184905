// The service manager behind Vimu::Daemon: systemd for the user's session.
//
// Installing writes a user unit ("<name>.service" under $XDG_CONFIG_HOME/systemd/user,
// ~/.config by default) and its enable link under default.target.wants; removing stops
// the unit when the user's service manager runs it and removes both. Nothing outside the
// user's own folders is touched. A service reports to the manager through the datagram
// socket named by NOTIFY_SOCKET ("READY=1", "STOPPING=1" ...).
//
// A daemon started from a console detaches itself: a double fork with a new session in
// between, then the program is started afresh (exec) with a mark in its environment, so
// the detached copy starts the library cleanly instead of carrying on in a forked copy of
// a threaded process.
//
// The functions never throw: they return 0 or an errno value.
#pragma once

#include <string>
#include <vector>

namespace Vimu::Platform {

// Which step of an installation or removal failed.
enum class ServiceStep {
    // The unit folder could not be found or made.
    Manager,
    // The unit could not be written (EEXIST: a unit of that name is there already).
    Create,
    // The unit to remove is not there or cannot be read.
    Open,
    // The unit could not be deleted.
    Delete
};

// The unit's file name: bytes other than letters, digits, ":", "_", "." and "-" (and a
// leading ".") as "\xNN", then ".service". Empty for an empty service name.
std::string userUnitName(const std::string& serviceName);
// $XDG_CONFIG_HOME/systemd/user, or $HOME/.config/systemd/user.
int userUnitDir(std::string& dir);

// Writes the unit that runs `command` (the program's absolute path first, then its words)
// and enables it for the user's session; tells a running user manager to reload.
int installUserUnit(const std::string& serviceName, const std::string& description,
                    const std::vector<std::string>& command, ServiceStep& failedStep);
// Stops the unit when the user's manager runs it (bounded wait), then removes the unit
// and its enable link.
int removeUserUnit(const std::string& serviceName, ServiceStep& failedStep);

// The process runs under systemd (NOTIFY_SOCKET or INVOCATION_ID is set).
bool underServiceManager();
// One message to the service manager; 0 when sent, or when there is no NOTIFY_SOCKET.
int notifyServiceManager(const std::string& message);

// Starts `exePath` with `argv` detached from this process, its session and its terminal,
// with `mark`=1 added to its environment and /dev/null as its standard streams; waits
// (bounded) until the program has been started and gives its process id.
int detachProcess(const std::string& exePath, const std::vector<std::string>& argv, const char* mark,
                  int& daemonPid);
// True when the environment holds `mark` (this process is the detached copy); the mark is
// removed so that the program's own children do not inherit it.
bool takeEnvironmentMark(const char* mark);

} // namespace Vimu::Platform
