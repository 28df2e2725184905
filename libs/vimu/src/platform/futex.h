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
