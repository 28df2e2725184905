// The service and console daemon runner.
#include <vimu/daemon.h>

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/path.h>
#include <vimu/sync.h>
#include <vimu/syncdata.h>
#include <vimu/thread.h>
#include <vimu/timer.h>
#include <vimu/vimu.h>

#include "platform/service.h"
#include "text/strutil_p.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vimu {

namespace {

// A system error whose own text is followed by the step, as the removal reports them.
Error sysErrorFollowedBy(int code, const char* step)
{
    const Error system = Error::lastSysErr(String(), code);
    String text = system.msg();
    text << step;
    return Error(system.code(), text);
}

// The service manager's stop request reaches the process as the termination event
// (SIGTERM through the library's signal catcher, or another process's "<pid>_te"). This
// thread hands it to the runner, as the control handler of a service would.
class StopWatcher : public Thread {
public:
    explicit StopWatcher(Daemon& daemon) : Thread(String("vimu-daemon")), zDaemon(daemon) {}
    ~StopWatcher() override
    {
        requestStop();
        try {
            waitExit(Timer(30.0));
        } catch (const Error& error) {
            printError(error, String("Daemon stop watcher"));
        }
    }

private:
    int main() override
    {
        try {
            KHandle batch[2];
            unsigned count = 2;
            const KHandle sources[2] = {termEvent().WH(), stopEvent().WH()};
            EventBatchInit(batch, count, sources, 2);
            unsigned index = 0;
            const int signalled = EventBatchWait(index, batch, count, Timer());
            EventBatchCleanup(batch, count);
            if (signalled == 1 && index == 0) {
                Platform::notifyServiceManager("STOPPING=1");
                zDaemon.stopRequsted();
            }
        } catch (const Error& error) {
            printError(error, String("Daemon stop watcher"));
            return 1;
        }
        return 0;
    }

    Daemon& zDaemon;
};

} // namespace

Daemon::Daemon(const String& serviceName, const String& displayName)
    : zServiceName(serviceName), zDisplayName(displayName), zArgs(nullptr), zDaemonMode(false)
{
}

Daemon::Daemon(const Daemon& other)
    : zServiceName(other.zServiceName),
      zDisplayName(other.zDisplayName),
      zArgs(other.zArgs),
      zDaemonMode(other.zDaemonMode)
{
}

Daemon::~Daemon() = default;

String Daemon::unitName(const String& serviceName)
{
    const std::string name = Platform::userUnitName(Internal::toStdString(serviceName));
    return String::fromUtf8(name.data(), int(name.size()));
}

void Daemon::run(CmdArgs& table, int argc, char** argv, double startWaitHint)
{
    std::list<String> words;
    try {
        words = CmdArgs::args(argc, argv);
    } catch (const Error& error) {
        printError(error, String());
        return;
    }
    run(table, words, startWaitHint);
}

void Daemon::run(CmdArgs& table, int argc, wchar_t** argv, double startWaitHint)
{
    std::list<String> words;
    try {
        words = CmdArgs::args(argc, argv);
    } catch (const Error& error) {
        printError(error, String());
        return;
    }
    run(table, words, startWaitHint);
}

void Daemon::run(CmdArgs& table, const std::list<String>& words, double startWaitHint)
{
    try {
        zRunSteps(table, words, startWaitHint);
    } catch (const Error& error) {
        // Help texts and result messages have code 0 and become information lines.
        printError(error, String());
    }
}

void Daemon::zRunSteps(CmdArgs& table, const std::list<String>& words, double startWaitHint)
{
    // Taken first, whatever the line says: the program's own children must not inherit it.
    const bool detachedCopy = Platform::takeEnvironmentMark(detachedMark);

    zArgs = &table;
    // Locals: if anything below throws, each takes itself out of the table as it goes.
    CmdArgs::ArgVal<bool> daemonArg(table, "-D", "--daemon", "start as daemon/service", false);
    CmdArgs::ArgVal<bool> installArg(table, nullptr, "--service_install",
                                     "Install service to system. You may specify user:passwd for service", false);
    CmdArgs::ArgVal<bool> removeArg(table, nullptr, "--service_remove", "Remove service", false);
    CmdArgs::ArgVal<String> userArg(table, nullptr, "--service_as_user",
                                    "with --service_install. Set user account name", String());
    CmdArgs::ArgVal<String> passwdArg(table, nullptr, "--service_as_passwd",
                                      "with --service_install. Set user account password", String());

    table.parse(words);

    // The program's own arguments alone remain, for collapsing into the service's line.
    for (CmdArgs::Arg* arg : std::initializer_list<CmdArgs::Arg*>{&daemonArg, &installArg, &removeArg, &userArg, &passwdArg})
        table.zRemove(arg);

    const bool asDaemon = daemonArg.value();
    const bool install = installArg.value();
    const bool remove = removeArg.value();
    if (int(asDaemon) + int(install) + int(remove) > 1)
        throw Error("daemon, --service_install and --service_remove are mutely excluded each other");
    if (userArg.isSet() || passwdArg.isSet())
        throw Error(Error::codeNotSupported,
                    "--service_as_user and --service_as_passwd are not supported: the service is a systemd user "
                    "unit that runs as the user who installs it, and a password on a command line is visible to "
                    "every user of the machine");

    if (install) {
        std::list<String> serviceArgs{String("--daemon")};
        serviceArgs.splice(serviceArgs.end(), table.collapseToWords());
        zInstall(serviceArgs);
        throw Error(Error::codeNoError, "Service has been installed");
    }
    if (remove) {
        zRemove();
        throw Error(Error::codeNoError, "Service has been removed");
    }
    if (!asDaemon) {
        daemonMain();
        return;
    }

    zDaemonMode = true;
    try {
        out().setEventLogSource(zServiceName);
    } catch (const Error& error) {
        printWarning(error, String("Setup EventLog reporting failed"));
    }
    if (detachedCopy || Platform::underServiceManager()) {
        zServiceMain(startWaitHint);
        return;
    }
    zDaemonMode = false;
    zDetach(words);
}

void Daemon::zInstall(const std::list<String>& serviceArgs)
{
    std::vector<std::string> command{Internal::toStdString(*Path::myselfExePath())};
    for (const String& word : serviceArgs)
        command.push_back(Internal::toStdString(word));
    Platform::ServiceStep step = Platform::ServiceStep::Create;
    const int code = Platform::installUserUnit(Internal::toStdString(zServiceName), Internal::toStdString(zDisplayName), command, step);
    if (!code)
        return;
    if (step == Platform::ServiceStep::Manager)
        throw Error::lastSysErr("OpenSCManager", code);
    throw Error::lastSysErr("CreateService() failed", code);
}

void Daemon::zRemove()
{
    Platform::ServiceStep step = Platform::ServiceStep::Open;
    const int code = Platform::removeUserUnit(Internal::toStdString(zServiceName), step);
    switch (code ? step : Platform::ServiceStep::Create) {
    case Platform::ServiceStep::Manager:
        throw Error::lastSysErr("OpenSCManager() failed", code);
    case Platform::ServiceStep::Open:
        throw sysErrorFollowedBy(code, " : OpenService() failed");
    case Platform::ServiceStep::Delete:
        throw sysErrorFollowedBy(code, " : DeleteService() failed");
    default:
        break;
    }
}

void Daemon::zDetach(const std::list<String>& words)
{
    std::vector<std::string> argv;
    for (const String& word : words)
        argv.push_back(Internal::toStdString(word));
    int pid = -1;
    if (const int code = Platform::detachProcess(Internal::toStdString(*Path::myselfExePath()), argv, detachedMark, pid))
        throw Error::lastSysErr("Daemon could not be started", code);
    throw Error(Error::codeNoError, String("Daemon has been started, pid ") << pid);
}

void Daemon::zServiceMain(double startWaitHint)
{
    // A stop request is SIGTERM; without the catcher it would end the process at once.
    catchTermSignal();
    // The start-up time the program asks for, beyond the manager's own start time-out.
    if (startWaitHint > 0.0) {
        const double micro = startWaitHint * 1e6;
        const std::uint64_t usec = micro < 1.8e19 ? std::uint64_t(micro) : UINT64_MAX;
        if (const int code = Platform::notifyServiceManager("EXTEND_TIMEOUT_USEC=" + std::to_string(usec)))
            throw Error::lastSysErr("ReportStatusToSCMgr failed", code);
    }
    StopWatcher watcher(*this);
    watcher.run();
    out().xEnterDaemonMode();
    try {
        daemonMain();
    } catch (const Error& error) {
        printError(error, String());
    }
    Platform::notifyServiceManager("STOPPING=1");
}

void Daemon::stopRequsted()
{
    termEvent().set();
}

void Daemon::reportInitComplete()
{
    if (!zDaemonMode)
        return;
    if (const int code = Platform::notifyServiceManager("READY=1"))
        throw Error::lastSysErr("ReportStatusToSCMgr failed", code);
}

} // namespace Vimu
