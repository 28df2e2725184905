// Senders, posters and receivers: the reserved header bytes, framed and raw sends on the
// wire, fences, posting one payload to several connections, and reading past the end.

#include <vimu/netsend.h>

#include "support/expecterror.h"
#include "support/netpeers.h"

#include <gtest/gtest.h>

using namespace NetTest;

namespace {

const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// A connection on its own thread, connected to a raw loopback peer whose bytes the test
// reads.
class ToRawPeer : public ::testing::Test {
protected:
    void connect(bool packetPrefix)
    {
        conn = new Conn(log, packetPrefix, true);
        thread.connectB(thread.attach(conn), loopback(peer.port()));
        fd = peer.accept();
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    EventLog log;
    RawListener peer;
    Vimu::NetThread thread{"netSend"};
    Conn* conn = nullptr;
    int fd = -1;
};

} // namespace

TEST_F(ToRawPeer, FramedSendPutsTheHeaderInFront)
{
    connect(true);
    Vimu::NetSender out(conn);
    EXPECT_EQ(out.size(), 0);
    out.send();
    out.zPutData("hello", 5);
    EXPECT_EQ(out.size(), 5);
    out.send();
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(readBytes(fd, 13), std::string("\x01\xFF\xEE\xEE\x05\x00\x00\x00hello", 13));
    // Nothing went out for the empty send.
    EXPECT_EQ(readBytes(fd, 1, 0.2), "");
}

TEST_F(ToRawPeer, RawConnectionSendsOnlyThePayload)
{
    connect(false);
    Vimu::NetSender out(conn);
    out << std::int32_t(0x44434241);
    out.sendNonBlock();
    EXPECT_EQ(readBytes(fd, 4), "ABCD");
    // All bytes, reserved ones included, in the raw mode.
    Vimu::Buffer<char, 1024> whole("12345678xyz", 11);
    conn->rawSend(whole.constData(), whole.length(), Vimu::NetConnection::sendRaw);
    EXPECT_EQ(readBytes(fd, 11), "12345678xyz");
}

TEST_F(ToRawPeer, FenceFlushesJustPastIt)
{
    connect(false);
    Vimu::NetSender out(conn, 100);
    out.zPutData(std::string(100, 'a').data(), 100);
    EXPECT_FALSE(out.setFence());
    EXPECT_EQ(out.size(), 100);
    out.zPutData("b", 1);
    EXPECT_TRUE(out.setFence());
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(readBytes(fd, 101), std::string(100, 'a') + "b");
}

TEST(NetSender, FailedSendKeepsTheBytes)
{
    EventLog log;
    Conn offline(log, true);
    Vimu::NetSender out(&offline);
    out.zPutData("abc", 3);
    EXPECT_VIMU_ERROR(out.send(), 6102, "sendData: !intern");
    EXPECT_EQ(out.size(), 3);
}

TEST(NetPoster, OnePayloadToSeveralConnections)
{
    EventLog log;
    Conn a(log, false, false, Vimu::NetParams::Connection(), "a."), b(log, false, false, Vimu::NetParams::Connection(), "b.");
    Vimu::NetThread thread("netPost");
    thread.attach(&a);
    thread.attach(&b);

    Vimu::NetMultiPoster poster(11, 5.0);
    poster.zPutData("pay", 3);
    const std::string expected = std::string(8, '\0') + "pay";
    poster.postTo(&thread, a.connID());
    poster.postTo(&thread, b.connID());
    poster.postTo(nullptr, a.connID());
    EXPECT_TRUE(log.waitFor("a.msg:11:" + expected));
    EXPECT_TRUE(log.waitFor("b.msg:11:" + expected));
    EXPECT_EQ(poster.size(), 3);
    poster.sendTo(&thread, a.connID());
    EXPECT_EQ(log.count("a.msg:11:" + expected), 2);

    Vimu::NetPoster single(12, &thread, b.connID(), 2, 5.0);
    single.zPutData("xy", 2);
    single.post(false);
    EXPECT_EQ(single.size(), 2);
    EXPECT_FALSE(single.setFence());
    single.zPutData("z", 1);
    EXPECT_TRUE(single.setFence());
    EXPECT_EQ(single.size(), 0);
    EXPECT_TRUE(log.waitFor("b.msg:12:" + std::string(8, '\0') + "xyz"));
    single.zPutData("q", 1);
    single.send(true);
    EXPECT_EQ(single.size(), 0);
    EXPECT_EQ(log.count("b.msg:12:" + std::string(8, '\0') + "q"), 1);
    EXPECT_EQ(log.count("b.msg:12:" + std::string(8, '\0') + "xy"), 1);
    thread.kill(a.connID());
    thread.kill(b.connID());
}

TEST(NetPoster, PostedPayloadGoesOutFromTheHomeThread)
{
    EventLog log;
    RawListener peer;
    Vimu::NetThread thread("netPostSend");
    auto* c = new Conn(log, true, true);
    // The home thread writes what it is given: the reserved bytes take the header.
    c->messageHook = [c](const Vimu::Queue::Msg& msg) {
        c->rawSend(msg.data().constData(), msg.data().length(), Vimu::NetConnection::sendFramed);
    };
    const int id = thread.attach(c);
    thread.connectB(id, loopback(peer.port()));
    const int fd = peer.accept();
    ASSERT_GE(fd, 0);
    Vimu::NetPoster poster(1, &thread, id, 0, 5.0);
    poster.putString(Vimu::String("ok"));
    poster.post();
    const std::string payload = std::string("\xFE\xFF\xFF\xFF\x02\x00\x00\x00ok", 10);
    EXPECT_EQ(readBytes(fd, 18), frame(payload));
    ::close(fd);
}

TEST(NetReceiver, ReadingPastTheEndIsAProtocolViolation)
{
    Vimu::Buffer<char, 1024> three("abc", 3);
    Vimu::NetReceiver in(three);
    std::int32_t value;
    EXPECT_VIMU_ERROR(in >> value, 6106, nullptr);
    Vimu::Buffer<char, 1024> copy = in.copyData();
    EXPECT_EQ(std::string(copy.constData(), copy.length()), "abc");
    EXPECT_NE(copy.constData(), three.constData());
}

TEST(NetSender, BytesTravelAcrossThreadsBothWays)
{
    EventLog log;
    Vimu::NetThread serverThread("netSrv"), clientThread("netCli");
    Vimu::NetParams::Listener params(0);
    params.setLocalBind(true);
    auto* listener = new NetTest::Listener(log, &serverThread, params, true);
    listener->connHook = [](Conn* s) {
        s->recvHook = [s](Vimu::NetReceiver& in) {
            std::int32_t n;
            Vimu::String word;
            in >> n >> word;
            Vimu::NetSender reply(s);
            reply << std::int32_t(n + 1) << word;
            reply.send();
        };
    };
    serverThread.listen(serverThread.attach(listener));
    auto* client = new Conn(log, true, true, Vimu::NetParams::Connection(), "c.");
    client->recvHook = [&log](Vimu::NetReceiver& in) {
        std::int32_t n;
        Vimu::String word;
        in >> n >> word;
        log.add("c.got:" + std::to_string(n) + ":" + NetTest::str(word));
    };
    const int id = clientThread.attach(client);
    clientThread.connectB(id, loopback(listener->port()));
    // Sent from the test's own thread; received and answered on the server's.
    Vimu::NetSender out(client);
    out << std::int32_t(41) << Vimu::String("answer");
    out.send();
    EXPECT_TRUE(log.waitFor("c.got:42:answer")) << log.dump();
}
