// Control connections: the greeting of a local client, a second hello, unknown records
// under minor versions 0 and 1, task records and tables handed to the managers, the
// protocol check, and the history dumped with a failure.
#include "support/agenthost.h"
#include "support/agenttest.h"

using AgentTest::AgentHost;

namespace {

class SrvControlTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        zHost = std::make_unique<AgentHost>(file("a"), AgentTest::loopbackAddress(0));
        zHost->start();
        ASSERT_TRUE(zHost->waitReady(20.0)) << zHost->log();
    }
    void TearDown() override
    {
        EXPECT_EQ(zHost->stop(), 0) << zHost->log();
        zHost.reset();
        AgentTest::Fixture::TearDown();
    }
    // A script whose `p` is a local control client greeted as "tester" (minor version from
    // the first argument).
    std::string client(const std::string& body, int minor = 1)
    {
        return AgentTest::peer("p = Peer(sys.argv[1], 45430)\np.send(hello(1, 8, " + std::to_string(minor) +
                                   ") + tstr('tester'))\nhub = p.recv()\nwelcome = p.recv()\n" + body,
                               zHost->address());
    }
    std::unique_ptr<AgentHost> zHost;
};

const char* stat = "struct.pack('<IIIII12sQ', 1, 5, 3, 0, 0, b'', 0)";

TEST_F(SrvControlTest, GreetingAndASecondHello)
{
    const std::string out = client(R"(
print('hub', hub.hex())
kind, port, exports = struct.unpack_from('<III', welcome, 0)
print('welcome', kind, port, exports, welcome[12:140] == bytes(128), read_str(welcome, 140)[0])
p.send(hello(1, 8, 1) + tstr('again'))
print('after', p.recv(), p.closed(5))
)");
    EXPECT_NE(out.find("hub 0101ff7f0108000001000000"), std::string::npos) << out;
    EXPECT_NE(out.find("welcome 101 45430 2 True tester! durnavel server (build:23177, Mar 20 2025) welcomes "
                       "you. 2 simultaneous export allowed"),
              std::string::npos)
        << out;
    // A protocol violation is not sent to the peer: the connection just closes.
    EXPECT_NE(out.find("after None True"), std::string::npos) << out;
    EXPECT_TRUE(zHost->logHas("(+) Local Control plugged as tester, id: "));
    EXPECT_TRUE(zHost->logHas("'Hello' received in SECOND time! Not good."));
    EXPECT_TRUE(zHost->logHas("SrvControl::onRecv. Last Packet type: 2147418112"));
}

TEST_F(SrvControlTest, UnknownRecordsByMinorVersion)
{
    const std::string lenient = client(std::string(R"(
p.send(struct.pack('<II', 6, 99) + )") + stat + R"()
p.send()" + stat + R"()
r = p.recv()
print('answered', struct.unpack_from('<II', r, 0))
)");
    // Minor version 1: the rest of the packet is dropped, the connection stays.
    EXPECT_NE(lenient.find("answered (102, 5)"), std::string::npos) << lenient;
    EXPECT_TRUE(zHost->logHas("SrvControl: Unknown packet. id=6. size=44. Peer "));

    const std::string strict = client(R"(
p.send(struct.pack('<II', 6, 99))
print('strict', p.recv(), p.closed(5))
)",
                                      0);
    EXPECT_NE(strict.find("strict None True"), std::string::npos) << strict;
    EXPECT_TRUE(zHost->logHas("SrvControl: Unknown packet type"));
}

TEST_F(SrvControlTest, TaskRecordsReachTheManagers)
{
    const std::string out = client(std::string(R"(
p.send(struct.pack('<IQHH32s', 4, 0, 1, 0, b''))
t = p.recv()
print('table', struct.unpack_from('<IQI', t, 0)[::2], len(t))
p.send(struct.pack('<I', 2) + b'task request bytes')
print('task', records_of_error(p.recv()))
p.send()") + stat + R"()
print('stays', struct.unpack_from('<II', p.recv(), 0))
p.send(struct.pack('<III32sI32s', 5, 3, 4, b'', 0, b''))
print('action', records_of_error(p.recv()), p.closed(5))
)");
    // An empty download table: the head alone.
    EXPECT_NE(out.find("table (203, 1) 48"), std::string::npos) << out;
    // A request the manager cannot read is its client's failure; the connection stays.
    EXPECT_NE(out.find("task (6106, 'AppendTask : ')"), std::string::npos) << out;
    EXPECT_NE(out.find("stays (102, 5)"), std::string::npos) << out;
    // Manager 3 does not exist: the failure closes the connection and dumps the history.
    EXPECT_NE(out.find("action (6005, 'Query not supported') True"), std::string::npos) << out;
    EXPECT_TRUE(zHost->logHas("SrvControl::onRecv. Last Packet type: 5"));
    for (const char* entry : {" - 0000 : p:    4, t:    1, x:    0", " - 0001 : p:    2, t:    0, x:    0",
                              " - 0002 : p:    1, t:    5, x:    0"})
        EXPECT_TRUE(zHost->logHas(entry)) << entry << "\n" << zHost->log();
}

TEST_F(SrvControlTest, ProtocolVersionIsChecked)
{
    const std::string out = AgentTest::peer(R"(
p = Peer(sys.argv[1], 45430)
p.send(hello(1, 7, 1) + tstr('old'))
print('old', p.recv(), p.closed(5))
)",
                                            zHost->address());
    EXPECT_NE(out.find("old None True"), std::string::npos) << out;
    EXPECT_TRUE(zHost->logHas("Protocol version mismatch. Server:8, client:7")) << zHost->log();
}

} // namespace
