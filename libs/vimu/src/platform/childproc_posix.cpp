// Child processes: fork and execve, waits for the end, signals and affinity.
#include "platform/childproc.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace Vimu::Platform {

const int sigInterrupt = SIGINT;
const int sigKill = SIGKILL;

namespace {

// The nice values of the idle and the high priority class.
constexpr int kIdleNice = 19;
constexpr int kHighNice = -10;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

// Everything the child needs, laid out before fork: after fork a child of a threaded
// process may only make async-signal-safe calls, so it must not allocate.
struct Prepared {
    explicit Prepared(const ChildSpec& spec) : spec(spec)
    {
        for (const std::string& word : spec.argv)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        if (spec.useEnv) {
            for (const std::string& entry : spec.env)
                env.push_back(const_cast<char*>(entry.c_str()));
            env.push_back(nullptr);
        }
    }
    char* const* envp() const { return spec.useEnv ? env.data() : environ; }

    const ChildSpec& spec;
    std::vector<char*> argv;
    std::vector<char*> env;
};

void report(int fd, int code)
{
    while (write(fd, &code, sizeof code) < 0 && errno == EINTR) {
    }
}

// In the child, between fork and execve. Sends the errno of a failed step through
// reportFd and ends the child; on success execve closes reportFd (close-on-exec), which
// tells the parent that the program runs.
[[noreturn]] void runChild(const Prepared& p, int reportFd)
{
    const ChildSpec& spec = p.spec;

    // Handlers of ours must not run in the child, and signals we ignore (SIGPIPE) would
    // stay ignored across execve: every signal goes back to its default.
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // Our own 0, 1 or 2 may be closed, so any descriptor here may be one of them: all are
    // moved above 2 before 0, 1 and 2 are filled.
    const int movedReport = fcntl(reportFd, F_DUPFD_CLOEXEC, 3);
    if (movedReport < 0)
        _exit(127);
    reportFd = movedReport;

    if (spec.newSession ? setsid() < 0 : setpgid(0, 0) != 0) {
        report(reportFd, errno);
        _exit(127);
    }

    int streams[3] = {spec.stdinFd, spec.stdoutFd, spec.stderrFd};
    for (int& fd : streams) {
        if (fd >= 0 && (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) {
            report(reportFd, errno);
            _exit(127);
        }
    }
    for (int target = 0; target < 3; ++target) {
        if (streams[target] >= 0 && dup2(streams[target], target) < 0) {
            report(reportFd, errno);
            _exit(127);
        }
    }
    // Only the three streams go to the child: whatever else is open here (sockets, files
    // of other threads) stays with us. Systems without close_range keep the old way.
#ifdef SYS_close_range
    syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
#endif

    if (!spec.workDir.empty() && chdir(spec.workDir.c_str()) != 0) {
        report(reportFd, errno);
        _exit(127);
    }
    if (spec.hasNice)
        setpriority(PRIO_PROCESS, 0, spec.nice < -20 ? -20 : spec.nice > kIdleNice ? kIdleNice : spec.nice);
    else if (spec.priority != 0)
        setpriority(PRIO_PROCESS, 0, spec.priority < 0 ? kIdleNice : kHighNice);
    if (spec.affinity != 0xFFFFFFFFu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < 32; ++cpu) {
            if (spec.affinity & (1u << cpu))
                CPU_SET(cpu, &set);
        }
        sched_setaffinity(0, sizeof set, &set);
    }

    execve(spec.program.c_str(), p.argv.data(), p.envp());
    report(reportFd, errno);
    _exit(127);
}

// Blocks every signal of the calling thread while it forks, so that no handler of ours
// runs in the child before runChild has put the defaults back.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &zPrevious);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &zPrevious, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t zPrevious;
};

// The child's report: 0 once execve has closed the pipe, else the errno it sent.
int readReport(int fd)
{
    int code = 0;
    ssize_t n;
    do
        n = read(fd, &code, sizeof code);
    while (n < 0 && errno == EINTR);
    if (n == ssize_t(sizeof code))
        return code ? code : ECHILD;
    return n < 0 ? errno : 0;
}

int decodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return -1;
}

int pollTimeout(uint32_t ms)
{
    if (ms == Timer::zMsInfinite)
        return -1;
    return ms > uint32_t(INT_MAX) ? INT_MAX : int(ms);
}

void reapQuietly(int pid)
{
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

int spawnChild(const ChildSpec& spec, int& pid)
{
    pid = -1;
    if (spec.program.empty() || spec.argv.empty())
        return ENOENT;
    const Prepared prepared(spec);
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0)
        return errno;

    pid_t child;
    int forkError;
    {
        SignalsHeld held;
        child = fork();
        if (child == 0) {
            close(reportPipe[0]);
            runChild(prepared, reportPipe[1]);
        }
        forkError = errno;
    }
    close(reportPipe[1]);
    if (child < 0) {
        close(reportPipe[0]);
        return forkError;
    }
    const int code = readReport(reportPipe[0]);
    close(reportPipe[0]);
    if (code) {
        reapQuietly(child);
        return code;
    }
    pid = child;
    return 0;
}

int spawnDetachedChild(const ChildSpec& spec)
{
    if (spec.program.empty() || spec.argv.empty())
        return ENOENT;
    const Prepared prepared(spec);
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0)
        return errno;

    pid_t middle;
    int forkError;
    {
        SignalsHeld held;
        middle = fork();
        if (middle == 0) {
            close(reportPipe[0]);
            const pid_t grandChild = fork();
            if (grandChild == 0)
                runChild(prepared, reportPipe[1]);
            if (grandChild < 0)
                report(reportPipe[1], errno);
            // The grandchild goes to the system's reaper as this one ends.
            _exit(0);
        }
        forkError = errno;
    }
    close(reportPipe[1]);
    if (middle < 0) {
        close(reportPipe[0]);
        return forkError;
    }
    reapQuietly(middle);
    const int code = readReport(reportPipe[0]);
    close(reportPipe[0]);
    return code;
}

int openChildHandle(int pid)
{
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    return -1;
}

void closeChildHandle(int handle)
{
    if (handle >= 0)
        close(handle);
}

int waitChildExit(int pid, int handle, const Timer& timer, int& exitCode)
{
    // Without a pidfd the child is asked for at growing intervals.
    uint32_t step = 1;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exitCode = decodeStatus(status);
            return 1;
        }
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        const uint32_t rest = timer.restMiliSecs();
        if (rest == 0)
            return 0;
        if (handle >= 0) {
            pollfd watch{handle, POLLIN, 0};
            if (poll(&watch, 1, pollTimeout(rest)) < 0 && errno != EINTR)
                return -errno;
            continue;
        }
        const uint32_t ms = rest < step ? rest : step;
        const timespec pause{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        if (step < 50)
            step *= 2;
    }
}

int signalChild(int pid, int signal, bool group)
{
    if (pid <= 0)
        return ESRCH;
    return kill(group ? -pid : pid, signal) == 0 ? 0 : errno;
}

int setChildAffinity(int pid, std::uint32_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (mask & (1u << cpu))
            CPU_SET(cpu, &set);
    }
    // The affinity belongs to each thread here; a process's mask is that of all of them.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return sched_setaffinity(pid, sizeof set, &set) == 0 ? 0 : errno;
    int code = 0;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (tid <= 0 || *end)
            continue;
        // A thread that ended meanwhile does not count.
        if (sched_setaffinity(pid_t(tid), sizeof set, &set) != 0 && errno != ESRCH && !code)
            code = errno;
    }
    closedir(dir);
    return code;
}

} // namespace Vimu::Platform
