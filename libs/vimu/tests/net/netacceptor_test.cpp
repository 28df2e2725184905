// Acceptors and their ports: spreading accepted connections over worker threads, retiring
// idle workers, look-ups and posts by id and peer, and the delayed hand-over.

#include <vimu/netacceptor.h>
#include <vimu/netsend.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/netpeer.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

using namespace VimuTest;
using Vimu::NetSocket;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new NetTest::LibraryEnvironment);

// What a port made and what it was told; shared with the test, which outlives the port.
struct PortLog {
    mutable std::mutex lock;
    std::vector<NetLogRef> connections;
    std::vector<std::string> firstBytes;
    std::vector<std::pair<int, Vimu::Error>> errors;
    // Given to every session the port makes.
    std::function<void(LoggingConnection&, const Vimu::Queue::Msg&)> messageHook;
    // Sessions leave from within onDisconnect instead of through a message.
    bool leaveInDisconnect = false;

    std::size_t connectionCount() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return connections.size();
    }
    NetLogRef connection(std::size_t i) const
    {
        std::lock_guard<std::mutex> hold(lock);
        return connections.at(i);
    }
    std::size_t errorCount() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return errors.size();
    }
};
using PortLogRef = std::shared_ptr<PortLog>;

Vimu::NetParams::Listener loopbackPort(int port = 0)
{
    Vimu::NetParams::Listener p(port);
    p.setLocalBind(true);
    return p;
}

LoggingConnection* newSession(const PortLogRef& log, const Vimu::NetParams::Connection& params)
{
    auto session = std::make_shared<NetLog>();
    auto* c = new LoggingConnection(session, true, true, params);
    c->echo = true;
    std::lock_guard<std::mutex> hold(log->lock);
    c->dropOnDisconnect = !log->leaveInDisconnect;
    c->leaveInDisconnect = log->leaveInDisconnect;
    c->onMessageHook = log->messageHook;
    log->connections.push_back(session);
    return c;
}

class InstantPort : public Vimu::NetInstantAcceptorPort {
public:
    InstantPort(PortLogRef log, const Vimu::String& name, int connPerThread,
                const Vimu::NetParams::Listener& listener = loopbackPort())
        : NetInstantAcceptorPort(name, connPerThread, listener), zLog(std::move(log))
    {
    }
    Vimu::NetConnection* createConnection(const Vimu::NetParams::Connection& params) override
    {
        return newSession(zLog, params);
    }
    void onError(Spot spot, const Vimu::Error& error) override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->errors.emplace_back(spot, error);
    }

private:
    PortLogRef zLog;
};

// Reads a 4-byte protocol word from the first packet and leaves the rest to the session.
class DelayedPort : public Vimu::NetDeleayedAcceptor {
public:
    DelayedPort(PortLogRef log, double deadline) : NetDeleayedAcceptor("delayed", 4, loopbackPort()), zLog(std::move(log))
    {
        setHandoverDeadline(deadline);
    }
    Vimu::NetConnection* createConnection(Vimu::NetReceiver& first, const Vimu::NetParams::Connection& params) override
    {
        const char* word = first.zGetData(4);
        {
            std::lock_guard<std::mutex> hold(zLog->lock);
            zLog->firstBytes.emplace_back(word, 4);
        }
        return newSession(zLog, params);
    }
    void onError(Spot spot, const Vimu::Error& error) override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->errors.emplace_back(spot, error);
    }

private:
    PortLogRef zLog;
};

int listeningPort(Vimu::NetAbstraAcceptorPort* port)
{
    return port->address().port();
}

int localPortOf(const RawSocket& s)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

} // namespace

TEST(NetAcceptor, SpreadsConnectionsOverWorkersAndRetiresIdleOnes)
{
    auto log = std::make_shared<PortLog>();
    Vimu::NetAcceptor acceptor;
    EXPECT_EQ(text(acceptor.thread().threadName()), "acceptor");
    auto* port = new InstantPort(log, "pairs", 2);
    acceptor.attachPort(port);
    acceptor.start();

    std::vector<RawSocket> peers;
    for (int i = 0; i < 5; ++i) {
        peers.push_back(RawSocket::connectTo(listeningPort(port)));
        // Each session answers before the next peer comes: acceptance order is fixed.
        peers.back().send(NetTest::frame("hi"));
        ASSERT_EQ(hex(peers.back().recv(10)), hex(NetTest::frame("hi")));
    }
    ASSERT_EQ(log->connectionCount(), 5u);
    EXPECT_EQ(port->threadCount(), 3);

    std::map<int, int> perThread;
    for (std::size_t i = 0; i < 5; ++i) {
        const NetLogRef session = log->connection(i);
        EXPECT_EQ(session->read([](const NetLog& l) { return l.threadName; }), "pairs");
        EXPECT_EQ(session->read([](const NetLog& l) { return l.connects; }), std::vector<bool>{true});
        ++perThread[session->read([](const NetLog& l) { return l.threadID; })];
    }
    ASSERT_EQ(perThread.size(), 3u);
    std::multiset<int> sizes;
    for (const auto& [id, n] : perThread)
        sizes.insert(n);
    EXPECT_EQ(sizes, (std::multiset<int>{1, 2, 2}));

    // The sessions leave when their peers go; the idle workers follow, one a second.
    peers.clear();
    ASSERT_TRUE(NetTest::eventually([&] { return port->threadCount() == 0; }, 20.0));
    ASSERT_TRUE(NetTest::eventually([&] {
        for (std::size_t i = 0; i < 5; ++i)
            if (!log->connection(i)->isDestroyed())
                return false;
        return true;
    }));
    EXPECT_EQ(log->errorCount(), 0u);
}

// Past its bound of worker threads a port refuses a peer at once (closes it and says so)
// instead of starting yet another thread; the peers it serves go on.
TEST(NetAcceptor, WorkerThreadCapRefusesFurtherPeers)
{
    auto log = std::make_shared<PortLog>();
    Vimu::NetAcceptor acceptor;
    auto* port = new InstantPort(log, "capped", 1);
    port->setMaxThreads(2);
    acceptor.attachPort(port);
    acceptor.start();

    std::vector<RawSocket> served;
    for (int i = 0; i < 2; ++i) {
        served.push_back(RawSocket::connectTo(listeningPort(port)));
        served.back().send(NetTest::frame("hi"));
        ASSERT_EQ(hex(served.back().recv(10)), hex(NetTest::frame("hi")));
    }
    RawSocket refused = RawSocket::connectTo(listeningPort(port));
    EXPECT_TRUE(refused.waitClosed(5.0));
    EXPECT_EQ(port->threadCount(), 2);
    ASSERT_TRUE(NetTest::eventually([&] { return log->errorCount() == 1; }));
    {
        std::lock_guard<std::mutex> hold(log->lock);
        EXPECT_EQ(log->errors[0].first, Vimu::NetSocket::spotAccept);
        EXPECT_EQ(log->errors[0].second.code(), 6103);
    }
    served[0].send(NetTest::frame("on"));
    EXPECT_EQ(hex(served[0].recv(10)), hex(NetTest::frame("on")));
}

// A worker held up in a callback does not hold up the acceptor: the connection offered to it
// goes to another worker after the hand-over time-out, and later ones pass it over at once
// until it is back.
TEST(NetAcceptor, BusyWorkerIsPassedOver)
{
    auto log = std::make_shared<PortLog>();
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    log->messageHook = [&](LoggingConnection&, const Vimu::Queue::Msg&) {
        held = true;
        NetTest::eventually([&] { return release.load(); }, 30.0);
    };
    Vimu::NetAcceptor acceptor;
    auto* port = new InstantPort(log, "busy", 8);
    port->setHandOverTimeout(0.2);
    acceptor.attachPort(port);
    acceptor.start();

    RawSocket stuck = RawSocket::connectTo(listeningPort(port));
    stuck.send(NetTest::frame("hi"));
    ASSERT_EQ(hex(stuck.recv(10)), hex(NetTest::frame("hi")));
    ASSERT_TRUE(acceptor.postMessage(log->connection(0)->read([](const NetLog& l) { return l.connID; }),
                                     Vimu::Queue::Msg(1), Vimu::Timer(5.0)));
    ASSERT_TRUE(NetTest::eventually([&] { return held.load(); }));

    std::vector<RawSocket> others;
    for (int i = 0; i < 3; ++i) {
        const Vimu::Timer took;
        others.push_back(RawSocket::connectTo(listeningPort(port)));
        others.back().send(NetTest::frame("on"));
        EXPECT_EQ(hex(others.back().recv(10)), hex(NetTest::frame("on")));
        EXPECT_LT(took.elapsedSec(), 3.0);
    }
    EXPECT_EQ(port->threadCount(), 2);
    EXPECT_EQ(log->connectionCount(), 4u);

    release = true;
    stuck.send(NetTest::frame("back"));
    EXPECT_EQ(hex(stuck.recv(12)), hex(NetTest::frame("back")));
    EXPECT_EQ(log->errorCount(), 0u);
}

// Connects that come all at once wait for the acceptor rather than being refused: every
// one of a burst of 300 is served.
TEST(NetAcceptor, BurstOfConnectsIsServedInFull)
{
    auto log = std::make_shared<PortLog>();
    Vimu::NetAcceptor acceptor;
    auto* port = new InstantPort(log, "burst", Vimu::NetThread::maxAttachedClient);
    acceptor.attachPort(port);
    acceptor.start();

    constexpr int perClient = 75;
    const int at = listeningPort(port);
    std::vector<std::vector<RawSocket>> peers(4);
    std::vector<std::thread> clients;
    for (auto& mine : peers)
        clients.emplace_back([&mine, at] {
            for (int i = 0; i < perClient; ++i)
                mine.push_back(RawSocket::connectTo(at));
        });
    for (std::thread& t : clients)
        t.join();
    int served = 0;
    for (auto& mine : peers)
        for (RawSocket& peer : mine)
            peer.send(NetTest::frame("hi"));
    for (auto& mine : peers)
        for (RawSocket& peer : mine)
            served += peer.recv(10, 10.0) == NetTest::frame("hi") ? 1 : 0;
    EXPECT_EQ(served, 4 * perClient);
    EXPECT_EQ(log->connectionCount(), static_cast<std::size_t>(4 * perClient));
    EXPECT_EQ(log->errorCount(), 0u);
}

// The acceptor does not wait for workers to attach what it accepts: while every worker is
// held up in a callback, a burst of connects is still accepted at once, and each peer is
// served once the workers are back (or by a worker started for it meanwhile).
TEST(NetAcceptor, BurstIsAcceptedWhileWorkersAreBusy)
{
    auto log = std::make_shared<PortLog>();
    std::atomic<int> held{0};
    std::atomic<bool> release{false};
    log->messageHook = [&](LoggingConnection&, const Vimu::Queue::Msg&) {
        ++held;
        NetTest::eventually([&] { return release.load(); }, 30.0);
    };
    Vimu::NetAcceptor acceptor;
    auto* port = new InstantPort(log, "held", 8);
    port->setMaxThreads(2);
    // Long enough that nothing is passed over while the test looks.
    port->setHandOverTimeout(20.0);
    acceptor.attachPort(port);
    acceptor.start();

    // Two workers, each held up in a callback of its first session.
    std::vector<RawSocket> first;
    for (int i = 0; i < 9; ++i) {
        first.push_back(RawSocket::connectTo(listeningPort(port)));
        first.back().send(NetTest::frame("hi"));
        ASSERT_EQ(hex(first.back().recv(10)), hex(NetTest::frame("hi")));
    }
    ASSERT_EQ(port->threadCount(), 2);
    // One session on each worker is held.
    std::set<int> workers;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const NetLogRef session = log->connection(i);
        if (!workers.insert(session->read([](const NetLog& l) { return l.threadID; })).second)
            continue;
        ASSERT_TRUE(acceptor.postMessage(session->read([](const NetLog& l) { return l.connID; }), Vimu::Queue::Msg(1),
                                         Vimu::Timer(5.0)));
    }
    ASSERT_EQ(workers.size(), 2u);
    ASSERT_TRUE(NetTest::eventually([&] { return held.load() == 2; }));

    // Room is left for 7 more on the two workers together.
    constexpr int burst = 6;
    const Vimu::Timer took;
    std::vector<RawSocket> more;
    for (int i = 0; i < burst; ++i)
        more.push_back(RawSocket::connectTo(listeningPort(port)));
    EXPECT_TRUE(NetTest::eventually([&] { return log->connectionCount() == 9u + burst; }, 5.0));
    EXPECT_LT(took.elapsedSec(), 5.0);
    EXPECT_EQ(held.load(), 2);

    release = true;
    for (RawSocket& peer : more)
        peer.send(NetTest::frame("on"));
    for (RawSocket& peer : more)
        EXPECT_EQ(hex(peer.recv(10)), hex(NetTest::frame("on")));
    EXPECT_EQ(log->errorCount(), 0u);
}

// A worker that cannot take a connection posted to it (it is full) closes it: the peer sees
// the close, the session is destroyed, and the next peer is served once there is room.
TEST(NetAcceptor, FullWorkerClosesWhatItCannotTake)
{
    // Declared first: the server's worker lets them go before they are destroyed.
    std::vector<std::unique_ptr<LoggingConnection>> fillers;
    NetServer server;
    for (int i = 0; i < Vimu::NetThread::maxAttachedClient; ++i) {
        fillers.emplace_back(new LoggingConnection(std::make_shared<NetLog>(), false, true));
        server.worker.attach(fillers.back().get());
    }

    RawSocket refused = RawSocket::connectTo(server.port());
    EXPECT_TRUE(refused.waitClosed(10.0));
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1u; }));
    EXPECT_TRUE(NetTest::eventually([&] { return server.accepted(0)->read([](const NetLog& l) { return l.destroyed; }); }));

    server.worker.kill(fillers.back()->connID());
    RawSocket served = RawSocket::connectTo(server.port());
    served.send(NetTest::frame("hi"));
    EXPECT_EQ(hex(served.recv(10)), hex(NetTest::frame("hi")));
}

// Sessions that leave from within onDisconnect (as HTTP sessions do) free their place on the
// worker: a capped port serves peer after peer that closes, whether by FIN or by reset.
TEST(NetAcceptor, ClosedSessionsFreeTheirPlace)
{
    auto log = std::make_shared<PortLog>();
    log->leaveInDisconnect = true;
    Vimu::NetAcceptor acceptor;
    auto* port = new InstantPort(log, "turnover", 2);
    port->setMaxThreads(1);
    acceptor.attachPort(port);
    acceptor.start();

    for (int i = 0; i < 8; ++i) {
        RawSocket peer = RawSocket::connectTo(listeningPort(port));
        peer.send(NetTest::frame("hi"));
        ASSERT_EQ(hex(peer.recv(10)), hex(NetTest::frame("hi"))) << "peer " << i;
        if (i % 2) {
            const linger reset{1, 0};
            ::setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        peer.close();
        ASSERT_TRUE(NetTest::eventually([&] {
            return log->connection(static_cast<std::size_t>(i))->read([](const NetLog& l) { return l.destroyed; });
        })) << "peer " << i;
    }
    EXPECT_EQ(log->errorCount(), 0u);
    EXPECT_EQ(port->threadCount(), 1);
}

TEST(NetAcceptor, PortsByNameAndUnknownIds)
{
    auto log = std::make_shared<PortLog>();
    Vimu::NetAcceptor acceptor;
    auto* first = new InstantPort(log, "control", 4);
    acceptor.attachPort(first);
    auto* twin = new InstantPort(log, "control", 4);
    EXPECT_VIMU_ERROR(acceptor.attachPort(twin), 6006, "Same acceptor port already existed");
    delete twin; // refused: still ours

    EXPECT_EQ(acceptor.port(Vimu::String("control")), first);
    EXPECT_EQ(acceptor.port(Vimu::String("Control")), nullptr);
    EXPECT_EQ(acceptor.port(Vimu::String("absent")), nullptr);
    EXPECT_EQ(first->acceptor(), &acceptor);

    Vimu::Ref<Vimu::NetThread> thread;
    int connID = -1;
    EXPECT_FALSE(acceptor.postMessage(123456, Vimu::Queue::Msg(1), Vimu::Timer(1.0)));
    EXPECT_FALSE(acceptor.searchByID(123456, thread, Vimu::Timer(1.0)));
    EXPECT_FALSE(acceptor.searchByPeerAddr(Vimu::IpAddr(127, 0, 0, 1, 0), thread, connID, Vimu::Timer(1.0)));
    EXPECT_EQ(connID, 0);
    EXPECT_TRUE(thread.isEmpty());

    // A port's defaults for its sessions: its runtime, the listener's socket and TLS
    // settings, the standard connect time-out and no proxy.
    const Vimu::NetParams::Connection p = first->defConnParams();
    EXPECT_EQ(p.runtime, Vimu::NetParams::ConnectionRuntime());
    EXPECT_EQ(p.socket, first->params().socket);
    EXPECT_EQ(p.connect.connectTimeout, Vimu::NetParams::defConnectTimeout);
    EXPECT_TRUE(p.connect.address.isEmpty());
}

TEST(NetAcceptor, FindsAndMessagesConnectionsByIdAndPeer)
{
    auto log = std::make_shared<PortLog>();
    Vimu::NetAcceptor acceptor;
    auto* port = new InstantPort(log, "lookup", 8);
    acceptor.attachPort(port);
    acceptor.start();

    RawSocket a = RawSocket::connectTo(listeningPort(port));
    ASSERT_TRUE(NetTest::eventually([&] { return log->connectionCount() == 1; }));
    RawSocket b = RawSocket::connectTo(listeningPort(port));
    ASSERT_TRUE(NetTest::eventually([&] { return log->connectionCount() == 2 && log->connection(1)->connectCount() == 1; }));
    const int idA = log->connection(0)->connID;
    const int idB = log->connection(1)->connID;

    Vimu::Ref<Vimu::NetThread> thread;
    int found = 0;
    ASSERT_TRUE(acceptor.searchByPeerAddr(Vimu::IpAddr(127, 0, 0, 1, localPortOf(b)), thread, found, Vimu::Timer(5.0)));
    EXPECT_EQ(found, idB);
    ASSERT_TRUE(acceptor.searchByPeerAddr(Vimu::IpAddr(127, 0, 0, 1, 0), thread, found, Vimu::Timer(5.0)));
    EXPECT_TRUE(found == idA || found == idB);
    EXPECT_FALSE(acceptor.searchByPeerAddr(Vimu::IpAddr(127, 0, 0, 2, 0), thread, found, Vimu::Timer(5.0)));

    Vimu::Ref<Vimu::NetThread> home;
    ASSERT_TRUE(acceptor.searchByID(idA, home, Vimu::Timer(5.0)));
    EXPECT_GE(home.obj()->sockets(Vimu::Timer(5.0)).find(idA), 0);

    EXPECT_TRUE(acceptor.postMessage(idA, Vimu::Queue::Msg(41), Vimu::Timer(5.0)));
    acceptor.postBroadCastMessage(Vimu::Queue::Msg(42), Vimu::Timer(5.0));
    const NetLogRef sessionA = log->connection(0);
    const NetLogRef sessionB = log->connection(1);
    ASSERT_TRUE(NetTest::eventually([&] {
        return sessionA->read([](const NetLog& l) { return l.messages.size(); }) == 2 &&
               sessionB->read([](const NetLog& l) { return l.messages.size(); }) == 1;
    }));
    EXPECT_EQ(sessionA->read([](const NetLog& l) { return l.messages; }), (std::vector<int>{41, 42}));
    EXPECT_EQ(sessionB->read([](const NetLog& l) { return l.messages; }), (std::vector<int>{42}));
}

TEST(NetAcceptor, DelayedPortHandsTheSocketOverOnTheFirstPacket)
{
    auto log = std::make_shared<PortLog>();
    Vimu::NetAcceptor acceptor;
    auto* port = new DelayedPort(log, Vimu::NetDeleayedAcceptor::defHandoverDeadline);
    acceptor.attachPort(port);
    acceptor.start();

    RawSocket peer = RawSocket::connectTo(listeningPort(port));
    peer.send(NetTest::frame("HELOrest of the first") + NetTest::frame("second"));
    // The session echoes what it receives: the unread rest of the first packet, then the
    // second packet, both over the socket it took over.
    EXPECT_EQ(peer.recv(8 + 17 + 8 + 6), NetTest::frame("rest of the first") + NetTest::frame("second"));

    ASSERT_EQ(log->connectionCount(), 1u);
    const NetLogRef session = log->connection(0);
    EXPECT_EQ(session->read([](const NetLog& l) { return l.connects; }), std::vector<bool>{true});
    EXPECT_EQ(session->read([](const NetLog& l) { return l.attaches; }), 1);
    {
        std::lock_guard<std::mutex> hold(log->lock);
        EXPECT_EQ(log->firstBytes, std::vector<std::string>{"HELO"});
    }
    // The temporary connection is gone; only the session is left on the worker.
    Vimu::Ref<Vimu::NetThread> home;
    ASSERT_TRUE(port->searchByID(session->connID, home, Vimu::Timer(5.0)));
    ASSERT_TRUE(NetTest::eventually([&] { return home.obj()->sockets(Vimu::Timer(5.0)).count() == 1; }));
    EXPECT_EQ(port->threadCount(), 1);
    EXPECT_EQ(log->errorCount(), 0u);
}

TEST(NetAcceptor, DelayedPortClosesASilentPeer)
{
    auto log = std::make_shared<PortLog>();
    Vimu::NetAcceptor acceptor;
    auto* port = new DelayedPort(log, 1.0);
    acceptor.attachPort(port);
    acceptor.start();

    RawSocket peer = RawSocket::connectTo(listeningPort(port));
    EXPECT_TRUE(peer.waitClosed(15.0));
    EXPECT_EQ(log->connectionCount(), 0u);
    EXPECT_EQ(log->errorCount(), 0u);
    ASSERT_TRUE(NetTest::eventually([&] { return port->threadCount() == 0; }));
}

TEST(NetAcceptor, StartStopsAtTheFirstPortThatCannotListen)
{
    NetTest::RawListener taken; // holds its port on 127.0.0.1
    auto log = std::make_shared<PortLog>();
    auto blockedLog = std::make_shared<PortLog>();
    Vimu::NetAcceptor acceptor;
    auto* first = new InstantPort(log, "first", 4);
    auto* blocked = new InstantPort(blockedLog, "blocked", 4, loopbackPort(taken.port()));
    auto* last = new InstantPort(log, "last", 4);
    acceptor.attachPort(first);
    acceptor.attachPort(blocked);
    acceptor.attachPort(last);

    try {
        acceptor.start();
        ADD_FAILURE() << "start succeeded";
    } catch (const Vimu::Error& e) {
        EXPECT_NE(text(e.msg()).find("Bind socket failed. Port:"), std::string::npos) << text(e.msg());
    }
    ASSERT_EQ(blockedLog->errorCount(), 1u);
    EXPECT_EQ(blockedLog->errors[0].first, NetSocket::spotSetupListen);
    EXPECT_TRUE(first->isOnline());
    EXPECT_FALSE(blocked->isOnline());
    EXPECT_FALSE(last->isOnline());

    // stop destroys the ports; the acceptor forgets them.
    acceptor.stop();
    EXPECT_EQ(acceptor.port(Vimu::String("first")), nullptr);
}
