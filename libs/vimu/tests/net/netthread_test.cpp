// The network thread: attach limits, connects and their failures, the error policy of
// callbacks, session messages, service order, and whole exchanges between two threads on
// loopback.

#include <vimu/netconnection.h>
#include <vimu/netlistener.h>
#include <vimu/netthread.h>

#include "support/expecterror.h"
#include "support/netpeers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace NetTest;
using ListenerParams = Vimu::NetParams::Listener;

namespace {

const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

ListenerParams localListener()
{
    ListenerParams params(0);
    params.setLocalBind(true);
    return params;
}

// A server thread with a listener that gives its connections to a worker thread, and a
// client thread.
class NetThreadPair : public ::testing::Test {
protected:
    // `onAccepted` is given to the listener before its thread can use it.
    void startServer(bool packetPrefix, const ListenerParams& params = localListener(),
                     std::function<void(Conn*)> onAccepted = {})
    {
        listener = new Listener_(log, &worker, params, packetPrefix);
        listener->connHook = std::move(onAccepted);
        listenerID = server.attach(listener);
        server.listen(listenerID);
        port = listener->port();
    }
    // A client connection on the client thread, connected to the server.
    Conn* connectClient(bool packetPrefix)
    {
        auto* c = new Conn(log, packetPrefix, true, Vimu::NetParams::Connection(), "c.");
        const int id = client.attach(c);
        client.connectB(id, loopback(port));
        return c;
    }

    using Listener_ = NetTest::Listener;
    EventLog log;
    Vimu::NetThread worker{"netWorker"};
    Vimu::NetThread server{"netServer"};
    Vimu::NetThread client{"netClient"};
    Listener_* listener = nullptr;
    int listenerID = 0;
    int port = 0;
};

} // namespace

TEST_F(NetThreadPair, TwoThreadsExchangeRawData)
{
    // The echo is in place before the connection exists: the worker reads the hook, and
    // only the socket would order a later assignment before that read.
    startServer(false, localListener(), [](Conn* s) {
        s->recvHook = [s](Vimu::NetReceiver& in) {
            // Echo back what came, unchanged.
            const Vimu::Buffer<char, 1024>* data = in.data();
            s->rawSend(data->constData(), data->length(), Vimu::NetConnection::sendRaw);
        };
    });
    Conn* c = connectClient(false);
    ASSERT_TRUE(log.waitFor("c.connect:0")) << log.dump();
    ASSERT_TRUE(log.waitFor("s.connect:1")) << log.dump();
    EXPECT_EQ(log.count("s.accept"), 1);
    // The accepted connection reports its attach before its connect, on the worker.
    const auto events = log.events();
    EXPECT_LT(std::find(events.begin(), events.end(), "s.attach"), std::find(events.begin(), events.end(), "s.connect:1"));

    const std::string hello = "hello, worker";
    c->rawSend(hello.data(), static_cast<int>(hello.size()), Vimu::NetConnection::sendRaw);
    ASSERT_TRUE(log.waitFor("c.recv:" + hello)) << log.dump();
    EXPECT_EQ(c->peerAddress().port(), port);
}

TEST_F(NetThreadPair, FramedPacketsAreCutOutOfTheStream)
{
    startServer(true);
    const int fd = rawConnect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(log.waitFor("s.connect:1"));
    // Two packets in one piece, an empty one, then one split over three writes.
    sendAll(fd, frame("one") + frame("two") + frame(""));
    ASSERT_TRUE(log.waitCount("s.recv:", 3, true)) << log.dump();
    const std::string split = frame("split packet");
    sendAll(fd, split.substr(0, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sendAll(fd, split.substr(3, 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.count("s.recv:split packet"), 0);
    sendAll(fd, split.substr(9));
    ASSERT_TRUE(log.waitFor("s.recv:split packet")) << log.dump();
    std::vector<std::string> received;
    for (const std::string& e : log.events())
        if (e.rfind("s.recv:", 0) == 0)
            received.push_back(e);
    EXPECT_EQ(received, (std::vector<std::string>{"s.recv:one", "s.recv:two", "s.recv:", "s.recv:split packet"}));
    ::close(fd);
    EXPECT_TRUE(log.waitFor("s.disconnect:1"));
}

TEST_F(NetThreadPair, HelloIsAnsweredWithThePolicyBits)
{
    startServer(true);
    const int fd = rawConnect(port);
    ASSERT_GE(fd, 0);
    sendAll(fd, std::string("\x01\xFF\xBB\xEE" "abcd", 8));
    // No TLS layer (bits 0-1: plain only) and no rules (bit 2: plain allowed, bit 3: TLS
    // allowed by the rules).
    EXPECT_EQ(readBytes(fd, 8), std::string("\x01\xFF\xBB\xEE\x01\x00\x0D\x00", 8));
    sendAll(fd, frame("after hello"));
    EXPECT_TRUE(log.waitFor("s.recv:after hello")) << log.dump();
    ::close(fd);
}

TEST_F(NetThreadPair, BrokenSignatureTakesTheConnectionOffLine)
{
    startServer(true);
    const int fd = rawConnect(port);
    ASSERT_TRUE(log.waitFor("s.connect:1"));
    sendAll(fd, std::string("\x01\xFF\xEE\xEF\0\0\0\0", 8));
    ASSERT_TRUE(log.waitFor("s.violation")) << log.dump();
    // Not accepted by the connection: it is detached, and deleted as it is owned.
    EXPECT_TRUE(log.waitFor("s.deleted"));
    EXPECT_EQ(readBytes(fd, 1, 2.0), "");
    ::close(fd);
}

TEST_F(NetThreadPair, PeerCloseIsReportedOnce)
{
    startServer(false);
    Conn* c = connectClient(false);
    ASSERT_TRUE(log.waitFor("s.connect:1"));
    (void)c;
    client.kill(c->connID());
    EXPECT_TRUE(log.waitFor("c.disconnect:0"));
    EXPECT_TRUE(log.waitFor("s.disconnect:1")) << log.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(log.count("s.disconnect:1"), 1);
    // The server side stays attached, off line, until its owner says otherwise.
    EXPECT_EQ(log.count("s.detach"), 0);
}

TEST_F(NetThreadPair, DeniedPeerIsClosedBeforeTheServerHearsOfIt)
{
    ListenerParams params = localListener();
    // Rules that cover no loopback address: every local peer is denied.
    params.hba.addEntry(Vimu::IpAddrMask::fromStr("10.0.0.0/8"), Vimu::NetParams::HBAList::accessAny);
    startServer(true, params);
    const int fd = rawConnect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(log.waitFor("s.lerror:3:5")) << log.dump();
    EXPECT_TRUE(NetTest::str(listener->lastError.msg()).find("127.0.0.1") != std::string::npos);
    // Closed without a byte: no hello answer, no connection object, no attach.
    sendAll(fd, std::string("\x01\xFF\xBB\xEE" "abcd", 8));
    EXPECT_EQ(readBytes(fd, 8, 2.0), "");
    EXPECT_EQ(log.count("s.accept"), 0);
    EXPECT_EQ(log.count("s.attach"), 0);
    ::close(fd);

    // A rule that covers the peer lets it in.
    ListenerParams open = localListener();
    open.hba.addEntry(Vimu::IpAddrMask::fromStr("127.0.0.0/8"), Vimu::NetParams::HBAList::accessPlain);
    auto* second = new Listener_(log, &worker, open, true, "o.");
    server.listen(server.attach(second));
    const int fd2 = rawConnect(second->port());
    EXPECT_TRUE(log.waitFor("o.connect:1")) << log.dump();
    ::close(fd2);
}

TEST(NetThread, FortyNinthAttachFails)
{
    EventLog log;
    std::vector<std::unique_ptr<Conn>> conns;
    Conn extra(log, false);
    Vimu::NetThread thread("netLimit");
    for (int i = 0; i < Vimu::NetThread::maxAttachedClient; ++i) {
        conns.emplace_back(new Conn(log, false));
        thread.attach(conns.back().get());
    }
    EXPECT_VIMU_ERROR(thread.attach(&extra), 6103, "net: limit of connection number per thread reached");
    EXPECT_EQ(thread.sockets(Vimu::Timer(1.0)).count(), 48);
    // The others are still served.
    Vimu::Queue::Msg msg(7);
    thread.sendSessionMsg(conns[20]->connID(), msg, Vimu::Timer(kWait));
    EXPECT_EQ(log.count("msg:7:"), 1);
    thread.kill(conns[47]->connID());
    EXPECT_VIMU_ERROR(thread.attach(conns[0].get()), 6006, "doAttachSocket");
    for (auto& c : conns)
        thread.kill(c->connID());
    EXPECT_EQ(thread.sockets(Vimu::Timer(1.0)).count(), 0);
}

TEST(NetThread, KillAndMessagesToUnknownIds)
{
    EventLog log;
    Vimu::NetThread thread("netIds");
    thread.kill(123456789);
    EXPECT_VIMU_ERROR(thread.sendSessionMsg(123456789, Vimu::Queue::Msg(1), Vimu::Timer(kWait)), 6005,
                      "Sockets::socket. bad index");
    EXPECT_VIMU_ERROR(thread.attach(nullptr), 6007, "doAttachSocket");
    EXPECT_VIMU_ERROR(thread.sockets(Vimu::Timer(1.0)).socket(42), 6005, "Sockets::socket. bad index");
}

TEST(NetThread, ConnectFailuresReachOnError)
{
    EventLog log;
    Vimu::NetThread thread("netConnect");
    auto* c = new Conn(log, false, true);
    const int id = thread.attach(c);
    // Nothing listens on the port once the raw listener is gone.
    int freePort;
    {
        RawListener probe;
        freePort = probe.port();
    }
    try {
        thread.connectB(id, loopback(freePort));
        ADD_FAILURE() << "connected to a closed port";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 1);
        const std::string text = NetTest::str(e.msg());
        EXPECT_NE(text.find("Connect failed"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - NetTest::str(loopback(freePort)).size()), NetTest::str(loopback(freePort)));
    }
    EXPECT_EQ(log.count("error:0:1"), 1);
    EXPECT_GE(thread.sockets(Vimu::Timer(1.0)).find(id), 0);

    // The asynchronous form returns at once; the fence comes back once it was handled.
    thread.connectA(id, loopback(freePort));
    EXPECT_TRUE(thread.sendFenceMessage(Vimu::Timer(kWait)));
    EXPECT_EQ(log.count("error:0:1"), 2);
}

TEST(NetThread, FenceOnTheHomeThreadIsRefused)
{
    EventLog log;
    Conn c(log, false);
    Vimu::NetThread thread("netFence");
    std::atomic<int> fenced{-1};
    c.messageHook = [&](const Vimu::Queue::Msg&) { fenced = thread.sendFenceMessage(Vimu::Timer(kWait)) ? 1 : 0; };
    thread.attach(&c);
    thread.sendSessionMsg(c.connID(), Vimu::Queue::Msg(1), Vimu::Timer(kWait));
    EXPECT_EQ(fenced.load(), 0);
    thread.kill(c.connID());
}

TEST_F(NetThreadPair, EmptyAddressTakesAConnectionOffLine)
{
    startServer(false);
    Conn* c = connectClient(false);
    ASSERT_TRUE(log.waitFor("c.connect:0"));
    client.connectB(c->connID(), Vimu::String(""));
    EXPECT_EQ(log.count("c.disconnect:0"), 1);
    EXPECT_FALSE(c->isOnline());
    EXPECT_GE(client.sockets(Vimu::Timer(1.0)).find(c->connID()), 0);
    EXPECT_VIMU_ERROR(c->peerAddress(), 6102, "peerAddress: !intern");
}

TEST(NetThread, TickErrorsFollowThePolicy)
{
    EventLog log;
    // Declared before the thread: the hooks run until the thread has stopped.
    std::atomic<int> quietTicks{0};
    Vimu::NetThread thread("netTick");
    RawListener peer;
    auto* quiet = new Conn(log, false, true, Vimu::NetParams::Connection(), "q.");
    auto* failing = new Conn(log, false, true, Vimu::NetParams::Connection(), "f.");
    quiet->tickHook = [&] {
        if (quietTicks++ == 0)
            throw Vimu::Error(0);
    };
    failing->tickHook = [] { throw Vimu::errGeneralSystemFailure("tick failed"); };
    const int quietID = thread.attach(quiet);
    const int failingID = thread.attach(failing);
    thread.connectB(quietID, loopback(peer.port()));
    ASSERT_TRUE(quiet->isOnline());

    quiet->setTickTimer(0.01);
    failing->setTickTimer(0.01);

    // Code 0: off line, still attached; any other code: detached and, as it is owned,
    // destroyed.
    ASSERT_TRUE(log.waitFor("f.deleted")) << log.dump();
    EXPECT_TRUE(log.waitFor("q.disconnect:0"));
    EXPECT_TRUE(eventually([&] { return quietTicks.load() > 1; }));
    const auto list = thread.sockets(Vimu::Timer(1.0));
    EXPECT_GE(list.find(quietID), 0);
    EXPECT_LT(list.find(failingID), 0);
    EXPECT_EQ(log.count("f.detach"), 1);
}

TEST(NetThread, StoppedThreadRefusesSendsAndDropsPosts)
{
    EventLog log;
    Vimu::NetThread thread("netStop");
    auto* c = new Conn(log, false, true);
    const int id = thread.attach(c);
    thread.shutdown();
    // Shutting down detached (and so destroyed) the owned socket.
    EXPECT_EQ(log.count("detach"), 1);
    EXPECT_EQ(log.count("deleted"), 1);
    EXPECT_FALSE(thread.isRunning());
    thread.postSessionMsg(id, Vimu::Queue::Msg(3), Vimu::Timer(1.0));
    EXPECT_VIMU_ERROR(thread.sendSessionMsg(id, Vimu::Queue::Msg(3), Vimu::Timer(1.0)), 6011, nullptr);
}

TEST(NetThread, BusySocketsAreServedInTurn)
{
    EventLog log;
    Conn a(log, false), b(log, false);
    std::atomic<int> servedA{0}, servedB{0};
    Vimu::SyncEvent alwaysA(true), alwaysB(true);
    Vimu::NetThread thread("netTurns");
    a.externalHook = [&](unsigned) { ++servedA; };
    b.externalHook = [&](unsigned) { ++servedB; };
    Vimu::SyncBatch<4> batchA, batchB;
    batchA.add(alwaysA);
    batchB.add(alwaysB);
    a.setEventBatch(batchA);
    b.setEventBatch(batchB);
    thread.attach(&a);
    thread.attach(&b);
    // Both events stay set: without the move to the end of the list only the first would
    // ever be served.
    EXPECT_TRUE(eventually([&] { return servedA.load() > 20 && servedB.load() > 20; }));
    // Messages still get through between the events.
    thread.sendSessionMsg(a.connID(), Vimu::Queue::Msg(5), Vimu::Timer(kWait));
    thread.kill(a.connID());
    thread.kill(b.connID());
}

TEST(NetThread, SessionMessagesFollowTheConnectsPostedBeforeThem)
{
    EventLog log;
    RawListener peer;
    Conn c(log, false);
    Vimu::NetThread thread("netOrder");
    std::atomic<bool> release{false};
    std::atomic<int> onlineAtProbe{-1};
    c.messageHook = [&](const Vimu::Queue::Msg& msg) {
        if (msg.id() == 1)
            eventually([&] { return release.load(); });
        else if (msg.id() == 2)
            onlineAtProbe = c.isOnline() ? 1 : 0;
    };
    thread.attach(&c);
    // The thread is held in a message while a reconnect (off line, then to the peer) and a
    // message that relies on it are posted: all of them wait in the queues together.
    thread.postSessionMsg(c.connID(), Vimu::Queue::Msg(1), Vimu::Timer(kWait));
    ASSERT_TRUE(log.waitFor("msg:1:"));
    thread.connectA(c.connID(), Vimu::String(""));
    thread.connectA(c.connID(), loopback(peer.port()));
    thread.postSessionMsg(c.connID(), Vimu::Queue::Msg(2), Vimu::Timer(kWait));
    release = true;
    ASSERT_TRUE(eventually([&] { return onlineAtProbe.load() >= 0; })) << log.dump();
    EXPECT_EQ(onlineAtProbe.load(), 1) << log.dump();
    thread.kill(c.connID());
}

TEST(NetThread, BroadcastReachesEverySocket)
{
    EventLog log;
    Conn a(log, false, false, Vimu::NetParams::Connection(), "a."), b(log, false, false, Vimu::NetParams::Connection(), "b.");
    Vimu::NetThread thread("netBroadcast");
    thread.attach(&a);
    thread.attach(&b);
    Vimu::Queue::Msg msg(9);
    msg.data().append("xy", 2);
    thread.postBroadcastMsg(msg, Vimu::Timer(kWait));
    EXPECT_TRUE(log.waitFor("a.msg:9:xy"));
    EXPECT_TRUE(log.waitFor("b.msg:9:xy"));
    thread.kill(a.connID());
    thread.kill(b.connID());
}

TEST(NetThread, SessionMessageErrorsFollowThePolicy)
{
    EventLog log;
    Vimu::NetThread thread("netSession");
    auto* c = new Conn(log, false, true);
    const int id = thread.attach(c);
    c->messageHook = [](const Vimu::Queue::Msg& msg) {
        if (msg.id() == 2)
            throw Vimu::errInvalidArgument("bad message");
    };
    thread.sendSessionMsg(id, Vimu::Queue::Msg(1), Vimu::Timer(kWait));
    EXPECT_VIMU_ERROR(thread.sendSessionMsg(id, Vimu::Queue::Msg(2), Vimu::Timer(kWait)), 6005, "bad message");
    EXPECT_EQ(log.count("deleted"), 1);
}

TEST(NetThread, ListenFailureIsReportedAndRaised)
{
    EventLog log;
    Vimu::NetThread thread("netListen");
    RawListener taken;
    ListenerParams params(taken.port());
    params.setLocalBind(true);
    auto* l = new NetTest::Listener(log, &thread, params, false);
    const int id = thread.attach(l);
    try {
        thread.listen(id);
        ADD_FAILURE() << "listened on a port in use";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 10048);
        EXPECT_NE(NetTest::str(e.msg()).find("Bind socket failed. Port:"), std::string::npos);
    }
    EXPECT_EQ(log.count("s.lerror:1:10048"), 1);
    EXPECT_FALSE(l->isOnline());
    thread.kill(id);
    EXPECT_EQ(thread.sockets(Vimu::Timer(1.0)).count(), 0);
}

TEST_F(NetThreadPair, ResetByThePeerIsAReceiveError)
{
    startServer(false);
    const int fd = rawConnect(port);
    ASSERT_TRUE(log.waitFor("s.connect:1"));
    // Closing with unsent data in flight and no linger makes the system send a reset.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    ::close(fd);
    EXPECT_TRUE(log.waitFor("s.error:4:10054")) << log.dump();
    EXPECT_TRUE(log.waitFor("s.disconnect:0"));
}

TEST_F(NetThreadPair, TlsOnlyRuleRefusesPlainSessions)
{
    ListenerParams params = localListener();
    params.hba.addEntry(Vimu::IpAddrMask::fromStr("127.0.0.0/8"), Vimu::NetParams::HBAList::accessSSL);
    startServer(true, params);
    const int fd = rawConnect(port);
    sendAll(fd, frame("plain"));
    EXPECT_TRUE(log.waitFor("s.error:3:5")) << log.dump();
    EXPECT_EQ(log.count("s.recv:plain"), 0);
    EXPECT_EQ(readBytes(fd, 1, 2.0), "");
    ::close(fd);
}

TEST_F(NetThreadPair, KeepAlivePacketsGoOutWhileIdle)
{
    RawListener peer;
    Vimu::NetParams::Connection params;
    params.setKeepAlive(1.0);
    auto* c = new Conn(log, true, true, params, "c.");
    client.connectB(client.attach(c), loopback(peer.port()));
    const int fd = peer.accept();
    ASSERT_GE(fd, 0);
    // The service tasks run about once a second: the first empty packet comes after one
    // to two seconds.
    EXPECT_EQ(readBytes(fd, 8, kWait), frame(""));
    EXPECT_EQ(readBytes(fd, 8, kWait), frame(""));
    ::close(fd);
}

namespace {

class Udp : public Vimu::NetDatagram {
public:
    Udp(EventLog& log, std::string tag, int port = 0)
        : NetDatagram(true, false, Vimu::NetParams::Datagram(port)), zLog(log), zTag(std::move(tag))
    {
    }
    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot spot, const Vimu::Error& error) override
    {
        zLog.add(zTag + "error:" + std::to_string(spot) + ":" + std::to_string(error.code()));
    }
    void onRecv(const Vimu::IpAddr& from, Vimu::NetReceiver& in) override
    {
        const Vimu::Buffer<char, 1024>* data = in.data();
        zLog.add(zTag + "recv:" + std::string(data->constData(), data->length()) + "@" + NetTest::str(from.ipStr()));
    }
    void onOnline() override { zLog.add(zTag + "online"); }
    void onOffline() override { zLog.add(zTag + "offline"); }

private:
    EventLog& zLog;
    std::string zTag;
};

} // namespace

TEST(NetThread, DatagramEndpointsExchangeData)
{
    EventLog log;
    Vimu::NetThread a("netUdpA"), b("netUdpB");
    auto* first = new Udp(log, "1.");
    auto* second = new Udp(log, "2.");
    a.attach(first);
    b.attach(second);
    EXPECT_EQ(log.count("1.online"), 1);
    const Vimu::IpAddr to(Vimu::IpAddr::Loopback, second->address().port());
    Vimu::Buffer<char, 1024> data("12345678ping", 12);
    first->sendData(to, data);
    EXPECT_TRUE(log.waitFor("2.recv:ping@127.0.0.1")) << log.dump();
    // A datagram to a port where nobody listens comes back refused; the endpoint carries on.
    int closedPort;
    {
        Vimu::NetSocket::SocketInternal record(Vimu::NetParams::Datagram(0));
        closedPort = record.localAddress().port();
    }
    first->sendData(Vimu::IpAddr(Vimu::IpAddr::Loopback, static_cast<std::uint16_t>(closedPort)), data);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Vimu::Buffer<char, 1024> back("12345678pong", 12);
    second->sendData(Vimu::IpAddr(Vimu::IpAddr::Loopback, first->address().port()), back);
    EXPECT_TRUE(log.waitFor("1.recv:pong@127.0.0.1")) << log.dump();
    EXPECT_EQ(log.count("1.error", true), 0);
    EXPECT_VIMU_ERROR(a.listen(first->connID()), 6005, "NetSocket::castListener");
    a.kill(first->connID());
    EXPECT_EQ(log.count("1.offline"), 1);
}
