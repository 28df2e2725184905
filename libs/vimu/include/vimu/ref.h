// Counted references and the process-wide reference lock.
//
// A counted reference is an object pointer plus a pointer to a separate 4-byte heap counter
// that all holders of the object share; the last holder to let go deletes the object.
// Every change of a counter and of a reference's two pointers happens under one light lock
// per process (ParentRef::lock()); the object is deleted after the lock is released, so a
// destructor may itself copy or drop references.
//
//   Vimu::Ref<Row> row(new Row);        // a raw pointer goes into a reference once ...
//   Vimu::Ref<Row> other = row;         // ... every further holder is a copy
//   Vimu::ConstRef<Row> view = row;     // const access only
//   Vimu::ObjRef<Row> deep(row);        // const ObjRef -> const Row
//
// ConstRef gives const access; Ref gives non-const access even through a const Ref
// (shallow constness); ObjRef gives non-const access only through a non-const ObjRef.
//
// FutexBase is the light lock itself: a lock word and a count of sleepers, no time-out.
// Taking a free lock and giving it back are one interlocked operation each, inline, with
// no system call; a thread that finds the lock held spins a little (the holders of these
// locks keep them for a few instructions), then sleeps on the lock word until a release
// wakes it. Other light locks of the library (pools, storage blocks) run the same
// algorithm on their own words through FutexBase::lockWords.
//
// The reference lock releases lighter still: a plain store of the free word, then a look at
// the count of sleepers with no fence between the two. A thread that gives up spinning
// counts itself among the sleepers and then makes every running thread of the process pass
// a full barrier (membarrier(2)) before it looks at the word for the last time, so a
// release either sees it counted or left the word free before that look; the rare sleeper
// pays for what the frequent release leaves out. Where the kernel offers no such barrier
// the release fences itself. While any thread counts itself a sleeper, releases take the
// other locks' way (an exchange, and a wake-up only for a marked word).
#pragma once

#include <vimu/global.h>
#include <vimu/syncdata.h>

namespace Vimu {

template <class T> class VIMU_EXPORT SegregatedPool;

// Interlocked increment and decrement with a full barrier; return the new value.
inline int sInc(volatile int* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline int sDec(volatile int* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

class VIMU_EXPORT FutexBase {
public:
    constexpr FutexBase() noexcept : zContenders(0), zLockWord(0), zLightRelease(false) {}
    FutexBase(const FutexBase&) = delete;
    FutexBase& operator=(const FutexBase&) = delete;

    // Not re-entrant: a holder that locks again waits forever.
    void lock()
    {
        int expected = 0;
        if (!__atomic_compare_exchange_n(&zLockWord, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            zLockContended(zContenders, zLockWord, zLightRelease);
    }
    void unlock()
    {
        // While threads contend, the release is the other locks' one: only a word that a
        // sleeper marked costs a wake-up. A sleeper counts itself well before it marks the
        // word (the barrier comes between), and waking on the count alone cost every release
        // meanwhile a system call for nothing.
        if (!zLightRelease || __atomic_load_n(&zContenders, __ATOMIC_RELAXED) != 0) {
            unlockWords(zContenders, zLockWord);
            return;
        }
        __atomic_store_n(&zLockWord, 0, __ATOMIC_RELEASE);
        // The store must reach the other cores before contenders is read. A sleeper's
        // process-wide barrier sees to that where the kernel offers one; only the compiler
        // has to be kept from swapping the two here.
        if (__atomic_load_n(&zProcessBarrier, __ATOMIC_RELAXED))
            __atomic_signal_fence(__ATOMIC_SEQ_CST);
        else
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
        if (__atomic_load_n(&zContenders, __ATOMIC_RELAXED) != 0)
            zWakeOne(zLockWord);
    }

    // The same algorithm over a pair of words that lives elsewhere (in a storage block, say).
    // The lock word is 0 while the lock is free, 1 while it is held, and 2 while it is held
    // and a thread may be asleep on it; contenders counts the threads that have given up
    // spinning and sleep, or are about to, for want of it.
    static void lockWords(volatile int& contenders, volatile int& lockWord)
    {
        int expected = 0;
        if (!__atomic_compare_exchange_n(&lockWord, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            zLockContended(contenders, lockWord, false);
    }
    static void unlockWords(volatile int&, volatile int& lockWord)
    {
        // Only a word that a sleeper marked costs a wake-up; one release per marking, so
        // a woken thread that is still on its way does not draw a system call from every
        // release meanwhile.
        if (__atomic_exchange_n(&lockWord, 0, __ATOMIC_RELEASE) == 2)
            zWakeOne(lockWord);
    }

    int contenders() const { return __atomic_load_n(&zContenders, __ATOMIC_RELAXED); }
    bool isLocked() const { return __atomic_load_n(&zLockWord, __ATOMIC_RELAXED) != 0; }

private:
    friend class ParentRef;
    friend void setUpLightRelease() noexcept;

    // The reference lock's form, with the light release described at the top.
    struct LightRelease {};
    constexpr explicit FutexBase(LightRelease) noexcept : zContenders(0), zLockWord(0), zLightRelease(true) {}

    static void zLockContended(volatile int& contenders, volatile int& lockWord, bool lightRelease);
    static void zWakeOne(volatile int& lockWord);

    volatile int zContenders;
    volatile int zLockWord;
    // Set once at construction.
    const bool zLightRelease;
    // Whether the process-wide barrier is there; set as the library loads, before any thread
    // can take a lock, and never changed after.
    static bool zProcessBarrier;
};

// Holds a FutexBase for its own lifetime.
class FutexLocker {
public:
    explicit FutexLocker(FutexBase& futex) : zFutex(futex) { zFutex.lock(); }
    ~FutexLocker() { zFutex.unlock(); }
    FutexLocker(const FutexLocker&) = delete;
    FutexLocker& operator=(const FutexLocker&) = delete;

private:
    FutexBase& zFutex;
};

// Untyped root of the references: the lock and the counters.
class VIMU_EXPORT ParentRef {
public:
    ParentRef() = default;
    ParentRef(const ParentRef&) = default;
    ParentRef& operator=(const ParentRef&) { return *this; }
    ParentRef& operator=(ParentRef&&) { return *this; }

    // A fresh counter set to 0 from the general heap; the caller holds the lock.
    static volatile int* allocRefCounter_noLock();
    static void freeRefCounter_noLock(volatile int* counter);
    // The process-wide pool of counters (65535 a chunk, unlocked, no chunk accounting),
    // created on first use. No reference takes its counter from it.
    static SegregatedPool<volatile int>& pool();

protected:
    // The one reference lock of the process. Its words are set before any code runs, so
    // it needs no start-up and no guard on the way to it.
    FutexBase& lock() const { return zReferenceLock; }
    // Counters change only under the reference lock, which already orders those changes,
    // so a plain read and write does: an interlocked operation here would double the cost
    // of every copy. The atomic access keeps refCounter(), which reads without the lock,
    // well defined.
    static int zAdd_noLock(volatile int* counter, int delta)
    {
        const int value = __atomic_load_n(counter, __ATOMIC_RELAXED) + delta;
        __atomic_store_n(counter, value, __ATOMIC_RELAXED);
        return value;
    }

private:
    static FutexBase zReferenceLock;
};

template <class T> class Ref;

template <class T> class ConstRef : public ParentRef {
public:
    ConstRef() noexcept : zObj(nullptr), zCounter(nullptr) {}
    explicit ConstRef(const T* p) : zObj(p), zCounter(nullptr)
    {
        if (!p)
            return;
        try {
            FutexLocker l(lock());
            zCounter = allocRefCounter_noLock();
            zAdd_noLock(zCounter, 1);
        } catch (...) {
            // The caller handed the object over; nobody else can delete it now.
            delete p;
            throw;
        }
    }
    ConstRef(const ConstRef& other) : zObj(nullptr), zCounter(nullptr) { initCopy(other); }
    ~ConstRef() { drop(); }

    ConstRef& operator=(const ConstRef& other)
    {
        if (zCounter == other.zCounter)
            return *this;
        const T* released;
        {
            FutexLocker l(lock());
            released = zRelease_noLock();
            zObj = other.zObj;
            zCounter = other.zCounter;
            if (zCounter)
                zAdd_noLock(zCounter, 1);
        }
        delete released;
        return *this;
    }

    // Lets go of the object; the last holder deletes it.
    void drop()
    {
        const T* released;
        {
            FutexLocker l(lock());
            released = zRelease_noLock();
            zObj = nullptr;
            zCounter = nullptr;
        }
        delete released;
    }

    // Takes p with a new counter of 1 (also for a null p), after letting go of the old
    // holding. Setting the object this reference already holds changes nothing.
    ConstRef& set(const T* p)
    {
        const T* released = nullptr;
        {
            FutexLocker l(lock());
            if (p && p == zObj)
                return *this;
            volatile int* counter = allocRefCounter_noLock();
            zAdd_noLock(counter, 1);
            released = zRelease_noLock();
            zObj = p;
            zCounter = counter;
        }
        delete released;
        return *this;
    }

    bool isEmpty() const volatile { return refCounter() == 0; }
    int refCounter() const volatile
    {
        volatile int* counter = zCounter;
        return counter ? __atomic_load_n(counter, __ATOMIC_RELAXED) : 0;
    }
    bool operator!() const { return !zObj; }
    bool operator~() const { return zObj != nullptr; }

    const T* constObj() const { return zObj; }
    operator const T*() const { return zObj; }
    const T* operator->() const { return zObj; }
    const T& operator*() const { return *zObj; }

protected:
    // For constructors only: nothing this reference held is released.
    void initCopy(const volatile ConstRef& other)
    {
        FutexLocker l(lock());
        if (other.zCounter != zCounter) {
            zObj = other.zObj;
            zCounter = other.zCounter;
            if (zCounter)
                zAdd_noLock(zCounter, 1);
        }
    }
    int zInc() volatile { return sInc(zCounter); }
    int zDec() volatile { return sDec(zCounter); }
    void zInit_noLock(const ConstRef& other)
    {
        zObj = other.zObj;
        zCounter = other.zCounter;
        if (zCounter)
            zAdd_noLock(zCounter, 1);
    }
    void zSet_noLock(const T* p, volatile int* counter)
    {
        zObj = p;
        zCounter = counter;
        if (zCounter)
            zAdd_noLock(zCounter, 1);
    }
    // Empties the reference; returns the object when this was its last holding (the
    // caller deletes it after unlocking), else null.
    const T* zClear_noLock()
    {
        const T* released = zRelease_noLock();
        zObj = nullptr;
        zCounter = nullptr;
        return released;
    }

    const T* zObj;
    volatile int* zCounter;

private:
    // Assignment goes through operator=.
    ConstRef& set(const ConstRef&) { return *this; }

    // Lowers the count; at the last holding frees the counter and returns the object.
    const T* zRelease_noLock()
    {
        if (zCounter && zAdd_noLock(zCounter, -1) > 0)
            return nullptr;
        if (zCounter)
            freeRefCounter_noLock(zCounter);
        return zObj;
    }
};

template <class T> class Ref : public ConstRef<T> {
public:
    Ref() noexcept = default;
    explicit Ref(T* p) : ConstRef<T>(p) {}
    Ref(const Ref& other) : ConstRef<T>(other) {}
    Ref& operator=(const Ref& other)
    {
        ConstRef<T>::operator=(other);
        return *this;
    }
    Ref& set(T* p)
    {
        ConstRef<T>::set(p);
        return *this;
    }

    T* obj() const { return const_cast<T*>(this->zObj); }
    operator T*() const { return obj(); }
    T* operator->() const { return obj(); }
    T& operator*() const { return *obj(); }

private:
    // A ConstRef must not turn into a Ref.
    Ref& set(const ConstRef<T>&) { return *this; }
};

template <class T> class ObjRef : public Ref<T> {
public:
    ObjRef() noexcept = default;
    explicit ObjRef(T* p) : Ref<T>(p) {}
    ObjRef(const ObjRef& other) : Ref<T>(other) {}
    ObjRef(const Ref<T>& other) : Ref<T>(other) {}
    ObjRef& operator=(const ObjRef& other)
    {
        ConstRef<T>::operator=(other);
        return *this;
    }

    T* obj() { return Ref<T>::obj(); }
    const T* obj() const { return this->zObj; }
    operator T*() { return obj(); }
    operator const T*() const { return obj(); }
    T* operator->() { return obj(); }
    const T* operator->() const { return obj(); }
    T& operator*() { return *obj(); }
    const T& operator*() const { return *obj(); }
};

} // namespace Vimu
