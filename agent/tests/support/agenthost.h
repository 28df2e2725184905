// Storage agents as processes for the tests: durnavel-host with a folder of its own (its
// configuration files, its catalog root, its log) and an address of its own.
//
//     AgentTest::AgentHost a(dir.file("a"), AgentTest::loopbackAddress(0));
//     a.start();
//     ASSERT_TRUE(a.waitReady(10));
//     ...
//     EXPECT_EQ(a.stop(), 0);          // SIGTERM; killed when it does not end in time
//
// Each test process takes its own triple of loopback addresses 127.a.b.2 to 127.a.b.4,
// made from its process id, so that tests running side by side never share one. The
// configuration files shorten the agent's timers; a test passes texts of its own to
// change them.
#pragma once

#include <sys/types.h>

#include <string>

namespace AgentTest {

// 127.a.b.(2 + index) for index 0 to 2.
std::string loopbackAddress(int index);

struct HostFiles {
    // Written to <folder>/main.conf (PELLORA_MAIN_CONF); empty: a default profile whose
    // catalog root is <folder>/root.
    std::string mainConf;
    // Written to <folder>/agent.win.conf (the host's --config <folder>/agent); empty: short
    // timers and the host's address as bindAddress.
    std::string agentConf;
    bool writeMainConf = true;
    bool writeAgentConf = true;
};

class AgentHost {
public:
    AgentHost(const std::string& folder, const std::string& address, HostFiles files = HostFiles());
    // Stops a host still running.
    ~AgentHost();
    AgentHost(const AgentHost&) = delete;
    AgentHost& operator=(const AgentHost&) = delete;

    // Starts the process, its output going to log(); `extraArgs` are appended.
    void start(bool inProcess = false, const std::string& extraArgs = std::string());
    // True once the ready line was printed; false when the process ended first or the time
    // ran out.
    bool waitReady(double seconds);
    // Waits for the end: the exit code, -signal when a signal ended it, -1000 when it still
    // runs after `seconds`.
    int wait(double seconds);
    // SIGTERM, then SIGKILL after `killAfter` seconds; the exit code as wait() gives it.
    int stop(double killAfter = 10.0);
    void signal(int sig) const;
    bool running();

    std::string log() const;
    bool logHas(const std::string& part) const { return log().find(part) != std::string::npos; }
    const std::string& folder() const { return zFolder; }
    const std::string& address() const { return zAddress; }
    std::string root() const { return zFolder + "/root"; }
    pid_t pid() const { return zPid; }

    // The default files of a host at `folder` and `address`.
    static std::string defaultMainConf(const std::string& folder);
    // `catalog` and `tcpServer` are XML added to those sections, `sections` further
    // sections of the file.
    static std::string defaultAgentConf(const std::string& address, const std::string& catalog = std::string(),
                                        const std::string& tcpServer = std::string(),
                                        const std::string& sections = std::string());

private:
    std::string zFolder;
    std::string zAddress;
    pid_t zPid = -1;
    int zStatus = 0;
    bool zEnded = false;
};

} // namespace AgentTest
