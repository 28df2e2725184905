#include <vimu/ref.h>

#include <vimu/pool.h>

#include "platform/futex.h"

namespace Vimu {

namespace {

// Rounds of looking at a held lock word before sleeping on it. A holder of these locks
// moves a few pointers, so it is usually gone within a few hundred cycles; a holder that
// was preempted is not, and then sleeping is cheaper than burning the time slice.
constexpr int kSpinRounds = 64;

} // namespace

// A thread that fails to take the word sleeps on the word itself, so sleepers of one word
// never depend on what happens to any other word (with one event shared by many words, a
// thread taking one word used to reset the event after a release of another word had set
// it, and that word's sleeper slept on for ever).
//
// A sleeper counts itself into the word before it sleeps and out again only when it takes
// the lock, so a release never has to guess: the count says whether anybody sleeps, and the
// woken flag whether a wake-up is already under way. Every sleep is on the very value the
// thread wrote, so a release, or any other change of the word, between that write and the
// sleep makes the kernel return at once. A thread coming back from a sleep, woken or not,
// clears the woken flag with its next change of the word, whether it takes the lock or
// goes back to sleep; while the flag stays set somebody is therefore awake and bound to
// change the word, and the lock's next release, seeing the flag clear, wakes the next
// sleeper. A thread that clears a flag meant for another costs one wake-up too many at
// worst.
void FutexBase::zLockContended(volatile int& contenders, volatile int& lockWord)
{
    bool slept = false; // counted among the sleepers, and back from a sleep
    bool counted = false;
    int spins = 0;
    int word = __atomic_load_n(&lockWord, __ATOMIC_RELAXED);
    for (;;) {
        if ((word & kHeld) == 0) {
            const int taken = slept ? ((word | kHeld) - kSleeper) & ~kWoken : word | kHeld;
            if (__atomic_compare_exchange_n(&lockWord, &word, taken, true, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
                break;
            continue;
        }
        // Spinning reads the word and tries only when it looks free, so that spinners do
        // not steal the cache line from the holder with failed writes. A woken thread
        // spins again before it sleeps: it competes on the same terms as a newcomer.
        if (spins < kSpinRounds) {
            ++spins;
            Platform::cpuRelax();
            word = __atomic_load_n(&lockWord, __ATOMIC_RELAXED);
            continue;
        }
        const int asleep = slept ? word & ~kWoken : word + kSleeper;
        if (!__atomic_compare_exchange_n(&lockWord, &word, asleep, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            continue;
        if (!counted) {
            sInc(&contenders);
            counted = true;
        }
        Platform::futexWait(&lockWord, asleep);
        slept = true;
        spins = 0;
        word = __atomic_load_n(&lockWord, __ATOMIC_RELAXED);
    }
    if (counted)
        sDec(&contenders);
}

void FutexBase::zUnlockContended(volatile int& lockWord)
{
    int word = __atomic_load_n(&lockWord, __ATOMIC_RELAXED);
    for (;;) {
        // Nobody asleep; or a woken thread still on its way, which will take the lock or
        // clear the flag; or a new holder, whose release looks again.
        if (word < kSleeper || (word & (kHeld | kWoken)) != 0)
            return;
        if (__atomic_compare_exchange_n(&lockWord, &word, word | kWoken, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            break;
    }
    Platform::futexWake(&lockWord, 1);
}

constinit FutexBase ParentRef::zReferenceLock;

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
