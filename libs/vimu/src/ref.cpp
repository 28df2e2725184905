#include <vimu/ref.h>

#include <vimu/pool.h>

namespace Vimu {

FutexBase::FutexBase() : zContenders(0), zLockWord(0), zEvent(false)
{
}

void FutexBase::lockWords(volatile int& contenders, volatile int& lockWord, syncEventData& event)
{
    sInc(&contenders);
    bool waited = false;
    while (sInc(&lockWord) != 1) {
        sDec(&lockWord);
        // The event is only set by a release that saw contenders, so this sleeps until the
        // holder lets go; the result does not matter, the loop tries again either way.
        event.Wait(Timer());
        waited = true;
    }
    // Only a thread that has just taken the lock resets the event, so a release that sets
    // it always wakes every sleeper first.
    if (sDec(&contenders) != 0 || waited)
        event.Reset();
}

void FutexBase::unlockWords(volatile int& contenders, volatile int& lockWord, syncEventData& event)
{
    sDec(&lockWord);
    // A plain read in effect (an ordered load), so that the race with an arriving
    // contender is one the algorithm allows for rather than undefined behaviour.
    if (__atomic_load_n(&contenders, __ATOMIC_SEQ_CST) != 0)
        event.Set();
}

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

FutexBase& ParentRef::lock() const
{
    static FutexBase referenceLock;
    return referenceLock;
}

} // namespace Vimu
