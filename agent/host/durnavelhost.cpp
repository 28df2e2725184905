// durnavel-host: a daemon program that runs the storage agent the way a storage server
// does, for the tests. It is not shipped.
//
//     durnavel-host --config /tmp/a/agent            # reads /tmp/a/agent.win.conf
//     durnavel-host --in-process                      # as the program runs it
//
// The library is found by name beside the program. The host hands its daemon object to the
// agent (unless --in-process), loads the main configuration (PELLORA_MAIN_CONF names it),
// runs the agent on a thread and exits with the run's result: 0, or the failure's code
// (its low byte, 1 when that is 0). SIGTERM, SIGINT, SIGQUIT and SIGHUP stop it; SIGUSR1
// sets the hang-up event. Once the agent has started, the host prints
//
//     DURNAVEL-HOST READY <pid>
//
// on a line of its own: when the agent reports its start, or in-process once its local gate
// answers.

#include "config/durnaconfig.h"

#include <durnavel/interface.h>
#include <mainconf.h>

#include <vimu/daemon.h>
#include <vimu/error.h>
#include <vimu/library.h>
#include <vimu/log.h>
#include <vimu/netaddr.h>
#include <vimu/outlog.h>
#include <vimu/thread.h>
#include <vimu/timer.h>
#include <vimu/vimu.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Vimu::Error;
using Vimu::String;

class HostArgs : public Durnavel::HostArgs {
public:
    ArgVal<bool> inProcess{*this, nullptr, "--in-process", String("run the agent as the program does (no daemon record)"),
                           false};
};

void printReady()
{
    std::printf("DURNAVEL-HOST READY %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
}

// SIGUSR1 is blocked in every thread (main blocks it before any thread starts) and taken
// here, where setting an event is allowed.
class HangUpWatcher : public Vimu::Thread {
public:
    HangUpWatcher() : Vimu::Thread(String("hostHangUp")) {}
    ~HangUpWatcher() override
    {
        requestStop();
        waitExit(Vimu::Timer(5.0));
    }

private:
    int main() override
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        const timespec tick{0, 100 * 1000 * 1000};
        while (!isStopRequested())
            if (::sigtimedwait(&set, nullptr, &tick) == SIGUSR1)
                Vimu::hupEvent().set();
        return 0;
    }
};

class AgentThread : public Vimu::Thread {
public:
    AgentThread(Durnavel::Interface& agent, const MainConf::Root& conf, Vimu::SyncEvent& stop)
        : Vimu::Thread(String("agent")), zAgent(agent), zConf(conf), zStop(stop)
    {
    }
    ~AgentThread() override { waitExit(Vimu::Timer(60.0)); }

    const Error& result() const { return zResult; }

private:
    int main() override
    {
        try {
            zAgent.run(zConf, &zStop);
        } catch (const Error& e) {
            zResult = e;
            Vimu::printError(e, String("Agent run failed"));
        }
        return 0;
    }

    Durnavel::Interface& zAgent;
    const MainConf::Root& zConf;
    Vimu::SyncEvent& zStop;
    Error zResult;
};

// True once something accepts a TCP connection at address:port.
bool answers(const String& address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::inet_pton(AF_INET, address.utf8(), &to.sin_addr) == 1 &&
                    ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return ok;
}

class AgentHost : public Vimu::Daemon {
public:
    AgentHost() : Vimu::Daemon(String("durnavel-host"), String("Durnavel storage agent (test host)")) {}

    int exitCode() const { return zExitCode; }

    void reportInitComplete() override
    {
        Vimu::Daemon::reportInitComplete();
        printReady();
    }

private:
    void daemonMain() override
    {
        try {
            zRun();
        } catch (const Error& e) {
            Vimu::printError(e, String("durnavel-host"));
            zExitCode = exitCodeOf(e);
        }
    }

    static int exitCodeOf(const Error& e)
    {
        if (e.code() == 0)
            return 0;
        const int low = e.code() & 0xFF;
        return low ? low : 1;
    }

    void zRun()
    {
        auto& args = *static_cast<HostArgs*>(this->args());
        const bool inProcess = args.inProcess.value();

        // The module stays loaded until the process ends; its statics (the pools of the
        // live trees' nodes among them) end with it.
        static Vimu::Library* const library =
            new Vimu::Library(Vimu::Library::findLibrary(String(Durnavel::libraryName)));
        auto* query = reinterpret_cast<Durnavel::QueryInterface*>(library->proc(Durnavel::queryInterfaceName));
        Vimu::Ref<Durnavel::Interface> agent;
        Error error;
        query(agent, &error, Durnavel::interfaceVersion);
        if (error.code())
            throw error;
        if (!inProcess)
            agent->setConfig(static_cast<Vimu::Daemon*>(this), Durnavel::hostRecordSize);

        MainConf::Root mainConf;
        try {
            mainConf.xLoad();
            Vimu::out().setup(mainConf.log);
        } catch (const Error& e) {
            Vimu::printWarning(String("Warning: configuration main config not loaded!\n%1").a(e.msg()));
        }

        Vimu::SyncEvent stop;
        {
            HangUpWatcher hangUp;
            hangUp.run();
            AgentThread thread(*agent, mainConf, stop);
            thread.run();
            zWatch(thread, stop, inProcess);
            thread.waitExit(Vimu::Timer(60.0));
            zExitCode = exitCodeOf(thread.result());
        }
        agent.drop();
    }

    // Until the agent ends: the termination event stops it, and in-process the ready line
    // waits for the local gate.
    void zWatch(AgentThread& thread, Vimu::SyncEvent& stop, bool inProcess)
    {
        String gateAddress("127.0.0.1");
        int gatePort = 0;
        if (inProcess) {
            Durnavel::xDurnaConfig conf(true, String(Durnavel::defaultConfigName));
            try {
                conf.xLoad();
            } catch (const Error& e) {
                Vimu::printWarning(e, String("durnavel-host: agent configuration"));
            }
            gatePort = conf.tcpServer.localGate.port;
            if (!conf.tcpServer.bindAddress.xGet().isEmpty())
                gateAddress = conf.tcpServer.bindAddress.xGet();
        }
        bool ready = !inProcess;
        while (thread.isRunning()) {
            if (Vimu::termEvent().wait(Vimu::Timer(0.05))) {
                stop.set();
                return;
            }
            if (!ready && gatePort > 0 && answers(gateAddress, gatePort)) {
                ready = true;
                printReady();
            }
        }
    }

    int zExitCode = 0;
};

} // namespace

int main(int argc, char** argv)
{
    sigset_t hangUp;
    sigemptyset(&hangUp);
    sigaddset(&hangUp, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &hangUp, nullptr);

    Vimu::init();
    Vimu::out().setPrompt(String("durnavel-host"), Vimu::OutLog::ltProgram);
    Vimu::catchTermSignal();
    int code = 0;
    {
        HostArgs args;
        AgentHost host;
        host.run(args, argc, argv, 30.0);
        code = host.exitCode();
    }
    Vimu::done();
    return code;
}
