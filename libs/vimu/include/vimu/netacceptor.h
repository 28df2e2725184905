// Vimu::NetAcceptor and its ports: how a server accepts TCP connections and spreads them
// over worker network threads.
//
// An acceptor owns one network thread, "acceptor", that listens on any number of ports. A
// port is a listener with a name and a pool of worker threads named after it: for each
// accepted socket it asks its subclass for the connection object, attaches it to the first
// worker that serves fewer than connPerThread sockets (starting a new worker when all are
// full, up to maxThreads) and, once a second, retires one worker that has nothing left to
// serve. A worker held up in a callback, which does not take the connection within the
// listener's hand-over time-out, is passed over for another one.
//
//   - NetInstantAcceptorPort creates the final connection at once;
//   - NetDeleayedAcceptor parks the socket in a temporary connection (DelayesAcceptConn)
//     until the first packet arrives, so the subclass can choose the connection object by
//     what the peer says first; a peer that stays silent is closed after 10 seconds.
//
//     class ControlPort : public Vimu::NetInstantAcceptorPort {
//     public:
//         ControlPort() : NetInstantAcceptorPort("control", 16, Vimu::NetParams::Listener(51051)) {}
//         Vimu::NetConnection* createConnection(const Vimu::NetParams::Connection& p) override
//         {
//             return new ControlSession(p);   // deleteOnDetach: the worker thread owns it
//         }
//         void onError(Spot spot, const Vimu::Error& e) override { ... }
//     };
//
//     Vimu::NetAcceptor acceptor;
//     acceptor.attachPort(new ControlPort);  // the acceptor thread owns the port from here
//     acceptor.start();                      // listens; raises a bind or listen failure
//
// Port callbacks (onAccept, onTick, onError of the listener) run on the acceptor thread;
// accepted connections run on their worker threads. The look-ups and posts of the
// acceptor and its ports may be called from any thread while the acceptor runs.
#pragma once

#include <atomic>

#include <vimu/global.h>
#include <vimu/netconnection.h>
#include <vimu/netlistener.h>
#include <vimu/netparams.h>
#include <vimu/netthread.h>
#include <vimu/queue.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>

#include <vector>

namespace Vimu {

class NetAcceptor;
class NetReceiver;

class VIMU_EXPORT NetAbstraAcceptorPort : public NetListener {
public:
    ~NetAbstraAcceptorPort() override;

    const String& portName() const noexcept { return zPortName; }
    int connPerThread() const noexcept { return zConnPerThread; }
    const NetParams::Thread& defThreadParams() const noexcept { return zThreadParams; }
    // The settings of an accepted connection: the port's connection runtime, the listener's
    // socket buffers and TLS settings, the default connect time-out, no proxy.
    NetParams::Connection defConnParams() const;
    // The acceptor that the port is attached to; null before attachPort.
    NetAcceptor* acceptor() const noexcept { return zAcceptor; }
    // Worker threads currently kept by the port.
    int threadCount() const;
    // The most worker threads the port starts; a connection that finds them all full is
    // refused at once (closed, onError with spotAccept and 6103). 0 or less: no bound.
    static constexpr int defMaxThreads = 64;
    int maxThreads() const noexcept { return zMaxThreads.load(std::memory_order_relaxed); }
    void setMaxThreads(int count) noexcept { zMaxThreads.store(count, std::memory_order_relaxed); }

    // The worker thread that serves connID; each worker's socket list is waited for at
    // most `timer`.
    bool searchByID(int connID, Ref<NetThread>& thread, const Timer& timer) const;
    // An on-line connection whose peer is `peer` (any port when peer's port is 0): its
    // thread and id. connID is 0 when none is found.
    bool searchByPeerAddr(const IpAddr& peer, Ref<NetThread>& thread, int& connID, const Timer& timer) const;
    // Posts to the connection's onMessage on its worker thread; false when no worker
    // serves connID.
    bool postMessage(int connID, const Queue::Msg& msg, const Timer& timer) const;
    // Posts to every socket of every worker thread.
    void postBroadCastMessage(const Queue::Msg& msg, const Timer& timer) const;

    // ---- Acceptor thread ----
    void onAttach() override;
    void onDetach() override;
    // Retires the first worker thread that serves no socket, at most one per tick.
    void onTick() override;
    void onMessage(const Queue::Msg& msg) override;
    void onExternalEvent(unsigned index) override;
    // Another worker with room (or a new one, within maxThreads) for a connection that
    // `busy` did not take in time; false when the bound is reached.
    bool onHandOverTimeout(Accepted& accepted, NetThread* busy) override;

protected:
    // deleteOnDetach set (the acceptor thread owns the port), no packet prefix on the
    // listening socket itself, a tick every second.
    NetAbstraAcceptorPort(const String& portName, int connPerThread, const NetParams::Listener& listener,
                          const NetParams::ConnectionRuntime& connRuntime = NetParams::ConnectionRuntime(),
                          const NetParams::Thread& threadParams = NetParams::Thread());

    // Chooses the worker thread for a new connection and builds what onAccept returns.
    // errNetConnOffline "xAttachConn: !zAcceptor || !newConn" without an acceptor or
    // connection.
    Accepted xAttachConn(NetConnection* newConn, bool delayed);

private:
    friend class NetAcceptor;
    // The first worker other than `busy` that takes a connection (lagging ones are passed
    // over), else a new one within the bound; null when the bound is reached.
    Ref<NetThread> chooseWorker(const NetThread* busy);

    std::atomic<int> zMaxThreads{defMaxThreads};

    std::vector<Ref<NetThread>> zThreads;
    mutable RWLock zThreadsLock;
    NetAcceptor* zAcceptor;
    String zPortName;
    int zConnPerThread;
    NetParams::ConnectionRuntime zConnRuntime;
    NetParams::Thread zThreadParams;
};

// A port that creates the final connection object as soon as a peer connects.
class VIMU_EXPORT NetInstantAcceptorPort : public NetAbstraAcceptorPort {
public:
    Accepted onAccept() override;

    // The connection for a new peer, built with the given settings (normally with
    // deleteOnDetach and packetPrefix set). Runs on the acceptor thread.
    virtual NetConnection* createConnection(const NetParams::Connection& params) = 0;

protected:
    using NetAbstraAcceptorPort::NetAbstraAcceptorPort;
};

// A port that waits for the peer's first packet before it creates the connection object.
class VIMU_EXPORT NetDeleayedAcceptor : public NetAbstraAcceptorPort {
public:
    // How long a peer may stay silent before its socket is closed.
    static constexpr double defHandoverDeadline = 10.0;

    Accepted onAccept() override;

    // The connection for a peer whose first packet `first` holds; what it leaves unread is
    // handed to the new connection as received data. Null refuses the peer (its socket is
    // closed). Runs on the worker thread that holds the temporary connection.
    virtual NetConnection* createConnection(NetReceiver& first, const NetParams::Connection& params) = 0;

    double handoverDeadline() const noexcept { return zDeadline; }

protected:
    using NetAbstraAcceptorPort::NetAbstraAcceptorPort;

    // For ports whose peers must speak sooner (and for tests); set it before start.
    void setHandoverDeadline(double seconds) noexcept { zDeadline = seconds; }

private:
    double zDeadline = defHandoverDeadline;
};

// The temporary connection of a delayed port: it holds the socket until the first packet
// arrives, then gives the socket to the connection that the port creates and drops itself.
class VIMU_EXPORT DelayesAcceptConn : public NetConnection {
public:
    DelayesAcceptConn(NetDeleayedAcceptor* port, const NetParams::Connection& params,
                      double deadlineSeconds = NetDeleayedAcceptor::defHandoverDeadline);
    ~DelayesAcceptConn() override;

    void onAttach() override;
    void onDetach() override;
    // Drops the connection once the deadline has passed.
    void onTick() override;
    void onMessage(const Queue::Msg& msg) override;
    void onExternalEvent(unsigned index) override;
    // Forwarded to the port.
    void onError(Spot spot, const Error& error) override;
    // The hand-over.
    void onRecv(NetReceiver& in) override;
    void onConnect(bool accepted) override;
    void onDisconnect(bool byPeer) override;

private:
    NetDeleayedAcceptor* zPort;
    Timer zDeadline;
};

class VIMU_EXPORT NetAcceptor {
public:
    explicit NetAcceptor(const NetParams::Thread& params = NetParams::Thread());
    // Stops the acceptor thread, which destroys the ports and, with them, their workers.
    ~NetAcceptor();
    NetAcceptor(const NetAcceptor&) = delete;
    NetAcceptor& operator=(const NetAcceptor&) = delete;

    // Hands the port to the acceptor thread (it owns and destroys it from here); does not
    // listen yet. 6006 "Same acceptor port already existed" for a name already attached,
    // and the port stays the caller's.
    void attachPort(NetAbstraAcceptorPort* port);
    // Listens on every attached port in attach order. The first failure is reported to
    // that port's onError (spotSetupListen) and raised; the ports after it do not listen.
    void start();
    // Ends the acceptor thread; the ports are destroyed and forgotten.
    void stop();

    // The attached port with exactly that name, or null.
    NetAbstraAcceptorPort* port(const String& name) const;

    // Posts to the connection on its worker thread; false when no port serves connID.
    bool postMessage(int connID, const Queue::Msg& msg, const Timer& timer) const;
    void postBroadCastMessage(const Queue::Msg& msg, const Timer& timer) const;
    bool searchByID(int connID, Ref<NetThread>& thread, const Timer& timer) const;
    bool searchByPeerAddr(const IpAddr& peer, Ref<NetThread>& thread, int& connID, const Timer& timer) const;

    NetThread& thread() noexcept { return zThread; }

private:
    // The ports, copied under the lock; null for an index out of range.
    NetAbstraAcceptorPort* port(int index) const;
    std::vector<NetAbstraAcceptorPort*> portList() const;

    NetThread zThread;
    std::vector<NetAbstraAcceptorPort*> zPorts;
    RecuSpin zPortsLock;
};

} // namespace Vimu
