// Queries: the replies read as the agent writes them (locations, the universe check of a
// quota), completions that come twice, the key of a delete; then every query against a
// real agent's catalog, a universe's usage through the agent's hub at another agent
// included.
#include "support/agenthost.h"
#include "support/storagetest.h"

#include <idurno/client.h>
#include <idurno/query.h>
#include <idurno/refcast.h>

#include <vimu/bufstream.h>
#include <vimu/netsend.h>
#include <vimu/thread.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using AgentTest::AgentHost;
using AgentTest::text;
using StorageTest::eventually;
using StorageTest::Recorder;
using StorageTest::vs;

namespace {

class QueryTest : public AgentTest::Fixture {};

// Counts the calls it gets.
struct Counter : IDurno::QueryDelegate {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    void queryCompleted(const Vimu::Ref<IDurno::AbstractQuery>&) override { ++*calls; }
};

class Packet : public Vimu::NetSendBuffer {
public:
    Vimu::Buffer<char, 1024> payload() const
    {
        return Vimu::Buffer<char, 1024>(buffer().constData() + reservedBytes, size());
    }
};

Vimu::Buffer<char, 1024> resolveReply(std::int32_t code, const std::string& locations)
{
    Packet out;
    const char zeros[16] = {};
    out.zPutData(zeros, 16);
    out << code << std::int64_t(99);
    out.putStr(vs(locations), true);
    return out.payload();
}

TEST_F(QueryTest, ResolveRepliesAreSplitAtSemicolons)
{
    struct Case {
        const char* locations;
        const char* name;
        std::size_t count;
        const char* path;
        int code;
    };
    for (const Case& c : {Case{";/a/x.bin;/b/y.bin", "y.bin", 2, "/b/y.bin", 0},
                          Case{";/a/x.bin;/b/y.bin", "x.bin", 2, "/a/x.bin", 0},
                          Case{";/a/x.bin;/b/y.bin", "z.bin", 2, "/b/y.bin", 0},
                          Case{"/a/x.bin", "other", 1, "/a/x.bin", 0},
                          // Whatever the platform separates path lists with.
                          Case{"/a/x:y.bin", "x:y.bin", 1, "/a/x:y.bin", 0}, Case{"", "x", 0, "", 997}}) {
        IDurno::ResolveInternal query(Vimu::Ref<IDurno::QueryDelegate>(), Vimu::Timer(1.0), tcrypt::Hash(),
                                      vs(c.name));
        const Vimu::Buffer<char, 1024> payload = resolveReply(0, c.locations);
        Vimu::BufOut<1024> in(payload);
        EXPECT_TRUE(query.readReply(in));
        EXPECT_EQ(query.locations().size(), c.count) << c.locations;
        EXPECT_EQ((*query.path()).isEmpty() ? std::string() : text(*query.path()), c.path) << c.locations;
        EXPECT_EQ(query.resultCode(), c.code) << c.locations;
        EXPECT_EQ(query.fileTime(), c.count ? 99 : 0);
    }
}

TEST_F(QueryTest, CompletionsAfterTheFirst)
{
    auto* counter = new Counter();
    const auto calls = counter->calls;
    const Vimu::Ref<IDurno::QueryDelegate> delegate(counter);
    const Vimu::Ref<IDurno::QueryClientConfInternal> failed(new IDurno::QueryClientConfInternal(delegate, Vimu::Timer(5.0)));
    const auto asQuery = IDurno::refAs<IDurno::AbstractQuery>(failed);
    EXPECT_EQ(failed->error().code(), 997);
    failed->complete(asQuery, Vimu::Error(6005, "agent says no"));
    failed->complete(asQuery, Vimu::Error(6009, "drop all queries requested"));
    EXPECT_EQ(failed->error().code(), 6005);
    EXPECT_EQ(*calls, 1);
    EXPECT_TRUE(failed->isReady());
    EXPECT_TRUE(failed->wait());

    // An answered query keeps its answer when the link breaks afterwards.
    const Vimu::Ref<IDurno::QueryClientConfInternal> done(new IDurno::QueryClientConfInternal(delegate, Vimu::Timer(5.0)));
    done->complete(IDurno::refAs<IDurno::AbstractQuery>(done), Vimu::Error(0));
    done->complete(IDurno::refAs<IDurno::AbstractQuery>(done), Vimu::Error(6009, "drop all queries requested"));
    EXPECT_EQ(done->error().code(), 0);
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(done->id(), failed->id() + 1);

    // A quota answered for another universe fails, and its delegate hears of it once.
    const Vimu::Ref<IDurno::SetQuotaInternal> quota(
        new IDurno::SetQuotaInternal(delegate, Vimu::Timer(5.0), 7, 100, vs("pw")));
    Packet reply;
    reply << std::int32_t(8) << std::int64_t(100) << std::int64_t(0);
    const Vimu::Buffer<char, 1024> payload = reply.payload();
    Vimu::BufOut<1024> in(payload);
    EXPECT_TRUE(quota->readReply(in));
    quota->complete(IDurno::refAs<IDurno::AbstractQuery>(quota), Vimu::Error(0));
    EXPECT_EQ(quota->error().code(), 6005);
    EXPECT_EQ(text(quota->error().msg()), "Invalid UNID returned");
    EXPECT_EQ(quota->quota(), 0);
    EXPECT_EQ(*calls, 3);
}

TEST_F(QueryTest, TheDeleteRequestProvesThePasswordAndNamesThePlainHash)
{
    tcrypt::Hash hash;
    for (int i = 0; i < 8; ++i)
        hash.words[i] = 0x11111111u * static_cast<unsigned>(i + 1);
    const auto request = [&](const char* password) {
        Packet out;
        IDurno::DelFileInternal(Vimu::Ref<IDurno::QueryDelegate>(), Vimu::Timer(1.0), hash, vs(password))
            .writeRequest(out);
        const Vimu::Buffer<char, 1024> payload = out.payload();
        return std::string(payload.constData() + 28, 48);
    };
    const std::string a = request("one");
    const std::string b = request("two");
    EXPECT_NE(a.substr(0, 32), b.substr(0, 32));
    EXPECT_EQ(a.substr(32), b.substr(32));
    std::uint32_t crc = 0;
    std::memcpy(&crc, a.data() + 32, 4);
    EXPECT_EQ(crc, tcrypt::Crc32::calc(hash.words, 32));
    // The agent's check: deciphered with the same key, the plain hash.
    std::uint32_t group[8];
    std::memcpy(group, a.data(), 32);
    tcrypt::GostContext(IDurno::passwordKey(vs("one"))).decrypt(&group, 1);
    EXPECT_EQ(std::memcmp(group, hash.words, 32), 0);
}

// Against real agents: A holds what the test exports; B answers A's hub for its universe.
class AgentQueryTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        for (int i = 0; i < 2; ++i) {
            AgentTest::HostFiles files;
            files.agentConf = AgentHost::defaultAgentConf(AgentTest::loopbackAddress(i),
                                                          "<del_password>sesame</del_password>");
            zHosts.push_back(std::make_unique<AgentHost>(file(i ? "b" : "a"), AgentTest::loopbackAddress(i), files));
            zHosts.back()->start();
        }
        for (auto& host : zHosts)
            ASSERT_TRUE(host->waitReady(20.0)) << host->log();
        zDelegate = Recorder::make(&zRecorder);
        zClient = IDurno::Client::create(vs("tester"), zDelegate, IDurno::Client::interfaceVersion);
        zClient->setAddresses(vs(AgentTest::loopbackAddress(0) + ":45430"));
        ASSERT_TRUE(zClient->waitConnected(Vimu::Timer(20.0))) << zRecorder->dump();
        ASSERT_TRUE(eventually([&] { return zRecorder->has(IDurno::csInfo, "welcomes you"); }));
    }
    void TearDown() override
    {
        zClient.drop();
        for (auto& host : zHosts)
            host->stop();
        zHosts.clear();
        AgentTest::Fixture::TearDown();
    }
    template <class Q> void await(const Vimu::Ref<Q>& query)
    {
        ASSERT_TRUE(query->wait()) << query->kind();
    }

    std::vector<std::unique_ptr<AgentHost>> zHosts;
    Vimu::Ref<IDurno::ClientDelegate> zDelegate;
    std::shared_ptr<Recorder> zRecorder;
    Vimu::Ref<IDurno::Client> zClient;
};

TEST_F(AgentQueryTest, EveryQueryAgainstTheCatalog)
{
    const std::string bytes(40000, 'q');
    write("doc.bin", bytes);
    auto exp = zClient->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("doc.bin"), 5, path("doc.bin"), true);
    ASSERT_TRUE(exp->wait(Vimu::Timer(60.0)));
    ASSERT_EQ(exp->error().code(), 0) << text(exp->error().formatMsg());
    const tcrypt::Hash hash = exp->hash();
    const Vimu::Ref<IDurno::QueryDelegate> none;
    const Vimu::Timer timeout(10.0);

    auto resolve = zClient->queryResolve(hash, vs("doc.bin"), none, timeout);
    await(resolve);
    EXPECT_EQ(resolve->error().code(), 0);
    EXPECT_EQ(resolve->resultCode(), 0);
    EXPECT_EQ(text(*resolve->path()), text(*exp->path()));

    auto stat = zClient->queryStatusInfo(0, none, timeout);
    await(stat);
    EXPECT_EQ(stat->error().code(), 0);
    EXPECT_FALSE(text(stat->text()).empty());
    auto conf = zClient->queryClientConf(none, timeout);
    await(conf);
    EXPECT_EQ(conf->error().code(), 0) << text(conf->error().msg());

    auto usage = zClient->queryUniverse(5, vs(""), vs(""), none, timeout);
    await(usage);
    EXPECT_EQ(usage->error().code(), 0);
    EXPECT_EQ(usage->countFiles(), 1);
    EXPECT_EQ(usage->size(), 40000);

    // The same question to B through A's hub: B holds nothing of universe 5. The hub's
    // first question opens its link to B and fails as off-line while the link comes up.
    Vimu::Ref<IDurno::QueryUniverse> remote;
    for (const Vimu::Timer limit(20.0);;) {
        remote = zClient->queryUniverse(5, vs(AgentTest::loopbackAddress(1) + ":45431"), vs(""), none,
                                        Vimu::Timer(20.0));
        await(remote);
        if (remote->error().code() != Vimu::Error::codeNetConnOffline || limit.expired())
            break;
        Vimu::Thread::sleep(Vimu::Timer(0.2));
    }
    EXPECT_EQ(remote->error().code(), 0) << text(remote->error().msg());
    EXPECT_EQ(remote->countFiles(), 0);

    auto wrong = zClient->querySetUniverseQuota(5, 1 << 20, vs("not it"), none, timeout);
    await(wrong);
    EXPECT_EQ(wrong->error().code(), 6005);
    auto quota = zClient->querySetUniverseQuota(5, 1 << 20, vs("sesame"), none, timeout);
    await(quota);
    EXPECT_EQ(quota->error().code(), 0) << text(quota->error().msg());
    EXPECT_EQ(quota->quota(), 1 << 20);

    auto refused = zClient->queryDelFile(hash, vs("not it"), none, timeout);
    await(refused);
    EXPECT_NE(refused->error().code(), 0);
    auto del = zClient->queryDelFile(hash, vs("sesame"), none, timeout);
    await(del);
    EXPECT_EQ(del->error().code(), 0) << text(del->error().msg());
    auto gone = zClient->queryResolve(hash, vs("doc.bin"), none, timeout);
    await(gone);
    EXPECT_NE(gone->resultCode(), 0);
    // Neither password left the client in the clear, nor reached a log.
    EXPECT_EQ(log().find("sesame"), std::string::npos);
    EXPECT_FALSE(zHosts[0]->logHas("sesame"));
}

} // namespace
