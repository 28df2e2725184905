// Connections and datagram endpoints: sending modes, the connect and disconnect reports,
// keep-alive packets, automatic reconnection and the errors of an off-line object.

#include <vimu/netconnection.h>
#include <vimu/netparams.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/netpeer.h"

#include <atomic>
#include <string>
#include <thread>

using namespace VimuTest;
using Vimu::NetConnection;
using Vimu::NetSocket;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new NetTest::LibraryEnvironment);

const std::string kEmptyPacket("\x01\xFF\xEE\xEE\0\0\0\0", 8);

struct Client {
    explicit Client(bool framed = true, const Vimu::NetParams::Connection& params = Vimu::NetParams::Connection())
        : thread("client")
    {
        connection = new LoggingConnection(log, true, framed, params);
        thread.attach(connection);
    }
    int id() const { return log->connID; }

    NetLogRef log = std::make_shared<NetLog>();
    Vimu::NetThread thread;
    LoggingConnection* connection;
};

// Runs f on the connection's home thread (through a session message) and waits for it.
void onHomeThread(Client& c, std::function<void(LoggingConnection&)> f)
{
    c.connection->onMessageHook = [f](LoggingConnection& self, const Vimu::Queue::Msg&) { f(self); };
    c.thread.sendSessionMsg(c.id(), Vimu::Queue::Msg(77), Vimu::Timer(15.0));
}

} // namespace

TEST(NetConnection, OfflineOperationsName)
{
    NetLogRef log = std::make_shared<NetLog>();
    LoggingConnection c(log, false, true);
    const Vimu::Buffer<char, 1024> data = framedBuffer("x");
    EXPECT_VIMU_ERROR(c.sendData(data), 6102, "sendData: !intern");
    EXPECT_VIMU_ERROR(c.sendDataNonBlock(data), 6102, "sendDataNonBlock: !intern");
    EXPECT_VIMU_ERROR(c.rawSend(data.constData(), data.length(), NetConnection::sendRaw), 6102, "rawSend: !intern");
    EXPECT_VIMU_ERROR(c.peerAddress(), 6102, "peerAddress: !intern");
    EXPECT_VIMU_ERROR(c.doRecv(Vimu::IpAddr(), data), 6102, "doRecv: !thread()");
    EXPECT_VIMU_ERROR(c.disconnect(), Vimu::errLogicAlgorithm().code(), "Must be in home thread");
    EXPECT_FALSE(c.isSSL());
    EXPECT_FALSE(c.isSSL_CAVerified());

    LoggingDatagram d(log, true, Vimu::NetParams::Datagram(0));
    EXPECT_VIMU_ERROR(d.bind(Vimu::IpAddr(127, 0, 0, 1, 0)), 6102, "NetDatagram:bind() !zInternal");
    EXPECT_VIMU_ERROR(d.sendData(Vimu::IpAddr(127, 0, 0, 1, 9), data), 6102, "sendData: !zInternal");
    EXPECT_VIMU_ERROR(d.sendDataNonBlock(Vimu::IpAddr(127, 0, 0, 1, 9), data), 6102, "sendDataNonBlock: !zInternal");
    EXPECT_VIMU_ERROR(d.doRecv(Vimu::IpAddr(), data), 6102, "NetDatagram::doRecv(): !thread()");
}

TEST(NetConnection, SendModesShapeTheWireBytes)
{
    // 108 bytes, the first 8 reserved.
    std::string payload(100, '\0');
    for (int i = 0; i < 100; ++i)
        payload[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
    const Vimu::Buffer<char, 1024> buffer = framedBuffer(payload);
    const std::string reserved(buffer.constData(), 8);

    struct Case {
        const char* name;
        bool framed;
        std::function<void(NetConnection&)> send;
        std::string wire;
    };
    const Case cases[] = {
        {"framed sendData", true, [&](NetConnection& c) { c.sendData(buffer); }, NetTest::frame(payload)},
        {"unframed sendData", false, [&](NetConnection& c) { c.sendData(buffer); }, payload},
        {"sendDataNonBlock", true, [&](NetConnection& c) { c.sendDataNonBlock(buffer); }, NetTest::frame(payload)},
        {"rawSend sendUnframed", true,
         [&](NetConnection& c) { c.rawSend(buffer.constData(), 108, NetConnection::sendUnframed); }, payload},
        {"rawSend sendRaw", true, [&](NetConnection& c) { c.rawSend(buffer.constData(), 108, NetConnection::sendRaw); },
         reserved + payload},
        {"rawSend unknown mode", false,
         [&](NetConnection& c) { c.rawSend(buffer.constData(), 108, static_cast<NetConnection::SendMode>(9)); },
         reserved + payload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetTest::RawListener sink;
        Client client(c.framed);
        client.thread.connectB(client.id(), NetTest::loopback(sink.port()));
        RawSocket peer(sink.accept());
        c.send(*client.connection);
        EXPECT_EQ(hex(peer.recv(c.wire.size())), hex(c.wire));
        EXPECT_FALSE(peer.readable(0.05));
    }
}

TEST(NetConnection, ConnectAndDisconnectAreReportedOnceEach)
{
    NetServer server;
    Client client;
    client.thread.connectB(client.id(), server.address());
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1 && server.accepted(0)->connectCount() == 1; }));
    NetLogRef accepted = server.accepted(0);
    EXPECT_EQ(accepted->read([](const NetLog& l) { return l.connects; }), std::vector<bool>{true});
    EXPECT_EQ(accepted->read([](const NetLog& l) { return l.attaches; }), 1);
    EXPECT_EQ(client.log->read([](const NetLog& l) { return l.connects; }), std::vector<bool>{false});

    // The peer address stays readable; it is the server's.
    EXPECT_EQ(text(client.connection->peerAddress().asStr()), text(server.address()));
    EXPECT_FALSE(client.connection->isSSL());

    // A new connect takes the connection off line first.
    client.thread.connectB(client.id(), server.address());
    EXPECT_EQ(client.log->read([](const NetLog& l) { return l.disconnects; }), std::vector<bool>{false});
    EXPECT_EQ(client.log->read([](const NetLog& l) { return l.connects; }), (std::vector<bool>{false, false}));

    // The server side sees the first peer close, once.
    ASSERT_TRUE(NetTest::eventually([&] { return accepted->disconnectCount() == 1; }));
    EXPECT_EQ(accepted->read([](const NetLog& l) { return l.disconnects; }), std::vector<bool>{true});

    // disconnect on the home thread: reported with false, the connection stays attached.
    onHomeThread(client, [](LoggingConnection& self) { self.disconnect(); });
    EXPECT_EQ(client.log->read([](const NetLog& l) { return l.disconnects; }), (std::vector<bool>{false, false}));
    EXPECT_FALSE(client.connection->isOnline());
    EXPECT_EQ(client.thread.sockets(Vimu::Timer(5.0)).count(), 1);
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 2 && server.accepted(1)->disconnectCount() == 1; }));
    Vimu::Thread::sleep(Vimu::Timer(0.1));
    EXPECT_EQ(accepted->disconnectCount(), 1u);
    EXPECT_EQ(server.accepted(1)->disconnectCount(), 1u);
}

TEST(NetConnection, AutoConnectConnectsAtOnceAndRetriesWhileOffLine)
{
    NetServer server;
    Client client;
    client.connection->setAutoConnect(server.address(), 0.5);
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->connectCount() == 1; }));

    // The server drops the connection: the client reconnects on its own. The worker knows
    // the connection only once it has attached it (a kill before that finds no such id).
    const NetLogRef first = server.attached(0);
    ASSERT_TRUE(first);
    server.worker.kill(first->connID);
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->connectCount() == 2; }));
    EXPECT_EQ(client.log->read([](const NetLog& l) { return l.disconnects; }), std::vector<bool>{true});
    EXPECT_TRUE(client.connection->isOnline());

    // The empty text disconnects and ends the retries.
    client.connection->setAutoConnect(Vimu::String(), 0.5);
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->disconnectCount() == 2; }));
    Vimu::Thread::sleep(Vimu::Timer(2.5));
    EXPECT_EQ(client.log->connectCount(), 2u);
    EXPECT_FALSE(client.connection->isOnline());
}

TEST(NetConnection, AutoConnectToAnAbsentServerKeepsTrying)
{
    auto* placeholder = new NetTest::RawListener;
    const Vimu::String address = NetTest::loopback(placeholder->port());
    delete placeholder; // nothing listens there now

    Client client;
    client.connection->setAutoConnect(address, 0.2);
    // Every attempt fails through onError; the connection stays attached and off line.
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->errorCount() >= 3; }));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto [spot, error] = client.log->error(i);
        EXPECT_EQ(spot, NetSocket::spotSetupConnect);
        EXPECT_EQ(error.code(), 1);
        const std::string t = text(error.msg());
        EXPECT_NE(t.find("Connect failed"), std::string::npos) << t;
        EXPECT_NE(t.find(text(address)), std::string::npos) << t;
    }
    EXPECT_FALSE(client.connection->isOnline());
    EXPECT_EQ(client.thread.sockets(Vimu::Timer(5.0)).count(), 1);
    EXPECT_EQ(client.log->connectCount(), 0u);
}

TEST(NetConnection, KeepAliveSendsEmptyPacketsOnFramedConnectionsOnly)
{
    for (const bool framed : {true, false}) {
        SCOPED_TRACE(framed ? "framed" : "unframed");
        Vimu::NetParams::Connection params;
        params.setKeepAlive(1.0);
        NetTest::RawListener sink;
        Client client(framed, params);
        client.thread.connectB(client.id(), NetTest::loopback(sink.port()));
        RawSocket peer(sink.accept());
        if (framed) {
            EXPECT_EQ(hex(peer.recv(16, 15.0)), hex(kEmptyPacket + kEmptyPacket));
        } else {
            EXPECT_FALSE(peer.readable(3.0));
        }
        EXPECT_EQ(client.log->errorCount(), 0u);
    }
}

// The keep-alive never blocks the home thread: its packet is held, and the connection goes
// off line when the peer has taken nothing for the send time-out.
TEST(NetConnection, FailingKeepAliveTakesTheConnectionOffLine)
{
    Vimu::NetParams::Connection params;
    params.setKeepAlive(1.0).setSendTimeout(0.3);
    NetTest::RawListener sink; // never reads
    Client client(true, params);
    client.thread.connectB(client.id(), NetTest::loopback(sink.port()));
    RawSocket peer(sink.accept());

    // Fill every buffer on the way, so the next empty packet cannot go out either.
    EXPECT_VIMU_ERROR(client.connection->sendData(framedBuffer(std::string(48 << 20, 'f'))), 6110, nullptr);
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->disconnectCount() == 1; }));
    ASSERT_GE(client.log->errorCount(), 1u);
    EXPECT_EQ(client.log->error(0).first, NetSocket::spotSend);
    EXPECT_EQ(client.log->error(0).second.code(), 6110);
    EXPECT_EQ(client.log->read([](const NetLog& l) { return l.disconnects; }), std::vector<bool>{false});
    // Off line, still attached, ready to connect again.
    EXPECT_EQ(client.thread.sockets(Vimu::Timer(5.0)).count(), 1);
}

// A long send of another thread neither holds up the home thread's reading nor the
// keep-alive's lock: while it waits for room, packets still arrive, keep-alive ticks come
// and go (skipped while that sender is at work), and the connection stays on line.
TEST(NetConnection, LongSendOfAnotherThreadStallsNeitherReadingNorKeepAlive)
{
    Vimu::NetParams::Connection params;
    params.setKeepAlive(1.0).setSendTimeout(6.0).setSocketBuffers(64 << 10, 64 << 10);
    NetTest::RawListener sink;
    Client client(true, params);
    client.thread.connectB(client.id(), NetTest::loopback(sink.port()));
    RawSocket peer(sink.accept()); // reads nothing until the end

    std::atomic<bool> sendDone{false};
    Vimu::Error sendError;
    std::thread sender([&] {
        try {
            client.connection->sendData(framedBuffer(std::string(32 << 20, 's')));
        } catch (const Vimu::Error& e) {
            sendError = e;
        }
        sendDone = true;
    });
    // The send is under way and waiting for room; keep-alive is due every second.
    Vimu::Thread::sleep(Vimu::Timer(1.5));
    for (int i = 0; i < 3; ++i) {
        peer.send(NetTest::frame("p" + std::to_string(i)));
        EXPECT_TRUE(NetTest::eventually([&] { return client.log->packetCount() == static_cast<std::size_t>(i + 1); }, 2.0))
            << "packet " << i << " waited behind the send";
        Vimu::Thread::sleep(Vimu::Timer(0.7));
    }
    EXPECT_FALSE(sendDone.load());
    EXPECT_TRUE(client.connection->isOnline());
    sender.join();
    EXPECT_EQ(sendError.code(), 6110); // the peer never read: the send ran into its time-out
    EXPECT_EQ(client.log->errorCount(), 0u);
}

TEST(NetConnection, SslQueriesWithoutATlsLayer)
{
    Vimu::NetParams::Connection params;
    params.ssl.verboseInfo = 1;
    params.ssl.verifyCA = 1;
    NetLogRef log = std::make_shared<NetLog>();
    LoggingConnection verbose(log, false, true, params);
    EXPECT_TRUE(verbose.isSSL_Verbose());
    EXPECT_FALSE(verbose.isSSL_CAVerified()); // no TLS session
    LoggingConnection quiet(log, false, true);
    EXPECT_FALSE(quiet.isSSL_Verbose());
}

TEST(NetDatagram, OnlineBindAndExchange)
{
    Vimu::NetThread net("udp");
    NetLogRef aLog = std::make_shared<NetLog>();
    NetLogRef bLog = std::make_shared<NetLog>();
    // A negative port: not bound until asked.
    Vimu::NetParams::Datagram unbound(0);
    unbound.port = -1;
    auto* a = new LoggingDatagram(aLog, true, unbound);
    auto* b = new LoggingDatagram(bLog, false, Vimu::NetParams::Datagram(0));
    net.attach(a);
    net.attach(b);
    EXPECT_EQ(aLog->connectCount(), 1u); // onOnline on attach
    a->bind(Vimu::IpAddr(127, 0, 0, 1, 0));
    const Vimu::IpAddr aAt(127, 0, 0, 1, a->address().port());
    ASSERT_NE(aAt.port(), 0);

    // Unframed endpoint to a framed one: the framed side sees the header bytes it expects.
    b->sendData(aAt, framedBuffer(std::string("\x01\xFF\xEE\xEE\x02\0\0\0hi", 10)));
    ASSERT_TRUE(NetTest::eventually([&] { return aLog->packetCount() == 1; }));
    EXPECT_EQ(aLog->packet(0), std::to_string(b->address().port()) + ":hi");

    net.kill(a->connID());
    EXPECT_EQ(aLog->disconnectCount(), 1u); // onOffline before the socket goes
    EXPECT_TRUE(aLog->isDestroyed());
}
