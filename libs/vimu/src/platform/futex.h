// Sleeping on a 32-bit word until another thread wakes the sleepers of that word: the
// kernel primitive under the library's light locks. Each word is its own queue of sleepers,
// so a wake-up meant for one word can never be taken or cancelled by the users of another.
#pragma once

namespace Vimu::Platform {

// Sleeps while *word still holds expected (the comparison and the sleep are one step in
// the kernel); returns at once when it does not. May return without a wake-up: callers
// look at their state again either way.
void futexWait(volatile int* word, int expected) noexcept;
// The same, for at most ms milliseconds.
void futexWaitFor(volatile int* word, int expected, unsigned ms) noexcept;
// Wakes up to count sleepers of word.
void futexWake(volatile int* word, int count) noexcept;

// A full memory barrier on every running thread of this process at once (membarrier(2)).
// It lets a lock's release go without a fence of its own: the thread that is about to sleep
// for the lock pays for both sides. registerProcessBarrier() is called once, before any
// thread can need it, and says whether the kernel offers the barrier; processBarrier()
// says whether the barrier was made.
bool registerProcessBarrier() noexcept;
bool processBarrier() noexcept;

// One round of a spin that waits for another core: tells the processor so, which spares
// the other hardware thread of the core and the memory bus.
inline void cpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

} // namespace Vimu::Platform
