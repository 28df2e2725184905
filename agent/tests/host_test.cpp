// The test host as a process: it finds the library by name, runs the agent hosted with its
// own files and address, reports ready, survives the hang-up signal, ends on SIGTERM with
// exit code 0, and fails before building anything without its configuration file; in the
// program's in-process mode it is ready once the agent's local gate (its only one) answers.
// The Python side of the test library starts three hosts the same way.
#include "support/agenthost.h"
#include "support/agenttest.h"

#include <vimu/timer.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using AgentTest::AgentHost;

namespace fs = std::filesystem;

using AgentTest::text;

namespace {

class HostTest : public AgentTest::Fixture {};

TEST_F(HostTest, HostedRunStopsOnSigterm)
{
    AgentHost host(file("a"), AgentTest::loopbackAddress(0));
    host.start();
    ASSERT_TRUE(host.waitReady(20.0)) << host.log();
    EXPECT_TRUE(host.logHas("Main config : " + file("a") + "/main.conf")) << host.log();
    EXPECT_TRUE(host.logHas("Durnavel config : " + file("a") + "/agent.win.conf")) << host.log();
    EXPECT_TRUE(host.logHas("Running at " + host.root() + ", net map: <NONE>")) << host.log();
    EXPECT_TRUE(fs::exists(host.root() + "/.system/catalog.sqlite"));

    // The hang-up signal belongs to the agent (rescans); it never ends the host.
    host.signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(host.running());

    // Promptly: well inside the stop's own limit, with room for a loaded machine.
    const Vimu::Timer started;
    EXPECT_EQ(host.stop(10.0), 0) << host.log();
    EXPECT_LT(started.elapsedSec(), 6.0);
}

TEST_F(HostTest, MissingGlobalFileFailsBeforeBuilding)
{
    AgentTest::HostFiles files;
    files.writeAgentConf = false;
    AgentHost host(file("b"), AgentTest::loopbackAddress(1), files);
    host.start();
    EXPECT_EQ(host.wait(20.0), 2) << host.log();
    EXPECT_TRUE(host.logHas("Config not found: " + file("b") + "/agent.win.conf")) << host.log();
    EXPECT_FALSE(host.logHas("DURNAVEL-HOST READY"));
    EXPECT_FALSE(fs::exists(host.root()));
}

TEST_F(HostTest, InProcessTheLocalGateAloneAnswers)
{
    AgentTest::HostFiles files;
    files.writeAgentConf = false;
    AgentHost host(file("p"), AgentTest::loopbackAddress(1), files);
    // In-process the agent's configuration is "durnavel"; its personal file gives the address.
    std::ofstream(file("p/durnavel.personal.conf"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><catalog><wait_catalog>1</wait_catalog></catalog>"
           "<tcpServer><bindAddress>"
        << host.address() << "</bindAddress></tcpServer></config>\n";
    host.start(true);
    ASSERT_TRUE(host.waitReady(20.0)) << host.log();
    EXPECT_TRUE(host.logHas("Enabled services: localPort:45430")) << host.log();
    EXPECT_FALSE(host.logHas("foreignPort")) << host.log();
    EXPECT_TRUE(host.logHas("Durnavel config : <DEFAULT>")) << host.log();

    const std::string out = AgentTest::peer(R"(
p = Peer(sys.argv[1], 45430)
p.send(hello(1, 8, 1) + tstr('program'))
print('hub', p.recv().hex())
reply = p.recv()
print('welcome', read_str(reply, 140)[0])
try:
    Peer(sys.argv[1], 45431)
    print('foreign open')
except OSError:
    print('foreign refused')
)",
                                            host.address());
    EXPECT_NE(out.find("hub 0101ff7f0108000001000000"), std::string::npos) << out;
    EXPECT_NE(out.find("welcome program! durnavel server"), std::string::npos) << out;
    EXPECT_NE(out.find("foreign refused"), std::string::npos) << out;
    EXPECT_EQ(host.stop(), 0) << host.log();
}

TEST_F(HostTest, PythonLibraryRunsThreeHosts)
{
    const std::string support = std::string(TEST_SOURCE_DIR) + "/support";
    const std::string bin = fs::canonical("/proc/self/exe").parent_path().string();
    const AgentTest::Run run = AgentTest::shell(std::string(TEST_PYTHON) + " " + AgentTest::quoted(support + "/hosts_selftest.py") +
                                                " " + AgentTest::quoted(bin) + " " + AgentTest::quoted(file("py")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("three hosts ready and stopped"), std::string::npos) << run.output;
}

} // namespace
