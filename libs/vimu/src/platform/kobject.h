// Waitable kernel objects of our own, with the semantics the library's synchronisation
// records expect from the Windows kernel: manual-reset events, recursive owned mutexes
// that are abandoned when their owner thread ends, counting semaphores, and waits on one
// or many objects ("any": the lowest signalled position wins; "all": every object at once)
// with a millisecond time-out and the Windows result codes.
//
// Each object keeps its own lock and its own list of waiters. A wait registers a waiter on
// every object it watches and sleeps; a change of state wakes the registered waiters, which
// then re-check every object in list order. A waiter is anything with a wake() operation:
// the blocking waits below use a condition variable; an event loop (network thread, pipe
// reader) can register a waiter whose wake() writes its eventfd, poll that descriptor
// together with its sockets, and then test its objects in order with kTryWait.
//
// Handles are counted like kernel handles: kDuplicate adds a handle to the same object,
// kClose drops one, and the object lives until its last handle and last wait are gone.
// Failures return false or kWaitFailed and set errno.
#pragma once

#include <vimu/syncdata.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Vimu {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitObject0 = syncWaitObject0;
inline constexpr uint32_t kWaitAbandoned0 = syncWaitAbandoned0;
inline constexpr uint32_t kWaitTimeout = syncWaitTimeout;
inline constexpr uint32_t kWaitFailed = syncWaitFailed;

// Identity of a thread for ownership of kernel mutexes; created on a thread's first use
// and ended (abandoning what the thread still owns) when the thread ends.
struct KThread;
KThread* kCurrentThread();

// Something that sleeps on one or more objects. wake() is called under the object's lock:
// it must be quick and must not touch any KObject.
class KWaiter {
public:
    virtual ~KWaiter() = default;
    virtual void wake() = 0;
};

class KObject {
public:
    enum Kind { EventKind, MutexKind, SemaphoreKind };

    explicit KObject(Kind kind) : zKind(kind) {}
    KObject(const KObject&) = delete;
    KObject& operator=(const KObject&) = delete;

    Kind kind() const { return zKind; }

    enum TakeResult { NotTaken, Taken, TakenAbandoned };

    // For event loops: a registered waiter is woken by every change that may let a wait
    // pass, until it is removed. Register first, then test the objects, then sleep.
    void addWaiter(KWaiter* waiter);
    void removeWaiter(KWaiter* waiter);

    void retain();
    // Drops one reference; the last one deletes the object. Never called under guard().
    void release();

    // The object's own lock: held around every look at and change of its state.
    std::mutex& guard() { return zGuard; }
    // A waiter registers before it tests the object, so that a change made without the
    // lock (an event's set) either is seen by the test or sees the waiter.
    void zAddWaiter_noLock(KWaiter* waiter)
    {
        zWaiters.push_back(waiter);
        zWaiterCount.store(static_cast<int>(zWaiters.size()), std::memory_order_seq_cst);
    }
    void zRemoveWaiter_noLock(KWaiter* waiter);

    // Whether a wait by thread could pass now; the caller holds guard().
    virtual bool zSignalled_noLock(KThread* thread) const = 0;
    // Consumes what a passing wait consumes (a semaphore unit, the mutex ownership); only
    // called after zSignalled_noLock said true; the caller holds guard().
    virtual TakeResult zTake_noLock(KThread* thread) = 0;

protected:
    virtual ~KObject() = default;
    // Subclasses call it after a change that may let a wait pass; the caller holds guard().
    void zWakeAll_noLock();
    // Whether any waiter is registered; a change made without the lock looks here (after
    // the change) and takes the lock to wake them only when there are some.
    bool zHasWaiters() const { return zWaiterCount.load(std::memory_order_seq_cst) != 0; }

private:
    const Kind zKind;
    std::mutex zGuard;
    std::vector<KWaiter*> zWaiters;
    std::atomic<int> zWaiterCount{0};
    std::atomic<int> zRefs{1};
};

// Takes obj when it is signalled, without waiting: kWaitObject0, kWaitAbandoned0 or
// kWaitTimeout. Event loops use it to re-check their objects in order after a wake-up.
uint32_t kTryWait(KHandle obj);

KHandle kCreateEvent(bool initial);
bool kSetEvent(KHandle event);
bool kResetEvent(KHandle event);

KHandle kCreateMutex();
// Fails (EPERM) when the calling thread does not own the mutex.
bool kReleaseMutex(KHandle mutex);

KHandle kCreateSemaphore(long initial, long maximum);
// Fails (EINVAL) when the count would pass the maximum; previous may be null.
bool kReleaseSemaphore(KHandle semaphore, long count, long* previous);

// A further handle to the same object, closed on its own.
KHandle kDuplicate(KHandle obj);
// Null is ignored.
void kClose(KHandle obj);

uint32_t kWaitOne(KHandle obj, uint32_t ms);
// Any: kWaitObject0 + i (the lowest signalled i) or kWaitAbandoned0 + i. All: kWaitObject0,
// or kWaitAbandoned0 + i when the mutex at i was abandoned. kWaitTimeout, or kWaitFailed
// with errno EINVAL (no handles, or one handle twice in a wait for all) or EBADF (a null
// handle). There is no limit on count, but beyond 128 objects the codes of "signalled at
// 128 + i" and "abandoned at i" coincide: keep mutexes among the first positions there.
uint32_t kWaitMany(unsigned count, const KHandle* objs, bool waitAll, uint32_t ms);

} // namespace Vimu
