// The in-process agent: its local port read as the agent reads it, the agent run on its
// thread serving a client (an export and a resolve), the release that stops it, the
// interface cache, and a program without the agent library.
#include "support/storagetest.h"

#include <ifaceDurno/durnathread.h>

#include <idurno/client.h>

#include <mainconf.h>

#include <vimu/library.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using AgentTest::text;
using StorageTest::eventually;
using StorageTest::Recorder;
using StorageTest::vs;

namespace {

class DurnaThreadTest : public AgentTest::Fixture {
protected:
    // The in-process agent on a free port of 127.0.0.1; its catalog under the test folder.
    int configure()
    {
        const int port = StorageTest::freePort();
        write("xdg/durnavel.personal.conf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><tcpServer><localGate><port>" +
                                                std::to_string(port) + "</port></localGate></tcpServer></config>\n");
        return port;
    }
    Vimu::Ref<MainConf::Root> mainConf()
    {
        Vimu::Ref<MainConf::Root> conf(new MainConf::Root());
        conf->xLoad();
        conf->defaultConf.durnavel.root.xSet(vs(file("root")));
        std::filesystem::create_directories(file("root"));
        return conf;
    }
};

TEST_F(DurnaThreadTest, TheLocalPortWithAndWithoutAFile)
{
    EXPECT_EQ(DurnaThread::localControlPort(), 45430);
    const int port = configure();
    EXPECT_EQ(DurnaThread::localControlPort(), port);
}

TEST_F(DurnaThreadTest, TheAgentServesTheClientUntilItsRelease)
{
    const int port = configure();
    Vimu::Ref<DurnaThread> agent(new DurnaThread(mainConf()));
    EXPECT_EQ(agent->lastError().code(), 997);
    agent->run();

    std::shared_ptr<Recorder> recorder;
    const Vimu::Ref<IDurno::ClientDelegate> delegate = Recorder::make(&recorder);
    auto client = IDurno::Client::create(vs("tester"), delegate, IDurno::Client::interfaceVersion);
    client->setAddresses(vs("127.0.0.1:" + std::to_string(DurnaThread::localControlPort())));
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(30.0))) << recorder->dump() << log();
    EXPECT_EQ(text(client->peerAddressText()), "127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(eventually([&] { return recorder->has(IDurno::csInfo, "welcomes you"); }));

    write("doc.txt", "stored in process");
    auto exp = client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("doc.txt"), 1, path("doc.txt"), true);
    ASSERT_TRUE(exp->wait(Vimu::Timer(60.0)));
    ASSERT_EQ(exp->error().code(), 0) << text(exp->error().formatMsg());
    EXPECT_EQ(text(*exp->path()).rfind(file("root"), 0), 0u);
    auto resolve = client->queryResolve(exp->hash(), vs("doc.txt"), Vimu::Ref<IDurno::QueryDelegate>(),
                                        Vimu::Timer(10.0));
    ASSERT_TRUE(resolve->wait());
    EXPECT_EQ(resolve->resultCode(), 0);
    EXPECT_EQ(agent->lastError().code(), 0);

    const Vimu::Timer released;
    agent.drop();
    EXPECT_LT(released.elapsedSec(), DurnaThread::stopWait);
    // The agent is gone: the client loses its connection.
    EXPECT_TRUE(eventually([&] { return !client->isConnected(); }, 10.0));
}

// Hears of the agent's failure.
struct FailureWatch : DurnaThread::Observer {
    std::atomic<int> calls{0};
    std::atomic<int> code{-1};
    void agentFailed(const Vimu::Error& error) override
    {
        code.store(error.code());
        ++calls;
    }
};

TEST_F(DurnaThreadTest, AnAgentThatFailsIsReportedAndReleasedAtOnce)
{
    // Something else holds the agent's port.
    const int port = configure();
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    FailureWatch watch;
    Vimu::Ref<DurnaThread> agent(new DurnaThread(mainConf()));
    agent->setObserver(&watch);
    agent->run();
    EXPECT_TRUE(eventually([&] { return watch.calls.load() == 1; }, 30.0)) << log();
    EXPECT_NE(watch.code.load(), 0);
    EXPECT_EQ(agent->lastError().code(), watch.code.load());
    EXPECT_NE(log().find("The storage agent failed"), std::string::npos);
    const Vimu::Timer released;
    agent.drop();
    EXPECT_LT(released.elapsedSec(), 5.0);
    ::close(holder);
}

TEST_F(DurnaThreadTest, OneInterfacePerVersion)
{
    DurnaThread::AgentLibrary library;
    library.library = std::make_unique<Vimu::Library>(Vimu::Library::findLibrary(vs(library.name)));
    library.entry = reinterpret_cast<Durnavel::QueryInterface*>(library.library->proc(Durnavel::queryInterfaceName));
    const auto first = library.interfaceFor(-1);
    const auto second = library.interfaceFor(2);
    EXPECT_EQ(first.constObj(), second.constObj());
    EXPECT_EQ(library.interfaces.size(), 1u);
    try {
        library.interfaceFor(3);
        ADD_FAILURE() << "version 3 answered";
    } catch (const Vimu::Error& e) {
        EXPECT_NE(e.code(), 0);
    }
}

// Run by WithoutTheLibrary in a copy of this program that has no agent beside it.
TEST_F(DurnaThreadTest, WithoutTheLibraryChild)
{
    if (!std::getenv("STORAGE_TEST_WITHOUT_AGENT"))
        GTEST_SKIP() << "runs in a copy of the program";
    // A build whose programs carry a run path (DT_RPATH) lets the loader reach the agent
    // from anywhere: then there is no program without it to try.
    if (!(*Vimu::Library::findLibrary(vs("durnavel"))).isEmpty())
        GTEST_SKIP() << "the loader reaches the agent library through the program's run path";
    try {
        DurnaThread agent(mainConf());
        ADD_FAILURE() << "an agent was loaded";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_NE(text(e.msg()).find("durnavel"), std::string::npos) << text(e.msg());
    }
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("libdurnavel64"), std::string::npos);
}

TEST_F(DurnaThreadTest, WithoutTheLibrary)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string copy = file("alone/storage_durnathread_test");
    std::filesystem::create_directories(file("alone"));
    std::filesystem::copy_file(std::string(self, static_cast<std::size_t>(n)), copy);
    const AgentTest::Run run = AgentTest::shell("STORAGE_TEST_WITHOUT_AGENT=1 LD_LIBRARY_PATH= " +
                                                AgentTest::quoted(copy) +
                                                " --gtest_filter=DurnaThreadTest.WithoutTheLibraryChild");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.find("[  PASSED  ] 1 test") != std::string::npos ||
                run.output.find("through the program's run path") != std::string::npos)
        << run.output;
}

} // namespace
