#include <vimu/ref.h>

#include <vimu/pool.h>

#include "platform/futex.h"

namespace Vimu {

namespace {

// Rounds of looking at a held lock word before sleeping on it. A holder of these locks
// moves a few pointers, so it is usually gone within a few hundred cycles; a holder that
// was preempted is not, and then sleeping is cheaper than burning the time slice.
constexpr int kSpinRounds = 64;
// A sleeper of a lock with the light release first stops every running thread of the
// process for a moment: it spins longer before it does.
constexpr int kLightSpinRounds = 512;
// How long a sleeper whose process-wide barrier failed sleeps before it looks again.
constexpr unsigned kRetryMs = 1;

inline bool tryTake(volatile int& lockWord, int order)
{
    int expected = 0;
    return __atomic_compare_exchange_n(&lockWord, &expected, 1, false, order, __ATOMIC_RELAXED);
}

} // namespace

// A thread that fails to take the word sleeps on the word itself, and a release wakes one
// sleeper of that word. Sleepers of one word therefore never depend on what happens to any
// other word: with one event shared by many words, a thread taking one word used to reset
// the event after a release of another word had set it, and that word's sleeper slept on
// for ever.
void FutexBase::zLockContended(volatile int& contenders, volatile int& lockWord, bool lightRelease)
{
    // Spinning reads the word and tries only when it looks free, so that spinners do not
    // steal the cache line from the holder with failed writes.
    const int rounds = lightRelease ? kLightSpinRounds : kSpinRounds;
    for (int round = 0; round < rounds; ++round) {
        Platform::cpuRelax();
        if (__atomic_load_n(&lockWord, __ATOMIC_RELAXED) == 0 && tryTake(lockWord, __ATOMIC_ACQUIRE))
            return;
    }
    sInc(&contenders);
    // A light release stores the free word and reads contenders with no fence between: the
    // barrier here makes every release that has not yet read contenders read the count
    // above, and every earlier release's free word visible to the exchange below. Should the
    // barrier fail after all, this sleeper looks again now and then instead of relying on
    // a wake-up.
    bool timed = false;
    if (lightRelease && __atomic_load_n(&zProcessBarrier, __ATOMIC_RELAXED))
        timed = !Platform::processBarrier();
    // From here the word is taken as 2, "held with sleepers", whether others sleep or not:
    // the thread cannot know, and its own release then wakes one sleeper too many at
    // worst. The kernel sleeps only while the word still reads 2, so a release between the
    // exchange and the sleep is never missed.
    while (__atomic_exchange_n(&lockWord, 2, __ATOMIC_ACQUIRE) != 0) {
        if (timed)
            Platform::futexWaitFor(&lockWord, 2, kRetryMs);
        else
            Platform::futexWait(&lockWord, 2);
    }
    sDec(&contenders);
}

void FutexBase::zWakeOne(volatile int& lockWord)
{
    Platform::futexWake(&lockWord, 1);
}

bool FutexBase::zProcessBarrier = false;

// Runs as the library loads, ahead of its other initialisers and so before any thread can
// take the reference lock.
__attribute__((constructor(101))) void setUpLightRelease() noexcept
{
    __atomic_store_n(&FutexBase::zProcessBarrier, Platform::registerProcessBarrier(), __ATOMIC_RELAXED);
}

constinit FutexBase ParentRef::zReferenceLock{FutexBase::LightRelease{}};

volatile int* ParentRef::allocRefCounter_noLock()
{
    return new int(0);
}

void ParentRef::freeRefCounter_noLock(volatile int* counter)
{
    delete const_cast<int*>(counter);
}

SegregatedPool<volatile int>& ParentRef::pool()
{
    static SegregatedPool<volatile int> counters(65535, false, false);
    return counters;
}

} // namespace Vimu
