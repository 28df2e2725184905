#include "platform/osthread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Vimu {

namespace {

struct StartRecord {
    void (*proc)(void*);
    void* arg;
};

void* startRoutine(void* raw)
{
    StartRecord start = *static_cast<StartRecord*>(raw);
    delete static_cast<StartRecord*>(raw);
    start.proc(start.arg);
    return nullptr;
}

int niceForShift(int shift)
{
    if (shift <= -2)
        return 19;
    if (shift >= 2)
        return -20;
    // The process's nice value is its main thread's (who = 0 would be the calling thread).
    // getpriority may legitimately return -1, so errno tells a failure apart.
    errno = 0;
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base == -1 && errno != 0)
        base = 0;
    return std::clamp(base - 5 * shift, -20, 19);
}

} // namespace

int osThreadCreate(OsThread& thread, std::uint64_t stackSize, void (*proc)(void*), void* arg)
{
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0)
        return rc;
    if (stackSize != 0) {
        const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
        std::uint64_t size = std::max<std::uint64_t>(stackSize, PTHREAD_STACK_MIN);
        size = (size + page - 1) / page * page;
        rc = pthread_attr_setstacksize(&attr, static_cast<size_t>(size));
        if (rc != 0) {
            pthread_attr_destroy(&attr);
            return rc;
        }
    }
    auto* start = new StartRecord{proc, arg};
    rc = pthread_create(&thread.handle, &attr, startRoutine, start);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        delete start;
    return rc;
}

int osThreadJoin(OsThread& thread)
{
    return pthread_join(thread.handle, nullptr);
}

int osThreadDetach(OsThread& thread)
{
    return pthread_detach(thread.handle);
}

void osThreadSetName(const char* utf8, int bytes)
{
    char name[16];
    int n = std::min(bytes, 15);
    // Never end on the middle of a UTF-8 sequence: back off over continuation bytes.
    if (n < bytes)
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
    std::copy(utf8, utf8 + n, name);
    name[n] = '\0';
    pthread_setname_np(pthread_self(), name);
}

std::uint32_t osCurrentThreadId()
{
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

int osThreadSetPriority(std::uint32_t threadId, int shift)
{
    // Under SCHED_OTHER, Linux keeps a nice value per thread, addressed by the thread id.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), niceForShift(shift)) != 0)
        return errno;
    return 0;
}

int osThreadSetAffinity(const OsThread& thread, std::uint32_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 32; ++cpu)
        if (mask & (1u << cpu))
            CPU_SET(cpu, &set);
    return pthread_setaffinity_np(thread.handle, sizeof(set), &set);
}

OsThread osCurrentThread()
{
    OsThread self;
    self.handle = pthread_self();
    return self;
}

void osSleep(std::uint32_t ms)
{
    if (ms == 0xFFFFFFFFu) {
        for (;;)
            pause();
    }
    timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

} // namespace Vimu
