// Vimu::NetThread: an event-loop thread that serves up to 48 network sockets.
//
// The home thread waits on its two queues, on the events its sockets ask for and on the
// sockets themselves, all in one wait, and calls the sockets' virtual operations: it reads
// their data, runs their timers, delivers their messages. Other threads never touch a
// socket's transport; they hand work to the home thread through the control queue (attach,
// kill, connect, listen, stop) and the session queue (a message for one socket by its id),
// either posting and going on, or sending and waiting for the answer.
//
//     Vimu::NetThread net("client", Vimu::NetParams::Thread());
//     int id = net.attach(connection);               // waits until the home thread has it
//     net.connectB(id, "127.0.0.1:7000");            // raises the connect failure
//     net.postSessionMsg(id, msg, Vimu::Timer(1.0)); // delivered to onMessage
//
// Sockets attached with deleteOnDetach belong to the thread: they are destroyed when they
// are detached, at the latest when the thread shuts down. The home thread must not destroy
// its own NetThread.
#pragma once

#include <vimu/global.h>
#include <vimu/netparams.h>
#include <vimu/netsocket.h>
#include <vimu/queue.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>

#include <vector>

namespace Vimu {

class NetThreadInternal;
struct NetHandOver;

class VIMU_EXPORT NetThread {
public:
    // One thread serves at most this many sockets.
    static constexpr int maxAttachedClient = 48;

    // Types of the control messages.
    enum ControlMsg : int {
        msgStop = 0,
        msgKill = 1,
        msgAttach = 2,
        msgConnect = 3,
        msgListen = 4,
        msgDatagram = 5,
        msgFence = 6,
        msgHandOver = 7
    };

    // A snapshot of the attached sockets, in service order. Made on another thread it holds
    // the list's shared lock until it is destroyed, so the sockets in it stay attached (and
    // alive) meanwhile; keep it short-lived. Made on the home thread it takes no lock.
    class VIMU_EXPORT Sockets {
    public:
        Sockets(const Sockets& other);
        virtual ~Sockets();
        Sockets& operator=(const Sockets&) = delete;

        virtual int count() const;
        // No range check.
        virtual NetSocket* operator[](int index) const;
        // Position of the socket with that id, or -1.
        virtual int find(int connID) const;
        // errInvalidArgument "Sockets::socket. bad index" when none has that id.
        virtual NetSocket* socket(int connID) const;
        virtual NetConnection* connection(int connID) const;
        virtual NetListener* listener(int connID) const;
        virtual NetDatagram* datagram(int connID) const;

        bool isLocked() const noexcept { return zLocked; }

    private:
        friend class NetThread;
        friend class NetThreadInternal;
        Sockets(const RWLock& lock, bool locked, std::vector<NetSocket*> items);

        bool zLocked;
        int zCount;
        RWLock zLock;
        std::vector<NetSocket*> zItems;
    };

    // Starts the home thread at once.
    explicit NetThread(const String& name, const NetParams::Thread& params = NetParams::Thread());
    // Detaches every socket (destroying those flagged deleteOnDetach) and ends the thread.
    ~NetThread();
    NetThread(const NetThread&) = delete;
    NetThread& operator=(const NetThread&) = delete;

    // The destructor's work; the object stays, without a running loop.
    void shutdown();

    // Attaches the socket and returns its connection id; waits without limit. Errors:
    // 6103 beyond 48 sockets, errObjectIsOpened "doAttachSocket" for a socket already here.
    int attach(NetSocket* socket);
    // Posts the socket to the home thread and returns at once, for a thread that hands new
    // connections to workers: the home thread attaches it when it next comes to its queues.
    // One it cannot attach then (full, stopping) is closed there: destroyed, the refusal
    // logged. The returned offer is the caller's to release (NetHandOver::release); while
    // it is still pending the caller may take it back (NetHandOver::withdraw) and keep the
    // socket. errShutdown when the thread stops.
    NetHandOver* offer(NetSocket* socket);
    // Detaches the socket (onDetach first); an id that is not attached does nothing.
    void kill(int connID);
    // Connects asynchronously: the outcome reaches only the socket's onError.
    void connectA(int connID, const String& address);
    // Connects and raises the failure. An empty address takes the connection off line.
    void connectB(int connID, const String& address);
    // Opens a listener's socket; raises the failure.
    void listen(int connID);

    // Queues a message for one socket's onMessage; the timer bounds the wait for queue space.
    // Failures drop the message silently, and so does a stopping thread.
    void postSessionMsg(int connID, const Queue::Msg& msg, const Timer& timer);
    // Delivers and waits for the answer within the timer; raises the answer's error.
    void sendSessionMsg(int connID, const Queue::Msg& msg, const Timer& timer);
    // postSessionMsg to every attached socket.
    void postBroadcastMsg(const Queue::Msg& msg, const Timer& timer);
    // True once every control message queued before it has been handled; false at once on
    // the home thread.
    bool sendFenceMessage(const Timer& timer);

    // errTimeout "NetThread::Sockets()" when the shared lock does not come in time.
    Sockets sockets(const Timer& timer) const;
    // True while sockets that have left the thread still have output to write to their
    // peers: stopping the thread now would cut those answers short.
    bool holdsOutput() const;
    bool inHomeThread() const;
    bool isRunning() const;
    void setPriority(int priority);
    String threadName() const;
    int threadID() const noexcept { return zThreadID; }
    const NetParams::Thread& parameters() const noexcept { return zParams; }

private:
    friend class NetThreadInternal;
    friend class NetSocket;

    NetParams::Thread zParams;
    NetThreadInternal* zInternal;
    int zThreadID;
};

} // namespace Vimu
