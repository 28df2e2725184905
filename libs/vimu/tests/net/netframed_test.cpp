// The framed packet stream and the opening hello, on loopback: what goes over the wire and
// what reaches doRecv.

#include <vimu/ipaddrmask.h>
#include <vimu/netconnection.h>
#include <vimu/netparams.h>
#include <vimu/netthread.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/netecho.h"
#include "support/netpeer.h"

#include <string>

using namespace VimuTest;
using Vimu::NetParams::HBAList;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new NetTest::LibraryEnvironment);

// A connecting connection on a thread of its own.
struct Client {
    explicit Client(bool framed = true, const Vimu::NetParams::Connection& params = Vimu::NetParams::Connection())
        : thread("client")
    {
        connection = new LoggingConnection(log, true, framed, params);
        thread.attach(connection);
    }
    void connect(const Vimu::String& address) { thread.connectB(connection->connID(), address); }

    NetLogRef log = std::make_shared<NetLog>();
    Vimu::NetThread thread;
    LoggingConnection* connection;
};

std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

} // namespace

TEST(NetFramed, TwoThreadsExchangeEmptySmallAndLargePackets)
{
    NetServer server;
    Client client;
    client.connect(server.address());

    const std::string large = pattern(1 << 20);
    client.connection->sendData(framedBuffer(""));
    client.connection->sendData(framedBuffer("x"));
    client.connection->sendData(framedBuffer(large));

    // The server echoes each packet: both directions carry all three unchanged.
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->packetCount() == 3; }));
    NetLogRef accepted = server.accepted(0);
    ASSERT_EQ(accepted->packetCount(), 3u);
    for (const NetLogRef& side : {accepted, client.log}) {
        EXPECT_EQ(side->packet(0), "");
        EXPECT_EQ(side->packet(1), "x");
        EXPECT_TRUE(side->packet(2) == large);
    }
}

TEST(NetFramed, PacketsAreCutAsTheyArrive)
{
    NetServer server(true, {.echo = false});
    RawSocket raw = RawSocket::connectTo(server.port());
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1; }));
    NetLogRef log = server.accepted(0);

    // The bytes 01 FF EE EE 00 00 00 00 are one empty packet.
    raw.send(std::string("\x01\xFF\xEE\xEE\0\0\0\0", 8));
    ASSERT_TRUE(NetTest::eventually([&] { return log->packetCount() == 1; }));
    EXPECT_EQ(log->packet(0), "");

    // Two packets in one write: two deliveries, in order.
    raw.send(NetTest::frame("first") + NetTest::frame("second"));
    ASSERT_TRUE(NetTest::eventually([&] { return log->packetCount() == 3; }));
    EXPECT_EQ(log->packet(1), "first");
    EXPECT_EQ(log->packet(2), "second");

    // One packet in three writes (the header itself split): delivered once, whole.
    const std::string wire = NetTest::frame("split over three reads");
    raw.send(wire.substr(0, 5));
    Vimu::Thread::sleep(Vimu::Timer(0.1));
    raw.send(wire.substr(5, 7));
    Vimu::Thread::sleep(Vimu::Timer(0.1));
    EXPECT_EQ(log->packetCount(), 3u);
    raw.send(wire.substr(12));
    ASSERT_TRUE(NetTest::eventually([&] { return log->packetCount() == 4; }));
    EXPECT_EQ(log->packet(3), "split over three reads");
    Vimu::Thread::sleep(Vimu::Timer(0.1));
    EXPECT_EQ(log->packetCount(), 4u);
}

TEST(NetFramed, BrokenHeaderIsAProtocolViolationThatClosesTheConnection)
{
    struct Case {
        const char* name;
        std::string header;
    };
    auto header = [](std::uint32_t signature, std::int32_t length) {
        std::string h(8, '\0');
        std::memcpy(h.data(), &signature, 4);
        std::memcpy(h.data() + 4, &length, 4);
        return h;
    };
    const Case cases[] = {
        {"bad signature", std::string("\x01\xFF\xEE\xEF\0\0\0\0", 8)},
        {"negative length", header(0xEEEEFF01u, -1)},
        {"length above the 64 MiB default", header(0xEEEEFF01u, (64 << 20) + 1)},
        {"largest length", header(0xEEEEFF01u, 0x7FFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetServer server(true, {.echo = false});
        RawSocket raw = RawSocket::connectTo(server.port());
        // A good packet first: what came before the broken header is delivered.
        raw.send(NetTest::frame("ok") + c.header + "tail");
        EXPECT_TRUE(raw.waitClosed());
        ASSERT_EQ(server.acceptedCount(), 1u);
        NetLogRef log = server.accepted(0);
        ASSERT_TRUE(NetTest::eventually([&] { return log->isDestroyed(); }));
        EXPECT_EQ(log->read([](const NetLog& l) { return l.violations; }), 1);
        ASSERT_EQ(log->packetCount(), 1u);
        EXPECT_EQ(log->packet(0), "ok");
    }
}

TEST(NetFramed, LengthLimitIsConfigurable)
{
    NetServer server(true, {.echo = false, .prepare = [](LoggingConnection& c) { c.setMaxPacketLength(1000); }});
    RawSocket raw = RawSocket::connectTo(server.port());
    raw.send(NetTest::frame(std::string(1000, 'a')));
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1 && server.accepted(0)->packetCount() == 1; }));
    raw.send(NetTest::frame(std::string(1001, 'b')));
    EXPECT_TRUE(raw.waitClosed());
    NetLogRef log = server.accepted(0);
    ASSERT_TRUE(NetTest::eventually([&] { return log->isDestroyed(); }));
    EXPECT_EQ(log->read([](const NetLog& l) { return l.violations; }), 1);
    EXPECT_EQ(log->packetCount(), 1u);

    LoggingConnection unattached(std::make_shared<NetLog>(), false, true);
    EXPECT_EQ(unattached.maxPacketLength(), 64 << 20);
}

TEST(NetFramed, ProtocolViolationAcceptedBySocketKeepsItAttached)
{
    NetServer server(true, {.echo = false, .acceptViolations = true});
    RawSocket raw = RawSocket::connectTo(server.port());
    raw.send(std::string("\x01\xFF\xEE\xEF\0\0\0\0", 8));
    EXPECT_TRUE(raw.waitClosed());
    NetLogRef log = server.accepted(0);
    // Off line first, then asked.
    ASSERT_TRUE(NetTest::eventually([&] { return log->read([](const NetLog& l) { return l.violations; }) == 1; }));
    EXPECT_EQ(log->disconnectCount(), 1u);
    Vimu::Thread::sleep(Vimu::Timer(0.1));
    EXPECT_FALSE(log->isDestroyed());
    EXPECT_EQ(server.worker.sockets(Vimu::Timer(5.0)).count(), 1);
}

TEST(NetFramed, HelloAnswerCarriesTheAccessRules)
{
    struct Case {
        const char* name;
        int rule; // -1: no rules
        const char* mode;
        const char* answer;
        bool staysOpen;
    };
    const Case cases[] = {
        // Bits 0-1: no TLS layer, plain only; bits 2-3: what the rules allow this peer.
        {"no rules", -1, "whole", "01ffbbee01000d00", true},
        {"plain rule", HBAList::accessPlain, "whole", "01ffbbee01000500", true},
        {"ssl rule", HBAList::accessSSL, "whole", "01ffbbee01000900", false},
        {"hello in two pieces", -1, "split", "01ffbbee01000d00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vimu::NetParams::Listener params = NetServer::loopback();
        if (c.rule >= 0)
            params.hba.addEntry(Vimu::IpAddrMask::fromStr("127.0.0.0/8"), c.rule);
        NetServer server(true, params);
        const std::vector<std::string> lines = runHelloPeer(server.port(), c.mode);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("answer ") + c.answer);
        ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1; }));
        NetLogRef log = server.accepted(0);
        if (c.staysOpen) {
            // The stream goes on after the hello: the echo of a packet comes back.
            EXPECT_EQ(lines[1], "echo " + hex(NetTest::frame("ping")));
            EXPECT_EQ(log->errorCount(), 0u);
        } else {
            EXPECT_EQ(lines[1], "closed");
            ASSERT_TRUE(NetTest::eventually([&] { return log->errorCount() == 1; }));
            EXPECT_EQ(log->error(0).first, Vimu::NetSocket::spotAccept);
            EXPECT_EQ(log->error(0).second.code(), 5);
            EXPECT_EQ(text(log->error(0).second.msg()), "Non-SSL connections are disabled by HBA rules");
            EXPECT_EQ(log->packetCount(), 0u);
        }
    }
}

TEST(NetFramed, HelloPrefixThatTurnsIntoAPacketIsTheStream)
{
    // 01 FF is where the hello and a packet header agree: the server has to wait for the
    // third byte before it knows which one it got.
    NetServer server(true, {.echo = false});
    RawSocket raw = RawSocket::connectTo(server.port());
    const std::string wire = NetTest::frame("after two bytes");
    raw.send(wire.substr(0, 2));
    Vimu::Thread::sleep(Vimu::Timer(0.1));
    raw.send(wire.substr(2));
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1 && server.accepted(0)->packetCount() == 1; }));
    EXPECT_EQ(server.accepted(0)->packet(0), "after two bytes");
    // A complete packet that arrived with the first read is not left waiting for more.
    RawSocket second = RawSocket::connectTo(server.port());
    second.send(NetTest::frame(""));
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 2 && server.accepted(1)->packetCount() == 1; }));
}

TEST(NetFramed, UnframedConnectionTakesHelloBytesAsData)
{
    NetServer server(false, {.echo = false});
    RawSocket raw = RawSocket::connectTo(server.port());
    const std::string hello("\x01\xFF\xBB\xEE\x01\x02\x03\x04", 8);
    raw.send(hello);
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1 && server.accepted(0)->packetCount() >= 1; }));
    std::string got;
    ASSERT_TRUE(NetTest::eventually([&] {
        got.clear();
        server.accepted(0)->read([&](const NetLog& l) {
            for (const std::string& p : l.packets)
                got += p;
            return 0;
        });
        return got.size() >= 8;
    }));
    EXPECT_EQ(got, hello);
    EXPECT_FALSE(raw.readable(0.1));
}

TEST(NetFramed, SendThatCannotCompleteTimesOut)
{
    NetTest::RawListener sink; // accepts, never reads
    Vimu::NetParams::Connection params;
    params.setSendTimeout(0.5);
    Client client(true, params);
    client.connect(NetTest::loopback(sink.port()));
    RawSocket peer(sink.accept());

    // All 8 + 48 MiB bytes count as "to send": the header goes out with the payload.
    const Vimu::Buffer<char, 1024> big = framedBuffer(std::string(48 << 20, 'z'));
    try {
        client.connection->sendData(big);
        ADD_FAILURE() << "the send completed";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6110);
        const std::string t = text(e.msg());
        EXPECT_EQ(t.rfind("SocketInternal::sendData timeout after ", 0), 0u) << t;
        EXPECT_NE(t.find(" tried "), std::string::npos) << t;
        EXPECT_NE(t.find(" size 50331656 sent "), std::string::npos) << t;
        EXPECT_NE(t.find(": send subCode: 6004, peer: " + text(NetTest::loopback(sink.port()))), std::string::npos) << t;
    }
}

TEST(NetFramed, DatagramEndpointKeepsReceivingAfterARefusedSend)
{
    // A port where nothing listens: the system answers the datagram with a refusal that
    // shows up on the endpoint's next read.
    const int closedPort = [] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }();

    Vimu::NetThread net("udp");
    NetLogRef aLog = std::make_shared<NetLog>();
    NetLogRef bLog = std::make_shared<NetLog>();
    auto* a = new LoggingDatagram(aLog, true, Vimu::NetParams::Datagram(0));
    auto* b = new LoggingDatagram(bLog, true, Vimu::NetParams::Datagram(0));
    net.attach(a);
    net.attach(b);
    const Vimu::IpAddr aAt(127, 0, 0, 1, a->address().port());

    a->sendData(Vimu::IpAddr(127, 0, 0, 1, static_cast<std::uint16_t>(closedPort)), framedBuffer("nobody"));
    Vimu::Thread::sleep(Vimu::Timer(0.1));
    b->sendData(aAt, framedBuffer("still here"));
    ASSERT_TRUE(NetTest::eventually([&] { return aLog->packetCount() == 1; }));
    EXPECT_EQ(aLog->packet(0), std::to_string(b->address().port()) + ":still here");
    EXPECT_EQ(aLog->errorCount(), 0u);
}

// Both peers send 64 MiB and echo what the other sends, at once, through 64 KiB socket
// buffers. A sender that waited for room under a lock that the receiving side needs (or a
// home thread that only slept while it waited to send) stalled both directions for good.
TEST(NetFramed, PeersThatBothSendAndEchoWithFullBuffersGetOn)
{
    expectBothSidesGetOn(Vimu::NetParams::Connection());
}

namespace {

// The process's address space in bytes (VmSize).
long long addressSpace()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %lld kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb * 1024;
}

} // namespace

// A header that announces the largest packet sets nothing aside: the receive buffer grows
// with the bytes that come, so silent peers cost next to nothing, and a packet that does
// come whole is delivered whole.
TEST(NetFramed, AnnouncedLengthReservesNothing)
{
    NetServer server(true, {.echo = false});
    const std::string header("\x01\xFF\xEE\xEE\x00\x00\x00\x04", 8); // 64 MB
    std::vector<RawSocket> silent;
    const long long before = addressSpace();
    for (int i = 0; i < 8; ++i) {
        silent.push_back(RawSocket::connectTo(server.port()));
        silent.back().send(header + "x");
    }
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 8; }));
    // Past the headers, whatever the reads took in.
    Vimu::Thread::sleep(Vimu::Timer(0.3));
    EXPECT_LT(addressSpace() - before, 128ll << 20) << "8 peers announced 64 MB each";

    RawSocket whole = RawSocket::connectTo(server.port());
    whole.send(NetTest::frame(std::string(3 << 20, 'w')));
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 9 && server.accepted(8)->packetCount() == 1; }));
    EXPECT_EQ(server.accepted(8)->packet(0), std::string(3 << 20, 'w'));
}

namespace {

// A client with small socket buffers, so that what the server cannot deliver stays with the
// server, and a stream of numbered 1 KiB packets that it sends until the server stops taking.
struct SlowReader {
    explicit SlowReader(int port)
    {
        // Set before the connect: a buffer shrunk later makes the kernel drop what the window
        // already allowed, and the sender's retries back off for far longer than a test runs.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 16384;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socket = RawSocket(fd);
        for (int i = 0; i < 8000; ++i) {
            std::string payload = std::to_string(i);
            payload.resize(packet - 8, '.');
            wire += NetTest::frame(payload);
        }
    }
    void flood() { sent = NetTest::sendUntilStalled(socket.fd(), wire); }

    static constexpr std::size_t packet = 1024;
    RawSocket socket;
    std::string wire;
    std::size_t sent = 0;
};

} // namespace

// A peer that sends and stops reading holds up only its own connection: the worker serves
// its other peers meanwhile, stops reading the slow one while its answers wait, and delivers
// every answer, in order, once the peer reads again.
TEST(NetFramed, APeerThatStopsReadingHoldsUpOnlyItself)
{
    NetServer server(true);
    SlowReader slow(server.port());
    slow.flood();
    ASSERT_GT(slow.sent, SlowReader::packet * 100);
    EXPECT_LT(slow.sent, slow.wire.size()) << "the server kept reading a peer that reads nothing";

    const Vimu::Timer took;
    RawSocket normal = RawSocket::connectTo(server.port());
    normal.send(NetTest::frame("hi"));
    EXPECT_EQ(hex(normal.recv(10, 5.0)), hex(NetTest::frame("hi")));
    // Held up by the slow peer it would not be answered at all; the bound leaves room for
    // sanitizer builds on a loaded machine.
    EXPECT_LT(took.elapsedSec(), 3.0);

    const std::size_t whole = slow.sent / SlowReader::packet * SlowReader::packet;
    std::string echoed;
    for (Vimu::Timer limit(30.0); echoed.size() < whole && !limit.expired();)
        echoed += slow.socket.recv(whole - echoed.size(), 0.2);
    ASSERT_EQ(echoed.size(), whole);
    EXPECT_TRUE(echoed == slow.wire.substr(0, whole)) << "the answers came out of order or changed";
    EXPECT_EQ(server.accepted(0)->errorCount(), 0u);
}

// Output that stands still for the send time-out ends the connection, with a report.
TEST(NetFramed, OutputStuckPastTheSendTimeoutEndsTheConnection)
{
    NetServer::Options options;
    options.connectionParams.setSendTimeout(1.0);
    NetServer server(true, options);
    SlowReader slow(server.port());
    slow.flood();
    const NetLogRef session = server.attached(0);
    ASSERT_TRUE(session);
    ASSERT_TRUE(NetTest::eventually([&] { return session->errorCount() > 0; }, 10.0));
    const auto [spot, error] = session->error(0);
    EXPECT_EQ(spot, Vimu::NetSocket::spotSend) << text(error.formatMsg());
    EXPECT_EQ(error.code(), 6110) << text(error.formatMsg());
    // The connection goes off line just after the report, on its home thread.
    const auto disconnects = [&] { return session->read([](const NetLog& l) { return l.disconnects; }); };
    ASSERT_TRUE(NetTest::eventually([&] { return !disconnects().empty(); }, 10.0));
    EXPECT_EQ(disconnects(), std::vector<bool>{false});
}
