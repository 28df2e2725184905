// The storage client's connection: creation, its pure operations, the address list with
// its retries and halt, what needs the connection, and what a disconnect drops.
#include "support/storagetest.h"

#include <idurno/clientinternal.h>

#include <gtest/gtest.h>

#include <fstream>

using StorageTest::eventually;
using StorageTest::PyPeer;
using StorageTest::Recorder;
using StorageTest::vs;
using AgentTest::text;

namespace {

class ClientTest : public AgentTest::Fixture {
protected:
    Vimu::Ref<IDurno::Client> make(const std::string& name = "tester")
    {
        zDelegate = Recorder::make(&zRecorder);
        return IDurno::Client::create(vs(name), zDelegate, IDurno::Client::interfaceVersion);
    }
    Vimu::Ref<IDurno::ClientDelegate> zDelegate;
    std::shared_ptr<Recorder> zRecorder;
};

template <class F> int errorCode(F f, std::string* message = nullptr)
{
    try {
        f();
    } catch (const Vimu::Error& e) {
        if (message)
            *message = AgentTest::text(e.msg());
        return e.code();
    }
    return 0;
}

TEST_F(ClientTest, CreationAndThePureOperations)
{
    std::string message;
    for (int version : {3, 5})
        EXPECT_EQ(errorCode([&] { IDurno::Client::create(vs("x"), Vimu::Ref<IDurno::ClientDelegate>(), version); },
                            &message),
                  6005);
    EXPECT_EQ(message, "Wrong client version requested");

    auto client = make();
    struct Case {
        const char *root, *folder, *name, *path;
    };
    for (const Case& c : {Case{"a", "", "c", "a"}, Case{"a", "b", "", "a/b"}, Case{"a", "b", "c", "a/b/c"}})
        EXPECT_EQ(text(client->composePath(vs(c.root), vs(c.folder), vs(c.name))), c.path);

    EXPECT_EQ(client->ioTable(IDurno::ioExports)->size(), 0);
    EXPECT_EQ(client->ioTable(IDurno::ioUploads)->size(), 0);
    EXPECT_EQ(errorCode([&] { client->ioTable(3); }, &message), 6005);
    EXPECT_EQ(message, "Invalid ioType value");
    EXPECT_EQ(errorCode([&] { client->getExport(99); }, &message), 6005);
    EXPECT_EQ(message, "Export with the ID (99) has not found");
    EXPECT_FALSE(client->dropExport(99));

    // Nothing dialled: off line comes before the empty site list.
    const tcrypt::Hash hash;
    EXPECT_EQ(errorCode([&] { client->requestTransfer(1, hash, vs("p"), {}, false, false); }, &message), 6102);
    EXPECT_EQ(message, "Connection to Durnavel is off-line");
    EXPECT_EQ(zRecorder->transferRequests(), 0);
    const Vimu::Timer started;
    EXPECT_FALSE(client->waitConnected(Vimu::Timer(0.0)));
    EXPECT_LT(started.elapsedSec(), 0.05);
}

TEST_F(ClientTest, TheNetworkPathInTheAgentsStatusAnswer)
{
    struct Case {
        const char *report, *path;
    };
    for (const Case& c : {Case{"/mnt/store\n", "/mnt/store"},
                          Case{"Catalog running on h\n... local path /srv/x\n... network path /mnt/s p \n...\n",
                               "/mnt/s p"},
                          Case{"... local path /srv/x\n... network path ", ""}, Case{"", ""}})
        EXPECT_EQ(text(IDurno::networkPathIn(vs(c.report))), c.path) << c.report;
}

TEST_F(ClientTest, AddressesAreTriedInTurnAndRetriedAfterThreeSeconds)
{
    const std::string a = "127.0.0.1:" + std::to_string(StorageTest::freePort());
    const std::string b = "127.0.0.1:" + std::to_string(StorageTest::freePort());
    auto client = make();
    client->setAddresses(vs(a + ";;" + b));
    ASSERT_TRUE(eventually([&] { return zRecorder->count(IDurno::csInfo, "Connect to " + a + " failed : ") >= 2; },
                           20.0))
        << zRecorder->dump();
    std::vector<double> atA, atB;
    for (const auto& s : zRecorder->statuses()) {
        if (s.text.find("Connect to " + a + " failed") == 0)
            atA.push_back(s.at);
        if (s.text.find("Connect to " + b + " failed") == 0)
            atB.push_back(s.at);
    }
    ASSERT_GE(atB.size(), 1u);
    // b comes between a's attempts, a again no earlier than 3 s after its first one.
    EXPECT_GT(atB[0], atA[0]);
    EXPECT_LT(atB[0], atA[1]);
    EXPECT_GE(atA[1] - atA[0], 2.9);
    // The empty entry is passed over without a word.
    EXPECT_EQ(zRecorder->count(IDurno::csInfo, "Connect to  failed"), 0);
    EXPECT_EQ(zRecorder->connects(), 0);
}

TEST_F(ClientTest, AProtocolViolationOnTheOnlyAddressHaltsOnce)
{
    PyPeer peer(R"(
a = ScriptedAgent()
link = a.accept()
link.recv()
link.send_raw(b'this is not a framed packet at all')
print('CLOSED', link.closed(20))
)");
    const std::string port = peer.until("PORT ").substr(5);
    auto client = make();
    client->setAddresses(vs("127.0.0.1:" + port));
    ASSERT_TRUE(eventually([&] { return zRecorder->has(IDurno::csHalted, "No Durnavel addresses left"); }))
        << zRecorder->dump();
    EXPECT_TRUE(zRecorder->has(IDurno::csError, "Bad reply from durnavel host"));
    Vimu::Thread::sleep(Vimu::Timer(1.0));
    EXPECT_EQ(zRecorder->count(IDurno::csHalted, "No Durnavel addresses left in address list. Interface halted"), 1);
}

TEST_F(ClientTest, ADisconnectDropsPendingQueriesInOrder)
{
    PyPeer peer(R"(
a = ScriptedAgent()
link = a.accept()
link.recv()
link.send(agent_hello() + status(0, 0, 'w'))
seen = 0
while seen < 3:
    p = link.recv()
    if struct.unpack_from('<I', p, 0)[0] == 1:
        seen += 1
link.close()
print('CLOSED')
)");
    const std::string port = peer.until("PORT ").substr(5);
    auto client = make();
    client->setAddresses(vs("127.0.0.1:" + port));
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(20.0)));

    struct Order : IDurno::QueryDelegate {
        std::shared_ptr<std::vector<int>> ids = std::make_shared<std::vector<int>>();
        std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
        void queryCompleted(const Vimu::Ref<IDurno::AbstractQuery>& q) override
        {
            std::lock_guard<std::mutex> hold(*lock);
            ids->push_back(q->id());
            EXPECT_EQ(q->error().code(), 6009);
            EXPECT_EQ(AgentTest::text(q->error().msg()), "drop all queries requested");
        }
    };
    auto* order = new Order();
    const auto ids = order->ids;
    const auto lock = order->lock;
    const Vimu::Ref<IDurno::QueryDelegate> delegate(order);
    std::vector<int> asked;
    for (int i = 0; i < 3; ++i)
        asked.push_back(client->queryClientConf(delegate, Vimu::Timer(60.0))->id());
    EXPECT_TRUE(client->hasQueries());
    ASSERT_EQ(peer.until("CLOSED"), "CLOSED");
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> hold(*lock);
        return ids->size() == 3;
    }));
    EXPECT_EQ(*ids, asked);
    EXPECT_TRUE(eventually([&] { return !client->hasQueries(); }));
    // Exports made while the agent allows none stay waiting.
    write("one.bin", "x");
    auto exp = client->createExportSingle(Vimu::Ref<IDurno::ExportDelegate>(), vs("one.bin"), 1, path("one.bin"), true);
    Vimu::Thread::sleep(Vimu::Timer(0.6));
    EXPECT_FALSE(exp->isActive());
    EXPECT_FALSE(exp->wait(Vimu::Timer(0.0)));
    // A new address list cancels it.
    client->setAddresses(vs(""));
    EXPECT_TRUE(exp->wait(Vimu::Timer(5.0)));
    EXPECT_EQ(exp->error().code(), 6009);
    EXPECT_EQ(text(exp->error().msg()), "Canceled by user");
    EXPECT_EQ(client->ioTable(IDurno::ioExports)->size(), 0);
}

TEST_F(ClientTest, QueriesTimeOutOnTheTickAfterTheirDeadline)
{
    PyPeer peer(R"(
a = ScriptedAgent()
link = a.accept()
link.recv()
link.send(agent_hello() + status(0, 0, 'w'))
while link.recv() is not None:
    pass
)");
    const std::string port = peer.until("PORT ").substr(5);
    auto client = make();
    client->setAddresses(vs("127.0.0.1:" + port));
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(20.0)));
    const Vimu::Timer created;
    auto q = client->queryStatusInfo(0, Vimu::Ref<IDurno::QueryDelegate>(), Vimu::Timer(3.0));
    Vimu::Thread::sleep(Vimu::Timer(2.0));
    const double before = created.elapsedSec();
    const Vimu::Timer waited;
    // The wait lasts what is left until the deadline, not the whole time-out again. On a
    // slow machine the tick may have completed the query by the time the wait begins.
    if (q->wait())
        EXPECT_GE(before + waited.elapsedSec(), 2.95);
    else
        EXPECT_NEAR(waited.elapsedSec(), 3.0 - before, 0.3);
    ASSERT_TRUE(eventually([&] { return q->isAnswered(); }, 2.0));
    EXPECT_GE(created.elapsedSec(), 2.95);
    EXPECT_EQ(q->error().code(), 6004);
    EXPECT_TRUE(eventually([&] { return !client->getQuery(q->id()); }, 2.0));
}

} // namespace
