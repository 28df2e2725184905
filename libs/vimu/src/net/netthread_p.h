// The loop object behind Vimu::NetThread: its home thread, queues, socket list and wait.
#pragma once

#include <vimu/netthread.h>
#include <vimu/thread.h>

#include "platform/netwait.h"

#include <atomic>
#include <map>
#include <vector>

namespace Vimu {

// One connection posted to a worker thread by NetThread::offer; the poster does not wait.
// Whoever moves it out of `pending` first decides: the home thread takes the socket (and
// closes it when it cannot attach it), or the poster withdraws the offer and keeps the
// socket. A taken offer is `settled` once the socket is in the thread's list (or closed); once
// the home thread has come to a withdrawn offer, the offer is `passed`. Held by the poster and
// by its queued message.
struct NetHandOver {
    enum State : int { pending, taken, withdrawn, passed, settled };

    explicit NetHandOver(NetSocket* offered) : socket(offered) {}
    void hold() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // Poster: true when the home thread had not come to the offer, whose socket is then
    // the poster's again.
    bool withdraw() noexcept
    {
        int expected = pending;
        return state.compare_exchange_strong(expected, withdrawn, std::memory_order_acq_rel);
    }
    int current() const noexcept { return state.load(std::memory_order_acquire); }

    NetSocket* socket;
    std::atomic<int> state{pending};
    std::atomic<int> refs{1};
};

class NetThreadInternal : public Thread {
public:
    NetThreadInternal(NetThread* owner, const String& name, const NetParams::Thread& params);
    ~NetThreadInternal() override;

    // Home thread only; each returns the error of its action (code 0: success).
    Error doAttachSocket(NetSocket* socket);
    void doDetachSocket(int connID, bool notify);
    Error doConnect(int connID, const String& address);
    Error doListen(int connID);
    Error doDatagram(int connID);
    Error doSessionMsg(int connID, const Queue::Msg& msg);
    // onError with the spot; returns the error. What onError raises is raised.
    Error reportError(int connID, NetSocket::Spot spot, const Error& error);

    NetThread::Sockets snapshot(const Timer& timer) const;
    // Home thread: a record that left its socket with output still held. The thread writes
    // that output out (or gives up at the record's send time-out) before the socket closes.
    void linger(const NetSocket::InternalRef& record);

    NetThread* owner;
    Queue controlQueue;
    Queue sessionQueue;
    std::vector<NetSocket*> socketList;
    std::atomic<int> stopping{0};
    // Senders from other threads between their look at `stopping` and their answer: the
    // loop answers them all before it ends.
    std::atomic<int> inflight{0};
    // How many records linger (zLingering's size), for other threads to read.
    std::atomic<int> lingering{0};
    mutable RWLock socketLock;

private:
    // Where one handle of the wait list came from.
    struct WaitEntry {
        int connID;
        int eventIndex;
        bool isExternal;
        // The record of a network event (kept alive by zRegistered), or a lingering one.
        NetSocket::SocketInternal* record;
        bool lingering;
    };
    // What the wait set was made from, socket by socket: it is made again only when this
    // changes.
    struct Shape {
        const void* item;
        const void* record;
        unsigned events;
        unsigned batchGen;
        bool operator==(const Shape&) const = default;
    };

    int main() override;

    int find(int connID) const;
    bool attached(NetSocket* socket, int connID) const;
    // attached, for a socket found at `at` in a copy of the list taken this turn.
    bool stillAttached(std::size_t at, NetSocket* socket, int connID) const;
    // Runs the due tick timers and service tasks; true when an error detached a socket and
    // the turn is to be abandoned.
    bool runTimers();
    // False when no message waited.
    bool handleControl();
    // The control queue and a burst of the session queue, in the order their senders need.
    void serveQueues();
    // The home thread's side of an offer: attached when it is still pending, closed when
    // it cannot be (or when `refusal` is an error).
    void takeHandOver(NetHandOver* offer, const Error& refusal);
    // False when no message waited.
    bool handleSession();
    void handleSocketEvent(const WaitEntry& entry);
    void handleLingering(NetSocket::SocketInternal* record);
    // Brings the wait list in line with the sockets; true when it changed.
    bool refreshWaitList();
    // Whether the record is one the wait set holds (so a callback cannot free it).
    bool isRegistered(const NetSocket::SocketInternal* record) const;
    // The after-turn pass; stops at the first socket that an error detached.
    void afterTurn();
    // The error policy of callbacks: off line first; detached unless the code is 0 or an
    // accepted protocol violation. True when the socket was detached.
    bool handleCallbackError(int connID, const Error& error, bool protocolViolationAllowed);
    // doChangeInternal with an empty record; the record goes whatever it raises, which is
    // returned (code 0: nothing raised).
    Error releaseRecord(NetSocket* socket);
    // Reports a set-up failure; a report that itself fails detaches the socket.
    Error reportOrDetach(int connID, NetSocket::Spot spot, const Error& error);
    void detachAll();
    // After the loop: answers what is still queued, until no sender is in flight.
    void drain();

    Timer zServiceTimer;
    Platform::NetWaitSet zWaitSet;
    std::vector<int> zDetaching;
    // The copy of the socket list that a pass over every socket walks (callbacks change the
    // list itself); kept to spare an allocation every turn.
    std::vector<NetSocket*> zTurnList;
    std::vector<NetSocket::InternalRef> zLingering;
    // The wait list and what it was made from.
    std::vector<Shape> zShape;
    std::vector<Shape> zNextShape;
    std::vector<Platform::NetWaitSet::Entry> zHandles;
    std::vector<WaitEntry> zEntries;
    std::vector<SyncBatch<4>> zBatches;
    // The records whose sockets are in the wait set, by address. They stay held until the
    // next update has taken their sockets out, so the set never names a closed descriptor:
    // its number may belong to another file by then (a socket another thread has just
    // accepted). A node map: its entries never move, and moving a reference would copy it.
    std::map<const NetSocket::SocketInternal*, NetSocket::InternalRef> zRegistered;
};

} // namespace Vimu
