// Vimu::Daemon: runs a program's work in the console, as a background service, or installs
// and removes that service, as its command line says.
//
//     class Agent : public Vimu::Daemon {
//     public:
//         Agent() : Daemon("durnavel", "Durnavel storage agent") {}
//     private:
//         void daemonMain() override
//         {
//             startThreads();
//             reportInitComplete();                  // the service manager sees it running
//             Vimu::termEvent().wait(Vimu::Timer());  // until asked to stop
//             stopThreads();
//         }
//     };
//
//     AgentArgs args;                          // the program's own Vimu::CmdArgs table
//     Agent().run(args, argc, argv, 30.0);     // 30 s to start up
//
// run() adds its own arguments to the table ("-D"/"--daemon", "--service_install",
// "--service_remove"; "--service_as_user" and "--service_as_passwd" are refused), parses
// the line and then:
// - without any of them: calls daemonMain() on the calling thread;
// - "--service_install": writes a systemd user unit ("<name>.service" under
//   $XDG_CONFIG_HOME/systemd/user, ~/.config by default) that starts the program with
//   "--daemon" and the program's own arguments as given, enabled for the user's session;
//   an existing unit of that name is left alone and reported;
// - "--service_remove": stops the unit when the user's service manager runs it, then
//   removes it;
// - "--daemon" under systemd (NOTIFY_SOCKET or INVOCATION_ID set): runs daemonMain() in
//   the foreground, reporting start-up, readiness (reportInitComplete) and stopping to the
//   service manager; SIGTERM and the other termination signals set Vimu::termEvent;
// - "--daemon" from a console: starts a detached copy of the program (double fork, new
//   session, standard streams on /dev/null) that runs as above, and returns.
// Every Vimu::Error on the way, the help text and the result messages ("Service has been
// installed", ...) end as one line of the module log; run() itself returns normally.
#pragma once

#include <vimu/cmdline.h>
#include <vimu/global.h>
#include <vimu/string.h>

#include <list>

namespace Vimu {

class VIMU_EXPORT Daemon {
public:
    Daemon(const Daemon& other);
    Daemon& operator=(const Daemon&) = delete;

    // The words of argv as given (CmdArgs::args), then the run steps.
    void run(CmdArgs& table, int argc, char** argv, double startWaitHint);
    void run(CmdArgs& table, int argc, wchar_t** argv, double startWaitHint);
    // The same with the words already at hand; the first one is the program.
    void run(CmdArgs& table, const std::list<String>& words, double startWaitHint);

    // The table given to run; null before.
    CmdArgs* args() const { return zArgs; }
    bool isDaemonMode() const { return zDaemonMode; }

    // Called once when a stop is requested while daemonMain() runs as a service (the
    // termination event was set: SIGTERM from the service manager, or the "<pid>_te" of
    // another process); sets Vimu::termEvent().
    virtual void stopRequsted();
    // daemonMain() calls it once it has started up: as a service, the service manager
    // then sees it running (READY=1); in the console it does nothing. A failed report
    // throws "ReportStatusToSCMgr failed".
    virtual void reportInitComplete();

    // The systemd unit of a service name: "<name>.service", every byte but letters, digits,
    // ":", "_", "-" and "." (not leading) written as "\xNN" ("\x20" for a blank).
    static String unitName(const String& serviceName);

    // The variable that marks the detached copy started by "--daemon" from a console;
    // removed from the copy's environment as it starts.
    static constexpr const char* detachedMark = "VIMU_DAEMON_DETACHED";

protected:
    Daemon(const String& serviceName, const String& displayName);
    virtual ~Daemon();
    // The program's work; it returns when the work is done, usually once Vimu::termEvent()
    // is set.
    virtual void daemonMain() = 0;

    const String& serviceName() const { return zServiceName; }
    const String& displayName() const { return zDisplayName; }

private:
    void zRunSteps(CmdArgs& table, const std::list<String>& words, double startWaitHint);
    void zInstall(const std::list<String>& serviceArgs);
    void zRemove();
    void zDetach(const std::list<String>& words);
    void zServiceMain(double startWaitHint);

    String zServiceName;
    String zDisplayName;
    CmdArgs* zArgs;
    bool zDaemonMode;
};

} // namespace Vimu
