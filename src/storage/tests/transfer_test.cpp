// Transfers the client asks of its in-process agent, with a hosted agent B as the other
// site: an upload to B through a slow relay, seen in the uploads table while it moves and
// ending in a file event, then fetched from B over HTTP; and a download from B by a second
// program with an in-process agent of its own, which gets the bytes at the local path of
// its file event.
#include "support/agenthost.h"
#include "support/storagetest.h"

#include <ifaceDurno/durnathread.h>

#include <idurno/client.h>

#include <mainconf.h>


#include "tests/support/childpeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <unistd.h>

using AgentTest::AgentHost;
using AgentTest::text;
using StorageTest::eventually;
using StorageTest::Recorder;
using StorageTest::contents;
using StorageTest::vs;

namespace {

// A client of an agent running in this process, on a free port of 127.0.0.1 and with its
// catalog under the test's folder.
class TransferTest : public AgentTest::Fixture {
protected:
    void startLocalAgent()
    {
        const int port = StorageTest::freePort();
        write("xdg/durnavel.personal.conf",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><tcpServer><localGate><port>" +
                  std::to_string(port) + "</port></localGate></tcpServer></config>\n");
        Vimu::Ref<MainConf::Root> conf(new MainConf::Root());
        conf->xLoad();
        conf->defaultConf.durnavel.root.xSet(vs(file("root")));
        std::filesystem::create_directories(file("root"));
        zAgent = Vimu::Ref<DurnaThread>(new DurnaThread(conf));
        zAgent->run();
        zDelegate = Recorder::make(&zRecorder);
        zClient = IDurno::Client::create(vs("tester"), zDelegate, IDurno::Client::interfaceVersion);
        zClient->setAddresses(vs("127.0.0.1:" + std::to_string(port)));
        ASSERT_TRUE(zClient->waitConnected(Vimu::Timer(30.0))) << zRecorder->dump() << log();
        ASSERT_TRUE(eventually([&] { return zRecorder->has(IDurno::csInfo, "welcomes you"); }));
    }
    void TearDown() override
    {
        zClient.drop();
        zAgent.drop();
        if (zHost)
            zHost->stop();
        zHost.reset();
        AgentTest::Fixture::TearDown();
    }
    // The file event of this hash, waited for.
    bool fileEvent(const tcrypt::Hash& hash, Recorder::FileEvent& found, double seconds = 90.0)
    {
        return eventually(
            [&] {
                for (const Recorder::FileEvent& e : zRecorder->fileEvents())
                    if (e.hash == hash) {
                        found = e;
                        return true;
                    }
                return false;
            },
            seconds);
    }

    Vimu::Ref<DurnaThread> zAgent;
    std::unique_ptr<AgentHost> zHost;
    Vimu::Ref<IDurno::ClientDelegate> zDelegate;
    std::shared_ptr<Recorder> zRecorder;
    Vimu::Ref<IDurno::Client> zClient;
};

TEST_F(TransferTest, AnUploadMovesInItsTableEndsInAFileEventAndIsServedByTheSite)
{
    zHost = std::make_unique<AgentHost>(file("b"), AgentTest::loopbackAddress(0));
    zHost->start();
    ASSERT_TRUE(zHost->waitReady(20.0)) << zHost->log();
    // B's foreign gate seen through a relay on another loopback address that holds what
    // goes towards B to 400 kB a second, so that the upload takes seconds.
    const std::string relayAddress = AgentTest::loopbackAddress(1);
    VimuTest::Child relay({TEST_PYTHON, "-u", std::string(TEST_SOURCE_DIR) + "/support/relay.py", relayAddress,
                           "45431", AgentTest::loopbackAddress(0), "45431", "0", "0", "400000"});
    ASSERT_EQ(relay.line(), "READY");
    startLocalAgent();

    const std::string bytes = StorageTest::randomBytes(1500000, 5);
    write("x.bin", bytes);
    auto exp = zClient->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("proj/x.bin"), 5, path("x.bin"),
                                           true);
    ASSERT_TRUE(exp->wait(Vimu::Timer(60.0)));
    ASSERT_EQ(exp->error().code(), 0) << text(exp->error().formatMsg());
    const tcrypt::Hash hash = exp->hash();

    zClient->setTableRefresh(IDurno::ioUploads | IDurno::ioUploadsArchive, Vimu::Timer(0.2));
    zClient->requestTransfer(IDurno::ioUploads, hash, vs("proj/x"), {vs(relayAddress + ":45431?B")}, false, false);
    EXPECT_EQ(zRecorder->transferRequests(), 1);

    // The classes the task passes through in the uploads table until its file event.
    std::set<int> classes;
    std::int64_t moving = 0;
    Recorder::FileEvent done;
    const bool ended = eventually(
        [&] {
            const Vimu::Ref<IDurno::IOTable> table = zClient->ioTable(IDurno::ioUploads);
            if (const IDurno::IOTask* task = table->find(hash)) {
                classes.insert(task->state());
                EXPECT_EQ(text(task->owner()), "tester");
                // The agent learns the size as it starts.
                if (task->state() == IDurno::tcTransferring)
                    moving = std::max(moving, task->size());
            }
            for (const Recorder::FileEvent& e : zRecorder->fileEvents())
                if (e.hash == hash) {
                    done = e;
                    return true;
                }
            return false;
        },
        90.0);
    ASSERT_TRUE(ended) << log() << zHost->log();
    EXPECT_EQ(done.direction, IDurno::dirUpload);
    EXPECT_TRUE(classes.count(IDurno::tcTransferring)) << classes.size();
    EXPECT_EQ(moving, 1500000);

    // Then the task leaves the live table for the archived one.
    EXPECT_TRUE(eventually([&] {
        const Vimu::Ref<IDurno::IOTable> archived = zClient->ioTable(IDurno::ioUploadsArchive);
        const IDurno::IOTask* task = archived->find(hash);
        return !zClient->ioTable(IDurno::ioUploads)->find(hash) && task && task->state() == IDurno::tcCompleted;
    })) << log();

    // B serves the bytes under their hash.
    const std::string fetched = file("fetched.bin");
    const AgentTest::Run curl = AgentTest::shell("curl -sf -o " + AgentTest::quoted(fetched) + " 'http://" +
                                                 AgentTest::loopbackAddress(0) + ":4080/?hash=" +
                                                 StorageTest::hex(hash) + "'");
    ASSERT_EQ(curl.status, 0) << curl.output << zHost->log();
    EXPECT_TRUE(contents(fetched) == bytes);

    // A second program, with an in-process agent of its own, downloads it from B.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const AgentTest::Run child = AgentTest::shell(
        "STORAGE_TEST_DOWNLOAD=" +
        AgentTest::quoted(StorageTest::hex(hash) + " " + AgentTest::loopbackAddress(0) + ":45431?B " + file("x.bin")) +
        " " + AgentTest::quoted(std::string(self, static_cast<std::size_t>(n))) +
        " --gtest_filter=TransferTest.ASecondProgramDownloadsFromTheSite");
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// Run by the test above in a second process: asks its own agent for the file on site B.
TEST_F(TransferTest, ASecondProgramDownloadsFromTheSite)
{
    const char* order = std::getenv("STORAGE_TEST_DOWNLOAD");
    if (!order)
        GTEST_SKIP() << "runs in a second process";
    std::istringstream words(order);
    std::string hashText, site, expected;
    words >> hashText >> site >> expected;
    startLocalAgent();
    const tcrypt::Hash hash(vs(hashText), Vimu::Base16);
    zClient->setTableRefresh(IDurno::ioDownloads, Vimu::Timer(0.2));
    zClient->requestTransfer(IDurno::ioDownloads, hash, vs("proj/x"), {vs(site)}, false, false);
    Recorder::FileEvent done;
    ASSERT_TRUE(fileEvent(hash, done)) << log();
    EXPECT_EQ(done.direction, IDurno::dirDownload);
    EXPECT_EQ(done.path.rfind(file("root") + "/", 0), 0u) << done.path;
    EXPECT_TRUE(contents(done.path) == contents(expected)) << done.path;
}

} // namespace
