// The hub and its links to other sites. A link against a Python site: the hello it sends,
// an unknown record before and after the hello reply, check answers (held, missing, instant,
// refused), a site's error and a wrong hello reply ending the link. The registry: one link per address, another certificate replacing it,
// an idle link dismissed and swept, and phase 2's order of asking.
#include "transfer/hub.h"

#include "support/agenttest.h"
#include "support/transferrig.h"
#include "transfer/taskdef.h"

#include <vimu/thread.h>
#include <vimu/timer.h>

#include <filesystem>
#include <fstream>
#include <thread>

using AgentTest::text;
using Vimu::String;

namespace {

class HubTest : public AgentTest::Fixture {
protected:
    // Waits until the module log holds `part`.
    bool waitLog(const std::string& part, double seconds = 20.0)
    {
        const Vimu::Timer limit(seconds);
        while (!logHas(part)) {
            if (limit.expired())
                return false;
            Vimu::Thread::sleep(Vimu::Timer(0.02));
        }
        return true;
    }
    std::vector<Durnavel::SiteEntry> sites(const std::vector<std::string>& addresses)
    {
        std::vector<Durnavel::SiteEntry> list;
        for (const std::string& address : addresses) {
            list.emplace_back(String(address.c_str()), String(address.c_str()), String(""), 0);
            list.back().lastSeq = 0;
        }
        return list;
    }
    // The addresses of "doRegisterSite: new" lines in the log, in order.
    std::vector<std::string> registered()
    {
        std::vector<std::string> out;
        const std::string all = log();
        const std::string mark = "doRegisterSite: new ";
        for (std::size_t at = all.find(mark); at != std::string::npos; at = all.find(mark, at + 1)) {
            const std::size_t from = at + mark.size();
            out.push_back(all.substr(from, all.find(' ', from) - from));
        }
        return out;
    }
};

// The site: a link that it ends with a record before its hello reply, one that it serves
// (an unknown record, then the four check questions answered by the hash's first byte, then
// a failure record), and one that it greets with the wrong protocol.
const char* site = R"(
s = Site()
with open(sys.argv[1] + '.tmp', 'w') as f:
    f.write(str(s.port))
os.rename(sys.argv[1] + '.tmp', sys.argv[1])
p = s.accept()
print('hello', p.recv().hex())
p.send(struct.pack('<I', 77))
print('early unknown closes', p.recv() is None)
p = s.accept()
p.recv()
p.send(hello(0, 3, 232, PC_HUB_HELLO))
p.send(struct.pack('<I', 77) + b'xyz')
for _ in range(4):
    qk, seq, a, b, body = read_query(p.recv())
    flags, = struct.unpack_from('<I', body, 0)
    h = body[16:48]
    print('check', qk, seq, flags, len(body), h[0])
    if h[0] == 1:
        p.send(check_answer(seq, 1, 1234, down=200, up=3))
    elif h[0] == 2:
        p.send(check_answer(seq, 0))
    elif h[0] == 3:
        p.send(check_answer(seq, 1, 5, instant=1) + query_result(QK_INSTANT, seq, bytes(8) + b'instant bytes'))
    else:
        p.send(query_result(QK_CHECK_EXISTS, seq, tstr('no such universe'), status=6014))
p.send(struct.pack('<Ii', PC_ERROR, 1234) + tstr('site says no'))
print('error closes', p.recv() is None)
p = s.accept()
p.recv()
p.send(hello(0, 2, 232, PC_HUB_HELLO))
print('old hello closes', p.recv() is None)
)";

tcrypt::Hash firstByte(unsigned char first)
{
    tcrypt::Hash hash = AgentTest::numberedHash(first);
    reinterpret_cast<unsigned char*>(hash.words)[0] = first;
    return hash;
}

TEST_F(HubTest, ALinkAgainstASite)
{
    AgentTest::TransferRig rig(file("rig"));
    const std::string portFile = file("site.port");
    std::string out;
    std::thread peer([&] { out = AgentTest::peer(site, AgentTest::quoted(portFile)); });
    const Vimu::Timer limit(20.0);
    while (!std::filesystem::exists(portFile) && !limit.expired())
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    std::string port;
    std::ifstream(portFile) >> port;
    const std::string address = "127.0.0.1:" + port;
    // A link that failed is dead: the sweep drops it and the next use makes a new one.
    const auto relink = [&] {
        const Vimu::Timer swept(20.0);
        while (rig.hub().controlCount() > 0 && !swept.expired()) {
            {
                Vimu::RecuLocker hold(rig.hub().lock());
                rig.hub().sweep();
            }
            Vimu::Thread::sleep(Vimu::Timer(0.02));
        }
        Vimu::RecuLocker hold(rig.hub().lock());
        rig.hub().doRegisterSite(String(address.c_str()), String("s"), String(""));
    };
    relink();
    ASSERT_TRUE(waitLog("ClientControl: Unknown packet type")) << out << log();
    relink();
    ASSERT_TRUE(waitLog("ClientControl: Unknown packet. id=77. size=3")) << out << log();

    Durnavel::XMan& down = rig.down();
    const std::vector<Durnavel::SiteEntry> list = sites({address});
    for (int n = 1; n <= 4; ++n)
        ASSERT_TRUE(rig.hub().queryCheck(10 + n, down, list, firstByte(static_cast<unsigned char>(n)),
                                         String("proj/a.mov"), 2));
    struct Expect {
        int kind;
        int seq;
        int code;
        int instant;
        int down;
        std::int64_t size;
    };
    const Expect expected[] = {{Durnavel::mk_siteState, 11, -1, 0, 200, 1234},
                               {Durnavel::mk_siteState, 12, -2, 0, 4, 0},
                               {Durnavel::mk_siteState, 13, -1, 1, 4, 5},
                               {Durnavel::mk_instantReply, 13, 0, 0, 0, 0},
                               {Durnavel::mk_siteState, 14, 6014, 0, 0, 0}};
    for (const Expect& e : expected) {
        Vimu::Queue::Msg msg;
        ASSERT_TRUE(down.messages().waitMsg(msg, Vimu::Timer(20.0))) << out << log();
        ASSERT_EQ(msg.id(), e.kind);
        EXPECT_EQ(msg.param(), e.seq);
        if (e.kind != Durnavel::mk_siteState)
            continue;
        const Durnavel::SiteState state = Durnavel::SiteState::read(msg);
        EXPECT_EQ(state.error.code(), e.code) << e.seq;
        EXPECT_EQ(text(state.address), address);
        EXPECT_EQ(state.instant, e.instant) << e.seq;
        EXPECT_EQ(state.streamsDown, e.down) << e.seq;
        EXPECT_EQ(state.size, e.size) << e.seq;
        if (e.code > 0) {
            EXPECT_EQ(text(state.error.msg()), "no such universe");
        }
    }
    ASSERT_TRUE(waitLog("ClientControl::recvError code=1234. msg=site says no")) << out << log();
    relink();
    peer.join();
    // The hello: record type, then minor 232 and protocol 3, then agent kind 0.
    EXPECT_NE(out.find("hello 0000ff7fe803000000000000"), std::string::npos) << out;
    EXPECT_NE(out.find("early unknown closes True"), std::string::npos) << out;
    EXPECT_NE(out.find("check 2 11 0 48 1"), std::string::npos) << out;
    EXPECT_NE(out.find("error closes True"), std::string::npos) << out;
    EXPECT_NE(out.find("old hello closes True"), std::string::npos) << out << log();
    EXPECT_TRUE(logHas("Protocol version mismatch. Server: 3 , client: 2")) << log();
}

TEST_F(HubTest, RegistryAndPhaseTwoOrder)
{
    AgentTest::TransferRig rig(file("rig"), [](Durnavel::xDurnaConfig& conf) {
        conf.hub.sweepInactiveClientTime.xSet(1);
    });
    Durnavel::Hub& hub = rig.hub();
    {
        Vimu::RecuLocker hold(hub.lock());
        const auto first = hub.doRegisterSite(String("127.0.0.1:1"), String("a"), String(""));
        EXPECT_EQ(hub.doRegisterSite(String("127.0.0.1:1"), String("a"), String("")), first);
        // Another certificate: a new link that uses it as certificate and key.
        const auto replaced = hub.doRegisterSite(String("127.0.0.1:1"), String("a"), String("other certificate"));
        EXPECT_NE(replaced, first);
        EXPECT_EQ(text(replaced->params().ssl.certFile), "other certificate");
        EXPECT_EQ(text(replaced->params().ssl.certPrivateKey), "other certificate");
        EXPECT_EQ(hub.controlCount(), 1);
    }
    EXPECT_TRUE(logHas("doRegisterSite: SSL Cert is different. Replacing site 127.0.0.1:1 a"));
    EXPECT_FALSE(logHas("other certificate"));

    // Unused for longer than the idle time, the link ends itself and the sweep drops it.
    ASSERT_TRUE(waitLog("Hub. control connection dismissed")) << log();
    const Vimu::Timer limit(20.0);
    while (hub.controlCount() > 0 && !limit.expired()) {
        {
            Vimu::RecuLocker hold(hub.lock());
            hub.sweep();
        }
        Vimu::Thread::sleep(Vimu::Timer(0.05));
    }
    EXPECT_EQ(hub.controlCount(), 0);
    EXPECT_TRUE(logHas("Hub. thread swept"));

    // Phase 2 asks only sites not yet asked, and never the list's last one first while
    // others wait: with two waiting sites position 0 always goes first.
    Durnavel::XMan& down = rig.down();
    const tcrypt::Hash hash = AgentTest::numberedHash(1);
    std::vector<Durnavel::SiteEntry> none = sites({"127.0.0.1:2"});
    none[0].lastSeq = 4;
    const std::size_t earlier = registered().size();
    EXPECT_TRUE(hub.queryCheck(1, down, none, hash, String("proj/a.mov"), 2));
    EXPECT_EQ(registered().size(), earlier);
    for (int round = 0; round < 8; ++round) {
        const std::string a = "127.0.0.1:" + std::to_string(100 + 3 * round);
        const std::string b = "127.0.0.1:" + std::to_string(101 + 3 * round);
        const std::string c = "127.0.0.1:" + std::to_string(102 + 3 * round);
        std::vector<Durnavel::SiteEntry> list = sites({a, b, c});
        list[1].lastSeq = 7;
        const std::size_t before = registered().size();
        EXPECT_TRUE(hub.queryCheck(2 + round, down, list, hash, String("proj/a.mov"), 2));
        const std::vector<std::string> now = registered();
        ASSERT_EQ(now.size(), before + 2) << log();
        EXPECT_EQ(now[before], a);
        EXPECT_EQ(now[before + 1], c);
    }
}

} // namespace
