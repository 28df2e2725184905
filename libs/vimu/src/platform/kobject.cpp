#include "platform/kobject.h"

#include "platform/futex.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>

namespace Vimu {

namespace {

class KEvent;
class KMutex;
class KSemaphore;

} // namespace

// The mutexes a thread owns, linked through the mutexes themselves. Only the owning thread
// walks or changes its list, so it needs no lock of its own.
struct KThread {
    KMutex* owned = nullptr;
    ~KThread();
};

namespace {

thread_local KThread tThread;

// The state is a word that changes without the object's lock: setting an event that is
// already set, resetting one that is clear, and a wait on one event alone that finds it set
// cost one look at the word. A wait on the event alone sleeps on the word itself; waits on
// several objects register as waiters and are woken under the lock.
class KEvent final : public KObject {
public:
    explicit KEvent(bool initial) : KObject(EventKind), zState(initial ? 1 : 0) {}
    bool zSignalled_noLock(KThread*) const override { return isSet(); }
    TakeResult zTake_noLock(KThread*) override { return Taken; }

    bool isSet() const { return __atomic_load_n(&zState, __ATOMIC_SEQ_CST) != 0; }

    void set()
    {
        if (isSet() || __atomic_exchange_n(&zState, 1, __ATOMIC_SEQ_CST) != 0)
            return;
        // Both looks come after the change: a sleeper or waiter that this misses counted
        // itself later, and then finds the event set before it sleeps.
        if (__atomic_load_n(&zSleepers, __ATOMIC_SEQ_CST) != 0)
            Platform::futexWake(&zState, INT_MAX);
        if (zHasWaiters()) {
            std::lock_guard<std::mutex> l(guard());
            zWakeAll_noLock();
        }
    }
    void reset()
    {
        if (isSet())
            __atomic_store_n(&zState, 0, __ATOMIC_SEQ_CST);
    }

    // A wait on this event alone.
    uint32_t wait(uint32_t ms)
    {
        if (isSet())
            return kWaitObject0;
        if (ms == 0)
            return kWaitTimeout;
        const bool infinite = ms == kInfinite;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : ms);
        retain();
        __atomic_add_fetch(&zSleepers, 1, __ATOMIC_SEQ_CST);
        uint32_t result = kWaitTimeout;
        for (;;) {
            if (isSet()) {
                result = kWaitObject0;
                break;
            }
            if (infinite) {
                Platform::futexWait(&zState, 0);
                continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            Platform::futexWaitFor(&zState, 0, static_cast<uint32_t>(left.count()));
        }
        __atomic_sub_fetch(&zSleepers, 1, __ATOMIC_SEQ_CST);
        release();
        return result;
    }

private:
    volatile int zState;
    volatile int zSleepers = 0;
};

class KMutex final : public KObject {
public:
    KMutex() : KObject(MutexKind) {}
    bool zSignalled_noLock(KThread* thread) const override { return !zOwner || zOwner == thread; }

    TakeResult zTake_noLock(KThread* thread) override
    {
        if (zOwner == thread) {
            ++zLevel;
            return Taken;
        }
        zOwner = thread;
        zLevel = 1;
        // The owner's list keeps the object alive until the ownership ends, whoever
        // closes the last handle meanwhile.
        retain();
        zPrevOwned = nullptr;
        zNextOwned = thread->owned;
        if (zNextOwned)
            zNextOwned->zPrevOwned = this;
        thread->owned = this;
        const bool abandoned = zAbandoned;
        zAbandoned = false;
        return abandoned ? TakenAbandoned : Taken;
    }

    bool unlock(KThread* thread)
    {
        {
            std::lock_guard<std::mutex> l(guard());
            if (zOwner != thread) {
                errno = EPERM;
                return false;
            }
            if (--zLevel > 0)
                return true;
            zEndOwnership_noLock(false);
        }
        release();
        return true;
    }

    // The owner thread ends while it still holds the mutex.
    void abandon()
    {
        {
            std::lock_guard<std::mutex> l(guard());
            zEndOwnership_noLock(true);
        }
        release();
    }

    KMutex* nextOwned() const { return zNextOwned; }

private:
    void zEndOwnership_noLock(bool abandoned)
    {
        if (zPrevOwned)
            zPrevOwned->zNextOwned = zNextOwned;
        else
            zOwner->owned = zNextOwned;
        if (zNextOwned)
            zNextOwned->zPrevOwned = zPrevOwned;
        zPrevOwned = zNextOwned = nullptr;
        zOwner = nullptr;
        zLevel = 0;
        zAbandoned = abandoned;
        zWakeAll_noLock();
    }

    KThread* zOwner = nullptr;
    unsigned zLevel = 0;
    bool zAbandoned = false;
    KMutex* zPrevOwned = nullptr;
    KMutex* zNextOwned = nullptr;
};

class KSemaphore final : public KObject {
public:
    KSemaphore(long initial, long maximum) : KObject(SemaphoreKind), zCount(initial), zMax(maximum) {}
    bool zSignalled_noLock(KThread*) const override { return zCount > 0; }
    TakeResult zTake_noLock(KThread*) override
    {
        --zCount;
        return Taken;
    }

    bool add(long count, long* previous)
    {
        std::lock_guard<std::mutex> l(guard());
        if (count <= 0 || count > zMax - zCount) {
            errno = EINVAL;
            return false;
        }
        if (previous)
            *previous = zCount;
        zCount += count;
        zWakeAll_noLock();
        return true;
    }

private:
    long zCount;
    long zMax;
};

// The waiter of a blocking wait: one condition variable per waiting thread and wait.
class CvWaiter final : public KWaiter {
public:
    void wake() override
    {
        std::lock_guard<std::mutex> l(zLock);
        zWoken = true;
        zCv.notify_one();
    }

    // Sleeps until woken or the deadline; a wake-up that came before is not lost.
    void sleep(bool infinite, std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> l(zLock);
        while (!zWoken) {
            if (infinite)
                zCv.wait(l);
            else if (zCv.wait_until(l, deadline) == std::cv_status::timeout)
                break;
        }
        zWoken = false;
    }

private:
    std::mutex zLock;
    std::condition_variable zCv;
    bool zWoken = false;
};

// Keeps the objects of one wait alive for its whole length.
class Retained {
public:
    Retained(unsigned count, const KHandle* objs) : zCount(count), zObjs(objs)
    {
        for (unsigned i = 0; i < zCount; ++i)
            zObjs[i]->retain();
    }
    ~Retained()
    {
        for (unsigned i = 0; i < zCount; ++i)
            zObjs[i]->release();
    }

private:
    unsigned zCount;
    const KHandle* zObjs;
};

template <class K, KObject::Kind kind> K* kindOf(KHandle obj)
{
    if (!obj || obj->kind() != kind) {
        errno = EBADF;
        return nullptr;
    }
    return static_cast<K*>(obj);
}

uint32_t waitAny(unsigned count, const KHandle* objs, uint32_t ms)
{
    KThread* self = kCurrentThread();
    const bool infinite = ms == kInfinite;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : ms);
    CvWaiter waiter;
    unsigned registered = 0; // objs[0 .. registered) carry the waiter
    uint32_t result = kWaitTimeout;
    for (;;) {
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            KObject* obj = objs[i];
            std::lock_guard<std::mutex> l(obj->guard());
            // Registered before the look, so a change right after it (or one made without
            // the lock, as an event's set) still wakes us.
            if (i == registered && ms != 0) {
                obj->zAddWaiter_noLock(&waiter);
                ++registered;
            }
            if (obj->zSignalled_noLock(self)) {
                const KObject::TakeResult taken = obj->zTake_noLock(self);
                result = (taken == KObject::TakenAbandoned ? kWaitAbandoned0 : kWaitObject0) + i;
                found = true;
            }
        }
        if (found || ms == 0 || (!infinite && std::chrono::steady_clock::now() >= deadline))
            break;
        waiter.sleep(infinite, deadline);
    }
    for (unsigned i = 0; i < registered; ++i) {
        std::lock_guard<std::mutex> l(objs[i]->guard());
        objs[i]->zRemoveWaiter_noLock(&waiter);
    }
    return result;
}

uint32_t waitAll(unsigned count, const KHandle* objs, uint32_t ms)
{
    // Locks are always taken in address order, so two waits for all over crossed lists
    // cannot hold each other's locks.
    std::vector<KObject*> ordered(objs, objs + count);
    std::sort(ordered.begin(), ordered.end());
    if (std::adjacent_find(ordered.begin(), ordered.end()) != ordered.end()) {
        errno = EINVAL;
        return kWaitFailed;
    }
    KThread* self = kCurrentThread();
    const bool infinite = ms == kInfinite;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : ms);
    CvWaiter waiter;
    bool registered = false;
    uint32_t result = kWaitTimeout;
    for (;;) {
        bool found = true;
        for (KObject* obj : ordered)
            obj->guard().lock();
        // Registered before the look (see waitAny).
        if (!registered && ms != 0) {
            for (KObject* obj : ordered)
                obj->zAddWaiter_noLock(&waiter);
            registered = true;
        }
        for (unsigned i = 0; i < count && found; ++i)
            found = objs[i]->zSignalled_noLock(self);
        if (found) {
            result = kWaitObject0;
            for (unsigned i = 0; i < count; ++i) {
                if (objs[i]->zTake_noLock(self) == KObject::TakenAbandoned && result == kWaitObject0)
                    result = kWaitAbandoned0 + i;
            }
        }
        for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
            (*it)->guard().unlock();
        if (found || ms == 0 || (!infinite && std::chrono::steady_clock::now() >= deadline))
            break;
        waiter.sleep(infinite, deadline);
    }
    if (registered) {
        for (KObject* obj : ordered) {
            std::lock_guard<std::mutex> l(obj->guard());
            obj->zRemoveWaiter_noLock(&waiter);
        }
    }
    return result;
}

} // namespace

KThread::~KThread()
{
    while (owned)
        owned->abandon();
}

KThread* kCurrentThread()
{
    return &tThread;
}

void KObject::addWaiter(KWaiter* waiter)
{
    std::lock_guard<std::mutex> l(zGuard);
    zAddWaiter_noLock(waiter);
}

void KObject::removeWaiter(KWaiter* waiter)
{
    std::lock_guard<std::mutex> l(zGuard);
    zRemoveWaiter_noLock(waiter);
}

void KObject::zRemoveWaiter_noLock(KWaiter* waiter)
{
    auto it = std::find(zWaiters.begin(), zWaiters.end(), waiter);
    if (it != zWaiters.end())
        zWaiters.erase(it);
    zWaiterCount.store(static_cast<int>(zWaiters.size()), std::memory_order_seq_cst);
}

void KObject::zWakeAll_noLock()
{
    for (KWaiter* waiter : zWaiters)
        waiter->wake();
}

void KObject::retain()
{
    zRefs.fetch_add(1, std::memory_order_relaxed);
}

void KObject::release()
{
    if (zRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

uint32_t kTryWait(KHandle obj)
{
    return kWaitOne(obj, 0);
}

KHandle kCreateEvent(bool initial)
{
    return new KEvent(initial);
}

bool kSetEvent(KHandle event)
{
    KEvent* e = kindOf<KEvent, KObject::EventKind>(event);
    if (!e)
        return false;
    e->set();
    return true;
}

bool kResetEvent(KHandle event)
{
    KEvent* e = kindOf<KEvent, KObject::EventKind>(event);
    if (!e)
        return false;
    e->reset();
    return true;
}

KHandle kCreateMutex()
{
    return new KMutex();
}

bool kReleaseMutex(KHandle mutex)
{
    KMutex* m = kindOf<KMutex, KObject::MutexKind>(mutex);
    return m && m->unlock(kCurrentThread());
}

KHandle kCreateSemaphore(long initial, long maximum)
{
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        errno = EINVAL;
        return nullptr;
    }
    return new KSemaphore(initial, maximum);
}

bool kReleaseSemaphore(KHandle semaphore, long count, long* previous)
{
    KSemaphore* s = kindOf<KSemaphore, KObject::SemaphoreKind>(semaphore);
    return s && s->add(count, previous);
}

KHandle kDuplicate(KHandle obj)
{
    if (obj)
        obj->retain();
    return obj;
}

void kClose(KHandle obj)
{
    if (obj)
        obj->release();
}

uint32_t kWaitOne(KHandle obj, uint32_t ms)
{
    return kWaitMany(1, &obj, false, ms);
}

uint32_t kWaitMany(unsigned count, const KHandle* objs, bool waitAll, uint32_t ms)
{
    if (count == 0 || !objs) {
        errno = EINVAL;
        return kWaitFailed;
    }
    for (unsigned i = 0; i < count; ++i) {
        if (!objs[i]) {
            errno = EBADF;
            return kWaitFailed;
        }
    }
    if (count == 1 && objs[0]->kind() == KObject::EventKind)
        return static_cast<KEvent*>(objs[0])->wait(ms);
    Retained keep(count, objs);
    return waitAll ? Vimu::waitAll(count, objs, ms) : waitAny(count, objs, ms);
}

} // namespace Vimu
