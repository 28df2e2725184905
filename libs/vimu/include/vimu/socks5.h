// The SOCKS5 client of the network layer (CONNECT and UDP ASSOCIATE, with the
// username/password method) and what is built on it.
//
// - An outgoing connection whose Vimu::NetParams::Connect names a proxy reaches its target
//   through proxyConnect; nothing else is needed for that.
// - Vimu::ProxyTunnel serves client libraries that cannot speak SOCKS5: it opens a port on
//   127.0.0.1 and relays one local client at a time, through the proxy, to one target.
//
//       Vimu::ProxyTunnel tunnel("proxy.example:1080");
//       tunnel.setUserCredentials("me", secret);
//       Vimu::IpAddr local = tunnel.diggTunnel("db.example:5432");   // 127.0.0.1:<port>
//       connectLibraryTo(local.asStr());
//
// - Vimu::ProxyUDP keeps, per named target, a control connection on which the proxy granted
//   a UDP association, and tells the relay address the proxy assigned.
//
// Passwords are sent to the proxy only: no error text and no log line carries one.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/netaddr.h>
#include <vimu/netconnection.h>
#include <vimu/netthread.h>
#include <vimu/ref.h>
#include <vimu/socketqueue.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <atomic>
#include <mutex>

namespace Vimu {

namespace Internal {

// The client exchange on a connected socket: greeting, authentication when the proxy
// picks it, then CONNECT (command 0) or UDP ASSOCIATE (any other command) for the "host:port"
// target, all within the timer. The reply's IPv4 address (0 for other address types) and
// port. Failures carry the proxy's reply as text (code 6102), or the step that failed.
VIMU_EXPORT IpAddr proxyHandshake(int command, int fd, const String& target, const String& user,
                                  const String& password, const Timer& timer);
// Connects fd to the proxy and runs the CONNECT exchange within the one timer; any failure
// gets "Connect to proxy server failed" appended.
VIMU_EXPORT IpAddr proxyConnect(int fd, const IpAddr& proxy, const Timer& timer, const String& target,
                                const String& user, const String& password);
// Reads exactly count bytes within the timer: "proxy-server closed session" when the peer
// closes first, errTimeout "SocketInternal::recvBuffer()" when the timer runs out; every
// failure gets "recv() while setup session" appended.
VIMU_EXPORT void recvBuffer(int fd, char* buffer, int count, const Timer& timer);

} // namespace Internal

// The proxy to use: "host:port", credentials and the connect time-out. Copies share the lock.
class VIMU_EXPORT ProxyServer {
public:
    ProxyServer(const ProxyServer&) = default;
    ProxyServer& operator=(const ProxyServer&) = default;
    virtual ~ProxyServer();

    ProxyServer& setConnectionTimeout(double seconds);
    ProxyServer& setUserCredentials(const String& user, const String& password);

    String serverAddr() const;
    String user() const;
    String password() const;
    double connectTimeout() const;

protected:
    explicit ProxyServer(const String& serverAddr);

    RecuSpin lock;

private:
    String zServerAddr;
    String zUser;
    String zPassword;
    double zConnectTimeout;
};

// Messages of the tunnel thread's queue.
class VIMU_EXPORT ProxyMsg : public SocketQueueMsg {
public:
    enum Kind : int { kindQuit = 0, kindDigg = 1 };
    explicit ProxyMsg(int kind_) : kind(kind_) {}
    int kind;
};

class VIMU_EXPORT ProxyMsgDigg : public ProxyMsg {
public:
    explicit ProxyMsgDigg(const String& target_) : ProxyMsg(kindDigg), target(target_) {}
    String target;
    // Code 0: none.
    Error error;
    IpAddr result;
};

// A thread, named "proxyTunnel", that keeps at most one tunnel: a listening port on
// 127.0.0.1 whose one client at a time is relayed through the proxy to the target. Only a
// client of this process's own user is admitted.
class VIMU_EXPORT ProxyTunnel : public Thread, public ProxyServer {
public:
    // Starts the thread; no tunnel yet.
    explicit ProxyTunnel(const String& serverAddr);
    // Asks the thread to quit and waits for it (5 seconds, then harder); closes the tunnel.
    ~ProxyTunnel() override;

    // A new tunnel to the "host:port" target, replacing the current one: the local address
    // to point the client at (127.0.0.1 and the port). An empty target closes the current
    // tunnel and returns 0.0.0.0:0. Blocks until the thread has handled the request; a
    // failure to reach the target through the proxy is raised here.
    IpAddr diggTunnel(const String& target);
    // Whether a tunnel exists; a snapshot.
    bool isActive() const;

    class Tunnel;

private:
    int main() override;
    // The thread's handling of one dig request.
    void handleDigg(ProxyMsgDigg& msg);
    // A connected, non-blocking socket to the target through the proxy.
    int openProxyConnection(const String& target);

    SocketQueue queue;
    // The tunnel thread's alone; other threads ask zActive.
    Ref<Tunnel> current;
    std::atomic<bool> zActive{false};
};

class ProxyUDP;

// One UDP association, attached to the ProxyUDP's network thread: a control connection to
// the proxy, kept up automatically, and the relay address granted on it.
class VIMU_EXPORT UdpPort : public NetConnection {
public:
    UdpPort(ProxyUDP* owner, const String& lowerName);
    ~UdpPort() override;

    const String& name() const noexcept { return zName; }
    // The relay, or 0.0.0.0:0; and the last failure of the exchange.
    IpAddr relay() const;
    Error lastError() const;

    void onAttach() override;
    void onDetach() override;
    void onTick() override;
    void onMessage(const Queue::Msg& msg) override;
    void onExternalEvent(unsigned index) override;
    void onError(Spot spot, const Error& error) override;
    void onRecv(NetReceiver& in) override;
    void onConnect(bool accepted) override;
    void onDisconnect(bool byPeer) override;

private:
    ProxyUDP* zOwner;
    // The home thread writes these while callers read them.
    mutable std::mutex zStateLock;
    Error zLastError;
    IpAddr zRelay;
    String zName;
};

// Named UDP associations through the proxy, served by a network thread "proxyUDP".
class VIMU_EXPORT ProxyUDP : public ProxyServer {
public:
    explicit ProxyUDP(const String& serverAddr);
    ~ProxyUDP() override;

    // Starts an association for the "host:port" name (kept in lower case); 6006 "Port
    // binding already exists" for a name already bound.
    void bindPort(const String& name);
    // The relay the proxy granted for the name (compared exactly: pass it in lower case).
    // 6102 "Port binding failed" with the failure while there is none, 6007 "Port binding
    // is not established" for an unknown name.
    IpAddr portAddr(const String& name);
    // 6006 "Port was not found" for an unknown name.
    void unbindPort(const String& name);

private:
    friend class UdpPort;
    // The port with exactly that name in the snapshot, or null.
    static UdpPort* findPort(const NetThread::Sockets& sockets, const String& name);

    std::mutex zBindLock;
    NetThread thread;
};

} // namespace Vimu
