// The URL-scheme handler as a desktop entry registered with xdg-mime.
#include "platform/urlscheme.h"

#include "platform/fsys.h"

#include <vimu/error.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Vimu::Platform {

namespace {

// xdg-mime is a shell script that may consult the desktop's own tools; it gets this long.
constexpr double kToolTimeout = 30.0;
// What is kept of a tool's output, and the largest desktop entry that is read back.
constexpr std::size_t kMaxOutput = 64 * 1024;
constexpr std::size_t kMaxEntry = 1024 * 1024;

// Paths and tool output come from outside and need not be UTF-8: the error text reads
// bytes that are not text as "?".
String lenientText(const std::string& text)
{
    return Error(0, text.c_str()).msg();
}

[[noreturn]] void throwSys(const std::string& what, int code)
{
    throw Error::lastSysErr(lenientText(what), code ? code : EIO);
}

[[noreturn]] void throwToolFailure(const std::string& text)
{
    throw Error(Error::codeGeneralSystemFailure, lenientText(text));
}

// A scheme name: a letter, then letters, digits, "+", "-" and "."; schemes match without
// regard to case, so it is kept in lower case. It also names a file, so nothing else may
// pass.
std::string checkedScheme(const std::string& scheme)
{
    bool valid = !scheme.empty() && scheme.size() <= 64;
    std::string lower;
    for (std::size_t i = 0; valid && i < scheme.size(); ++i) {
        char c = scheme[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const bool letter = c >= 'a' && c <= 'z';
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        valid = letter || (i > 0 && other);
        lower.push_back(c);
    }
    if (!valid)
        throw errInvalidArgument(String("Invalid URL scheme: ") + lenientText(scheme));
    return lower;
}

std::string desktopId(const std::string& scheme)
{
    return scheme + "-url-handler.desktop";
}

std::string mimeType(const std::string& scheme)
{
    return "x-scheme-handler/" + scheme;
}

// $XDG_DATA_HOME when it is an absolute path (a relative one is to be ignored), else
// ~/.local/share.
std::string applicationsDir()
{
    std::string base;
    if (!environmentValue("XDG_DATA_HOME", base) || base.empty() || base[0] != '/') {
        std::string home;
        if (!environmentValue("HOME", home) || home.empty())
            throwSys("HOME", ENOENT);
        base = home + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/applications";
}

// The escapes of a string value in a desktop entry.
std::string escapeValue(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ':
            // Leading blanks would be taken for space around the "=".
            out += i == 0 ? "\\s" : " ";
            break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The program as one quoted argument of an Exec line, then the URL (%u). Inside the quotes
// '"', '`', '$' and '\' take a backslash, a literal '%' is doubled (it would start a field
// code), and the string escapes of the entry apply on top: a backslash in the path ends up
// as four.
std::string execLine(const std::string& program)
{
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
        if (c == '%')
            quoted.push_back('%');
    }
    quoted.push_back('"');
    return escapeValue(quoted) + " %u";
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string desktopEntry(const std::string& scheme, const std::string& program)
{
    std::string entry = "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=" + escapeValue(baseName(program)) + "\n";
    entry += "Exec=" + execLine(program) + "\n";
    entry += "Terminal=false\n";
    entry += "NoDisplay=true\n";
    entry += "MimeType=" + mimeType(scheme) + ";\n";
    return entry;
}

// Makes every missing level; new folders are the user's alone, as the base directory rules
// ask.
void makeDirs(const std::string& dir)
{
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        const std::string level = dir.substr(0, at);
        if (::mkdir(level.c_str(), 0700) == 0 || errno == EEXIST) {
            struct stat st;
            if (::stat(level.c_str(), &st) != 0)
                throwSys(level, errno);
            if (!S_ISDIR(st.st_mode))
                throwSys(level, ENOTDIR);
            continue;
        }
        throwSys(level, errno);
    }
}

// Written beside the target and renamed over it: a reader never sees half an entry.
void writeFileReplacing(const std::string& path, const std::string& data)
{
    std::string temp = path.substr(0, path.rfind('/') + 1) + ".url-handler-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throwSys(path, errno);
    int err = writeAll(fd, data.data(), data.size()) ? 0 : errno;
    if (!err && ::fchmod(fd, 0644) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err)
        err = pathRename(temp.c_str(), path.c_str());
    if (err) {
        ::unlink(temp.c_str());
        throwSys(path, err);
    }
}

// False when the file does not exist; other failures throw.
bool readFile(const std::string& path, std::string& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throwSys(path, errno);
    }
    out.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throwSys(path, err);
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > kMaxEntry) {
            ::close(fd);
            throwSys(path, EFBIG);
        }
    }
    ::close(fd);
    return true;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The raw (still escaped) value of `key` in the [Desktop Entry] group; false when absent.
bool entryValue(const std::string& entry, const std::string& key, std::string& value)
{
    bool inGroup = false;
    std::size_t start = 0;
    while (start < entry.size()) {
        std::size_t end = entry.find('\n', start);
        if (end == std::string::npos)
            end = entry.size();
        const std::string line = entry.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '[') {
            inGroup = trimmed(line) == "[Desktop Entry]";
            continue;
        }
        if (!inGroup || line.empty() || line[0] == '#')
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || trimmed(line.substr(0, eq)) != key)
            continue;
        // Space around the "=" does not belong to the value.
        const std::size_t first = line.find_first_not_of(" \t", eq + 1);
        value = first == std::string::npos ? std::string() : line.substr(first);
        while (!value.empty() && value.back() == '\r')
            value.pop_back();
        return true;
    }
    return false;
}

bool listsMimeType(const std::string& list, const std::string& type)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = trimmed(list.substr(start, end - start));
        for (char& c : item)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (item == type)
            return true;
        start = end + 1;
    }
    return false;
}

// The tool's absolute path from the folders of PATH; relative entries (the current folder
// among them) are never searched.
bool findTool(const char* name, std::string& path)
{
    std::string list;
    if (!environmentValue("PATH", list))
        list = "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/')
            continue;
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            return true;
        }
    }
    return false;
}

// Runs the tool with its arguments (no shell), its output and errors collected together,
// no input. Returns its exit status; a tool that runs past the time-out is killed.
int runTool(const std::string& tool, const std::vector<std::string>& args, std::string& output)
{
    output.clear();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throwSys("pipe2", errno);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throwSys(tool, spawned);
    }

    const Timer deadline(kToolTimeout);
    bool timedOut = false;
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(deadline.restMiliSecs()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (output.size() < kMaxOutput)
            output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);

    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            throwSys(tool, errno);
        if (deadline.expired()) {
            // Ours alone, started above: ended by its pid and reaped.
            ::kill(pid, SIGKILL);
            timedOut = true;
            continue;
        }
        Thread::sleep(Timer(0.01));
    }
    if (timedOut)
        throwToolFailure(tool + ": no answer within 30 seconds");
    if (!WIFEXITED(status))
        throwToolFailure(tool + ": ended by a signal");
    return WEXITSTATUS(status);
}

} // namespace

void registerUrlScheme(const std::string& scheme, const std::string& program)
{
    const std::string name = checkedScheme(scheme);
    if (program.empty() || program[0] != '/')
        throwSys("program path", ENOENT);
    const std::string dir = applicationsDir();
    makeDirs(dir);
    writeFileReplacing(dir + "/" + desktopId(name), desktopEntry(name, program));

    std::string tool;
    if (!findTool("xdg-mime", tool))
        return;
    std::string output;
    const int status = runTool(tool, {"default", desktopId(name), mimeType(name)}, output);
    if (status != 0)
        throwToolFailure("xdg-mime default failed with exit code " + std::to_string(status) + ": " + trimmed(output));
}

bool isUrlSchemeRegistered(const std::string& scheme, const std::string& program)
{
    const std::string name = checkedScheme(scheme);
    std::string entry;
    if (!readFile(applicationsDir() + "/" + desktopId(name), entry))
        return false;
    std::string exec;
    std::string types;
    // A program path is case-sensitive here: only the very line written counts.
    if (!entryValue(entry, "Exec", exec) || exec != execLine(program))
        return false;
    if (!entryValue(entry, "MimeType", types) || !listsMimeType(types, mimeType(name)))
        return false;

    std::string tool;
    if (!findTool("xdg-mime", tool))
        return true;
    std::string output;
    if (runTool(tool, {"query", "default", mimeType(name)}, output) != 0)
        return false;
    return trimmed(output) == desktopId(name);
}

} // namespace Vimu::Platform
