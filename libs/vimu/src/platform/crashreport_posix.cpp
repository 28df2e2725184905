// Crash reports: the fatal-signal handler and the report writer.
#include "platform/crashreport.h"

#include "platform/calendar.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);
constexpr int kMaxFrames = 64;
constexpr std::size_t kAltStackSize = 65536;

// Everything below is constant-initialised, so it exists before any constructor runs and
// the handler never meets a half-built object. The mutex orders the ordinary threads that
// change it; the handler only reads.
std::mutex gLock;
std::atomic<bool> gInstalled{false};
struct sigaction gPrevious[kSignalCount];
char gFolder[PATH_MAX];
char gBaseName[256];
// Two information buffers: a new text goes into the one the handler does not read.
char gInfo[2][kCrashMaxInfo];
std::size_t gInfoLength[2];
std::atomic<int> gInfoIndex{0};
struct CrashFile {
    std::atomic<bool> used;
    char path[PATH_MAX];
};
CrashFile gFiles[kCrashMaxFiles];
// Local time minus UTC in seconds, taken in ordinary threads: the handler must not read
// the time zone.
std::atomic<long> gUtcOffset{0};
// The thread that writes the report (0: none yet).
std::atomic<long> gOwner{0};
char gAltStack[kAltStackSize];

void crashWriteReport(int fd, const void* siginfo, bool full);

int openReportFile(const char* path)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// ---- Async-signal-safe output ----

void put(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        length -= std::size_t(n);
    }
}

void put(int fd, const char* text)
{
    put(fd, text, std::strlen(text));
}

// Digits of v in the given base, at least `width` of them.
void putNumber(int fd, unsigned long long v, unsigned base, int width = 1)
{
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v % base];
        v /= base;
    } while (v && n < 32);
    while (n < width && n < 32)
        digits[n++] = '0';
    char out[32];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    put(fd, out, std::size_t(n));
}

void putDecimal(int fd, long long v)
{
    if (v < 0) {
        put(fd, "-", 1);
        putNumber(fd, 0ull - static_cast<unsigned long long>(v), 10);
    } else {
        putNumber(fd, static_cast<unsigned long long>(v), 10);
    }
}

// Appends text to a path buffer; false when it does not fit.
bool append(char* out, std::size_t room, const char* text)
{
    const std::size_t used = std::strlen(out);
    const std::size_t length = std::strlen(text);
    if (used + length >= room)
        return false;
    std::memcpy(out + used, text, length + 1);
    return true;
}

bool appendNumber(char* out, std::size_t room, unsigned long long v, int width)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    while (n < width && n < 23)
        digits[n++] = '0';
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    return append(out, room, text);
}

// "YYYY-MM-DD_hh.mm.ss" of the local time, from arithmetic alone.
bool appendStamp(char* out, std::size_t room, const char* dateTimeGap, const char* timeSep)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long t = static_cast<long long>(now.tv_sec) + gUtcOffset.load();
    long long days = t / 86400;
    long long seconds = t % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return appendNumber(out, room, static_cast<unsigned long long>(year), 4) && append(out, room, "-")
           && appendNumber(out, room, month, 2) && append(out, room, "-") && appendNumber(out, room, day, 2)
           && append(out, room, dateTimeGap) && appendNumber(out, room, seconds / 3600, 2) && append(out, room, timeSep)
           && appendNumber(out, room, seconds / 60 % 60, 2) && append(out, room, timeSep)
           && appendNumber(out, room, seconds % 60, 2);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "signal";
    }
}

long currentThreadId()
{
    return long(syscall(SYS_gettid));
}

// Copies a whole file into fd; false when it cannot be read.
bool copyInto(int fd, const char* path)
{
    const int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        put(fd, buffer, std::size_t(n));
    }
    close(source);
    return true;
}

// The last component of a path.
const char* baseNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void takeUtcOffset()
{
    std::tm reading{};
    if (localReading(wallClockSeconds(), reading))
        gUtcOffset.store(reading.tm_gmtoff);
}

void restoreHandlers()
{
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
}

// In the handler: the report folder, the report and the copies.
void writeReportFolder(const siginfo_t* info)
{
    char folder[PATH_MAX] = {0};
    if (!append(folder, sizeof folder, gFolder) || !append(folder, sizeof folder, "/")
        || !append(folder, sizeof folder, gBaseName) || !append(folder, sizeof folder, "_")
        || !appendStamp(folder, sizeof folder, "_", ".") || !append(folder, sizeof folder, "_")
        || !appendNumber(folder, sizeof folder, static_cast<unsigned long long>(getpid()), 1))
        return;
    if (mkdir(folder, 0700) != 0) {
        put(2, "Crash report: cannot create ");
        put(2, folder);
        put(2, "\n");
        return;
    }

    char file[PATH_MAX] = {0};
    if (append(file, sizeof file, folder) && append(file, sizeof file, "/crash.txt")) {
        const int fd = openReportFile(file);
        if (fd >= 0) {
            crashWriteReport(fd, info, false);
            close(fd);
        }
    }
    for (CrashFile& entry : gFiles) {
        if (!entry.used.load())
            continue;
        file[0] = 0;
        if (!append(file, sizeof file, folder) || !append(file, sizeof file, "/")
            || !append(file, sizeof file, baseNameOf(entry.path)))
            continue;
        const int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        copyInto(fd, entry.path);
        close(fd);
    }

    put(2, "Crash report written to ");
    put(2, folder);
    put(2, "\n");
}

void onFatalSignal(int signal, siginfo_t* info, void*)
{
    const long self = currentThreadId();
    long expected = 0;
    if (!gOwner.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            // Another thread writes the report and then ends the process.
            for (;;)
                pause();
        }
        // A fault while writing the report: no second report, the signal ends it all.
        struct sigaction byDefault;
        std::memset(&byDefault, 0, sizeof byDefault);
        byDefault.sa_handler = SIG_DFL;
        sigaction(signal, &byDefault, nullptr);
        raise(signal);
        return;
    }

    writeReportFolder(info);

    // The handlers that were there before take the signal, or the default action, which
    // ends the process with it. An ignored fault would come back for ever: it ends too.
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction previous = gPrevious[i];
        if (previous.sa_handler == SIG_IGN)
            previous.sa_handler = SIG_DFL;
        sigaction(kSignals[i], &previous, nullptr);
    }
    gInstalled.store(false);
    // Held back until this handler returns; a fault would also come again by itself.
    raise(signal);
}

bool copyText(char* out, std::size_t room, const char* text)
{
    const std::size_t length = std::strlen(text);
    if (length >= room)
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}

} // namespace

bool crashInstall(const char* folder, const char* baseName)
{
    std::lock_guard<std::mutex> hold(gLock);
    if (std::strlen(folder) + std::strlen(baseName) + 64 >= sizeof gFolder || std::strlen(baseName) >= sizeof gBaseName) {
        errno = ENAMETOOLONG;
        return false;
    }
    copyText(gFolder, sizeof gFolder, folder);
    copyText(gBaseName, sizeof gBaseName, baseName);
    takeUtcOffset();
    if (gInstalled.load())
        return true;

    // backtrace loads its unwinder on first use, which allocates: done now, not in the
    // handler.
    void* frames[2];
    backtrace(frames, 2);

    // A stack overflow leaves no stack to run the handler on: this thread gets one aside.
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t aside{};
        aside.ss_sp = gAltStack;
        aside.ss_size = sizeof gAltStack;
        sigaltstack(&aside, nullptr);
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        if (sigaction(kSignals[i], &action, &gPrevious[i]) != 0) {
            const int code = errno;
            for (int j = 0; j < i; ++j)
                sigaction(kSignals[j], &gPrevious[j], nullptr);
            errno = code;
            return false;
        }
    }
    gOwner.store(0);
    gInstalled.store(true);
    return true;
}

void crashRemove()
{
    std::lock_guard<std::mutex> hold(gLock);
    if (!gInstalled.load())
        return;
    restoreHandlers();
    gInstalled.store(false);
}

bool crashIsInstalled()
{
    return gInstalled.load();
}

bool crashAddFile(const char* path)
{
    std::lock_guard<std::mutex> hold(gLock);
    if (std::strlen(path) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (CrashFile& entry : gFiles) {
        if (entry.used.load() && std::strcmp(entry.path, path) == 0)
            return true;
    }
    for (CrashFile& entry : gFiles) {
        if (entry.used.load())
            continue;
        copyText(entry.path, sizeof entry.path, path);
        entry.used.store(true);
        return true;
    }
    errno = ENOSPC;
    return false;
}

void crashClearFiles()
{
    std::lock_guard<std::mutex> hold(gLock);
    for (CrashFile& entry : gFiles)
        entry.used.store(false);
}

void crashSetInfo(const char* text, std::size_t length)
{
    std::lock_guard<std::mutex> hold(gLock);
    const int next = 1 - gInfoIndex.load();
    if (length > kCrashMaxInfo)
        length = kCrashMaxInfo;
    std::memcpy(gInfo[next], text, length);
    gInfoLength[next] = length;
    gInfoIndex.store(next);
    takeUtcOffset();
}

namespace {

void crashWriteReport(int fd, const void* siginfo, bool full)
{
    const int index = gInfoIndex.load();
    const std::size_t infoLength = gInfoLength[index];
    if (infoLength) {
        put(fd, gInfo[index], infoLength);
        if (gInfo[index][infoLength - 1] != '\n')
            put(fd, "\n");
    }

    char stamp[32] = {0};
    appendStamp(stamp, sizeof stamp, "T", ":");
    put(fd, "Time: ");
    put(fd, stamp);
    put(fd, "\n");
    if (const auto* info = static_cast<const siginfo_t*>(siginfo)) {
        put(fd, "Signal: ");
        putDecimal(fd, info->si_signo);
        put(fd, " (");
        put(fd, signalName(info->si_signo));
        put(fd, ") code ");
        putDecimal(fd, info->si_code);
        if (info->si_signo != SIGABRT) {
            put(fd, " address 0x");
            putNumber(fd, reinterpret_cast<unsigned long long>(info->si_addr), 16);
        }
        put(fd, "\n");
    }
    put(fd, "Process: ");
    putDecimal(fd, getpid());
    put(fd, " thread ");
    putDecimal(fd, currentThreadId());
    put(fd, "\n");
    char exe[PATH_MAX];
    const ssize_t exeLength = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (exeLength > 0) {
        put(fd, "Executable: ");
        put(fd, exe, std::size_t(exeLength));
        put(fd, "\n");
    }

    put(fd, "\nBacktrace:\n");
    void* frames[kMaxFrames];
    const int depth = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, depth, fd);

    put(fd, "\nMemory map:\n");
    copyInto(fd, "/proc/self/maps");
    if (full) {
        put(fd, "\nStatus:\n");
        copyInto(fd, "/proc/self/status");
        put(fd, "\nLimits:\n");
        copyInto(fd, "/proc/self/limits");
    }
}

} // namespace

int crashWriteReportFile(const char* path, const void* siginfo, bool full)
{
    const int fd = openReportFile(path);
    if (fd < 0)
        return errno;
    crashWriteReport(fd, siginfo, full);
    close(fd);
    return 0;
}

} // namespace Vimu::Platform
