#include "platform/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace Vimu::Platform {

// The words live in this process only, so the private forms skip the shared-memory lookup.

void futexWait(volatile int* word, int expected) noexcept
{
    ::syscall(SYS_futex, const_cast<int*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWaitFor(volatile int* word, int expected, unsigned ms) noexcept
{
    // A relative time-out: FUTEX_WAIT measures it on the monotonic clock.
    timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    ::syscall(SYS_futex, const_cast<int*>(word), FUTEX_WAIT_PRIVATE, expected, &rest, nullptr, 0);
}

void futexWake(volatile int* word, int count) noexcept
{
    ::syscall(SYS_futex, const_cast<int*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

} // namespace Vimu::Platform
