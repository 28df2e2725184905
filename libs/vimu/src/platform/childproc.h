// Child processes of the platform: start (CreateProcess), wait for the end and its exit
// code (WaitForSingleObject, GetExitCodeProcess), signals to the child or its group (the
// console break, TerminateProcess, TerminateJobObject) and the affinity of a running child.
//
// A child is started with fork and execve and never through a shell: the caller hands in
// the program path and the argument list. Every child leads a process group of its own
// (the job object of a child is its group). The start returns only once the child has
// run execve, so a failed start comes back as the errno of the failed step and a started
// child already sits in its group.
//
// The functions report failures as errno values (0 is success) and never throw.
#pragma once

#include <vimu/timer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vimu::Platform {

struct ChildSpec {
    // What execve runs: a path, never searched here.
    std::string program;
    // argv[0] included.
    std::vector<std::string> argv;
    // With useEnv the child gets exactly `env` ("name=value" entries), else ours.
    bool useEnv = false;
    std::vector<std::string> env;
    // Empty: our working folder.
    std::string workDir;
    // Descriptors that become 0, 1 and 2 of the child; -1 leaves ours in place.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // A session of its own, without our controlling terminal (a new console).
    bool newSession = false;
    // Priority class: negative idle, 0 unchanged, positive high (a failure to raise it
    // without the right is ignored, as the class is a wish).
    int priority = 0;
    // With hasNice the child's nice value instead of the class (clamped to -20...19; a
    // raise without the right is ignored likewise).
    bool hasNice = false;
    int nice = 0;
    // Bit i allows CPU i; all bits set leaves the affinity unchanged.
    std::uint32_t affinity = 0xFFFFFFFFu;
};

// Starts the child; pid receives its process id. The errno of a failed fork, or of the
// child's failed set-up or execve.
int spawnChild(const ChildSpec& spec, int& pid);
// Starts the child so that nobody has to wait for it: it becomes a child of the system's
// reaper at once (double fork).
int spawnDetachedChild(const ChildSpec& spec);

// A descriptor that becomes readable when the child ends (pidfd), or -1 where the system
// has none; waitChildExit works either way.
int openChildHandle(int pid);
void closeChildHandle(int handle);

// Waits within the timer for the end of a child of ours that has not been reaped yet.
// 1: it has ended and is reaped now, exitCode holds its exit status, or the number of
// the signal that ended it; 0: it still runs when the timer runs out; -errno on failure.
int waitChildExit(int pid, int handle, const Timer& timer, int& exitCode);

// The signal to the child alone, or to its whole process group.
int signalChild(int pid, int signal, bool group);
// The affinity of every thread of a running child.
int setChildAffinity(int pid, std::uint32_t mask);

// The signal numbers the process code uses.
extern const int sigInterrupt;
extern const int sigKill;

} // namespace Vimu::Platform
