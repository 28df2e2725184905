#include "ifaceDurno/idlechild.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A bare name is looked up in the absolute folders of PATH, never the current folder.
std::string programPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return name;
}

} // namespace

IdleChild::IdleChild(const std::vector<Vimu::String>& args)
{
    if (args.empty() || args.front().isEmpty())
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, "Exe-image is empty");
    std::vector<std::string> words;
    for (const Vimu::String& a : args)
        words.emplace_back(a.isNull() ? "" : a.utf8());
    const std::string program = programPath(words.front());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The spawn attributes take no SCHED_IDLE (glibc allows only the other, FIFO and RR
    // policies there): the child is moved to the idle class right after it starts.
    posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF));
    posix_spawnattr_setpgroup(&attributes, 0);
    // The child starts with the signals we ignore (SIGPIPE among them) at their defaults.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    pid_t pid = -1;
    const int code = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (code != 0) {
        throw Vimu::Error::lastSysErr(Vimu::String("Spawn failed: ") + args.front(), code);
    }
    zPid = pid;
    sched_param idle{};
    idle.sched_priority = 0;
    if (::sched_setscheduler(pid, SCHED_IDLE, &idle) != 0)
        Vimu::printWarning(Vimu::Error::lastSysErr(Vimu::String("Idle priority of ") + args.front()).formatMsg());
}

IdleChild::~IdleChild()
{
    if (isRunning())
        terminate();
}

bool IdleChild::isRunning()
{
    if (zPid <= 0 || zEnded)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(zPid, &status, WNOHANG);
    if (done == zPid || (done < 0 && errno == ECHILD))
        zEnded = true;
    return !zEnded;
}

void IdleChild::terminate()
{
    if (zPid <= 0 || zEnded)
        return;
    ::kill(-zPid, SIGKILL);
    // A killed child is reaped at once; the wait is bounded all the same.
    for (int i = 0; i < 500 && isRunning(); ++i)
        ::usleep(10000);
    zEnded = true;
}
