// The control protocol as an independent Python agent sees it: the bytes of the client's
// records (hello, transfer, table request, task action, queries), and the agent's records
// handled as they should be (hello versions, status, query replies of each kind, tables,
// file events, refusals).
#include "support/storagetest.h"

#include <idurno/clientinternal.h>
#include <idurno/refcast.h>

#include <vimu/netaddr.h>

#include <gtest/gtest.h>

using StorageTest::eventually;
using StorageTest::PyPeer;
using StorageTest::Recorder;
using StorageTest::vs;
using AgentTest::text;

namespace {

class ControlProtocolTest : public AgentTest::Fixture {
protected:
    // A client named `name` dialling the scripted agent whose port the peer printed.
    Vimu::Ref<IDurno::Client> dial(PyPeer& peer, const std::string& name = "tester")
    {
        const std::string port = peer.until("PORT ");
        EXPECT_FALSE(port.empty());
        zDelegate = Recorder::make(&zRecorder);
        auto client = IDurno::Client::create(vs(name), zDelegate, IDurno::Client::interfaceVersion);
        client->setAddresses(vs("127.0.0.1:" + port.substr(5)));
        return client;
    }
    IDurno::ClientInternal* internal(const Vimu::Ref<IDurno::Client>& client)
    {
        return dynamic_cast<IDurno::ClientInternal*>(client.obj());
    }

    Vimu::Ref<IDurno::ClientDelegate> zDelegate;
    std::shared_ptr<Recorder> zRecorder;
};

const char* echoRecords = R"(
a = ScriptedAgent()
link = a.accept()
print('HELLO', link.recv().hex())
link.send(agent_hello() + status(45431, 2, 'welcome, tester'))
while True:
    p = link.recv()
    if p is None:
        print('CLOSED')
        break
    t = struct.unpack_from('<I', p, 0)[0]
    if t == 4:
        stamp, kind, options = struct.unpack_from('<QHH', p, 4)
        print('TABLE', kind, stamp, options, len(p), p[16:] == bytes(32))
        if kind == 2:
            h = bytes(range(32))
            link.send(table(77, 2, row(h, (10, 60, 'tester', 'proj', 'a.mov', []), (4, 0))))
    elif t in (2, 3):
        r, h, mode, flags, name, path, sites = read_transfer(p)
        print('TRANSFER', r, h.hex(), mode, flags, name, path, sites)
    elif t == 5:
        print('ACTION', p.hex())
    elif t == 7:
        print('DROP', len(p))
    elif t == 1:
        wire, qid, unid, body = read_query(p)
        print('QUERY', wire, unid, body.hex())
        if wire == 5:
            link.send(result(wire, qid, bytes(8) + tstr('report of ' + str(wire))))
)";

TEST_F(ControlProtocolTest, TheClientsRecords)
{
    PyPeer peer(echoRecords);
    auto client = dial(peer, "ab");
    // 0x7FFF0000, version 0x0801, type 1, then "ab" counted: -2 bytes, 2 characters.
    EXPECT_EQ(peer.until("HELLO "), "HELLO 0000ff7f0108000001000000feffffff020000006162");
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(20.0))) << zRecorder->dump();
    // The hello asks for every table: stamp 0, no options, 32 zero bytes.
    for (int kind : {1, 2, 4, 8, 16, 32, 64, 128})
        EXPECT_EQ(peer.until("TABLE "), "TABLE " + std::to_string(kind) + " 0 0 48 True");
    EXPECT_TRUE(eventually([&] { return client->ioTable(IDurno::ioUploads)->size() == 1; }));
    EXPECT_TRUE(zRecorder->has(IDurno::csInfo, "welcome, tester"));

    tcrypt::Hash hash;
    for (int i = 0; i < 8; ++i)
        hash.words[i] = 0x01010101u * static_cast<unsigned>(i + 1);
    client->requestTransfer(IDurno::ioUploads, hash, vs("proj/x"), {vs("127.0.0.2:45431?B"), vs("c:1")}, false, true);
    EXPECT_EQ(peer.until("TRANSFER "), "TRANSFER 3 " + StorageTest::hex(hash) + " 3 3 ab proj/x 127.0.0.2:45431?B;c:1");
    // A persistent transfer asks for its table at once, now with the stamp of the last one.
    EXPECT_EQ(peer.until("TABLE "), "TABLE 2 77 0 48 True");
    EXPECT_EQ(zRecorder->transferRequests(), 1);
    client->requestTransfer(IDurno::ioDownloads, hash, vs("p"), {vs("s")}, true, false);
    EXPECT_EQ(peer.until("TRANSFER "), "TRANSFER 2 " + StorageTest::hex(hash) + " 1 0 ab p s");

    client->setTableOptions(true, false);
    client->requestTables(IDurno::ioArrivals);
    EXPECT_EQ(peer.until("TABLE "), "TABLE 4 0 1 48 True");

    // The task of the upload table: kind 2, action 3, its hash, parameter 7, 32 zero bytes.
    unsigned char own[32];
    for (int i = 0; i < 32; ++i)
        own[i] = static_cast<unsigned char>(i);
    client->taskAction(tcrypt::Hash::fromBin(own), 3, 7);
    EXPECT_EQ(peer.until("ACTION "),
              "ACTION 050000000200000003000000" + StorageTest::hex(own, 32) + "07000000" + std::string(64, '0'));
    // A hash no table holds is not acted on.
    client->taskAction(hash, 3, 7);
    client->dropAuxQueues();
    EXPECT_EQ(peer.until("DROP "), "DROP 4");

    auto stat = client->queryStatusInfo(1, Vimu::Ref<IDurno::QueryDelegate>(), Vimu::Timer(10.0));
    EXPECT_EQ(peer.until("QUERY "), "QUERY 5 0 0100000000000000");
    ASSERT_TRUE(stat->wait());
    EXPECT_EQ(stat->error().code(), 0);
    EXPECT_EQ(text(stat->text()), "report of 5");
}

TEST_F(ControlProtocolTest, AnEmptyNameAndTheQueryBodies)
{
    PyPeer peer(echoRecords);
    auto client = dial(peer, "");
    EXPECT_EQ(peer.until("HELLO "), "HELLO 0000ff7f0108000001000000ffffffff00000000");
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(20.0)));
    const Vimu::Ref<IDurno::QueryDelegate> none;
    tcrypt::Hash hash;
    hash.words[0] = 0xAABBCCDD;
    client->queryResolve(hash, vs("x"), none, Vimu::Timer(10.0));
    EXPECT_EQ(peer.until("QUERY "), "QUERY 1 0 01000000" + std::string(24, '0') + StorageTest::hex(hash));
    client->queryUniverse(42, vs("127.0.0.3:45431"), vs(""), none, Vimu::Timer(10.0));
    // Bit 0 announces the certificate text; both texts counted.
    EXPECT_EQ(peer.until("QUERY "), "QUERY 8 42 0100000000000000f1ffffff0f000000" +
                                        StorageTest::hex("127.0.0.3:45431", 15) + "ffffffff00000000");
    client->queryClientConf(none, Vimu::Timer(10.0));
    EXPECT_EQ(peer.until("QUERY "), "QUERY 9 0 0000000000000000");
    client->querySetUniverseQuota(7, 1000, vs("secret"), none, Vimu::Timer(10.0));
    const tcrypt::Hash key = IDurno::passwordKey(vs("secret"));
    EXPECT_EQ(peer.until("QUERY "), "QUERY 7 0 " + StorageTest::hex(key) + "07000000e803000000000000" +
                                        std::string(24, '0'));
    // The password never reaches the log.
    EXPECT_EQ(log().find("secret"), std::string::npos);
}

// Each case: a connection of its own, the agent's records as the script sends them, and
// what the client must make of them.
struct RecordCase {
    const char* name;
    const char* records;
    int status;
    const char* text;
    int helloMinor;
};

class AgentRecordsTest : public ControlProtocolTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(AgentRecordsTest, Handled)
{
    const RecordCase& c = GetParam();
    PyPeer peer(std::string(R"(
a = ScriptedAgent()
link = a.accept()
link.recv()
link.send()") + c.records + R"()
print('CLOSED', link.closed(20))
)");
    auto client = dial(peer);
    IDurno::ClientInternal* raw = internal(client);
    ASSERT_TRUE(eventually([&] { return zRecorder->has(c.status, c.text); })) << zRecorder->dump();
    EXPECT_FALSE(zRecorder->has(IDurno::csInfo, "lost"));
    if (c.helloMinor >= 0) {
        EXPECT_EQ(raw->helloMinor(), c.helloMinor);
    } else {
        // A failure drops the connection; the address stays good and is dialled again.
        EXPECT_EQ(peer.until("CLOSED "), "CLOSED True");
        EXPECT_EQ(zRecorder->count(IDurno::csHalted, "No Durnavel addresses left"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentRecordsTest,
    ::testing::Values(
        RecordCase{"MinorTwo", "agent_hello(2) + status(1, 1, 'w2')", IDurno::csInfo, "w2", 2},
        RecordCase{"MajorNine", "agent_hello(1, 9)", IDurno::csHalted,
                   "Protocol Version mismatch", -1},
        RecordCase{"TypeZero", "agent_hello(1, 8, 0)", IDurno::csHalted,
                   "Specified TCP port is not belong to Pellora control", -1},
        RecordCase{"StatusFirst", "status(1, 1, 'early')", IDurno::csHalted, "Hello reply missed", -1},
        RecordCase{"ShortHello", "struct.pack('<II', 0x7FFF0101, 0x0801)", IDurno::csHalted, "Hello missed", -1},
        RecordCase{"RefusedOld", "hello_reply(6106, 'too old')", IDurno::csHalted,
                   "Get newer Pellora client. Server comment : too old", -1},
        RecordCase{"Refused", "hello_reply(5, 'no room') + agent_hello()", IDurno::csHelloRefused, "no room", 1},
        RecordCase{"Accepted", "hello_reply(0, 'fine') + agent_hello()", IDurno::csHelloAccepted, "fine", 1},
        RecordCase{"RefusalAfterHello",
                   "agent_hello() + hello_reply(6005, 'Site list is very long - 31')", IDurno::csError,
                   "Site list is very long - 31", 1},
        // A terminated text of length word 1 is empty: the welcome that follows reads well.
        RecordCase{"EmptyText",
                   "agent_hello() + struct.pack('<III128si', 101, 1, 1, b'', 1) + b'\\0' + status(1, 1, 'after')",
                   IDurno::csInfo, "after", 1},
        // The rest of a packet after a record the client does not know is dropped.
        RecordCase{"Unknown",
                   "agent_hello() + struct.pack('<II', 999, 1) + status(1, 1, 'lost')); link.send(status(1, 1, 'kept')",
                   IDurno::csInfo, "kept", 1}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST_F(ControlProtocolTest, StatusFileEventsAndTablesInOnePacket)
{
    PyPeer peer(R"(
a = ScriptedAgent()
link = a.accept()
link.recv()
h = bytes(range(32))
link.send(agent_hello() + status(0, 2, 'w') + comply(h, 3, '/store/a.bin') + comply(h, 1, '/store/b.bin'))
# A table record takes the rest of its packet: the status after it is part of the table.
link.send(table(9, 4, row(h, (5, 10, 'o', 'f', '', []))) + status(1, 1, 'swallowed'))
link.send(result(1, 12345, bytes(28) + tstr('')) + status(1, 1, 'skipped too'))
link.send(comply(h, 0, '/store/c.bin'))
print('CLOSED', link.closed(20))
)");
    auto client = dial(peer);
    ASSERT_TRUE(eventually([&] { return zRecorder->fileEvents().size() == 3; })) << zRecorder->dump();
    const auto events = zRecorder->fileEvents();
    EXPECT_EQ(events[0].direction, IDurno::dirDownload);
    EXPECT_EQ(events[0].path, "/store/a.bin");
    EXPECT_EQ(events[1].direction, IDurno::dirUpload);
    EXPECT_EQ(events[2].path, "/store/c.bin");
    EXPECT_TRUE(zRecorder->has(IDurno::csInfo, "w"));
    EXPECT_FALSE(zRecorder->has(IDurno::csInfo, "swallowed"));
    EXPECT_FALSE(zRecorder->has(IDurno::csInfo, "skipped too"));
    EXPECT_EQ(zRecorder->count(IDurno::csHalted, ""), 0);
    // The table whose entry came broken (the status bytes) was dropped whole.
    EXPECT_EQ(client->ioTable(IDurno::ioArrivals)->size(), 0);
    // Port 0: exports have nowhere to go.
    EXPECT_THROW(
        try { internal(client)->exportAddress(); } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), 6102);
            EXPECT_EQ(AgentTest::text(e.msg()), "Export port is unknown. (is durnavel connected?)");
            throw;
        },
        Vimu::Error);
}

TEST_F(ControlProtocolTest, RepliesOfEachQueryKind)
{
    PyPeer peer(R"(
a = ScriptedAgent()
link = a.accept()
link.recv()
link.send(agent_hello() + status(1, 1, 'w'))
while True:
    p = link.recv()
    if p is None:
        break
    if struct.unpack_from('<I', p, 0)[0] != 1:
        continue
    wire, qid, unid, body = read_query(p)
    if wire == 1:
        link.send(result(1, qid, struct.pack('<16siq', b'', 0, 1700000000) + tstr(';/a/x.bin;/b/y.bin')))
    elif wire == 6:
        link.send(result(6, qid, code=6005, text='Password mismatch'))
    elif wire == 7:
        link.send(result(7, qid, struct.pack('<iq8s', 8, 500, b'')))
    elif wire == 8:
        link.send(result(8, qid, struct.pack('<qqq32s', 3, 300, -1, b'')))
    elif wire == 9:
        link.send(result(9, qid, bytes(8) + tstr('conf text')))
    elif wire == 5:
        link.send(result(5, qid, bytes(8)))
)");
    auto client = dial(peer);
    ASSERT_TRUE(client->waitConnected(Vimu::Timer(20.0)));
    const Vimu::Ref<IDurno::QueryDelegate> none;
    const tcrypt::Hash hash;
    auto resolve = client->queryResolve(hash, vs("y.bin"), none, Vimu::Timer(10.0));
    auto del = client->queryDelFile(hash, vs("pw"), none, Vimu::Timer(10.0));
    auto quota = client->querySetUniverseQuota(7, 0, vs("pw"), none, Vimu::Timer(10.0));
    auto universe = client->queryUniverse(7, vs(""), vs(""), none, Vimu::Timer(10.0));
    auto conf = client->queryClientConf(none, Vimu::Timer(10.0));
    auto stat = client->queryStatusInfo(0, none, Vimu::Timer(10.0));
    for (const Vimu::Ref<IDurno::AbstractQuery>& q :
         {IDurno::refAs<IDurno::AbstractQuery>(resolve), IDurno::refAs<IDurno::AbstractQuery>(del),
          IDurno::refAs<IDurno::AbstractQuery>(quota), IDurno::refAs<IDurno::AbstractQuery>(universe),
          IDurno::refAs<IDurno::AbstractQuery>(conf)})
        ASSERT_TRUE(q->wait()) << q->kind();

    EXPECT_EQ(resolve->error().code(), 0) << zRecorder->dump();
    EXPECT_EQ(resolve->resultCode(), 0);
    EXPECT_EQ(resolve->fileTime(), 1700000000);
    ASSERT_EQ(resolve->locations().size(), 2u);
    EXPECT_EQ(text(*resolve->path()), "/b/y.bin");

    EXPECT_EQ(del->error().code(), 6005);
    EXPECT_EQ(text(del->error().msg()).find("Server Return Error :"), 0u) << text(del->error().msg());
    EXPECT_NE(text(del->error().msg()).find("Password mismatch"), std::string::npos);

    // The agent answered for universe 8: the query fails, the quota stays 0.
    EXPECT_EQ(quota->error().code(), 6005);
    EXPECT_EQ(text(quota->error().msg()), "Invalid UNID returned");
    EXPECT_EQ(quota->quota(), 0);

    EXPECT_EQ(universe->countFiles(), 3);
    EXPECT_EQ(universe->size(), 300);
    EXPECT_EQ(universe->quota(), -1);
    EXPECT_EQ(text(conf->text()), "conf text");

    // A reply shorter than its body breaks the connection; the query ends by its drop.
    ASSERT_TRUE(stat->wait());
    EXPECT_EQ(stat->error().code(), 6009);
    EXPECT_TRUE(zRecorder->has(IDurno::csHalted, "Durnavel interface halted."));
}

} // namespace
