// The library's entry and the agent's main body in-process, as the program uses them: the
// library is loaded by name, asked for its interface, and run on a thread of the test.
#include <durnavel/interface.h>
#include <mainconf.h>

#include "support/agenthost.h"
#include "support/agenttest.h"

#include <vimu/library.h>
#include <vimu/vimu.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using Vimu::String;

namespace fs = std::filesystem;

using AgentTest::text;

namespace {

class AgentMainTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        // The agent in the program listens on 127.0.0.1:45430; tests side by side may not.
        write("xdg/durnavel.personal.conf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><tcpServer><bindAddress>" +
                                                AgentTest::loopbackAddress(0) + "</bindAddress></tcpServer></config>\n");
        zLibrary = std::make_unique<Vimu::Library>(Vimu::Library::findLibrary(String(Durnavel::libraryName)));
        zQuery = reinterpret_cast<Durnavel::QueryInterface*>(zLibrary->proc(Durnavel::queryInterfaceName));
    }
    void TearDown() override
    {
        zLibrary.reset();
        AgentTest::Fixture::TearDown();
    }
    Vimu::Ref<Durnavel::Interface> agent()
    {
        Vimu::Ref<Durnavel::Interface> iface;
        Vimu::Error error;
        zQuery(iface, &error, Durnavel::interfaceVersion);
        EXPECT_EQ(error.code(), 0);
        return iface;
    }
    // Waits until the log holds `part`.
    bool waitLog(const std::string& part, double seconds = 10.0)
    {
        const Vimu::Timer limit(seconds);
        while (!logHas(part)) {
            if (limit.expired())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::unique_ptr<Vimu::Library> zLibrary;
    Durnavel::QueryInterface* zQuery = nullptr;
};

// Runs the agent on a thread and keeps what it threw.
class AgentRun {
public:
    AgentRun(Durnavel::Interface& agent, const MainConf::Root& conf, Vimu::SyncEvent& stop)
        : zStop(stop), zThread([&agent, &conf, &stop, this] {
              try {
                  agent.run(conf, &stop);
              } catch (const Vimu::Error& e) {
                  zError = e;
              }
              zDone = true;
          })
    {
    }
    // A test that fails half-way still ends the agent.
    ~AgentRun()
    {
        zStop.set();
        if (zThread.joinable())
            zThread.join();
    }
    bool finishedWithin(double seconds)
    {
        const Vimu::Timer limit(seconds);
        while (!zDone) {
            if (limit.expired())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        zThread.join();
        return true;
    }
    bool done() const { return zDone; }
    const Vimu::Error& error() const { return zError; }

private:
    Vimu::SyncEvent zStop;
    Vimu::Error zError;
    std::atomic<bool> zDone{false};
    std::thread zThread;
};

TEST_F(AgentMainTest, InterfaceVersions)
{
    for (int version : {1, 3}) {
        Vimu::Ref<Durnavel::Interface> iface = agent();
        Vimu::Error error;
        zQuery(iface, &error, version);
        EXPECT_TRUE(!iface);
        EXPECT_EQ(error.code(), 6012);
        EXPECT_EQ(text(error.msg()), "Unsupported Durnavel Version: " + std::to_string(version));
    }
    Vimu::Ref<Durnavel::Interface> iface;
    zQuery(iface, nullptr, 3);
    EXPECT_TRUE(!iface);
    zQuery(iface, nullptr, 2);
    EXPECT_FALSE(!iface);
    Vimu::Error cleared(6012, "old");
    zQuery(iface, &cleared, 2);
    EXPECT_EQ(cleared.code(), 0);
    EXPECT_TRUE(cleared.msg().isEmpty());
}

TEST_F(AgentMainTest, SetConfigTakesOnlyTheHostRecordSize)
{
    Vimu::Ref<Durnavel::Interface> iface = agent();
    int record = 0;
    EXPECT_FALSE(iface->setConfig(&record, 17519));
    EXPECT_TRUE(logHas("Durnavel::Interface. Config binary size mismatched (17519 != 17520)")) << log();
    EXPECT_TRUE(iface->setConfig(&record, Durnavel::hostRecordSize));
}

TEST_F(AgentMainTest, InProcessWithoutFiles)
{
    fs::create_directories(file("pellora.files"));
    MainConf::Root conf;
    conf.xLoad();
    Vimu::Ref<Durnavel::Interface> iface = agent();
    Vimu::SyncEvent stop;
    AgentRun run(*iface, conf, stop);
    ASSERT_TRUE(waitLog("Running at " + file("pellora.files"))) << log();
    EXPECT_TRUE(logHas("Main config : <DEFAULT>")) << log();
    EXPECT_TRUE(logHas("Durnavel config : <DEFAULT>")) << log();
    EXPECT_TRUE(logHas("net map: <NONE> (locale N/A)")) << log();
    EXPECT_TRUE(fs::exists(file("pellora.files/.system/catalog.sqlite")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(run.done());
    stop.set();
    ASSERT_TRUE(run.finishedWithin(5.0));
    EXPECT_EQ(run.error().code(), 0) << text(run.error().msg());
}

TEST_F(AgentMainTest, StopSetBeforeRunStillBuildsAndReturns)
{
    fs::create_directories(file("pellora.files"));
    MainConf::Root conf;
    conf.xLoad();
    Vimu::Ref<Durnavel::Interface> iface = agent();
    Vimu::SyncEvent stop(true);
    AgentRun run(*iface, conf, stop);
    ASSERT_TRUE(run.finishedWithin(5.0));
    EXPECT_EQ(run.error().code(), 0) << text(run.error().msg());
    EXPECT_TRUE(logHas("Running at ")) << log();
}

TEST_F(AgentMainTest, TerminationEventEndsTheRunAndSetsTheStopEvent)
{
    fs::create_directories(file("pellora.files"));
    MainConf::Root conf;
    conf.xLoad();
    Vimu::Ref<Durnavel::Interface> iface = agent();
    Vimu::SyncEvent stop;
    AgentRun run(*iface, conf, stop);
    ASSERT_TRUE(waitLog("Running at ")) << log();
    Vimu::termEvent().set();
    ASSERT_TRUE(run.finishedWithin(5.0));
    EXPECT_EQ(run.error().code(), 0);
    EXPECT_TRUE(stop.wait(Vimu::Timer(0.0)));
}

TEST_F(AgentMainTest, UnknownActiveProfileTakesTheDefault)
{
    MainConf::Root conf;
    const std::string text = "<?xml version=\"1.0\"?>\n<config><activeConf>missing</activeConf>"
                             "<conf><set><name>other</name><durnavel><root>" +
                             file("other") + "</root></durnavel></set></conf>"
                                             "<default><durnavel><root>" +
                             file("chosen") + "</root></durnavel></default></config>";
    conf.xLoadDefaults(String(text.c_str()));
    EXPECT_EQ(conf.conf.xSize(), 1);
    fs::create_directories(file("chosen"));
    Vimu::Ref<Durnavel::Interface> iface = agent();
    Vimu::SyncEvent stop(true);
    AgentRun run(*iface, conf, stop);
    ASSERT_TRUE(run.finishedWithin(5.0));
    EXPECT_TRUE(logHas("Running at " + file("chosen") + ",")) << log();
    EXPECT_FALSE(fs::exists(file("other")));
}

TEST_F(AgentMainTest, StopWhileWaitingForTheRoot)
{
    MainConf::Root conf;
    const std::string text = "<?xml version=\"1.0\"?>\n<config><default><durnavel><root>" + file("absent") +
                             "</root></durnavel></default></config>";
    conf.xLoadDefaults(String(text.c_str()));
    Vimu::Ref<Durnavel::Interface> iface = agent();
    Vimu::SyncEvent stop;
    AgentRun run(*iface, conf, stop);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(run.done());
    stop.set();
    ASSERT_TRUE(run.finishedWithin(5.0));
    EXPECT_EQ(run.error().code(), 6009);
    EXPECT_EQ(AgentTest::text(run.error().msg()), "Waiting for catalog interrupted");
    EXPECT_FALSE(fs::exists(file("absent")));
}

TEST_F(AgentMainTest, EmptyRootIsRefused)
{
    MainConf::Root conf;
    conf.xLoadDefaults(String("<?xml version=\"1.0\"?>\n<config><default><durnavel><root></root></durnavel></default></config>"));
    Vimu::Ref<Durnavel::Interface> iface = agent();
    Vimu::SyncEvent stop;
    AgentRun run(*iface, conf, stop);
    ASSERT_TRUE(run.finishedWithin(5.0));
    EXPECT_EQ(run.error().code(), 6005) << AgentTest::text(run.error().msg());
    EXPECT_FALSE(logHas("Running at ")) << log();
}

TEST_F(AgentMainTest, RootsInTheProgramEndBeforeTheLibraryGoes)
{
    // The program's agent with a storage root: its live tree runs, ends with the run, and
    // the library is unloaded after it (the leak check of the sanitizer build looks at
    // what the library left behind).
    fs::create_directories(file("pellora.files"));
    AgentTest::fillFolder(file("shots/a"), 50);
    write("xdg/durnavel.personal.conf",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><tcpServer><bindAddress>" + AgentTest::loopbackAddress(0) +
              "</bindAddress></tcpServer><mosaicTree><root><name>shots</name><path>" + file("shots") +
              "</path></root></mosaicTree></config>\n");
    MainConf::Root conf;
    conf.xLoad();
    Vimu::Ref<Durnavel::Interface> iface = agent();
    Vimu::SyncEvent stop;
    AgentRun run(*iface, conf, stop);
    ASSERT_TRUE(waitLog("Initial scan completed : " + file("shots"), 30.0)) << log();
    stop.set();
    ASSERT_TRUE(run.finishedWithin(30.0));
    EXPECT_EQ(run.error().code(), 0) << text(run.error().msg());
    iface.drop();
}

} // namespace
