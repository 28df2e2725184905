// Exports against a real storage agent (durnavel-host): a single file and a three-file
// archive stored byte for byte, the hashed form of a remote agent, cuts in the middle of
// both (the single one resumes where the agent's copy ends, the archive starts over under
// a new upload id), an agent killed and restarted under running exports, and the full
// path that a remote agent gets only for a file under its network path.
#include "support/agenthost.h"
#include "support/hostsfixture.h"
#include "support/storagetest.h"

#include <idurno/client.h>
#include <idurno/clientinternal.h>

#include "tests/support/childpeer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using AgentTest::AgentHost;
using AgentTest::text;
using StorageTest::eventually;
using StorageTest::Recorder;
using StorageTest::vs;

namespace {

class ExportTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        zAddress = AgentTest::loopbackAddress(0);
        zHost = std::make_unique<AgentHost>(file("b"), zAddress);
        zHost->start();
        ASSERT_TRUE(zHost->waitReady(20.0)) << zHost->log();
    }
    void TearDown() override
    {
        zClient.drop();
        if (zHost)
            zHost->stop();
        zHost.reset();
        AgentTest::Fixture::TearDown();
    }
    void connect(const std::string& address)
    {
        zDelegate = Recorder::make(&zRecorder);
        zClient = IDurno::Client::create(vs("tester"), zDelegate, IDurno::Client::interfaceVersion);
        zClient->setAddresses(vs(address + ":45430"));
        ASSERT_TRUE(zClient->waitConnected(Vimu::Timer(20.0))) << zRecorder->dump();
        // The status record (the export port) follows the hello.
        ASSERT_TRUE(eventually([&] { return zRecorder->has(IDurno::csInfo, "welcomes you"); }));
    }
    std::string randomFile(const std::string& name, std::size_t size, unsigned seed)
    {
        const std::string bytes = StorageTest::randomBytes(size, seed);
        write(name, bytes);
        return bytes;
    }
    Vimu::Ref<IDurno::Export> single(const std::string& name)
    {
        auto exp = zClient->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs(name), 3, path(name), true);
        exp->setAttemptLimit(40);
        return exp;
    }
    Vimu::Ref<IDurno::Export> multi(const std::vector<std::string>& names)
    {
        std::vector<Vimu::String> files;
        for (const std::string& n : names)
            files.push_back(vs(n));
        auto exp = zClient->createExportMulti(Vimu::Ref<IDurno::ExportDelegate>(), vs("bundle.zip"), 3,
                                              vs("bundle.zip"), files, path("src"), 6);
        exp->setAttemptLimit(40);
        return exp;
    }
    // The export ended well, and the agent holds exactly `bytes` under its hash.
    void expectStored(const Vimu::Ref<IDurno::Export>& exp, const std::string& bytes)
    {
        ASSERT_TRUE(exp->wait(Vimu::Timer(120.0))) << zHost->log();
        ASSERT_EQ(exp->error().code(), 0) << text(exp->error().formatMsg()) << "\n" << zHost->log();
        EXPECT_EQ(StorageTest::hex(exp->hash()), StorageTest::hex(tcrypt::Hash::calc(bytes.data(), bytes.size())));
        const std::string stored = text(*exp->path());
        EXPECT_EQ(stored.rfind(file("b/root"), 0), 0u) << stored;
        EXPECT_TRUE(StorageTest::contents(stored) == bytes) << stored;
    }
    void expectArchive(const Vimu::Ref<IDurno::Export>& exp)
    {
        ASSERT_TRUE(exp->wait(Vimu::Timer(120.0))) << zHost->log();
        ASSERT_EQ(exp->error().code(), 0) << text(exp->error().formatMsg()) << "\n" << zHost->log();
        const std::string stored = text(*exp->path());
        const std::string out = AgentTest::python(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print('bad', z.testzip())
for i in z.infolist():
    print(i.filename, z.read(i.filename) == open(sys.argv[2] + '/' + i.filename, 'rb').read())
)",
                                                  AgentTest::quoted(stored) + " " + AgentTest::quoted(file("src")));
        EXPECT_EQ(out, "bad None\none.bin True\nsub/two.txt True\nthree.bin True\n") << out;
        const AgentTest::Run unzip = AgentTest::shell("unzip -t " + AgentTest::quoted(stored));
        EXPECT_EQ(unzip.status, 0) << unzip.output;
    }
    void writeSources()
    {
        randomFile("src/one.bin", 1500000, 7);
        write("src/sub/two.txt", std::string(200000, 't'));
        randomFile("src/three.bin", 700000, 8);
    }

    std::string zAddress;
    std::unique_ptr<AgentHost> zHost;
    Vimu::Ref<IDurno::ClientDelegate> zDelegate;
    std::shared_ptr<Recorder> zRecorder;
    Vimu::Ref<IDurno::Client> zClient;
};

TEST_F(ExportTest, ASingleFileAndAnArchiveAreStored)
{
    connect(zAddress);
    const std::string bytes = randomFile("big.bin", 3 << 20, 1);
    writeSources();
    auto one = single("big.bin");
    auto bundle = multi({"one.bin", "sub/two.txt", "three.bin"});
    EXPECT_EQ(bundle->id(), one->id() + 1);
    expectStored(one, bytes);
    expectArchive(bundle);
    // Both were forgotten by the client once finished.
    EXPECT_TRUE(eventually([&] { return zClient->ioTable(IDurno::ioExports)->size() == 0; }));
    // A local agent is sent no hashes: it computes its own.
    EXPECT_TRUE(zHost->logHas("Begin receiving file."));
}

TEST_F(ExportTest, ARemoteAgentGetsTheRunningHash)
{
    connect(zAddress);
    zClient->setAgentRemote(true);
    const std::string bytes = randomFile("big.bin", 3 << 20, 2);
    writeSources();
    auto one = single("big.bin");
    auto bundle = multi({"one.bin", "sub/two.txt", "three.bin"});
    expectStored(one, bytes);
    expectArchive(bundle);
    EXPECT_FALSE(zHost->logHas("Checksum incorrect"));
    // A remote agent is not told where this computer keeps the file.
    EXPECT_FALSE(zHost->logHas(file("big.bin")));
}

TEST_F(ExportTest, ContentWhoseDigestIsNullFailsWithoutRestarts)
{
    // The storage's digest of content that is all zero bytes is the null one, which the
    // catalog refuses: the same on every run, so the first refusal is the answer.
    const std::string bytes(64, '\0');
    ASSERT_TRUE(tcrypt::Hash::calc(bytes.data(), bytes.size()).isNull());
    write("nulled.bin", bytes);
    connect(zAddress);
    auto one = single("nulled.bin");
    ASSERT_TRUE(one->wait(Vimu::Timer(30.0))) << zHost->log();
    EXPECT_EQ(one->error().code(), Vimu::Error::codeLogicAlgorithm) << text(one->error().formatMsg());
    EXPECT_FALSE(logHas("Export auto-restarted")) << log();
    // No file was left in the storage, nor among the unfinished ones.
    for (const auto& item : std::filesystem::recursive_directory_iterator(file("b/root")))
        EXPECT_FALSE(item.is_regular_file() && item.path().filename().string().find("nulled.bin") == 0)
            << item.path();
}

class RelayedExportTest : public ExportTest {
protected:
    // A relay on another loopback address of the test (index 1 or 2), same port, to the
    // agent.
    VimuTest::Child& relay(int index, long cutAfter, int cuts, double rate)
    {
        const std::string address = AgentTest::loopbackAddress(index);
        zRelays.push_back(std::make_unique<VimuTest::Child>(std::vector<std::string>{
            TEST_PYTHON, "-u", std::string(TEST_SOURCE_DIR) + "/support/relay.py", address, "45430", zAddress,
            "45430", std::to_string(cutAfter), std::to_string(cuts), std::to_string(rate)}));
        EXPECT_EQ(zRelays.back()->line(), "READY");
        return *zRelays.back();
    }
    // The relay's next line that starts with `prefix`.
    static std::string until(VimuTest::Child& relay, const std::string& prefix)
    {
        const Vimu::Timer limit(60.0);
        while (!limit.expired()) {
            const std::string l = relay.line(limit.restSec());
            if (l.rfind(prefix, 0) == 0)
                return l;
        }
        return std::string();
    }
    static int count(const std::string& all, const std::string& part)
    {
        int n = 0;
        for (auto at = all.find(part); at != std::string::npos; at = all.find(part, at + 1))
            ++n;
        return n;
    }
    std::vector<std::unique_ptr<VimuTest::Child>> zRelays;
};

TEST_F(RelayedExportTest, ACutSingleFileResumesWhereTheAgentsCopyEnds)
{
    VimuTest::Child& cutter = relay(2, 1 << 20, 1, 0);
    connect(AgentTest::loopbackAddress(2));
    zClient->setAgentRemote(true);
    const std::string bytes = randomFile("big.bin", 3 << 20, 3);
    auto one = single("big.bin");
    expectStored(one, bytes);
    EXPECT_EQ(until(cutter, "CUT "), "CUT 1");
    // The second run went on from what the agent held, with the agent's hash.
    EXPECT_EQ(count(zHost->log(), "Size=3145728, Start="), 2) << zHost->log();
    EXPECT_EQ(count(zHost->log(), "Size=3145728, Start=0,"), 1) << zHost->log();
    EXPECT_FALSE(zHost->logHas("Checksum incorrect"));
    EXPECT_TRUE(logHas("Export auto-restarted. try: 1 : "));
}

TEST_F(RelayedExportTest, ACutArchiveStartsOverUnderANewUploadId)
{
    VimuTest::Child& cutter = relay(1, 1 << 20, 1, 0);
    connect(AgentTest::loopbackAddress(1));
    zClient->setAgentRemote(true);
    writeSources();
    auto bundle = multi({"one.bin", "sub/two.txt", "three.bin"});
    expectArchive(bundle);
    EXPECT_EQ(until(cutter, "CUT "), "CUT 1");
    // From its first byte, twice, each time a new upload for the agent.
    EXPECT_EQ(count(zHost->log(), "Size=-1, Start=0,"), 2) << zHost->log();
    EXPECT_EQ(count(zHost->log(), "Size=-1, Start="), 2) << zHost->log();
}

TEST_F(RelayedExportTest, BothCompleteAfterTheAgentIsKilledAndRestarted)
{
    // Held to 2 MB a second, so that the agent goes while both still send.
    VimuTest::Child& slow = relay(2, 0, 0, 2 << 20);
    connect(AgentTest::loopbackAddress(2));
    zClient->setAgentRemote(true);
    const std::string bytes = randomFile("big.bin", 3 << 20, 4);
    writeSources();
    auto one = single("big.bin");
    auto bundle = multi({"one.bin", "sub/two.txt", "three.bin"});
    ASSERT_FALSE(until(slow, "PASSED").empty());
    zHost->signal(SIGKILL);
    zHost->wait(10.0);
    zHost->start();
    ASSERT_TRUE(zHost->waitReady(20.0)) << zHost->log();
    expectStored(one, bytes);
    expectArchive(bundle);
}

} // namespace

namespace {

// An agent whose export port refuses: every run fails at its connect.
class RefusedExportTest : public AgentTest::Fixture {};

TEST_F(RefusedExportTest, FailedRunsRestartUpToTheAttemptLimit)
{
    const int refused = StorageTest::freePort();
    StorageTest::PyPeer peer(R"(
a = ScriptedAgent()
link = a.accept()
link.recv()
link.send(agent_hello() + status(int(sys.argv[1]), 2, 'w'))
while link.recv() is not None:
    pass
)",
                             {std::to_string(refused)});
    const std::string port = peer.until("PORT ").substr(5);
    std::shared_ptr<Recorder> recorder;
    const Vimu::Ref<IDurno::ClientDelegate> delegate = Recorder::make(&recorder);
    auto client = IDurno::Client::create(vs("tester"), delegate, IDurno::Client::interfaceVersion);
    client->setAddresses(vs("127.0.0.1:" + port));
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(20.0)));
    ASSERT_TRUE(eventually([&] { return recorder->has(IDurno::csInfo, "w"); }));
    write("a.bin", "abc");
    write("b.bin", "def");

    auto three = client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("a.bin"), 1, path("a.bin"), true);
    three->setAttemptLimit(3);
    // Before its end an export has neither hash nor path.
    try {
        three->hash();
        ADD_FAILURE() << "a hash before the end";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 997);
    }
    auto once = client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("b.bin"), 1, path("b.bin"), true);
    once->setAttemptLimit(0);

    ASSERT_TRUE(once->wait(Vimu::Timer(20.0)));
    // The outcome is the connect failure as the base library reports it.
    const int refusal = once->error().code();
    EXPECT_NE(refusal, 0);
    EXPECT_NE(text(once->error().msg()).find("Connection refused"), std::string::npos) << text(once->error().msg());
    ASSERT_TRUE(three->wait(Vimu::Timer(30.0)));
    EXPECT_EQ(three->error().code(), refusal);
    // A failed export gives its error for its hash and path.
    try {
        three->path();
        ADD_FAILURE() << "a path after a failure";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), refusal);
    }
    // Two restarts of the one with a limit of 3, each failure counted once.
    EXPECT_EQ(logCount("Export auto-restarted. try: 1 : "), 1) << log();
    EXPECT_EQ(logCount("Export auto-restarted. try: 2 : "), 1) << log();
    EXPECT_EQ(logCount("Export auto-restarted. try: 3 : "), 0) << log();
    // A cancel after the end keeps the outcome.
    three->cancel();
    EXPECT_EQ(three->error().code(), refusal);
}

} // namespace

namespace {

// A remote agent whose storage this computer reaches as a folder of its own (the agent's
// network path; here a link to its root).
class NetworkPathExportTest : public AgentTest::HostsFixture {};

TEST_F(NetworkPathExportTest, OnlyAFileUnderTheAgentsNetworkPathIsNamedByItsFullPath)
{
    const std::string address = AgentTest::loopbackAddress(0);
    const std::string shared(4000, 's');
    write("b/root/proj/here.bin", shared);
    // The descriptor carries whole seconds, and the agent looks its catalog up by the time
    // it holds, which keeps the fraction.
    ASSERT_EQ(AgentTest::shell("touch -d @1767000000 " + AgentTest::quoted(file("b/root/proj/here.bin"))).status, 0);
    std::filesystem::create_directory_symlink(file("b/root"), file("net"));
    AgentTest::HostFiles files;
    files.mainConf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<log><debugLevel>3</debugLevel></log>\n"
                     "<default><durnavel><root>" +
                     file("b/root") + "</root><net_root>" + file("net") +
                     "</net_root></durnavel></default>\n</config>\n";
    AgentHost& agent = *zHosts.emplace_back(std::make_unique<AgentHost>(file("b"), address, files));
    agent.start();
    ASSERT_TRUE(agent.waitReady(20.0)) << agent.log();
    ASSERT_TRUE(waitCatalogued(agent, 1, 60.0)) << agent.log();

    std::shared_ptr<Recorder> recorder;
    const Vimu::Ref<IDurno::ClientDelegate> delegate = Recorder::make(&recorder);
    auto client = IDurno::Client::create(vs("tester"), delegate, IDurno::Client::interfaceVersion);
    client->setAddresses(vs(address + ":45430"));
    client->setAgentRemote(true);
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(20.0))) << recorder->dump();
    ASSERT_TRUE(eventually([&] { return recorder->has(IDurno::csInfo, "welcomes you"); }));

    // Under the network path: the agent knows the file by its place and takes its own copy.
    auto there = client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("here.bin"), 3,
                                            path("net/proj/here.bin"), true);
    ASSERT_TRUE(there->wait(Vimu::Timer(60.0))) << agent.log();
    ASSERT_EQ(there->error().code(), 0) << text(there->error().formatMsg()) << agent.log();
    // The agent names stored files under its network path to a remote client.
    EXPECT_EQ(text(*there->path()), file("net/proj/here.bin"));
    EXPECT_EQ(StorageTest::hex(there->hash()), StorageTest::hex(tcrypt::Hash::calc(shared.data(), shared.size())));
    EXPECT_TRUE(agent.logHas("File found in catalog: 'proj/here.bin'")) << agent.log();

    // Elsewhere: only the name goes, and the agent files the bytes by its own rule.
    const std::string own(5000, 'o');
    write("mine/proj/here.bin", own);
    auto mine = client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("here.bin"), 3,
                                           path("mine/proj/here.bin"), true);
    ASSERT_TRUE(mine->wait(Vimu::Timer(60.0))) << agent.log();
    ASSERT_EQ(mine->error().code(), 0) << text(mine->error().formatMsg()) << agent.log();
    const std::string stored = text(*mine->path());
    EXPECT_EQ(stored.rfind(file("net/here.bin/"), 0), 0u) << stored;
    EXPECT_TRUE(StorageTest::contents(stored) == own);
    EXPECT_FALSE(agent.logHas(file("mine"))) << agent.log();
    client.drop();
}

} // namespace
