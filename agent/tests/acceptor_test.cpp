// The acceptor and its gates: the first packet's hello chooses the connection, each kind
// refuses the other gate, task-completion records reach the local clients they are for,
// and local clients read the client configuration.
#include "endpoints/acceptor.h"

#include "catalog/catalog.h"
#include "config/durnaconfig.h"
#include "endpoints/lunvexsessions.h"
#include "endpoints/uploadentries.h"

#include "support/agenthost.h"
#include "support/agenttest.h"

#include <vimu/netaddr.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using AgentTest::AgentHost;
using Vimu::String;

namespace fs = std::filesystem;

namespace {

class AcceptorTest : public AgentTest::Fixture {};

TEST_F(AcceptorTest, TheHelloChoosesTheConnectionAndEachKindItsGate)
{
    AgentHost host(file("a"), AgentTest::loopbackAddress(0));
    host.start();
    ASSERT_TRUE(host.waitReady(20.0)) << host.log();
    EXPECT_TRUE(host.logHas("Enabled services: localPort:45430 foreignPort:45431")) << host.log();

    const std::string out = AgentTest::peer(R"(
address = sys.argv[1]
cases = [
    ('short', 45430, struct.pack('<IBBH', PC_HELLO, 3, 0, 0)[:7]),
    ('nohello', 45430, struct.pack('<III', 1, 0, 1)),
    ('type6', 45431, hello(6, 3, 0)),
    ('typemax', 45431, hello(0xFFFFFFFF, 3, 0)),
    ('local-on-foreign', 45431, hello(1, 8, 1) + tstr('x')),
    ('remote-on-local', 45430, hello(0, 3, 0)),
    ('download-on-local', 45430, hello(2, 0, 31)),
    ('upload-on-local', 45430, hello(3, 0, 3)),
    ('import-on-foreign', 45431, hello(4, 0, 3)),
    ('player-on-local', 45430, hello(5, 2, 0)),
]
for name, port, payload in cases:
    p = Peer(address, port)
    p.send(payload)
    print(name, 'closed' if p.closed(5) else 'open')
    p.close()
)",
                                            host.address());
    for (const char* name : {"short", "nohello", "type6", "typemax", "local-on-foreign", "remote-on-local",
                             "download-on-local", "upload-on-local", "import-on-foreign", "player-on-local"})
        EXPECT_NE(out.find(std::string(name) + " closed"), std::string::npos) << name << "\n" << out;
    for (const char* text :
         {"Control header missed", "'Hello' request missed", "Connection has invalid Type",
          "Local Control Connections to Remote Port are prohibited",
          "Remote Control Connections to Local Port are prohibited", "Download connections to Local Port are prohibited",
          "Upload connections to Local Port are prohibited", "Import connections to Foreign Port are prohibited",
          "Lunvex connections to Local Port are prohibited", "Control:factoryConnection"})
        EXPECT_TRUE(host.logHas(text)) << text << "\n" << host.log();
    EXPECT_EQ(host.stop(), 0) << host.log();
}

// The acceptor in this process: the test posts the records itself.
class AcceptorInProcessTest : public AgentTest::Fixture {
protected:
    void SetUp() override
    {
        AgentTest::Fixture::SetUp();
        zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
        zConf->xLoad();
        zConf->catalog.wait_catalog.xSet(0.2);
        zConf->tcpServer.bindAddress.xSet(String(AgentTest::loopbackAddress(2).c_str()));
        fs::create_directories(file("root"));
        const String root(file("root").c_str());
        zStore = std::make_unique<Durnavel::DBCatalog>(
            zConf->catalog.DB, Durnavel::Catalog::catalogDatabaseFolder(root, zConf->catalog, &zStop));
        zCatalog = std::make_unique<Durnavel::Catalog>(zConf->catalog, root, String(""), *zStore, &zStop);
        zAcceptor = std::make_unique<Durnavel::Acceptor>(zConf->tcpServer, zConf->catalog, *zCatalog, zUploads,
                                                         zSessions, String("client settings ✓"));
        zAcceptor->start();
    }
    void TearDown() override
    {
        zAcceptor.reset();
        zCatalog.reset();
        zStore.reset();
        zConf.reset();
        AgentTest::Fixture::TearDown();
    }
    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<Durnavel::DBCatalog> zStore;
    std::unique_ptr<Durnavel::Catalog> zCatalog;
    Durnavel::UploadEntries zUploads;
    Durnavel::LunvexSessions zSessions;
    std::unique_ptr<Durnavel::Acceptor> zAcceptor;
    Vimu::SyncEvent zStop;
};

TEST_F(AcceptorInProcessTest, TaskCompletionReachesTheClientsItIsFor)
{
    // Two clients print their own ports, then everything they receive for a while.
    const std::string ports = file("ports.txt");
    std::string out;
    struct Joined {
        std::thread thread;
        ~Joined()
        {
            if (thread.joinable())
                thread.join();
        }
    } clients;
    clients.thread = std::thread([&] {
        out = AgentTest::peer(R"(
peers = []
for name in ('one', 'two'):
    p = Peer(sys.argv[1], 45430)
    p.send(hello(1, 8, 1) + tstr(name))
    p.recv(); p.recv()
    peers.append((name, p))
with open(sys.argv[2] + '.tmp', 'w') as f:
    f.write(' '.join(str(p.sock.getsockname()[1]) for _, p in peers))
os.rename(sys.argv[2] + '.tmp', sys.argv[2])
for name, p in peers:
    p.sock.settimeout(3)
    while True:
        payload = p.recv()
        if payload is None:
            break
        kind, flags = struct.unpack_from('<I', payload, 0)[0], struct.unpack_from('<I', payload, 36)[0]
        print(name, kind, flags, read_str(payload, 70)[0])
)",
                              AgentTest::loopbackAddress(2) + " " + AgentTest::quoted(ports));
    });
    const Vimu::Timer limit(20.0);
    while (!fs::exists(ports) && !limit.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int portOne = 0;
    std::ifstream(ports) >> portOne;
    Vimu::Ref<Vimu::NetThread> thread;
    int idOne = 0;
    const std::string peerOne = "127.0.0.1:" + std::to_string(portOne);
    const Vimu::IpAddr one = Vimu::IpAddr::directDNSLookup(String(peerOne.c_str())).front();
    ASSERT_TRUE(zAcceptor->searchByPeerAddr(one, thread, idOne, Vimu::Timer(5.0)));
    EXPECT_GT(idOne, 1);

    const tcrypt::Hash hash = tcrypt::Hash::calc("done", 4);
    zAcceptor->postTaskComplyMsg(&hash, idOne, 1, String("/stored/for/one"));
    zAcceptor->postTaskComplyMsg(&hash, 0, 0, String("for everyone"));
    zAcceptor->postTaskComplyMsg(nullptr, 999999, 1, String("for nobody"));
    clients.thread.join();
    EXPECT_NE(out.find("one 207 2 /stored/for/one"), std::string::npos) << out;
    EXPECT_NE(out.find("one 207 1 for everyone"), std::string::npos) << out;
    EXPECT_NE(out.find("two 207 1 for everyone"), std::string::npos) << out;
    EXPECT_EQ(out.find("two 207 2"), std::string::npos) << out;
    EXPECT_EQ(out.find("for nobody"), std::string::npos) << out;
}

TEST_F(AcceptorInProcessTest, ClientConfigurationText)
{
    const std::string out = AgentTest::peer(R"(
p = Peer(sys.argv[1], 45430)
p.send(hello(1, 8, 1) + tstr('tester'))
p.recv(); p.recv()
p.send(struct.pack('<IIIII12s', 1, 9, 41, 0, 0, b'') + bytes(8))
r = p.recv()
kind, req, unid, status = struct.unpack_from('<IIII', r, 4)
print('conf', kind, req, status, read_str(r, 44)[0])
)",
                                            AgentTest::loopbackAddress(2));
    EXPECT_NE(out.find("conf 9 41 0 client settings ✓"), std::string::npos) << out;
}

} // namespace
