// Vimu::SocketQueue: a message queue that a worker thread waits on together with its own
// sockets, in one wait.
//
// Producers on any thread hand it messages, fire-and-forget (post) or send-and-wait (send,
// which returns once the consumer has taken everything and asked again). The queue is
// "ready" when a small UDP socket of its own is readable: the queue sends itself one
// datagram over loopback when the list stops being empty and drains the socket when it
// becomes empty again, so the consumer simply lists that socket beside its own.
//
//     class Job : public Vimu::SocketQueueMsg { ... };
//     queue.post(Vimu::SocketQueue::MsgRef(new Job(...)));         // any thread
//
//     for (;;) {                                                   // the one consumer
//         const int r = queue.select(count, sockets, Vimu::Timer());
//         if (r == 1)
//             for (Vimu::SocketQueue::MsgRef m; ~(m = queue.peekMsg());) handle(m);
//         else if (r >= 2) serve(sockets[r - 2]);
//     }
//
// send must not be called on the consumer thread: it would wait for itself.
#pragma once

#include <vimu/global.h>
#include <vimu/ref.h>
#include <vimu/sync.h>
#include <vimu/timer.h>

#include <cstdint>
#include <deque>

namespace Vimu {

// The base of queue messages; the queue never looks inside one. Subclasses add a kind and
// their payload.
class VIMU_EXPORT SocketQueueMsg {
public:
    SocketQueueMsg() = default;
    // A message carries nothing of its own to copy.
    SocketQueueMsg(const SocketQueueMsg&) {}
    SocketQueueMsg& operator=(const SocketQueueMsg&) { return *this; }
    virtual ~SocketQueueMsg();
};

class VIMU_EXPORT SocketQueue {
public:
    using MsgRef = Ref<SocketQueueMsg>;

    // Opens the signal socket on 127.0.0.1. Errors: "Can not create event socket",
    // "SocketQueue: Bind socket failed.", "getsockname() failed", each with the system's.
    SocketQueue();
    // Messages still queued are released unhandled.
    ~SocketQueue();
    SocketQueue(const SocketQueue&) = delete;
    SocketQueue& operator=(const SocketQueue&) = delete;

    // Appends and raises the signal; never waits beyond the lock.
    void post(MsgRef msg);
    // Appends and waits, within the timer, until the consumer has found the queue empty
    // after this message; one sender at a time. False on time-out (the gate not had in
    // time, or no drain): the message then stays queued and is still delivered.
    bool send(MsgRef msg, const Timer& timer);
    // The oldest message, or an empty reference; an empty queue releases a waiting sender.
    MsgRef peekMsg();

    // Waits for the queue or one of the count sockets (at most 127, 64 distinct) within the
    // timer: 0 on time-out, 1 for queued messages, 2 + i for readable socket i, and the
    // bitwise complement of the position for an exceptional condition (position 0 is the
    // queue's own socket, i + 1 socket i). A socket listed twice answers at its first place.
    int select(int count, const int* handles, const Timer& timer);

    bool isEmpty() const;
    // Whether the signal socket is readable now; a snapshot.
    bool isSignaled() const;
    // The port of the signal socket on 127.0.0.1.
    std::uint16_t signalPort() const noexcept { return zSignalPort; }

private:
    // Brings the signal in line with the list; the caller holds zLock.
    void syncSignal_noLock();

    std::deque<MsgRef> zMessages;
    RecuSpin zLock;
    Semaphore zSendGate;
    SyncSimpleEvent zDrained;
    int zSignalSocket;
    std::uint16_t zSignalPort;
};

} // namespace Vimu
