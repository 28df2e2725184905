// The media-player relay: three players create a session, join it, send to one member and
// to all, and leave; joining a session that does not exist is refused and closes.
#include "support/agenthost.h"
#include "support/agenttest.h"

using AgentTest::AgentHost;

namespace {

class LunvexControlTest : public AgentTest::Fixture {};

TEST_F(LunvexControlTest, PlayersShareASession)
{
    AgentHost host(file("a"), AgentTest::loopbackAddress(0));
    host.start();
    ASSERT_TRUE(host.waitReady(20.0)) << host.log();
    const std::string out = AgentTest::peer(R"(
SETUP, DATA = 0x5FFF0000, 0x5FFF0001
def player():
    p = Peer(sys.argv[1], 45431)
    p.send(hello(5, 2, 0))
    return p
def members(payload):
    out = []
    for at in range(0, len(payload), 44):
        kind, marker, member, you = struct.unpack_from('<IiII', payload, at)
        out.append((kind, marker, member, you, payload[at + 16:at + 44] == bytes(28)))
    return out
a, b, c = player(), player(), player()
a.send(struct.pack('<IqI', SETUP, 77, 1))
ra = members(a.recv())
ida = ra[0][2]
print('a created', ra[0][0], ra[0][1], ra[0][3], ra[0][4], ida > 1)
b.send(struct.pack('<IqI', SETUP, 77, 0))
rb = members(b.recv())
idb = rb[1][2]
print('b roster', [(m[0], m[2] == ida, m[3]) for m in rb])
print('a told', [(m[0], m[2] == idb, m[3]) for m in members(a.recv())])
c.send(struct.pack('<IqI', SETUP, 77, 0))
rc = members(c.recv())
idc = rc[2][2]
a.recv(); b.recv()
a.send(struct.pack('<IIi', DATA, 0, idb) + b'to b only')
print('b got', b.recv())
c.send(struct.pack('<IIi', DATA, 0, -1) + b'to all')
print('all got', a.recv(), b.recv(), c.recv())
b.close()
left = a.recv()
kind, marker, member = struct.unpack_from('<IiI', left, 0)
print('a told left', kind, marker, member == idb, left[12:] == bytes(32))
d = player()
d.send(struct.pack('<IqI', SETUP, 12345, 0))
print('missing', records_of_error(d.recv(), marker=True), d.closed(5))
e = player()
e.send(struct.pack('<IIi', DATA, 0, -1) + b'x')
print('early', e.recv(), e.closed(5))
)",
                                            host.address());
    EXPECT_NE(out.find("a created 1000 -1 1 True True"), std::string::npos) << out;
    EXPECT_NE(out.find("b roster [(1000, True, 0), (1000, False, 1)]"), std::string::npos) << out;
    EXPECT_NE(out.find("a told [(1000, True, 0)]"), std::string::npos) << out;
    EXPECT_NE(out.find("b got b'to b only'"), std::string::npos) << out;
    // A message to all reaches its sender too.
    EXPECT_NE(out.find("all got b'to all' b'to all' b'to all'"), std::string::npos) << out;
    EXPECT_NE(out.find("a told left 1001 -1 True True"), std::string::npos) << out;
    EXPECT_NE(out.find("missing (6007, 'Session does not exist') True"), std::string::npos) << out;
    // A protocol violation is not sent: the connection just closes.
    EXPECT_NE(out.find("early None True"), std::string::npos) << out;
    EXPECT_TRUE(host.logHas("(+) Lunvex plugged, id: "));
    EXPECT_TRUE(host.logHas("LunvexControl::onRecv() sid==-1 && packetType!=pmcSetup"));
    EXPECT_EQ(host.stop(), 0) << host.log();
}

} // namespace
