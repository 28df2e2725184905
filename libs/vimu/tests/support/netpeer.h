// Test peers of the framed stream, connections and acceptors, on top of the shared network
// test peers (netpeers.h): a per-connection log with typed entries, a server whose every
// accepted connection gets a log of its own, a logging datagram endpoint, a closing wrapper
// of raw sockets, and the Python hello client (nethello_peer.py beside this file).
//
//     VimuTest::NetServer server;                    // listener + worker thread, loopback
//     auto log = std::make_shared<VimuTest::NetLog>();
//     Vimu::NetThread client("client");
//     auto* c = new VimuTest::LoggingConnection(log, true, true);
//     client.connectB(client.attach(c), server.address());
//     ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1; }));
//
// Logs are shared pointers, so a test can still read one after the thread that owned the
// connection has destroyed it.
#pragma once

#include <vimu/netconnection.h>
#include <vimu/netlistener.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>
#include <vimu/thread.h>
#include <vimu/timer.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/netpeers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace VimuTest {

inline std::string bytesOf(const Vimu::Buffer<char, 1024>& b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.length()));
}

// A send buffer: 8 reserved bytes, then the payload.
inline Vimu::Buffer<char, 1024> framedBuffer(const std::string& payload)
{
    Vimu::Buffer<char, 1024> b("\0\0\0\0\0\0\0\0", 8);
    b.append(payload.data(), static_cast<int>(payload.size()));
    return b;
}

inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// What one connection reported. Written by its home thread, read by the test.
struct NetLog {
    mutable std::mutex lock;
    std::vector<std::string> packets;
    std::vector<std::pair<int, Vimu::Error>> errors;
    std::vector<int> messages;
    std::vector<bool> connects;    // the `accepted` flag of each onConnect
    std::vector<bool> disconnects; // the `byPeer` flag of each onDisconnect
    int attaches = 0;
    int detaches = 0;
    int violations = 0;
    bool destroyed = false;
    int connID = 0;
    int threadID = 0;
    std::string threadName;

    template <typename F> auto read(F f) const
    {
        std::lock_guard<std::mutex> hold(lock);
        return f(*this);
    }
    std::size_t packetCount() const { return read([](const NetLog& l) { return l.packets.size(); }); }
    std::size_t connectCount() const { return read([](const NetLog& l) { return l.connects.size(); }); }
    std::size_t disconnectCount() const { return read([](const NetLog& l) { return l.disconnects.size(); }); }
    std::size_t errorCount() const { return read([](const NetLog& l) { return l.errors.size(); }); }
    bool isDestroyed() const { return read([](const NetLog& l) { return l.destroyed; }); }
    std::string packet(std::size_t i) const { return read([i](const NetLog& l) { return l.packets.at(i); }); }
    std::pair<int, Vimu::Error> error(std::size_t i) const
    {
        return read([i](const NetLog& l) { return l.errors.at(i); });
    }
};
using NetLogRef = std::shared_ptr<NetLog>;

class LoggingConnection : public Vimu::NetConnection {
public:
    LoggingConnection(NetLogRef log, bool deleteOnDetach, bool packetPrefix,
                      const Vimu::NetParams::Connection& params = Vimu::NetParams::Connection())
        : NetConnection(deleteOnDetach, packetPrefix, params), zLog(std::move(log))
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->connID = connID();
    }
    ~LoggingConnection() override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->destroyed = true;
    }

    // Sends every received packet back.
    bool echo = false;
    // Accepts protocol violations (stays attached, off line).
    bool acceptViolations = false;
    // Leaves its thread once the peer has gone, as a server session does.
    bool dropOnDisconnect = false;
    static constexpr int dropMsg = 0x7D0D;
    // Leaves from within onDisconnect itself (suicide), as the HTTP server's sessions do.
    bool leaveInDisconnect = false;
    // Runs on the home thread for each queue message, before it is logged.
    std::function<void(LoggingConnection&, const Vimu::Queue::Msg&)> onMessageHook;

    const NetLogRef& log() const { return zLog; }

    using NetConnection::disconnect;
    using NetConnection::shutdownTcpSend;

    void onAttach() override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        ++zLog->attaches;
        zLog->threadName = thread() ? text(thread()->threadName()) : std::string();
        zLog->threadID = getThreadID();
    }
    void onDetach() override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        ++zLog->detaches;
    }
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg& msg) override
    {
        if (msg.id() == dropMsg)
            suicide();
        if (onMessageHook)
            onMessageHook(*this, msg);
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->messages.push_back(msg.id());
    }
    void onExternalEvent(unsigned) override {}
    void onError(Spot spot, const Vimu::Error& error) override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->errors.emplace_back(spot, error);
    }
    bool onProtocolViolation() override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        ++zLog->violations;
        return acceptViolations;
    }
    void onRecv(Vimu::NetReceiver& in) override
    {
        const Vimu::Buffer<char, 1024> data = in.remainData();
        {
            std::lock_guard<std::mutex> hold(zLog->lock);
            zLog->packets.push_back(bytesOf(data));
        }
        if (echo) {
            Vimu::NetSender out(this);
            out.zPutData(data.constData(), data.length());
            if (data.length() == 0)
                sendData(framedBuffer(std::string()));
            else
                out.send();
        }
    }
    void onConnect(bool accepted) override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->connects.push_back(accepted);
    }
    void onDisconnect(bool byPeer) override
    {
        {
            std::lock_guard<std::mutex> hold(zLog->lock);
            zLog->disconnects.push_back(byPeer);
        }
        if (leaveInDisconnect)
            suicide();
        if (dropOnDisconnect && thread())
            thread()->postSessionMsg(connID(), Vimu::Queue::Msg(dropMsg), Vimu::Timer(0.0));
    }

private:
    NetLogRef zLog;
};

// A UDP endpoint that logs what it receives (with the sender's port in front).
class LoggingDatagram : public Vimu::NetDatagram {
public:
    LoggingDatagram(NetLogRef log, bool packetPrefix, const Vimu::NetParams::Datagram& params)
        : NetDatagram(true, packetPrefix, params), zLog(std::move(log))
    {
    }
    ~LoggingDatagram() override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->destroyed = true;
    }
    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot spot, const Vimu::Error& error) override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->errors.emplace_back(spot, error);
    }
    void onRecv(const Vimu::IpAddr& from, Vimu::NetReceiver& in) override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->packets.push_back(std::to_string(from.port()) + ":" + bytesOf(in.remainData()));
    }
    void onOnline() override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->connects.push_back(false);
    }
    void onOffline() override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->disconnects.push_back(false);
    }

private:
    NetLogRef zLog;
};

// A listener on 127.0.0.1 with its own worker thread; every accepted peer gets a
// LoggingConnection owned by the worker. What the connections are like is fixed before the
// listener starts, so the listener thread reads settings that nobody changes any more:
//
//     VimuTest::NetServer server(true, {.echo = false, .connectionParams = tls});
// A listener that only hands each admitted peer over: `make` builds the connection and
// names its thread; errors go to `errors` when given. Every other callback does nothing.
class HandOverListener : public Vimu::NetListener {
public:
    using Make = std::function<Accepted()>;
    using Errors = std::function<void(Spot, const Vimu::Error&)>;

    HandOverListener(const Vimu::NetParams::Listener& params, Make make, Errors errors = Errors())
        : NetListener(true, params, false), zMake(std::move(make)), zErrors(std::move(errors))
    {
    }
    Accepted onAccept() override { return zMake(); }
    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot spot, const Vimu::Error& error) override
    {
        if (zErrors)
            zErrors(spot, error);
    }

private:
    Make zMake;
    Errors zErrors;
};

struct NetServerOptions {
    bool echo = true;
    bool acceptViolations = false;
    Vimu::NetParams::Connection connectionParams;
    // Runs on the listener thread on each new connection before it is attached.
    std::function<void(LoggingConnection&)> prepare;
};

class NetServer {
public:
    using Options = NetServerOptions;

    explicit NetServer(bool framed = true, Vimu::NetParams::Listener params = loopback(), Options options = Options())
        : worker("srvWorker"), listenThread("srvListen"), zOptions(std::move(options))
    {
        zListener = new HandOverListener(
            params, [this, framed] { return accept(framed); },
            [this](Vimu::NetSocket::Spot spot, const Vimu::Error& error) {
                std::lock_guard<std::mutex> hold(zListenerLog->lock);
                zListenerLog->errors.emplace_back(spot, error);
            });
        listenThread.attach(zListener);
        listenThread.listen(zListener->connID());
        zPort = zListener->address().port();
    }
    NetServer(bool framed, Options options) : NetServer(framed, loopback(), std::move(options)) {}
    ~NetServer()
    {
        listenThread.shutdown();
        worker.shutdown();
    }

    static Vimu::NetParams::Listener loopback()
    {
        Vimu::NetParams::Listener p(0);
        p.setLocalBind(true);
        return p;
    }

    int port() const { return zPort; }
    Vimu::String address() const { return NetTest::loopback(zPort); }

    // Connections the listener took; a connection counts here before the worker has it.
    std::size_t acceptedCount() const
    {
        std::lock_guard<std::mutex> hold(zLock);
        return zAccepted.size();
    }
    NetLogRef accepted(std::size_t i) const
    {
        std::lock_guard<std::mutex> hold(zLock);
        return zAccepted.at(i);
    }
    // The i-th accepted connection once the worker has attached it (null when that does not
    // happen in time). Whatever goes to the worker by the connection's id (kill, messages)
    // waits for this: before the attach the worker knows no such id and ignores it.
    NetLogRef attached(std::size_t i, double seconds = NetTest::kWait) const
    {
        NetLogRef log;
        const bool done = NetTest::eventually(
            [&] {
                if (acceptedCount() <= i)
                    return false;
                log = accepted(i);
                return log->read([](const NetLog& l) { return l.attaches; }) > 0;
            },
            seconds);
        return done ? log : NetLogRef();
    }
    // Errors the listener itself reported.
    const NetLogRef& listenerLog() const { return zListenerLog; }

    Vimu::NetThread worker;
    Vimu::NetThread listenThread;

private:
    Vimu::NetListener::Accepted accept(bool framed)
    {
        auto log = std::make_shared<NetLog>();
        auto* c = new LoggingConnection(log, true, framed, zOptions.connectionParams);
        c->echo = zOptions.echo;
        c->acceptViolations = zOptions.acceptViolations;
        if (zOptions.prepare)
            zOptions.prepare(*c);
        {
            std::lock_guard<std::mutex> hold(zLock);
            zAccepted.push_back(log);
        }
        Vimu::NetListener::Accepted a;
        a.connection = c;
        a.thread = &worker;
        return a;
    }

    const Options zOptions;
    mutable std::mutex zLock;
    std::vector<NetLogRef> zAccepted;
    NetLogRef zListenerLog = std::make_shared<NetLog>();
    HandOverListener* zListener;
    int zPort = 0;
};

// A raw loopback socket (netpeers.h) that closes itself.
class RawSocket {
public:
    RawSocket() = default;
    explicit RawSocket(int fd) : zFd(fd) {}
    RawSocket(RawSocket&& other) noexcept : zFd(std::exchange(other.zFd, -1)) {}
    RawSocket& operator=(RawSocket&& other) noexcept
    {
        std::swap(zFd, other.zFd);
        return *this;
    }
    ~RawSocket()
    {
        if (zFd >= 0)
            ::close(zFd);
    }

    static RawSocket connectTo(int port)
    {
        RawSocket s(NetTest::rawConnect(port));
        EXPECT_GE(s.zFd, 0) << "connect to " << port;
        return s;
    }

    int fd() const { return zFd; }
    void close()
    {
        if (zFd >= 0)
            ::close(std::exchange(zFd, -1));
    }
    void send(const std::string& bytes) { NetTest::sendAll(zFd, bytes); }
    // Exactly n bytes, or fewer when the peer closed or time ran out.
    std::string recv(std::size_t n, double seconds = NetTest::kWait) { return NetTest::readBytes(zFd, n, seconds); }
    bool readable(double seconds) const
    {
        pollfd p{zFd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
    }
    // True when the peer closes (or resets) within `seconds`; data before the close is
    // dropped.
    bool waitClosed(double seconds = NetTest::kWait)
    {
        const Vimu::Timer limit(seconds);
        while (!limit.expired()) {
            if (!readable(0.05))
                continue;
            char buf[4096];
            if (::recv(zFd, buf, sizeof buf, 0) <= 0)
                return true;
        }
        return false;
    }

private:
    int zFd = -1;
};

// A loopback listening socket whose accepted peers are RawSockets.
class RawListener {
public:
    int port() const { return zListener.port(); }
    RawSocket accept(double seconds = NetTest::kWait) { return RawSocket(zListener.accept(seconds)); }

private:
    NetTest::RawListener zListener;
};

// Starts the library for a whole test program.
using VimuRuntime = NetTest::LibraryEnvironment;

// Polls pred every 10 ms within the time.
template <class Pred> bool waitUntil(Pred pred, double seconds = NetTest::kWait)
{
    return NetTest::eventually(pred, seconds);
}

// Runs the Python hello client against a port; its output lines.
inline std::vector<std::string> runHelloPeer(int port, const std::string& mode)
{
    const std::string command = std::string("'") + TEST_PYTHON + "' '" + TEST_SOURCE_DIR +
                                "/support/nethello_peer.py' " + std::to_string(port) + " " + mode;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        lines.push_back(s);
    }
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return lines;
}

} // namespace VimuTest
