// Message queues between threads.
//
// Vimu::Queue is a bounded ring of value messages (an id, a parameter, a pointer and a small
// byte payload). Any thread posts, or sends and waits for the consumer's answer; one
// consumer thread takes, usually waiting on the queue together with one other event (its
// stop request or the process's termination event):
//
//   Vimu::Queue control(512);                                    // at most 511 waiting
//   Vimu::Queue::Msg flush(cmdFlush);
//   flush.dataIn() << Vimu::String("cache") << std::int32_t(2);  // payload, Vimu::BufIn
//   control.postMsg(flush, Vimu::Timer(1.0));
//   ...
//   Vimu::Queue::Msg msg;                                        // on the consumer
//   while (control.waitMsg(msg, stopEvent(), Vimu::Timer()) == 1) {
//       Vimu::String what = msg.dataOut().string();              // Vimu::BufOut
//       msg.setSendResult(handle(msg.id(), what));               // answers a sendMsg
//   }
//
// Vimu::ObjectQueue is a list of counted references to messages of the caller's own
// classes (derived from ObjectQueue::AbstractMsg), unbounded or bounded. Besides posting it
// sends one message synchronously to one or several queues: the sender blocks until each
// receiver has answered with AbstractMsg::setSendResult on that queue, and gets the first
// error among the answers.
//
//   Vimu::ObjectQueue::MsgRef job(new ScanJob(path));
//   Vimu::Error e = worker.queue.send(job, Vimu::Timer(30.0));   // the worker answers:
//   ...                                                          //   job->setSendResult(err);
//
// Every wait takes a Vimu::Timer; running out of it throws Vimu::errTimeout with a text that
// names the step ("Queue::postMsg", "ObjectQueue::post" ...). An answer that comes after its
// sender gave up is dropped once a newer send has started on that queue.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/cowbuffer.h>
#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/ref.h>
#include <vimu/sync.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <cstdint>
#include <list>
#include <map>
#include <utility>

namespace Vimu {

class VIMU_EXPORT Queue {
public:
    using Payload = Buffer<char, 128>;

    class VIMU_EXPORT Msg {
    public:
        // All fields 0 or null, empty payload.
        Msg() noexcept;
        explicit Msg(int id) noexcept;

        int id() const { return zId; }
        int param() const { return zParam; }
        void* ptr() const { return zPtr; }
        Msg& setId(int id)
        {
            zId = id;
            return *this;
        }
        Msg& setParam(int param)
        {
            zParam = param;
            return *this;
        }
        // Carried as is, never owned.
        Msg& setPtr(void* ptr)
        {
            zPtr = ptr;
            return *this;
        }
        Msg& setData(const Payload& data)
        {
            zData = data;
            return *this;
        }
        Payload& data() { return zData; }
        const Payload& data() const { return zData; }
        // A stream that appends to the payload.
        BufIn<128> dataIn() { return BufIn<128>(zData); }
        // A stream that reads the payload from its start.
        BufOut<128> dataOut() const { return BufOut<128>(zData); }

        // The consumer's answer to a sendMsg; does nothing for a posted message, and drops
        // an answer whose sender has given up once a newer send has begun.
        void setSendResult(const Error& result) const;

    private:
        friend class Queue;

        int zId;
        int zParam;
        void* zPtr;
        Payload zData;
        std::uint32_t zSendNumber;
        Queue* zReplyQueue;
    };

    // Room for size - 1 waiting messages (one slot always stays empty); size 0 throws code
    // 6005.
    explicit Queue(unsigned size);
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Waits for a free slot within the timer: errTimeout "Queue::postMsg".
    void postMsg(const Msg& msg, const Timer& timer);
    // Posts a copy and waits for the consumer's answer, all within the timer; one send at a
    // time per queue. Time-outs: "SemaLock.lock" (another send), "Queue::PostMessageWait"
    // (no free slot), "Queue::sendMsg" (no answer).
    Error sendMsg(const Msg& msg, const Timer& timer);
    // Takes the oldest message without waiting.
    bool peekMsg(Msg& msg);
    // False on time-out.
    bool waitMsg(Msg& msg, const Timer& timer);
    // 1: a message was taken; 2: the other event is set; 0: time-out. A waiting message
    // wins over the other event.
    int waitMsg(Msg& msg, const SyncEvent& other, const Timer& timer);
    unsigned depth() const;
    // Set while messages may be waiting; for consumers that build waits of their own.
    SyncEvent& recvMsgEvent() { return zMsgEvent; }

private:
    // Threads of one side (producers waiting for room, consumers waiting for a message)
    // asleep on the queue; every member but the signal word changes under zLock only.
    struct Sleepers {
        // Moved on by every wake-up; a thread sleeps on the value it read under the lock.
        volatile int signal = 0;
        // Sleepers that no wake-up has been sent to yet.
        int waiting = 0;
        // Wake-ups sent that no sleeper has come back to the lock for.
        int wakes = 0;

        // Counts the caller in; returns the value to sleep on.
        int enter_noLock();
        // The caller is back at the lock from a sleep.
        void back_noLock();
        // Owes one sleeper a wake-up when any waits; true when wake() must follow.
        bool wakeOne_noLock();
        void wake();
        // Sleeps while the signal still reads seen, within ms (Timer::zMsInfinite: no
        // limit); may return early.
        void sleep(int seen, std::uint32_t ms);
    };

    void zInc(std::uint32_t& index) const;
    // Stores msg once a slot is free, within the timer (false when none came in time), and
    // sets the message event before it gives the lock back. sendReply clears the reply event with the store, as a send's
    // post does.
    bool zPut(const Msg& msg, const Timer& timer, bool sendReply);
    // Takes the oldest message, if any, with zLock held; sets wakeProducer when a producer
    // is owed a wake-up for the freed slot.
    bool zTake_noLock(Msg& msg, bool& wakeProducer);
    bool zTake(Msg& msg);
    // Looks at the indices without the lock, for a thread that spins before it sleeps.
    bool zLooksEmpty() const;
    bool zLooksFull() const;

    Msg* zSlots;
    std::uint32_t zSize;
    // Guards the slots, both indices and the sleepers; held for a copy in or out and
    // nothing more.
    mutable FutexBase zLock;
    SyncEvent zMsgEvent;
    // Producers that find the ring full, and consumers of waitMsg without another event
    // that find it empty. Each freed slot wakes one producer, each message one consumer.
    Sleepers zRoomSleepers;
    Sleepers zMsgSleepers;
    Semaphore zSendGate;
    SyncSimpleEvent zReplyEvent;
    Error zReply;
    std::int32_t zSendCounter;
    RecuSpin zReplyLock;
    // Changed under zLock only, and read without it by spinning threads.
    std::uint32_t zWrite;
    std::uint32_t zRead;
};

class VIMU_EXPORT ObjectQueue {
public:
    // Base of the messages; derive and add the payload. A message may travel through
    // several queues and be sent more than once; it remembers its sends per queue.
    class VIMU_EXPORT AbstractMsg {
    public:
        AbstractMsg() = default;
        AbstractMsg(const AbstractMsg&) = default;
        AbstractMsg& operator=(const AbstractMsg&) = default;
        virtual ~AbstractMsg();

        // True once the message has been sent to any queue.
        bool isSent() const;
        // True when an answer was set for that queue; null means the only queue the
        // message was sent to (errLogicAlgorithm "hasResultSet: zSendTockens.size()!=1"
        // otherwise).
        bool hasResultSet(const ObjectQueue* queue = nullptr) const;
        // The receiver's answer on its queue; null means the only queue the message was
        // sent to (errLogicAlgorithm "zSendTockens.size()!=1" otherwise). A message that was
        // only posted there throws errLogicAlgorithm "setSendResult() message has not been
        // sent"; an answer to a send that a newer send has replaced is dropped.
        void setSendResult(const Error& result, ObjectQueue* queue = nullptr);

    private:
        friend class ObjectQueue;

        // Per target queue: the token of the last send there and the answers counted for it.
        std::map<ObjectQueue*, std::pair<std::int32_t, std::int32_t>> zSendTockens;
    };

    using MsgRef = Ref<AbstractMsg>;

    // A negative limit means no limit.
    explicit ObjectQueue(int depthLimit = -1);
    ~ObjectQueue();
    ObjectQueue(const ObjectQueue&) = delete;
    ObjectQueue& operator=(const ObjectQueue&) = delete;

    // Appends; at the limit waits for room: errTimeout "ObjectQueue::post", and with an
    // interrupt event errInterrupted "ObjectQueue::post" when it is set first.
    void post(const MsgRef& msg, const Timer& timer);
    void post(const MsgRef& msg, const SyncEvent& interrupt, const Timer& timer);
    // Synchronous send to this queue. With receiver, the send also ends with errObjectIsClosed
    // "directSendMsg() thread was abandoned" when that thread stops running.
    Error send(const MsgRef& msg, const Timer& timer);
    Error send(const MsgRef& msg, const SyncEvent& interrupt, const Timer& timer, const Thread* receiver);
    // One message to count queues; the result is the first error in queue order, or
    // success. Gates are taken in queue order ("SemaMultiLock.lock" on a time-out), the
    // answers awaited within the one timer ("ObjectQueue::doMultiSend"). receivers may be
    // null or hold null entries.
    static Error multiSend(int count, ObjectQueue* const* queues, const MsgRef& msg, const Timer& timer);
    static Error multiSend(int count, ObjectQueue* const* queues, const MsgRef& msg, const SyncEvent& interrupt,
                           const Timer& timer, const Thread* const* receivers);

    // Takes the oldest message without waiting; empty when there is none.
    MsgRef peekMsg();
    // Never empty: a time-out throws errTimeout "ObjectQueue::waitMsg(1)".
    MsgRef waitMsg(const Timer& timer);
    // errTimeout "ObjectQueue::waitMsg(2)"; the interrupt event throws errInterrupted with
    // an empty text. A waiting message wins over the interrupt.
    MsgRef waitMsg(const SyncEvent& interrupt, const Timer& timer);
    // Takes nothing: 1 when a message may be waiting, 0 on time-out.
    int select(const Timer& timer);
    // 1: message event; 2: the other event; 0: time-out.
    int select(const SyncEvent& other, const Timer& timer);

    bool isEmpty() const;
    int estimateDeep() const;
    // Drops every waiting message.
    void flush();
    SyncEvent& recvMsgEvent() { return zMsgEvent; }

private:
    // The queue lock held for the lifetime of the view; giving it back sets the message
    // event while messages wait and the space event while there is room.
    class Queue {
    public:
        explicit Queue(const ObjectQueue& owner);
        ~Queue();
        Queue(const Queue&) = delete;
        Queue& operator=(const Queue&) = delete;
        std::list<MsgRef>* operator->() const { return &zOwner.zMessages; }
        std::list<MsgRef>& operator*() const { return zOwner.zMessages; }

    private:
        ObjectQueue& zOwner;
    };
    Queue queue() const;

    void doPost(const MsgRef& msg, const SyncEvent* interrupt, const Timer& timer);
    MsgRef doWaitMsg(const SyncEvent* interrupt, const Timer& timer);
    static Error doMultiSend(int count, ObjectQueue* const* queues, const MsgRef& msg, const SyncEvent* interrupt,
                             const Timer& timer, const Thread* const* receivers);

    std::int32_t zDepthLimit;
    std::list<MsgRef> zMessages;
    RecuSpin zLock;
    SyncEvent zSpaceEvent;
    SyncEvent zMsgEvent;
    Semaphore zSendGate;
    SyncEvent zReplyEvent;
    Error zReply;
    std::uint32_t zSendCounter;
};

} // namespace Vimu
