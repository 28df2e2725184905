// Kernel synchronisation records: each owns one waitable kernel object of the library's
// platform layer (an event, a mutex, a semaphore, the pair behind a read/write lock) or an
// in-process recursive lock, with waits bounded by a Vimu::Timer.
//
// The records are not shared by themselves: the handles of <vimu/sync.h> hold them through
// counted references.
// Every event is manual-reset: once set it lets every waiter pass until it is reset.
//
// The event batch lets one thread wait on several kernel objects at once; the lowest
// signalled position wins:
//
//   Vimu::KHandle batch[2]; unsigned count = 2; unsigned index;
//   const Vimu::KHandle sources[] = {msgEvent.WH(), stopEvent.WH()};
//   Vimu::EventBatchInit(batch, count, sources, 2);
//   if (Vimu::EventBatchWait(index, batch, count, timer)) handle(index);
//   Vimu::EventBatchCleanup(batch, count);
#pragma once

#include <vimu/global.h>
#include <vimu/timer.h>

#include <memory>
#include <mutex>

namespace Vimu {

namespace Platform {
class NetWaitSet;
}

// A waitable kernel object of the platform layer. Opaque outside the library.
class KObject;
using KHandle = KObject*;

// Results of the kernel waits (the values callers compare against).
inline constexpr unsigned syncWaitObject0 = 0;
inline constexpr unsigned syncWaitAbandoned0 = 128;
inline constexpr unsigned syncWaitTimeout = 258;
inline constexpr unsigned syncWaitFailed = 0xFFFFFFFFu;

class VIMU_EXPORT syncEventData {
public:
    // A new manual-reset event, signalled when initial is true.
    explicit syncEventData(bool initial);
    // Adopts an existing event handle; the record closes it.
    explicit syncEventData(KHandle adopted);
    ~syncEventData();
    syncEventData(const syncEventData&) = delete;
    syncEventData& operator=(const syncEventData&) = delete;

    void Set();
    void Reset();
    // True only when the event was signalled within the timer; never throws.
    bool Wait(const Timer& timer);

    KHandle handle() const { return zEvent; }

private:
    KHandle zEvent;
};

class VIMU_EXPORT syncMutexData {
public:
    syncMutexData();
    ~syncMutexData();
    syncMutexData(const syncMutexData&) = delete;
    syncMutexData& operator=(const syncMutexData&) = delete;

    // Without time-out; a mutex abandoned by a finished owner counts as acquired.
    void Lock();
    // No wait: false when another thread owns it. The owner may lock again (recursive).
    bool TryLock();
    void Unlock();

    KHandle handle() const { return zMutex; }

private:
    KHandle zMutex;
};

// Read/write lock from a recursive mutex, a manual-reset event that is signalled exactly
// while there are no readers, and the reader count (only touched under the mutex).
// Readers never wait for readers, so a steady stream of them can hold a writer off until
// its timer runs out; a reader that asks for write access always runs into its timer.
class VIMU_EXPORT syncRWLockData {
public:
    syncRWLockData();
    // Names the same kernel objects as other (each record holds its own handle to them).
    syncRWLockData(const syncRWLockData& other);
    ~syncRWLockData();
    syncRWLockData& operator=(const syncRWLockData&) = delete;

    bool GetShareAccess(const Timer& timer);
    void FreeShareAccess();
    // The caller holds the mutex on success, for the whole write.
    bool GetExclusiveAccess(const Timer& timer);
    void FreeExclusiveAccess();

    int readers() const { return zReaders; }

private:
    int zReaders;
    KHandle zMutex;
    KHandle zNoReaders;
};

class VIMU_EXPORT syncSemaData {
public:
    // Maximum count 2147483647.
    explicit syncSemaData(unsigned initial);
    ~syncSemaData();
    syncSemaData(const syncSemaData&) = delete;
    syncSemaData& operator=(const syncSemaData&) = delete;

    bool Get(const Timer& timer);
    void Release();

    KHandle handle() const { return zSema; }

private:
    KHandle zSema;
};

// In-process recursive lock: each Lock by the owner needs its own Unlock.
class VIMU_EXPORT syncCriticalSectionData {
public:
    syncCriticalSectionData() = default;
    syncCriticalSectionData(const syncCriticalSectionData&) = delete;
    syncCriticalSectionData& operator=(const syncCriticalSectionData&) = delete;

    void Lock() { zSection.lock(); }
    // No wait: false when another thread is inside.
    bool TryLock() { return zSection.try_lock(); }
    void Unlock() { zSection.unlock(); }

private:
    std::recursive_mutex zSection;
};

// Hooks for lock timing and accounting; they carry no data and do nothing in this build.
class VIMU_EXPORT syncLockData {
public:
    syncLockData() = default;
    syncLockData(const syncLockData&) {}
    syncLockData& operator=(const syncLockData&) { return *this; }

protected:
    void dbgUp() {}
    void dbgDown() {}
};

class VIMU_EXPORT syncDebugTimeLockData {
public:
    syncDebugTimeLockData() = default;
    syncDebugTimeLockData(const syncDebugTimeLockData&) {}
    syncDebugTimeLockData& operator=(const syncDebugTimeLockData&) { return *this; }

    void dbgBeforeLock(int) {}
    void dbgAfterLock() {}
};

// Lists the n sources in handles (capacity in count on entry; the number listed on exit).
// Throws code 6002 when the capacity is below n, code 6000 (leaving the batch empty) when
// a source is null. The handles stay owned by their sources.
VIMU_EXPORT void EventBatchInit(KHandle* handles, unsigned& count, const KHandle* sources, unsigned n);
// 1: one object was signalled and index is its position (the lowest of several);
// 0: time-out, index is 258. An abandoned mutex or a failed wait throws the system error.
VIMU_EXPORT int EventBatchWait(unsigned& index, const KHandle* handles, unsigned count, const Timer& timer);
VIMU_EXPORT void EventBatchCleanup(KHandle* handles, unsigned& count);

// The event batch of a thread that also watches descriptors of its own (a change watch of
// the file system, a device): one wait over kernel objects and descriptors together. The
// objects come first, then the descriptors, which count as signalled while they are
// readable; the lowest signalled position wins, as in EventBatchWait.
//
//   Vimu::EventFdWait wait;                      // one per waiting thread, kept
//   const Vimu::KHandle objects[] = {stop.WH(), queue.recvMsgEvent().WH()};
//   const int fds[] = {watchFd};
//   if (wait.wait(index, objects, 2, fds, 1, timer) && index == 2) readWatch();
//
// Descriptors stay registered between waits, so a descriptor closed and opened again under
// the same number needs a new EventFdWait.
class VIMU_EXPORT EventFdWait {
public:
    // Throws the system error when the wait cannot be set up.
    EventFdWait();
    ~EventFdWait();
    EventFdWait(const EventFdWait&) = delete;
    EventFdWait& operator=(const EventFdWait&) = delete;

    // 1: index is the lowest signalled position (objects 0 to count - 1, then the
    // descriptors); 0: time-out, index is 258. Only events and readable descriptors take
    // part; nothing is consumed.
    int wait(unsigned& index, const KHandle* objects, unsigned count, const int* fds, unsigned fdCount,
             const Timer& timer);

private:
    std::unique_ptr<Platform::NetWaitSet> zSet;
};

} // namespace Vimu
