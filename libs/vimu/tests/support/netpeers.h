// Test peers of the network layer: connections and listeners that write what happens to
// them into a shared event log, raw loopback sockets, and library start-up for the test
// program.
//
//     NetTest::EventLog log;
//     auto* client = new NetTest::Conn(log, false);      // raw stream, owned by the test
//     int id = thread.attach(client);
//     thread.connectB(id, NetTest::loopback(port));
//     ASSERT_TRUE(log.waitFor("connect:0"));
#pragma once

#include <vimu/netconnection.h>
#include <vimu/netlistener.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NetTest {

// Vimu::init for the whole test program (name resolution needs the address cache).
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Vimu::init(true); }
    void TearDown() override { Vimu::done(); }
};

// Generous: CI may be slow and busy.
constexpr double kWait = 10.0;

inline std::string str(const Vimu::String& s)
{
    return s.isNull() ? std::string() : std::string(reinterpret_cast<const char*>(s.constData()), s.size().bytes());
}

inline Vimu::String loopback(int port)
{
    return Vimu::String(("127.0.0.1:" + std::to_string(port)).c_str());
}

// Thread-safe list of what happened, with waits for it.
class EventLog {
public:
    void add(const std::string& event)
    {
        {
            std::lock_guard<std::mutex> hold(zMutex);
            zEvents.push_back(event);
        }
        zChanged.notify_all();
    }
    // True once an event equal to `event` (or starting with it, when prefix) is logged.
    bool waitFor(const std::string& event, bool prefix = false, double seconds = kWait)
    {
        return waitUntil([&] { return countNoLock(event, prefix) > 0; }, seconds);
    }
    bool waitCount(const std::string& event, int count, bool prefix = false, double seconds = kWait)
    {
        return waitUntil([&] { return countNoLock(event, prefix) >= count; }, seconds);
    }
    int count(const std::string& event, bool prefix = false)
    {
        std::lock_guard<std::mutex> hold(zMutex);
        return countNoLock(event, prefix);
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> hold(zMutex);
        return zEvents;
    }
    std::string dump()
    {
        std::string all;
        for (const std::string& e : events())
            all += e + "\n";
        return all;
    }

private:
    template <class Pred> bool waitUntil(Pred pred, double seconds)
    {
        std::unique_lock<std::mutex> hold(zMutex);
        return zChanged.wait_for(hold, std::chrono::duration<double>(seconds), pred);
    }
    int countNoLock(const std::string& event, bool prefix) const
    {
        return static_cast<int>(std::count_if(zEvents.begin(), zEvents.end(), [&](const std::string& e) {
            return prefix ? e.compare(0, event.size(), event) == 0 : e == event;
        }));
    }

    std::mutex zMutex;
    std::condition_variable zChanged;
    std::vector<std::string> zEvents;
};

// A connection that logs its callbacks as "<tag>attach", "<tag>connect:<accepted>",
// "<tag>disconnect:<byPeer>", "<tag>error:<spot>:<code>", "<tag>recv:<bytes>",
// "<tag>msg:<type>:<bytes>", "<tag>detach", "<tag>deleted". Hooks replace the plain logging
// of a callback where a test needs more.
class Conn : public Vimu::NetConnection {
public:
    Conn(EventLog& log, bool packetPrefix, bool deleteOnDetach = false,
         const Vimu::NetParams::Connection& params = Vimu::NetParams::Connection(), std::string tag = std::string())
        : NetConnection(deleteOnDetach, packetPrefix, params), zLog(log), zTag(std::move(tag))
    {
    }
    ~Conn() override { zLog.add(zTag + "deleted"); }

    void onAttach() override { zLog.add(zTag + "attach"); }
    void onDetach() override { zLog.add(zTag + "detach"); }
    void onTick() override
    {
        if (tickHook)
            tickHook();
    }
    void onMessage(const Vimu::Queue::Msg& msg) override
    {
        const Vimu::Queue::Payload& data = msg.data();
        zLog.add(zTag + "msg:" + std::to_string(msg.id()) + ":" + std::string(data.constData(), data.length()));
        if (messageHook)
            messageHook(msg);
    }
    void onExternalEvent(unsigned index) override
    {
        if (externalHook)
            externalHook(index);
    }
    void onError(Spot spot, const Vimu::Error& error) override
    {
        lastError = error;
        zLog.add(zTag + "error:" + std::to_string(spot) + ":" + std::to_string(error.code()));
    }
    bool onProtocolViolation() override
    {
        zLog.add(zTag + "violation");
        return acceptViolation;
    }
    void onRecv(Vimu::NetReceiver& in) override
    {
        if (recvHook) {
            recvHook(in);
            return;
        }
        const Vimu::Buffer<char, 1024>* data = in.data();
        zLog.add(zTag + "recv:" + std::string(data->constData(), data->length()));
    }
    void onConnect(bool accepted) override { zLog.add(zTag + "connect:" + (accepted ? "1" : "0")); }
    void onDisconnect(bool byPeer) override { zLog.add(zTag + "disconnect:" + (byPeer ? "1" : "0")); }

    using NetConnection::disconnect;
    using NetSocket::internal;

    std::function<void()> tickHook;
    std::function<void(const Vimu::Queue::Msg&)> messageHook;
    std::function<void(unsigned)> externalHook;
    std::function<void(Vimu::NetReceiver&)> recvHook;
    bool acceptViolation = false;
    Vimu::Error lastError;

private:
    EventLog& zLog;
    std::string zTag;
};

// A listener (owned by its thread) that hands every admitted peer to a new Conn (owned by
// its thread) on `target`, logging "<tag>accept" and its own errors as "<tag>lerror:<spot>:<code>".
class Listener : public Vimu::NetListener {
public:
    Listener(EventLog& log, Vimu::NetThread* target, const Vimu::NetParams::Listener& params, bool packetPrefix,
             std::string tag = "s.")
        : NetListener(true, params, packetPrefix), zLog(log), zTarget(target), zPrefix(packetPrefix), zTag(std::move(tag))
    {
    }

    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot spot, const Vimu::Error& error) override
    {
        lastError = error;
        zLog.add(zTag + "lerror:" + std::to_string(spot) + ":" + std::to_string(error.code()));
    }
    Accepted onAccept() override
    {
        zLog.add(zTag + "accept");
        Accepted a;
        auto* conn = new Conn(zLog, zPrefix, true, Vimu::NetParams::Connection(), zTag);
        if (connHook)
            connHook(conn);
        last = conn;
        a.connection = conn;
        a.thread = zTarget;
        return a;
    }

    // The port the system gave the listening socket.
    int port() const { return address().port(); }

    std::function<void(Conn*)> connHook;
    std::atomic<Conn*> last{nullptr};
    Vimu::Error lastError;

private:
    EventLog& zLog;
    Vimu::NetThread* zTarget;
    bool zPrefix;
    std::string zTag;
};

// A listening socket on an ephemeral loopback port, outside the library.
class RawListener {
public:
    explicit RawListener(int backlog = 8)
    {
        zFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(zFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(zFd, backlog), 0);
        socklen_t length = sizeof(a);
        ::getsockname(zFd, reinterpret_cast<sockaddr*>(&a), &length);
        zPort = ntohs(a.sin_port);
    }
    ~RawListener() { ::close(zFd); }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int port() const { return zPort; }
    // The next connection, or -1 when none comes in time.
    int accept(double seconds = kWait)
    {
        pollfd p{zFd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0)
            return -1;
        return ::accept4(zFd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int zFd;
    int zPort;
};

// Sends as much of `bytes` as the peer takes: stops once `quiet` seconds pass without it
// taking a byte (a peer that stopped reading). Returns the bytes sent.
inline std::size_t sendUntilStalled(int fd, const std::string& bytes, double quiet = 0.5)
{
    std::size_t sent = 0;
    auto last = std::chrono::steady_clock::now();
    while (sent < bytes.size() && std::chrono::steady_clock::now() - last < std::chrono::duration<double>(quiet)) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            last = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return sent;
}

// Reads exactly n bytes within the time; fewer when the peer closes or time runs out.
inline std::string readBytes(int fd, std::size_t n, double seconds = kWait)
{
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (got.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t r = ::recv(fd, buffer, std::min(sizeof(buffer), n - got.size()), 0);
        if (r <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
}

// A connected client socket to the loopback port, outside the library; -1 on failure.
inline int rawConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline std::string frame(const std::string& payload)
{
    std::string f("\x01\xFF\xEE\xEE", 4);
    const std::int32_t length = static_cast<std::int32_t>(payload.size());
    f.append(reinterpret_cast<const char*>(&length), 4);
    return f + payload;
}

inline void sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Polls pred every 10 ms within the time.
template <class Pred> bool eventually(Pred pred, double seconds = kWait)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace NetTest
