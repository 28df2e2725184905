// The service manager behind Vimu::Daemon: systemd user units, the notification socket and
// detaching from the console.
#include "platform/service.h"

#include "platform/fsys.h"

#include <vimu/timer.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace Vimu::Platform {

namespace {

// Unit names longer than this are refused by systemd.
constexpr size_t kUnitNameMax = 255;
// How long a stop of the unit may take before removal goes on without it; systemd's own
// stop time-out is 90 s.
constexpr double kStopWaitSeconds = 120.0;
constexpr double kReloadWaitSeconds = 30.0;
// Until the detached copy has been started (exec done).
constexpr double kDetachWaitSeconds = 30.0;

std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void appendHexEscape(std::string& out, unsigned char c)
{
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
}

// One word of ExecStart in double quotes: systemd removes the quotes, undoes the C
// escapes, then expands "%" specifiers and "$" variables, so each of those is doubled.
bool execWord(const std::string& word, std::string& out)
{
    out += '"';
    for (const char ch : word) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0)
            return false;
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '%')
            out += "%%";
        else if (c == '$')
            out += "$$";
        else if (c < 0x20 || c == 0x7F)
            appendHexEscape(out, c);
        else
            out += ch;
    }
    out += '"';
    return true;
}

// Description= takes the text as it is, up to the line's end, with "%" specifiers; a
// trailing backslash would join the next line.
std::string descriptionValue(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '%')
            out += "%%";
        else if (c < 0x20 || c == 0x7F)
            out += ' ';
        else
            out += ch;
    }
    while (!out.empty() && (out.back() == '\\' || out.back() == ' '))
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

bool unitText(const std::string& description, const std::vector<std::string>& command, std::string& text)
{
    std::string exec;
    for (const std::string& word : command) {
        if (!exec.empty())
            exec += ' ';
        if (!execWord(word, exec))
            return false;
    }
    text = "[Unit]\n";
    text += "Description=" + descriptionValue(description) + "\n";
    text += "\n[Service]\n";
    // The program says when it has started (READY=1) and may ask for longer start-up.
    text += "Type=notify\n";
    text += "ExecStart=" + exec + "\n";
    text += "\n[Install]\n";
    text += "WantedBy=default.target\n";
    return true;
}

int writeNewFile(const std::string& dir, const std::string& path, const std::string& text)
{
    std::string temp = dir + "/.vimu-unit-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = 0;
    if (fchmod(fd, 0644) != 0 || !writeAll(fd, text.data(), text.size()) || fsync(fd) != 0)
        code = errno;
    if (close(fd) != 0 && !code)
        code = errno;
    // The unit appears whole or not at all, and an existing unit of the name stays as it is.
    if (!code && !renameNoReplace(temp, path))
        code = errno;
    if (code)
        unlink(temp.c_str());
    return code;
}

std::string findSystemctl()
{
    // A fixed place, never a search of PATH.
    for (const char* candidate : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (access(candidate, X_OK) == 0)
            return candidate;
    return std::string();
}

// The user's service manager listens on its private socket in the runtime folder.
bool userManagerRuns()
{
    const std::string runtime = environmentText("XDG_RUNTIME_DIR");
    if (runtime.empty() || runtime[0] != '/')
        return false;
    struct stat st;
    return stat((runtime + "/systemd/private").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void sleepMs(long ms)
{
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Runs "systemctl --user <args>" with its streams on /dev/null; ends it when it takes
// longer than the timer. Failures are not reported: the unit files are what counts.
void userSystemctl(const std::vector<std::string>& args, const Timer& timer)
{
    if (!userManagerRuns())
        return;
    const std::string program = findSystemctl();
    if (program.empty())
        return;
    std::vector<std::string> words{program, "--user"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int code = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0)
        return;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        if (timer.expired()) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        sleepMs(20);
    }
}

// Records that the children of detachProcess send back through the report pipe.
struct DetachReport {
    char kind; // 'P': the daemon's pid, 'E': errno of a failed step
    int value;
};

// Between fork and exec of a threaded process only async-signal-safe calls may run.
void reportAndExit(int fd, char kind, int value, int status)
{
    const DetachReport report{kind, value};
    ssize_t ignored = write(fd, &report, sizeof report);
    (void)ignored;
    _exit(status);
}

} // namespace

std::string userUnitName(const std::string& serviceName)
{
    if (serviceName.empty())
        return std::string();
    std::string name;
    for (size_t i = 0; i < serviceName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(serviceName[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':'
                           || c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain)
            name += static_cast<char>(c);
        else
            appendHexEscape(name, c);
    }
    return name + ".service";
}

int userUnitDir(std::string& dir)
{
    std::string config = environmentText("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = environmentText("HOME");
        if (home.empty() || home[0] != '/') {
            struct passwd entry;
            struct passwd* found = nullptr;
            std::vector<char> buffer(16384);
            if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
                || found->pw_dir[0] != '/')
                return ENOENT;
            home = found->pw_dir;
        }
        config = home + "/.config";
    }
    while (config.size() > 1 && config.back() == '/')
        config.pop_back();
    dir = config + "/systemd/user";
    return 0;
}

int installUserUnit(const std::string& serviceName, const std::string& description,
                    const std::vector<std::string>& command, ServiceStep& failedStep)
{
    failedStep = ServiceStep::Create;
    const std::string name = userUnitName(serviceName);
    std::string text;
    if (name.empty() || name.size() > kUnitNameMax || command.empty() || command[0].empty() || command[0][0] != '/'
        || !unitText(description.empty() ? serviceName : description, command, text))
        return EINVAL;

    failedStep = ServiceStep::Manager;
    std::string dir;
    if (const int code = userUnitDir(dir))
        return code;
    if (!makeDirTree(dir))
        return errno;

    failedStep = ServiceStep::Create;
    const std::string path = dir + "/" + name;
    if (const int code = writeNewFile(dir, path, text))
        return code;

    // Enabled the way "systemctl --user enable" does it: the unit starts with the session.
    const std::string wants = dir + "/default.target.wants";
    const std::string link = wants + "/" + name;
    const bool linked = makeDirTree(wants) && (unlink(link.c_str()) == 0 || errno == ENOENT)
                        && symlink(path.c_str(), link.c_str()) == 0;
    if (!linked) {
        const int code = errno;
        unlink(path.c_str());
        return code;
    }
    userSystemctl({"daemon-reload"}, Timer(kReloadWaitSeconds));
    return 0;
}

int removeUserUnit(const std::string& serviceName, ServiceStep& failedStep)
{
    failedStep = ServiceStep::Open;
    const std::string name = userUnitName(serviceName);
    if (name.empty() || name.size() > kUnitNameMax)
        return EINVAL;

    failedStep = ServiceStep::Manager;
    std::string dir;
    if (const int code = userUnitDir(dir))
        return code;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return errno;

    failedStep = ServiceStep::Open;
    const std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &st) != 0)
        return errno;

    // Waits until the unit has stopped, bounded: a unit that never stops is removed all
    // the same, and systemd ends it when its own stop time runs out.
    userSystemctl({"stop", name}, Timer(kStopWaitSeconds));

    failedStep = ServiceStep::Delete;
    const std::string link = dir + "/default.target.wants/" + name;
    if (unlink(link.c_str()) != 0 && errno != ENOENT)
        return errno;
    if (unlink(path.c_str()) != 0)
        return errno;
    userSystemctl({"daemon-reload"}, Timer(kReloadWaitSeconds));
    return 0;
}

bool underServiceManager()
{
    return !environmentText("NOTIFY_SOCKET").empty() || !environmentText("INVOCATION_ID").empty();
}

int notifyServiceManager(const std::string& message)
{
    const std::string socketName = environmentText("NOTIFY_SOCKET");
    if (socketName.empty())
        return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socklen_t length = 0;
    if (socketName[0] == '@') {
        // An abstract name: a zero byte first, and no terminating zero counted.
        if (socketName.size() > sizeof address.sun_path)
            return ENAMETOOLONG;
        std::memcpy(address.sun_path, socketName.data(), socketName.size());
        address.sun_path[0] = 0;
        length = socklen_t(offsetof(sockaddr_un, sun_path) + socketName.size());
    } else if (socketName[0] == '/') {
        if (socketName.size() >= sizeof address.sun_path)
            return ENAMETOOLONG;
        std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
        length = socklen_t(offsetof(sockaddr_un, sun_path) + socketName.size() + 1);
    } else {
        return EAFNOSUPPORT;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    ssize_t sent;
    do
        sent = sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), length);
    while (sent < 0 && errno == EINTR);
    const int code = sent < 0 ? errno : 0;
    close(fd);
    return code;
}

int detachProcess(const std::string& exePath, const std::vector<std::string>& argv, const char* mark, int& daemonPid)
{
    daemonPid = -1;
    if (exePath.empty() || argv.empty())
        return EINVAL;
    // Everything the children use is made here, before the fork.
    std::vector<std::string> words(argv);
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    const std::string markPrefix = std::string(mark) + "=";
    std::string markEntry = markPrefix + "1";
    std::vector<char*> env;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, markPrefix.c_str(), markPrefix.size()) != 0)
            env.push_back(*entry);
    env.push_back(markEntry.data());
    env.push_back(nullptr);
    const char* program = exePath.c_str();

    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return errno;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int code = errno;
        close(devNull);
        return code;
    }

    const pid_t child = fork();
    if (child < 0) {
        const int code = errno;
        close(devNull);
        close(report[0]);
        close(report[1]);
        return code;
    }
    if (child == 0) {
        // The intermediate child: a session of its own without a terminal...
        if (setsid() < 0)
            reportAndExit(report[1], 'E', errno, 1);
        const pid_t daemon = fork();
        if (daemon < 0)
            reportAndExit(report[1], 'E', errno, 1);
        if (daemon > 0)
            reportAndExit(report[1], 'P', int(daemon), 0);
        // ...and the daemon, which is not a session leader and so never gets one.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 || dup2(devNull, 2) < 0)
            reportAndExit(report[1], 'E', errno, 127);
        execve(program, args.data(), env.data());
        reportAndExit(report[1], 'E', errno, 127);
    }

    close(devNull);
    close(report[1]);
    // The pipe reaches its end once the intermediate child has gone and the daemon's exec
    // has closed its copy.
    int code = 0;
    const Timer timer(kDetachWaitSeconds);
    for (;;) {
        pollfd wait{report[0], POLLIN, 0};
        const uint32_t ms = timer.restMiliSecs();
        const int ready = poll(&wait, 1, ms == Timer::zMsInfinite ? -1 : int(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            code = ready == 0 ? ETIMEDOUT : errno;
            break;
        }
        DetachReport record;
        const ssize_t n = read(report[0], &record, sizeof record);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (n == ssize_t(sizeof record)) {
            if (record.kind == 'P')
                daemonPid = record.value;
            else if (!code)
                code = record.value ? record.value : EIO;
        }
    }
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!code && daemonPid < 0)
        code = EIO;
    return code;
}

bool takeEnvironmentMark(const char* mark)
{
    if (!std::getenv(mark))
        return false;
    unsetenv(mark);
    return true;
}

} // namespace Vimu::Platform
