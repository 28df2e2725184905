// Shared synchronisation handles and their scoped lockers.
//
// Each handle is a counted reference to one kernel record of <vimu/syncdata.h>: copies share
// the same kernel object, and the last copy closes it. Declare them as members and pass them
// around freely, also between threads.
//
//   Vimu::SyncEvent done;                  // manual-reset, not signalled
//   worker.start(done);                    // the worker calls done.set()
//   if (!done.wait(Vimu::Timer(5.0))) ...  // time-out
//
// A locker takes its lock in its constructor and gives it back in its destructor; one that
// cannot take the lock in time throws Vimu::errTimeout with a text naming it:
//
//   Vimu::MutexLocker hold(zMutex);                    // waits without limit
//   Vimu::WriteLocker write(zTableLock, Vimu::Timer(1.0));
//
// Mutex and RecuSpin are recursive for their owner; a locker belongs to the thread that
// built it. A reader of an RWLock that asks for write access runs into its timer.
#pragma once

#include <vimu/global.h>
#include <vimu/ref.h>
#include <vimu/syncdata.h>
#include <vimu/timer.h>

#include <vector>

namespace Vimu {

class VIMU_EXPORT SyncEvent : public ObjRef<syncEventData> {
public:
    explicit SyncEvent(bool initial = false);
    // Wraps an existing event handle; the last copy closes it.
    explicit SyncEvent(KHandle adopted);

    void set() const;
    void reset() const;
    bool wait(const Timer& timer) const;
    // The kernel handle, for event batches.
    KHandle WH() const;

private:
    syncEventData* rec() const { return Ref<syncEventData>::obj(); }
};

class VIMU_EXPORT SyncSimpleEvent : public ObjRef<syncEventData> {
public:
    explicit SyncSimpleEvent(bool initial = false);

    void set() const;
    void reset() const;
    bool wait(const Timer& timer) const;
    // Lets go of this handle's reference (once); other copies keep the event.
    void forceClose();

private:
    syncEventData* rec() const { return Ref<syncEventData>::obj(); }
};

class VIMU_EXPORT Mutex : public ObjRef<syncMutexData> {
public:
    Mutex();

protected:
    // Outside the library a Mutex is locked through MutexLocker only.
    void lock() const;
    bool tryLock() const;
    void unlock() const;

private:
    syncMutexData* rec() const { return Ref<syncMutexData>::obj(); }
    friend class MutexLocker;
};

class VIMU_EXPORT MutexLocker {
public:
    // wait false: one try, errTimeout "MutexLocker.lock" when another thread owns it.
    explicit MutexLocker(const Mutex& mutex, bool wait = true);
    // Locks the same mutex once more.
    MutexLocker(const MutexLocker& other);
    ~MutexLocker();
    MutexLocker& operator=(const MutexLocker&) = delete;

private:
    const Mutex* zMutex;
};

class VIMU_EXPORT RWLock : public ObjRef<syncRWLockData> {
public:
    RWLock();

    bool getRead(const Timer& timer) const;
    void freeRead() const;
    bool getWrite(const Timer& timer);
    void freeWrite();

private:
    syncRWLockData* rec() const { return Ref<syncRWLockData>::obj(); }
};

class VIMU_EXPORT ReadLocker {
public:
    // errTimeout "ReadLocker.lock" when share access does not come within the timer.
    ReadLocker(const RWLock& lock, const Timer& timer);
    // A further share access on the same lock, without time limit.
    ReadLocker(const ReadLocker& other);
    ~ReadLocker();
    ReadLocker& operator=(const ReadLocker&) = delete;

private:
    const RWLock* zLock;
};

class VIMU_EXPORT WriteLocker {
public:
    // errTimeout "WriteLocker.lock" when exclusive access does not come within the timer.
    WriteLocker(RWLock& lock, const Timer& timer);
    ~WriteLocker();
    WriteLocker(const WriteLocker&) = delete;
    WriteLocker& operator=(const WriteLocker&) = delete;

private:
    RWLock* zLock;
};

class VIMU_EXPORT RecuSpin : public ObjRef<syncCriticalSectionData> {
public:
    RecuSpin();

    // Always true; the owner may enter again, each entry needs its own unlock.
    bool lock() const;
    // No wait: false when another thread is inside; the owner always gets in.
    bool tryLock() const;
    void unlock() const;

private:
    syncCriticalSectionData* rec() const { return Ref<syncCriticalSectionData>::obj(); }
};

class VIMU_EXPORT RecuLocker {
public:
    explicit RecuLocker(const RecuSpin& spin);
    // Enters the same section once more.
    RecuLocker(const RecuLocker& other);
    ~RecuLocker();
    RecuLocker& operator=(const RecuLocker&) = delete;

private:
    const RecuSpin* zSpin;
};

class VIMU_EXPORT Semaphore : public ObjRef<syncSemaData> {
public:
    explicit Semaphore(unsigned initial = 0);

    bool get(const Timer& timer) const;
    // Any thread may give a unit back.
    void release() const;

private:
    syncSemaData* rec() const { return Ref<syncSemaData>::obj(); }
};

class VIMU_EXPORT SemaLocker {
public:
    // errTimeout "SemaLock.lock" when no unit comes within the timer.
    SemaLocker(const Semaphore& semaphore, const Timer& timer);
    ~SemaLocker();
    SemaLocker(const SemaLocker&) = delete;
    SemaLocker& operator=(const SemaLocker&) = delete;

private:
    const Semaphore* zSema;
};

// Takes one unit of several semaphores under one deadline and gives them all back,
// first taken first, at the end:
//
//   Vimu::SemaMultiLocker gates(timer);
//   for (Queue* q : queues) gates.get(q->sendGate());   // errTimeout "SemaMultiLock.lock"
class VIMU_EXPORT SemaMultiLocker {
public:
    explicit SemaMultiLocker(const Timer& timer);
    ~SemaMultiLocker();
    SemaMultiLocker(const SemaMultiLocker&) = delete;
    SemaMultiLocker& operator=(const SemaMultiLocker&) = delete;

    // On a time-out the units already taken stay held until the destructor.
    void get(const Semaphore& semaphore);

private:
    std::vector<const Semaphore*> zTaken;
    Timer zTimer;
};

} // namespace Vimu
