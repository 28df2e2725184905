// Sockets, their records and the network byte buffer: identity and kind, offline errors,
// spot names, send-error classes, socket options, connect failures, listening and datagram
// records, and the buffer's slicing, erasing and comparing.

#include <vimu/binbase.h>
#include <vimu/netsocket.h>

#include "support/expecterror.h"
#include "support/netpeers.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>

using namespace NetTest;
using Bytes = Vimu::Buffer<char, 1024>;

namespace {

const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

std::string text(const Bytes& b)
{
    return std::string(b.constData(), b.length());
}

Bytes bytes(const std::string& s)
{
    return Bytes(s.data(), static_cast<int>(s.size()));
}

int intOption(int fd, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof(value);
    getsockopt(fd, level, name, &value, &length);
    return value;
}

} // namespace

// ---- The byte buffer ----

TEST(NetBuffer, MovesBetweenInlineAndBlock)
{
    Bytes b;
    b.resize(1023, 'x');
    EXPECT_FALSE(b.isDynamic());
    // Past the inline room the bytes move into a shared block ...
    b.append(std::string(2, 'y').data(), 2);
    EXPECT_TRUE(b.isDynamic());
    EXPECT_EQ(b.length(), 1025);
    // ... and back once re-reserved below it.
    b.clear();
    b.reserve(100);
    EXPECT_FALSE(b.isDynamic());
}

TEST(NetBuffer, PartsShareTheBlockAndCopyOnWrite)
{
    Bytes inlineBytes = bytes("abcdefg");
    EXPECT_EQ(text(inlineBytes.part(2, 3)), "cde");

    Bytes dynamic = bytes("abcdefg");
    dynamic.reserve(dynamic.length(), true);
    ASSERT_TRUE(dynamic.isDynamic());
    Bytes part = dynamic.part(2, 3);
    EXPECT_EQ(text(part), "cde");
    EXPECT_TRUE(part.isShared());
    part.data()[0] = 'X';
    EXPECT_EQ(text(part), "Xde");
    EXPECT_EQ(text(dynamic), "abcdefg");

    struct Case {
        int pos, n;
        const char* expected;
    } cases[] = {{-3, 2, "ab"}, {5, -1, "fg"}, {5, 99, "fg"}, {7, 1, ""}, {9, 1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(text(inlineBytes.part(c.pos, c.n)), c.expected) << c.pos << "," << c.n;
    EXPECT_EQ(text(inlineBytes.left(2)), "ab");
    EXPECT_EQ(text(inlineBytes.right(2)), "fg");
}

TEST(NetBuffer, EraseFromTheFrontCopiesNothing)
{
    Bytes b = bytes("abcdef");
    b.reserve(b.length(), true);
    const char* before = b.constData();
    b.erase(0, 2);
    EXPECT_EQ(text(b), "cdef");
    EXPECT_EQ(b.constData(), before + 2);

    Bytes middle = bytes("abcdef");
    middle.erase(2, 2);
    EXPECT_EQ(text(middle), "abef");
    middle.erase(2, 2);
    EXPECT_EQ(text(middle), "ab");
}

TEST(NetBuffer, InsertSearchAndCompare)
{
    Bytes b = bytes("held");
    b.insert(2, "ll", 2);
    EXPECT_EQ(text(b), "hellld");
    b.insert(99, '!');
    b.push_front(">", 1);
    EXPECT_EQ(text(b), ">hellld!");
    // Inserting the buffer's own bytes.
    b.insert(0, b.constData() + 1, 2);
    EXPECT_EQ(text(b), "he>hellld!");

    EXPECT_EQ(b.indexOf('l'), 5);
    EXPECT_EQ(b.indexOf('l', -3), 7);
    EXPECT_EQ(b.indexOf('z'), -1);
    EXPECT_EQ(b.indexOf("lld", 3), 6);
    EXPECT_EQ(b.indexOf("d!x", 3), -1);
    EXPECT_EQ(b.indexOf("he", 2, 1), 3);
    EXPECT_EQ(b.indexOf(nullptr, 2), -1);

    EXPECT_LT(bytes("ab"), bytes("abc"));
    EXPECT_LT(bytes("abc"), bytes("abd"));
    EXPECT_GT(bytes("\xff"), bytes("a"));
    EXPECT_EQ(bytes("abc"), bytes("abc"));
    EXPECT_EQ(Bytes().compare(Bytes()), 0);
    EXPECT_LT(Bytes().compare(bytes("a")), 0);
    EXPECT_EQ(bytes("abx").compare(bytes("aby"), 2), 0);

    Bytes z("ab\0cd", 5);
    EXPECT_EQ(z.strlen(), 2);
    z.fitToData();
    EXPECT_EQ(text(z), "ab");
    EXPECT_EQ(NetTest::str(bytes("\x01\xab").asStr(Vimu::Base16)), "01AB");
}

// ---- Sockets ----

namespace {

class Plain : public Conn {
public:
    explicit Plain(EventLog& log) : Conn(log, false) {}
};

} // namespace

TEST(NetSocket, IdentityKindAndOfflineErrors)
{
    EventLog log;
    Plain a(log), b(log);
    EXPECT_NE(a.connID(), Vimu::NetSocket::InvalidConnID);
    EXPECT_EQ(b.connID(), a.connID() + 1);
    EXPECT_EQ(a.socketKind(), Vimu::NetSocket::kindConnection);
    EXPECT_EQ(a.castConnection(), &a);
    EXPECT_VIMU_ERROR(a.castListener(), 6005, "NetSocket::castListener");
    EXPECT_VIMU_ERROR(a.castDatagramm(), 6005, "NetSocket::castDatagramm");
    EXPECT_FALSE(a.isOnline());
    EXPECT_EQ(a.thread(), nullptr);
    EXPECT_VIMU_ERROR(a.address(), 6102, "NetSocket::address");
    EXPECT_VIMU_ERROR(a.getThreadID(), 6102, "NetSocket::getThreadID");
    EXPECT_VIMU_ERROR(a.setNaigle(true), 6102, "NetSocket::setNaigle");
    EXPECT_VIMU_ERROR(a.sendData(bytes("12345678")), 6102, "sendData: !intern");
    EXPECT_VIMU_ERROR(a.sendDataNonBlock(bytes("12345678")), 6102, "sendDataNonBlock: !intern");
    EXPECT_VIMU_ERROR(a.rawSend("x", 1, Vimu::NetConnection::sendRaw), 6102, "rawSend: !intern");
    EXPECT_VIMU_ERROR(Vimu::NetSocket::suicide(), 6100, nullptr);

    a.setTickTimer(2.5);
    EXPECT_DOUBLE_EQ(a.tickTimer(), 2.5);
    // A period of 0 never ticks rather than ticking without pause.
    a.setTickTimer(0.0);
    EXPECT_GE(a.tickTimer(), Vimu::Infinity);
}

TEST(NetSocket, SpotNamesAndSendErrors)
{
    EXPECT_EQ(NetTest::str(Vimu::NetSocket::spotName(0)), "spotSetupConnect");
    EXPECT_EQ(NetTest::str(Vimu::NetSocket::spotName(5)), "spotKeepAlive");
    EXPECT_EQ(NetTest::str(Vimu::NetSocket::spotName(6)), "spotHttp");
    EXPECT_EQ(NetTest::str(Vimu::NetSocket::spotName(7)), "spotSend");
    EXPECT_EQ(NetTest::str(Vimu::NetSocket::spotName(8)), "");
    EXPECT_EQ(NetTest::str(Vimu::NetSocket::spotName(-1)), "");
    EXPECT_EQ(&Vimu::NetSocket::spotName(3), &Vimu::NetSocket::spotName(3));

    struct Case {
        int code;
        bool sendError;
    } cases[] = {{6004, true}, {6102, true}, {10052, true}, {10053, true}, {10054, true},
                 {6106, false}, {6110, false}, {10061, false}, {0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Vimu::NetSocket::isSendError(Vimu::Error(c.code, "x")), c.sendError) << c.code;
}

TEST(NetSocket, XSelectReportsReadableSockets)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    const int handles[] = {pair[0], other[0]};
    EXPECT_EQ(Vimu::NetSocket::xSelect(2, handles, 0), 0);
    ASSERT_EQ(::write(other[1], "x", 1), 1);
    EXPECT_EQ(Vimu::NetSocket::xSelect(2, handles, 1000), 2);
    for (int fd : {pair[0], pair[1], other[0], other[1]})
        ::close(fd);
}

// ---- Records ----

TEST(SocketRecord, ConnectToAClosedPortFailsWithCode1)
{
    int port;
    {
        RawListener probe;
        port = probe.port();
    }
    try {
        Vimu::NetSocket::SocketInternal record(loopback(port), Vimu::NetParams::Connection());
        ADD_FAILURE() << "connected";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 1);
        const std::string t = NetTest::str(e.msg());
        EXPECT_NE(t.find("Connect failed"), std::string::npos) << t;
        EXPECT_EQ(t.substr(t.size() - std::to_string(port).size() - 10), "127.0.0.1:" + std::to_string(port));
    }
}

TEST(SocketRecord, ProxyThatIsNotThereFailsTheConnect)
{
    int closedPort;
    {
        RawListener gone;
        closedPort = gone.port();
    }
    Vimu::NetParams::Connection params;
    params.setProxy(loopback(closedPort), "", "");
    try {
        Vimu::NetSocket::SocketInternal record(loopback(1), params);
        FAIL() << "connected through a proxy that is not listening";
    } catch (const Vimu::Error& e) {
        EXPECT_NE(e.code(), 0);
    }
}

TEST(SocketRecord, OutgoingRecordOptionsAndAddresses)
{
    RawListener peer;
    Vimu::NetParams::Connection params;
    params.setKeepAlive(30.0).setDisableNaigle(true);
    Vimu::NetSocket::SocketInternal record(loopback(peer.port()), params);
    const int fd = record.handle();
    EXPECT_EQ(record.kind(), Vimu::NetSocket::kindConnection);
    EXPECT_FALSE(record.isAccepted());
    EXPECT_TRUE(record.protoNegotiated());
    EXPECT_EQ(record.peerAddress(), Vimu::IpAddr(127, 0, 0, 1, static_cast<std::uint16_t>(peer.port())));
    EXPECT_EQ(record.localAddress()[0], 127);
    EXPECT_NE(record.localAddress().port(), 0);
    EXPECT_EQ(record.recvChunk(), 65536);

    EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 30);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 30);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 10);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);

    // Half a second is cut to 0: keep-alive off.
    EXPECT_EQ(record.setKeepAlive(0.5).code(), 0);
    EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 0);
    EXPECT_EQ(record.setKeepAlive(Vimu::Infinity).code(), 0);
    EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 0);

    EXPECT_EQ(record.setNagle(true).code(), 0);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_EQ(record.Set_RECV_BufSize(0).code(), 6005);
    EXPECT_EQ(record.Set_SEND_BufSize(-1).code(), 6005);
    EXPECT_EQ(record.Set_SEND_BufSize(32768).code(), 0);
}

TEST(SocketRecord, ListenerBindsLoopbackOnlyWhenAsked)
{
    Vimu::NetParams::Listener params(0);
    params.setLocalBind(true);
    Vimu::NetSocket::SocketInternal local(params);
    EXPECT_EQ(local.kind(), Vimu::NetSocket::kindListener);
    EXPECT_EQ(local.localAddress()[0], 127);
    EXPECT_NE(local.localAddress().port(), 0);

    Vimu::NetSocket::SocketInternal any(Vimu::NetParams::Listener(0));
    EXPECT_EQ(any.localAddress().ip4(), 0u);

    // The same port twice fails with the port in the text.
    Vimu::NetParams::Listener again(local.localAddress().port());
    again.setLocalBind(true);
    try {
        Vimu::NetSocket::SocketInternal clash(again);
        ADD_FAILURE() << "bound twice";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 10048);
        EXPECT_NE(NetTest::str(e.msg()).find("Bind socket failed. Port: " + std::to_string(local.localAddress().port())),
                  std::string::npos)
            << NetTest::str(e.msg());
    }
}

// Agents side by side on one machine: each listens on an address of its own and its links
// leave from it.
TEST(SocketRecord, BindAddressChoosesWhereToListenAndWhereToLeaveFrom)
{
    EXPECT_TRUE(Vimu::NetParams::Listener(0).bindAddress.isEmpty());
    EXPECT_TRUE(Vimu::NetParams::Connection().connect.bindAddress.isEmpty());

    Vimu::NetParams::Listener params(0);
    params.setLocalBind(true).setBindAddress(Vimu::String("127.0.0.3"));
    Vimu::NetSocket::SocketInternal listener(params);
    EXPECT_EQ(NetTest::str(listener.localAddress().ipStr()), "127.0.0.3");
    // Not on 127.0.0.1, although localBind asked for it: the address wins.
    EXPECT_EQ(rawConnect(listener.localAddress().port()), -1);

    RawListener peer;
    Vimu::NetParams::Connection leaving;
    leaving.setBindAddress(Vimu::String("127.0.0.4"));
    Vimu::NetSocket::SocketInternal out(loopback(peer.port()), leaving);
    EXPECT_EQ(NetTest::str(out.localAddress().ipStr()), "127.0.0.4");
    const int accepted = peer.accept();
    ASSERT_GE(accepted, 0);
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    ::getpeername(accepted, reinterpret_cast<sockaddr*>(&from), &length);
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), 0x7F000004u);
    ::close(accepted);

    // An address that is not this machine's.
    Vimu::NetParams::Listener foreign(0);
    foreign.setBindAddress(Vimu::String("192.0.2.1"));
    try {
        Vimu::NetSocket::SocketInternal never(foreign);
        ADD_FAILURE() << "bound to a foreign address";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 10049) << NetTest::str(e.msg());
    }
}

TEST(SocketRecord, DatagramWithANegativePortIsNotBound)
{
    Vimu::NetSocket::SocketInternal unbound(Vimu::NetParams::Datagram(0));
    EXPECT_EQ(unbound.kind(), Vimu::NetSocket::kindDatagram);
    EXPECT_EQ(unbound.recvChunk(), 65535);
    Vimu::NetParams::Datagram negative(0);
    negative.port = -1;
    Vimu::NetSocket::SocketInternal later(negative);
    EXPECT_EQ(later.localAddress().port(), 0);
    later.bind(Vimu::IpAddr(Vimu::IpAddr::Loopback, 0));
    EXPECT_NE(later.localAddress().port(), 0);
}

TEST(SocketRecord, SendTimesOutWhenThePeerDoesNotRead)
{
    RawListener peer(1);
    Vimu::NetParams::Connection params;
    params.setSocketBuffers(4096, 4096);
    Vimu::NetSocket::SocketInternal record(loopback(peer.port()), params);
    const int accepted = peer.accept();
    ASSERT_GE(accepted, 0);
    std::string big(8 << 20, 'x');
    try {
        record.sendData(nullptr, big.data(), static_cast<int>(big.size()), Vimu::Timer(0.3), 0);
        ADD_FAILURE() << "8 MiB went into unread buffers";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6110);
        const std::string t = NetTest::str(e.msg());
        EXPECT_EQ(t.rfind("SocketInternal::sendData timeout after", 0), 0u) << t;
        EXPECT_NE(t.find("send subCode: 6004"), std::string::npos) << t;
    }
    ::close(accepted);
}

TEST(SocketRecord, SendModesShapeTheBytes)
{
    RawListener peer;
    Vimu::NetSocket::SocketInternal record(loopback(peer.port()), Vimu::NetParams::Connection());
    const int accepted = peer.accept();
    ASSERT_GE(accepted, 0);
    std::string data = std::string(8, '\0') + "abc";
    record.sendData(nullptr, data.data(), static_cast<int>(data.size()), Vimu::Timer(kWait), 1);
    EXPECT_EQ(readBytes(accepted, 11), frame("abc"));
    record.sendData(nullptr, data.data(), static_cast<int>(data.size()), Vimu::Timer(kWait), 2);
    EXPECT_EQ(readBytes(accepted, 3), "abc");
    record.sendData(nullptr, data.data(), static_cast<int>(data.size()), Vimu::Timer(kWait), 0);
    EXPECT_EQ(readBytes(accepted, 11), data);
    // The caller's reserved bytes are left alone.
    EXPECT_EQ(data.substr(0, 8), std::string(8, '\0'));
    ::close(accepted);
}
