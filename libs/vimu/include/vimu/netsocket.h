// Vimu::NetSocket: the base of every object a network thread serves (connections, listeners,
// datagram endpoints), and Vimu::NetSocket::SocketInternal, the record of one open system
// socket behind it.
//
// A socket object is what code owns; it is attached to one Vimu::NetThread (its home thread),
// which calls the virtual operations below, always on that thread. The open system socket
// lives in a SocketInternal record held through a counted reference: a new record is made
// on every connect, accept, listen or datagram set-up and installed with doChangeInternal;
// an empty reference takes the object off line. Other threads may write through the record
// (they hold a reference of their own while they do) and use the few operations that take
// the object's lock (address, setNaigle, setTickTimer, setEventBatch).
//
//     class Echo : public Vimu::NetConnection { ... void onRecv(Vimu::NetReceiver& in) override; };
//     Vimu::NetThread net("net", Vimu::NetParams::Thread());
//     int id = net.attach(new Echo(...));        // deleteOnDetach: the thread owns it now
//     net.connectB(id, "127.0.0.1:5000");
//
// Errors raised inside a callback end the socket's connection: code 0 takes it off line
// quietly, any other code also detaches it (see Vimu::NetThread).
#pragma once

#include <vimu/cowbuffer.h>
#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/netaddr.h>
#include <vimu/netparams.h>
#include <vimu/queue.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Vimu {

class NetThread;
class NetThreadInternal;
class NetConnection;
class NetListener;
class NetDatagram;

// Up to N events that an owner wants its home thread to wait on besides its socket. The
// batch holds counted references, so an event stays valid while a thread waits on it.
template <unsigned N> class SyncBatch {
public:
    SyncBatch() noexcept : zCount(0) {}

    unsigned count() const noexcept { return zCount; }
    static constexpr unsigned capacity() noexcept { return N; }
    // errBufferTooSmall "SyncBatch::add" when full.
    void add(const SyncEvent& event)
    {
        if (zCount >= N)
            throw errBufferTooSmall("SyncBatch::add");
        zEvents[zCount++] = event;
    }
    void clear()
    {
        for (unsigned i = 0; i < zCount; ++i)
            zEvents[i].drop();
        zCount = 0;
    }
    // The wait handle of entry i (i below count()).
    KHandle WH(unsigned i) const { return zEvents[i]->handle(); }

private:
    Ref<syncEventData> zEvents[N];
    unsigned zCount;
};

class VIMU_EXPORT NetSocket {
public:
    enum SocketKind : int { kindConnection = 1, kindListener = 2, kindDatagram = 3 };

    // Where a failure reported to onError happened.
    enum Spot : int {
        spotSetupConnect = 0,
        spotSetupListen = 1,
        spotSetupDatagram = 2,
        spotAccept = 3,
        spotReceive = 4,
        spotKeepAlive = 5,
        spotHttp = 6,
        // Output that the peer would not take within the send time-out.
        spotSend = 7
    };

    static constexpr int InvalidConnID = 0;

    class SocketInternal;
    using InternalRef = ObjRef<SocketInternal>;
    using Bytes = Buffer<char, 1024>;

    virtual ~NetSocket();
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    int connID() const noexcept { return zConnID; }
    SocketKind socketKind() const noexcept { return zKind; }
    // The home thread while attached, null otherwise.
    NetThread* thread() const noexcept { return zThread.load(std::memory_order_acquire); }
    bool hasPacketPrefix() const noexcept { return zPacketPrefix; }
    bool isDeleteOnDetach() const noexcept { return zDeleteOnDetach; }
    bool isLowPtiority() const noexcept { return zLowPriority; }
    // No lock: set it before attaching, or from the home thread.
    void setLowPtiority(bool low) noexcept { zLowPriority = low; }
    bool isOnline() const;

    // The socket's own address; errNetConnOffline "NetSocket::address" off line.
    IpAddr address() const;
    // The home thread's id; errNetConnOffline "NetSocket::getThreadID" while detached.
    int getThreadID() const;

    // The object as its kind; errInvalidArgument "NetSocket::castConnection" (...Listener,
    // ...Datagramm) for another kind.
    NetConnection* castConnection();
    NetListener* castListener();
    NetDatagram* castDatagramm();

    // Nagle on (true) or off; errNetConnOffline "NetSocket::setNaigle" off line.
    void setNaigle(bool on);

    // The tick period in seconds; Infinity (and a period of 0 or less) never ticks.
    void setTickTimer(double seconds);
    double tickTimer() const;

    SyncBatch<4> eventBatch() const;
    // The home thread waits on the new events from its next turn on.
    void setEventBatch(const SyncBatch<4>& batch);

    // Has the calling callback's socket dropped: throws errNetSuicide (6100).
    [[noreturn]] static void suicide();
    // "spotSetupConnect" ... "spotHttp"; the empty text for any other value.
    static const String& spotName(int spot);
    // True for the codes that mean the peer is gone or too slow: 6004, 6102, 10052-10054.
    static bool isSendError(const Error& error);
    // Waits until one of count (up to 64 distinct) sockets is readable or has an exceptional
    // condition: i + 1 for readable socket i, ~i for an exceptional one (looked at first), 0
    // on time-out. A negative time-out waits forever, 0 polls.
    static int xSelect(int count, const int* handles, int timeoutMs);

    // ---- Driven by the home thread ----
    virtual void onAttach() = 0;
    virtual void onDetach() = 0;
    virtual void onTick() = 0;
    virtual void onMessage(const Queue::Msg& msg) = 0;
    virtual void onExternalEvent(unsigned index) = 0;
    virtual void onError(Spot spot, const Error& error) = 0;
    // Called once the socket is off line after the stream broke the framed format; true
    // keeps the socket attached.
    virtual bool onProtocolViolation();
    // About once a second.
    virtual void doServiceTasks();
    // Installs a new record (empty: off line); the subclass reports connect and disconnect.
    virtual void doChangeInternal(const InternalRef& internal, bool attaching) = 0;
    // One payload (framed) or one read (unframed), with the sender's address.
    virtual void doRecv(const IpAddr& from, const Bytes& data) = 0;

protected:
    NetSocket(SocketKind kind, bool deleteOnDetach, double tickSeconds, bool packetPrefix);

    // A counted reference to the current record, taken under the lock; empty off line.
    InternalRef internal() const;
    // The current record without a reference: for the home thread only, which alone
    // replaces the record of an attached socket, so it stays until that thread does so.
    // Copies of references all take one process-wide lock, which the per-event path of a
    // busy thread must not.
    SocketInternal* borrowedInternal() const;
    // For doChangeInternal: replaces the record under the lock. Releasing the last
    // reference to the old record closes its socket.
    void setInternal(const InternalRef& internal);
    RecuSpin& lock() const { return zLock; }

private:
    friend class NetThread;
    friend class NetThreadInternal;

    InternalRef zInternal;
    int zConnID;
    SocketKind zKind;
    mutable RecuSpin zLock;
    std::atomic<NetThread*> zThread;
    SyncBatch<4> zEventBatch;
    // Counts changes of zEventBatch: the home thread rereads the batch only after one.
    std::atomic<unsigned> zBatchGen{0};
    Timer zTickTimer;
    bool zLowPriority;
    bool zDeleteOnDetach;
    bool zPacketPrefix;
};

// The record of one open system socket. Made on the home thread (by connecting, accepting,
// listening or opening a datagram port), shared through NetSocket::InternalRef; the last
// reference closes the socket. sendData and waitForIO may run on any thread.
//
// Senders take turns on the record's own send lock, which nothing on the receiving side
// needs. The home thread never just sleeps in a send: while it waits for another sender or
// for room, it takes in what the peer sends (delivering it after the send), so two peers
// that both wait to send to each other still get on.
class VIMU_EXPORT NetSocket::SocketInternal {
public:
    // Outgoing connection: resolves the "host:port" text and connects within the
    // connection's connect time-out, blocking the calling thread.
    SocketInternal(const String& address, const NetParams::Connection& params);
    // Accepted connection: adopts a socket that a listener accepted from peer, whose access
    // rules gave `access`, and sets it up with the new connection's parameters.
    SocketInternal(int acceptedSocket, const IpAddr& peer, unsigned access, const NetParams::SocketConst& listenerSocket,
                   const NetParams::Connection& params, bool headerReads, int listenerRecvBufSize);
    // Listening socket on the listener's port.
    explicit SocketInternal(const NetParams::Listener& params);
    // Datagram endpoint; bound to the port unless it is negative.
    explicit SocketInternal(const NetParams::Datagram& params);
    // Ends the record's TLS session (close_notify included) and closes the socket. Whatever
    // way a record goes, its session goes with it.
    ~SocketInternal();
    SocketInternal(const SocketInternal&) = delete;
    SocketInternal& operator=(const SocketInternal&) = delete;

    // Access bits of a peer.
    enum AccessBits : unsigned { accessPlain = 1, accessSSL = 2, accessAll = 3 };
    // sendData modes.
    enum SendMode : int { modeAsIs = 0, modeFramed = 1, modeUnframed = 2 };
    // Directions of shutdown().
    enum Direction : int { shutRecv = 0, shutSend = 1, shutBoth = 2 };

    // ---- Options (results are errors, not raised) ----
    Error Set_RECV_BufSize(int bytes);
    Error Set_SEND_BufSize(int bytes);
    // True enables Nagle (TCP_NODELAY off).
    Error setNagle(bool on);
    // Keep-alive probes after `seconds` of silence, then every `seconds`, 10 probes; a
    // whole number of seconds below 1 (and Infinity) switches keep-alive off.
    Error setKeepAlive(double seconds);
    Error SetMCMembership(bool join, std::uint32_t group);
    Error SetMCOptions(bool loopback, int ttl);

    // Binds the socket and reads localAddress.
    void bind(const IpAddr& address);
    void shutdown(Direction direction);
    // Closes the socket; the record stays, off line.
    void close();
    // Waits for the socket to become readable (forReading) or writable within the timer;
    // false on time-out. While waiting to write, a readable socket sets pendingRead.
    bool waitForIO(const Timer& timer, bool forReading, bool trace);

    // ---- Reading and writing (home thread, except sendData) ----
    // The network events since the last call: reads, accepts, and the peer's close.
    void handleNetworkEvents(NetSocket* owner);
    void onReadable(NetSocket* owner);
    // One read into buffer: the bytes read, or a negative number when none can be read now.
    int readSome(NetSocket* owner, NetSocket::Bytes& buffer, IpAddr& from, bool trace);
    // Cuts inBuffer into payloads and hands each to the owner's doRecv.
    void deliverFrames(NetSocket* owner, const IpAddr& from);
    // The after-turn step of the loop: a read put off by waitForIO, and the peer's close.
    void finishTurn(NetSocket* owner);
    // sendData flags. sendFromHomeThread: the caller is the record's home thread (it takes
    // in what arrives while it waits). sendOnlyIfIdle: when another sender is at work, send
    // nothing and return false (a keep-alive is pointless while data flows).
    // sendAfterSetup: an accepted stream whose opening steps (hello, TLS) are still to come
    // is not written to before they are over: the caller waits for them within its timer
    // (the home thread, which runs them, fails at once), since bytes sent now would go out
    // in plain ahead of a TLS session.
    enum SendFlags : int { sendFromHomeThread = 1, sendOnlyIfIdle = 2, sendAfterSetup = 4 };
    // Writes length bytes, the first 8 of them reserved for the frame header (modes 1 and
    // 2), to the stream or to destination; waits for the other senders and for room within
    // the timer. Every failure is raised as errNetSendDataError (6110). True when sent.
    bool sendData(const IpAddr* destination, const char* bytes, int length, const Timer& timer, int mode,
                  int flags = 0);
    // ---- Output held for a slow reader (plain streams, home thread) ----
    // A send of the home thread never waits for room: what the socket cannot take now is
    // kept here, in order, and written when the socket becomes writable, while the thread
    // serves its other sockets. Reading stops while more than pauseReadAt bytes wait, so a
    // peer that sends without reading cannot make the answers pile up.
    static constexpr std::int64_t pauseReadAt = std::int64_t(1) << 20;
    // A send of the home thread that finds more than this waiting fails (6110).
    static constexpr std::int64_t pendingOutputLimit = std::int64_t(64) << 20;
    std::int64_t pendingOutput() const noexcept { return zOutBytes.load(std::memory_order_relaxed); }
    bool readPaused() const noexcept { return pendingOutput() > pauseReadAt; }
    // Whether the home thread has held output and no other sender is at work (it can write).
    bool wantsWrite() const noexcept { return pendingOutput() > 0 && !zTurnBusy.load(std::memory_order_relaxed); }
    // Home thread: writes what it can of the held output; true when none is left. A socket
    // that failed raises the error (reported to the owner when there is one).
    bool flushOutput(NetSocket* owner);
    // Seconds since the held output last moved (0 when none is held).
    double outputStalledFor() const;
    // The send time-out of the connection (Infinity for the other kinds).
    double sendTimeout() const noexcept { return zSendTimeout; }

    // The record leaves its connection before its opening steps are over: senders that wait
    // for them (sendAfterSetup) give up at once instead of waiting out their timers.
    void abandonSetup();

    // ---- State ----
    int handle() const noexcept { return zSocket; }
    int kind() const noexcept { return zKind; }
    // A number that no other record of the process had or will have.
    std::uint64_t serial() const noexcept { return zSerial; }
    const IpAddr& localAddress() const noexcept { return zLocalAddress; }
    const IpAddr& peerAddress() const noexcept { return zPeerAddress; }
    // The "host:port" an outgoing record was asked to connect to (through a proxy: the
    // target behind it); empty for the other kinds.
    const String& target() const noexcept { return zTarget; }
    unsigned access() const noexcept { return zAccess; }
    bool isAccepted() const noexcept { return zAccepted; }
    bool isClosedByPeer() const noexcept { return zClosedByPeer; }
    bool headerReads() const noexcept { return zHeaderReads; }
    void setHeaderReads(bool on) noexcept { zHeaderReads = on; }
    bool protoNegotiated() const noexcept { return zProtoNegotiated.load(); }
    bool sslNegotiated() const noexcept { return zSSLNegotiated.load(); }
    int recvChunk() const noexcept { return zRecvChunk; }

    // Paces the keep-alive of connections: started when the record is made.
    Timer sendStamp;
    // Connects reported without a matching disconnect, and connects reported for this record.
    int openCount;
    int connectCount;

private:
    SocketInternal(int kind);
    // Connection set-up shared by outgoing and accepted records.
    void setupConnection(const NetParams::Connection& params);
    void connectProcedure(const String& address, const NetParams::Connection& params);
    void readAddresses();
    // The hello and TLS admission steps of accepted connections; false ends onReadable.
    bool negotiate(NetSocket* owner);
    void acceptStep(NetSocket* owner);
    // Reports a failure to the owner's onError and returns the quiet error (code 0) that
    // takes the socket off line.
    static Error reportQuietly(NetSocket* owner, NetSocket::Spot spot, const Error& error);
    // The home thread's part of a wait within a send: takes in what has arrived, without
    // delivering it (the reads after the send do).
    void drainWhileSending();
    // Moves what drainWhileSending took in behind the bytes of the receive buffer.
    void takeDrained();
    // Whether the calling thread is the home thread within a send on this record, and may
    // take in more.
    bool drainsHere() const noexcept;
    // Whether the home thread may take in more (the stream has not ended, the input held is
    // below the limit).
    bool mayDrain() const noexcept;
    // The senders' turn: false when it did not come within the timer (or at once, with
    // sendOnlyIfIdle).
    bool takeSendTurn(const Timer& timer, bool home, bool onlyIfIdle);
    // Waits within the timer for the opening steps of an accepted stream; see sendAfterSetup.
    void waitForSetup(const Timer& timer, bool home);
    // The opening steps are over (or failed): wakes the senders that wait for them.
    void setupDone(bool failed);
    void giveSendTurn();
    // sendData of the home thread on a plain stream: writes what the socket takes now and
    // holds the rest.
    bool sendFromHome(const char* bytes, int length, int mode, bool onlyIfIdle);
    // Appends to the held output (caller holds zTurnLock).
    void holdOutput_noLock(const char* head, long headSize, const char* body, long bodySize);
    // Writes held output with the turn held: until none is left or the socket is full (home
    // thread), or blocking within the timer (another thread). False when some is left.
    bool writeHeld(const Timer* timer);

    std::uint64_t zSerial;
    int zSocket;
    int zKind;
    IpAddr zLocalAddress;
    IpAddr zPeerAddress;
    String zTarget;
    NetSocket::Bytes zInBuffer;
    int zFrameWanted;
    int zRecvChunk;
    unsigned zAccess;
    bool zHeaderReads;
    // Written by the home thread, read by senders.
    std::atomic<bool> zProtoNegotiated;
    std::atomic<bool> zSSLNegotiated;
    // The opening steps failed: senders waiting for them give up.
    std::atomic<bool> zSetupFailed;
    std::atomic<bool> zPendingRead;
    bool zAccepted;
    std::atomic<bool> zClosedByPeer;
    // The home thread met the end of the stream (or a failure) while it took bytes in
    // within a send: the reads after the send meet it again.
    bool zDrainStopped;
    // What the home thread took in while it waited to send, in the order it came. Kept apart
    // from the receive buffer, whose storage the packet being delivered may share: adding
    // to that buffer then would copy everything it holds, again for every packet.
    std::vector<NetSocket::Bytes> zDrained;
    std::int64_t zDrainedBytes;
    // One sender at a time: the bytes of two packets must never mix.
    mutable std::mutex zTurnLock;
    std::condition_variable zTurnFree;
    bool zTurnTaken;
    // The home thread waits for the turn: other senders let it go first.
    bool zHomeWaiting;
    // zTurnTaken as other threads may read it without the lock.
    std::atomic<bool> zTurnBusy;
    // Held output (under zTurnLock): pieces in order, the part of the first already sent.
    std::deque<NetSocket::Bytes> zOut;
    int zOutSent;
    std::atomic<std::int64_t> zOutBytes;
    // Restarted whenever held output moves.
    Timer zOutMoved;
    double zSendTimeout;
    // A shutdown of the sending side waits for the held output.
    std::atomic<bool> zShutSendHeld;
};

} // namespace Vimu
