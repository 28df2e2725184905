#include "platform/futex.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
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

// The private expedited form interrupts only the cores that run threads of this process,
// and returns once each of them has passed a full barrier.
bool registerProcessBarrier() noexcept
{
    const long offered = ::syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (offered < 0 || !(offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED))
        return false;
    return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

bool processBarrier() noexcept
{
    return ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

} // namespace Vimu::Platform
