// System threads behind Vimu::Thread: start and join, names, ids, priority, affinity and
// sleeping.
//
// The functions report failures as errno values (0 is success) and never throw; the
// caller turns them into Vimu::Error values with its own texts.
#pragma once

#include <cstdint>

#include <pthread.h>

namespace Vimu {

struct OsThread {
    pthread_t handle{};
};

// Starts proc(arg) on a new joinable thread. stackSize 0 keeps the system default; other
// sizes are raised to the system minimum and rounded up to whole pages.
int osThreadCreate(OsThread& thread, std::uint64_t stackSize, void (*proc)(void*), void* arg);
// Waits for the end of a thread that has not been joined or detached yet.
int osThreadJoin(OsThread& thread);
// Lets the system reclaim the thread on its own when it ends.
int osThreadDetach(OsThread& thread);

// Names the calling thread for debuggers and ps; the system keeps at most 15 bytes, so a
// longer UTF-8 name is cut at a character boundary.
void osThreadSetName(const char* utf8, int bytes);
// The kernel's id of the calling thread (what ps -L and /proc/<pid>/task show).
std::uint32_t osCurrentThreadId();

// Priority shift -2..2 (idle, below normal, normal, above normal, time critical) as the
// thread's nice value under SCHED_OTHER: idle and time critical are the ends of the nice
// range (19 and -20), the middle three are the process's own nice value +5, +0 and -5.
// EACCES/EPERM mean the caller lacks the right to raise the priority.
int osThreadSetPriority(std::uint32_t threadId, int shift);
// Bit i of the mask allows CPU i.
int osThreadSetAffinity(const OsThread& thread, std::uint32_t mask);
// The calling thread's own handle.
OsThread osCurrentThread();

// Sleeps ms milliseconds; 0xFFFFFFFF sleeps for ever.
void osSleep(std::uint32_t ms);

} // namespace Vimu
