#include <vimu/queue.h>

#include "platform/futex.h"
#include "platform/kobject.h"

#include <algorithm>

namespace Vimu {

namespace {

// Waits for the first of two events; 0 or 1 is the signalled position (the lower one
// when both are set), -1 a time-out.
int waitEither(const SyncEvent& first, const SyncEvent& second, const Timer& timer, const char* who)
{
    const KHandle handles[2] = {first.WH(), second.WH()};
    const std::uint32_t result = kWaitMany(2, handles, false, timer.restMiliSecs());
    if (result == kWaitObject0 || result == kWaitObject0 + 1)
        return int(result - kWaitObject0);
    if (result == kWaitTimeout)
        return -1;
    throw Error::lastSysErr(who);
}

// Rounds of watching the ring before sleeping on it. A consumer that finds it empty, or a
// producer that finds it full, usually sees that change within a few hundred cycles while
// the other side is running; a sleep and its wake-up cost both sides a system call and a
// trip through the scheduler instead.
constexpr int kSpinRounds = 200;

// Spins until ready() or the rounds are up; ready() may read without the lock.
template <class Ready> void spinUntil(Ready ready)
{
    for (int round = 0; round < kSpinRounds && !ready(); ++round)
        Platform::cpuRelax();
}

// The wait of a producer for room or of a consumer for a message: attempt() runs under
// the lock until it succeeds (true) or the timer has run out (false). A failed attempt
// first spins on looksReady(), then sleeps among the sleepers of its side.
template <class Sleepers, class Attempt, class LooksReady>
bool waitTurn(FutexBase& lock, Sleepers& sleepers, const Timer& timer, Attempt attempt, LooksReady looksReady)
{
    bool asleep = false;
    bool spun = false;
    for (;;) {
        int seen = 0;
        {
            FutexLocker l(lock);
            if (asleep) {
                sleepers.back_noLock();
                asleep = false;
            }
            if (attempt())
                return true;
            if (timer.restMiliSecs() == 0)
                return false;
            if (spun) {
                seen = sleepers.enter_noLock();
                asleep = true;
            }
        }
        if (!asleep) {
            spun = true;
            spinUntil(looksReady);
            continue;
        }
        sleepers.sleep(seen, timer.restMiliSecs());
        spun = false;
    }
}

std::uint32_t checkedSize(unsigned size)
{
    if (size == 0)
        throw Error(Error::codeInvalidArgument, "Queue: a queue needs at least one slot");
    return size;
}

} // namespace

// ---- Queue::Msg ----

Queue::Msg::Msg() noexcept : zId(0), zParam(0), zPtr(nullptr), zSendNumber(0), zReplyQueue(nullptr)
{
}

Queue::Msg::Msg(int id) noexcept : zId(id), zParam(0), zPtr(nullptr), zSendNumber(0), zReplyQueue(nullptr)
{
}

void Queue::Msg::setSendResult(const Error& result) const
{
    Queue* queue = zReplyQueue;
    if (!queue)
        return;
    RecuLocker l(queue->zReplyLock);
    // A sender that gave up has been followed by a newer send with a higher number.
    if (std::uint32_t(queue->zSendCounter) != zSendNumber)
        return;
    queue->zReply = result;
    queue->zReplyEvent.set();
}

// ---- Queue ----

Queue::Queue(unsigned size)
    : zSlots(nullptr),
      zSize(checkedSize(size)),
      zSendGate(1),
      zSendCounter(0),
      zWrite(0),
      zRead(0)
{
    zSlots = new Msg[zSize];
}

Queue::~Queue()
{
    delete[] zSlots;
}

void Queue::zInc(std::uint32_t& index) const
{
    if (++index == zSize)
        index = 0;
}

// A thread that finds it must wait counts itself in and sleeps on the signal as it read
// it under the lock; a wake-up sent after that look moves the signal on, so the sleep
// returns at once if it has not begun. One event (a freed slot, a new message) wakes one
// sleeper, not all of them: the others would only find the ring full or empty again and
// fight over the lock on their way back to sleep. Which sleeper the kernel wakes, and
// whether one that timed out meanwhile comes back first, does not matter: a thread back at
// the lock counts one outstanding wake-up off if there is one, else itself, so every
// sleeper that no wake-up has reached stays owed one by the next event.

int Queue::Sleepers::enter_noLock()
{
    ++waiting;
    return __atomic_load_n(&signal, __ATOMIC_RELAXED);
}

void Queue::Sleepers::back_noLock()
{
    if (wakes > 0)
        --wakes;
    else
        --waiting;
}

bool Queue::Sleepers::wakeOne_noLock()
{
    if (waiting == 0)
        return false;
    --waiting;
    ++wakes;
    __atomic_add_fetch(&signal, 1, __ATOMIC_RELAXED);
    return true;
}

void Queue::Sleepers::wake()
{
    Platform::futexWake(&signal, 1);
}

void Queue::Sleepers::sleep(int seen, std::uint32_t ms)
{
    if (ms == Timer::zMsInfinite)
        Platform::futexWait(&signal, seen);
    else if (ms > 0)
        Platform::futexWaitFor(&signal, seen, ms);
}

// One slot always stays empty, so at most size - 1 messages wait: the ring is full when
// the write index is one behind the read index.
//
// Everything a post does to the queue happens before it gives the lock back, the wake-up
// of a sleeping consumer and the message event included: once the lock is free, a consumer
// may take the message and the queue's owner may destroy the queue at once, so the poster
// must not look at the queue any more.
bool Queue::zPut(const Msg& msg, const Timer& timer, bool sendReply)
{
    return waitTurn(
        zLock, zRoomSleepers, timer,
        [&] {
            std::uint32_t next = zWrite;
            zInc(next);
            if (next == zRead)
                return false;
            // An answer that came late for an earlier send may have left the event set;
            // the new number keeps any later such answer out.
            if (sendReply)
                zReplyEvent.reset();
            zSlots[zWrite] = msg;
            __atomic_store_n(&zWrite, next, __ATOMIC_RELAXED);
            if (zMsgSleepers.wakeOne_noLock())
                zMsgSleepers.wake();
            // For consumers that wait on the event. Already set while earlier messages
            // wait: then this costs one look at the event.
            zMsgEvent.set();
            return true;
        },
        [this] { return !zLooksFull(); });
}

bool Queue::zTake_noLock(Msg& msg, bool& wakeProducer)
{
    if (zRead == zWrite) {
        zMsgEvent.reset();
        return false;
    }
    // Moving out leaves the slot without a payload block, so a big payload is not kept
    // alive until its slot comes round again.
    msg = std::move(zSlots[zRead]);
    std::uint32_t next = zRead;
    zInc(next);
    __atomic_store_n(&zRead, next, __ATOMIC_RELAXED);
    if (next == zWrite)
        zMsgEvent.reset();
    wakeProducer = zRoomSleepers.wakeOne_noLock();
    return true;
}

bool Queue::zLooksEmpty() const
{
    return __atomic_load_n(&zRead, __ATOMIC_RELAXED) == __atomic_load_n(&zWrite, __ATOMIC_RELAXED);
}

bool Queue::zLooksFull() const
{
    std::uint32_t next = __atomic_load_n(&zWrite, __ATOMIC_RELAXED);
    zInc(next);
    return next == __atomic_load_n(&zRead, __ATOMIC_RELAXED);
}

bool Queue::zTake(Msg& msg)
{
    bool wakeProducer = false;
    {
        FutexLocker l(zLock);
        if (!zTake_noLock(msg, wakeProducer))
            return false;
    }
    if (wakeProducer)
        zRoomSleepers.wake();
    return true;
}

void Queue::postMsg(const Msg& msg, const Timer& timer)
{
    if (!zPut(msg, timer, false))
        throw errTimeout("Queue::postMsg");
}

Error Queue::sendMsg(const Msg& msg, const Timer& timer)
{
    SemaLocker gate(zSendGate, timer);
    Msg copy(msg);
    {
        RecuLocker l(zReplyLock);
        zSendCounter = std::int32_t(std::uint32_t(zSendCounter) + 1);
        copy.zReplyQueue = this;
        copy.zSendNumber = std::uint32_t(zSendCounter);
    }
    if (!zPut(copy, timer, true))
        throw errTimeout("Queue::PostMessageWait");
    if (!zReplyEvent.wait(timer))
        throw errTimeout("Queue::sendMsg");
    RecuLocker l(zReplyLock);
    return zReply;
}

bool Queue::peekMsg(Msg& msg)
{
    return zTake(msg);
}

bool Queue::waitMsg(Msg& msg, const Timer& timer)
{
    // Sleeps on the queue's own signal rather than on the message event: a post then wakes
    // one such consumer, and only when one sleeps.
    bool wakeProducer = false;
    if (!waitTurn(zLock, zMsgSleepers, timer, [&] { return zTake_noLock(msg, wakeProducer); },
                  [this] { return !zLooksEmpty(); }))
        return false;
    if (wakeProducer)
        zRoomSleepers.wake();
    return true;
}

int Queue::waitMsg(Msg& msg, const SyncEvent& other, const Timer& timer)
{
    // A waiting message wins over the other event, as the message event would in the wait.
    if (zTake(msg))
        return 1;
    for (;;) {
        switch (waitEither(zMsgEvent, other, timer, "Queue::waitMsg")) {
        case 0:
            if (zTake(msg))
                return 1;
            break;
        case 1:
            return 2;
        default:
            return 0;
        }
    }
}

unsigned Queue::depth() const
{
    FutexLocker l(zLock);
    return zWrite >= zRead ? zWrite - zRead : zWrite + zSize - zRead;
}

// ---- ObjectQueue::AbstractMsg ----

ObjectQueue::AbstractMsg::~AbstractMsg() = default;

bool ObjectQueue::AbstractMsg::isSent() const
{
    return !zSendTockens.empty();
}

bool ObjectQueue::AbstractMsg::hasResultSet(const ObjectQueue* queue) const
{
    if (!queue) {
        if (zSendTockens.size() != 1)
            throw errLogicAlgorithm("hasResultSet: zSendTockens.size()!=1");
        queue = zSendTockens.begin()->first;
    }
    const auto entry = zSendTockens.find(const_cast<ObjectQueue*>(queue));
    if (entry == zSendTockens.end())
        return false;
    // The count changes under that queue's lock.
    auto view = queue->queue();
    return entry->second.second > 0;
}

void ObjectQueue::AbstractMsg::setSendResult(const Error& result, ObjectQueue* queue)
{
    if (!queue) {
        if (zSendTockens.size() != 1)
            throw errLogicAlgorithm("zSendTockens.size()!=1");
        queue = zSendTockens.begin()->first;
    }
    // A missing entry is not created: the message stays "not sent" for that queue, and
    // isSent() does not turn true by a mistaken answer.
    const auto entry = zSendTockens.find(queue);
    if (entry == zSendTockens.end())
        throw errLogicAlgorithm("setSendResult() message has not been sent");
    auto view = queue->queue();
    if (entry->second.first == 0)
        throw errLogicAlgorithm("setSendResult() message has not been sent");
    if (queue->zSendCounter != std::uint32_t(entry->second.first))
        return;
    ++entry->second.second;
    queue->zReply = result;
    queue->zReplyEvent.set();
}

// ---- ObjectQueue ----

ObjectQueue::Queue::Queue(const ObjectQueue& owner) : zOwner(const_cast<ObjectQueue&>(owner))
{
    zOwner.zLock.lock();
}

ObjectQueue::Queue::~Queue()
{
    const std::size_t size = zOwner.zMessages.size();
    if (size > 0)
        zOwner.zMsgEvent.set();
    if (zOwner.zDepthLimit > 0 && size < std::size_t(zOwner.zDepthLimit))
        zOwner.zSpaceEvent.set();
    zOwner.zLock.unlock();
}

ObjectQueue::Queue ObjectQueue::queue() const
{
    return Queue(*this);
}

ObjectQueue::ObjectQueue(int depthLimit)
    : zDepthLimit(depthLimit), zSpaceEvent(true), zMsgEvent(false), zSendGate(1), zReplyEvent(false), zSendCounter(0)
{
}

ObjectQueue::~ObjectQueue() = default;

void ObjectQueue::doPost(const MsgRef& msg, const SyncEvent* interrupt, const Timer& timer)
{
    for (;;) {
        {
            auto view = queue();
            if (zDepthLimit < 0 || view->size() < std::size_t(zDepthLimit)) {
                view->push_back(msg);
                return;
            }
            // Cleared under the lock: a take after this sets it again when giving the lock back.
            zSpaceEvent.reset();
        }
        if (interrupt) {
            const int which = waitEither(zSpaceEvent, *interrupt, timer, "ObjectQueue::post");
            if (which == 1)
                throw errInterrupted("ObjectQueue::post");
            if (which < 0)
                throw errTimeout("ObjectQueue::post");
        } else if (!zSpaceEvent.wait(timer)) {
            throw errTimeout("ObjectQueue::post");
        }
    }
}

void ObjectQueue::post(const MsgRef& msg, const Timer& timer)
{
    doPost(msg, nullptr, timer);
}

void ObjectQueue::post(const MsgRef& msg, const SyncEvent& interrupt, const Timer& timer)
{
    doPost(msg, &interrupt, timer);
}

ObjectQueue::MsgRef ObjectQueue::peekMsg()
{
    MsgRef taken;
    auto view = queue();
    if (view->empty()) {
        zMsgEvent.reset();
        return taken;
    }
    taken = view->front();
    view->pop_front();
    return taken;
}

ObjectQueue::MsgRef ObjectQueue::doWaitMsg(const SyncEvent* interrupt, const Timer& timer)
{
    for (;;) {
        if (interrupt) {
            const int which = waitEither(zMsgEvent, *interrupt, timer, "ObjectQueue::waitMsg");
            if (which == 1)
                throw errInterrupted("");
            if (which < 0)
                throw errTimeout("ObjectQueue::waitMsg(2)");
        } else if (!zMsgEvent.wait(timer)) {
            throw errTimeout("ObjectQueue::waitMsg(1)");
        }
        MsgRef taken = peekMsg();
        if (~taken)
            return taken;
    }
}

ObjectQueue::MsgRef ObjectQueue::waitMsg(const Timer& timer)
{
    return doWaitMsg(nullptr, timer);
}

ObjectQueue::MsgRef ObjectQueue::waitMsg(const SyncEvent& interrupt, const Timer& timer)
{
    return doWaitMsg(&interrupt, timer);
}

int ObjectQueue::select(const Timer& timer)
{
    return zMsgEvent.wait(timer) ? 1 : 0;
}

int ObjectQueue::select(const SyncEvent& other, const Timer& timer)
{
    return waitEither(zMsgEvent, other, timer, "ObjectQueue::select") + 1;
}

bool ObjectQueue::isEmpty() const
{
    auto view = queue();
    return view->empty();
}

int ObjectQueue::estimateDeep() const
{
    auto view = queue();
    return int(view->size());
}

void ObjectQueue::flush()
{
    std::list<MsgRef> dropped;
    {
        auto view = queue();
        dropped.swap(*view);
    }
    // The last references go here, outside the queue lock: a message's destructor may use
    // the queue.
}

Error ObjectQueue::send(const MsgRef& msg, const Timer& timer)
{
    ObjectQueue* self = this;
    return doMultiSend(1, &self, msg, nullptr, timer, nullptr);
}

Error ObjectQueue::send(const MsgRef& msg, const SyncEvent& interrupt, const Timer& timer, const Thread* receiver)
{
    ObjectQueue* self = this;
    return doMultiSend(1, &self, msg, &interrupt, timer, receiver ? &receiver : nullptr);
}

Error ObjectQueue::multiSend(int count, ObjectQueue* const* queues, const MsgRef& msg, const Timer& timer)
{
    return doMultiSend(count, queues, msg, nullptr, timer, nullptr);
}

Error ObjectQueue::multiSend(int count, ObjectQueue* const* queues, const MsgRef& msg, const SyncEvent& interrupt,
                             const Timer& timer, const Thread* const* receivers)
{
    return doMultiSend(count, queues, msg, &interrupt, timer, receivers);
}

Error ObjectQueue::doMultiSend(int count, ObjectQueue* const* queues, const MsgRef& msg, const SyncEvent* interrupt,
                               const Timer& timer, const Thread* const* receivers)
{
    if (!msg)
        throw errInvalidArgument("ObjectQueue::doMultiSend: no message");
    if (count <= 0)
        return Error();
    AbstractMsg& message = *msg;

    // Gates in array order, each wait bounded: crossed orders end in a time-out.
    SemaMultiLocker gates(timer);
    for (int i = 0; i < count; ++i)
        gates.get(queues[i]->zSendGate);

    for (int i = 0; i < count; ++i) {
        ObjectQueue* target = queues[i];
        auto view = target->queue();
        auto& token = message.zSendTockens[target];
        token.first = std::int32_t(++target->zSendCounter);
        target->zReplyEvent.reset();
    }

    for (int i = 0; i < count; ++i)
        queues[i]->doPost(msg, interrupt, timer);

    const double sliceSeconds = 0.1 / count;
    for (int i = 0; i < count; ++i) {
        const SyncEvent& reply = queues[i]->zReplyEvent;
        for (;;) {
            // Without receivers to watch, one wait covers the whole timer.
            const Timer slice = receivers ? Timer(std::min(sliceSeconds, timer.restSec())) : timer;
            if (interrupt) {
                // The interrupt comes first: it wins when both are set.
                const int which = waitEither(*interrupt, reply, slice, "ObjectQueue::doMultiSend");
                if (which == 0)
                    throw errInterrupted("ObjectQueue::doMultiSend");
                if (which == 1)
                    break;
            } else if (reply.wait(slice)) {
                break;
            }
            if (!receivers)
                throw errTimeout("ObjectQueue::doMultiSend");
            for (int r = 0; r < count; ++r)
                if (receivers[r] && !receivers[r]->isRunning())
                    throw errObjectIsClosed("directSendMsg() thread was abandoned");
            if (timer.expired())
                throw errTimeout("ObjectQueue::doMultiSend");
        }
    }

    for (int i = 0; i < count; ++i) {
        ObjectQueue* target = queues[i];
        auto view = target->queue();
        if (target->zReply.code() != 0)
            return target->zReply;
    }
    return Error();
}

} // namespace Vimu
