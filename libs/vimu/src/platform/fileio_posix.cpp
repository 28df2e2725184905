// File descriptors, byte-range locks, positioned transfers and mappings.
#include "platform/fileio.h"

#include <vimu/file.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

// 1970-01-01 00:00:00 UTC as a file time.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ull;

int openFlags(int mode)
{
    const bool read = mode & File::omRead;
    const bool write = mode & File::omWrite;
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (mode & File::omCreate)
        flags |= O_CREAT;
    if (mode & File::omWriteThrough)
        flags |= O_DSYNC;
    return flags;
}

// Emptying waits until the sharing check has let the open through, or a refused open
// would still have destroyed the other holder's data.
bool truncatesOnOpen(int mode)
{
    if (!(mode & File::omTruncate))
        return false;
    return (mode & File::omCreate) || (mode & File::omWrite);
}

} // namespace

int fileOpen(const char* path, int mode, unsigned createMode, int& fd)
{
    fd = -1;
    int opened;
    do
        opened = ::open(path, openFlags(mode), static_cast<mode_t>(createMode));
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return errno;
    struct stat st;
    if (fstat(opened, &st) != 0) {
        const int code = errno;
        ::close(opened);
        return code;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(opened);
        return EISDIR;
    }
    const int share = (mode & File::omExclusive) ? LOCK_EX : LOCK_SH;
    if (flock(opened, share | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
        ::close(opened);
        return EWOULDBLOCK;
    }
    // Other flock failures (file systems without it) leave the file unshared-checked.
    if (truncatesOnOpen(mode) && S_ISREG(st.st_mode) && ftruncate(opened, 0) != 0) {
        const int code = errno;
        ::close(opened);
        return code;
    }
    if (mode & File::omRandomAccess)
        fileAdvise(opened, 1);
    else if (mode & File::omSequentialScan)
        fileAdvise(opened, 2);
    fd = opened;
    return 0;
}

int fileClose(int fd)
{
    // A close interrupted by a signal has released the descriptor all the same on Linux;
    // repeating it could close a descriptor another thread has just been given.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

int fileDup(int fd, bool inheritable, int& out)
{
    out = fcntl(fd, inheritable ? F_DUPFD : F_DUPFD_CLOEXEC, 0);
    return out < 0 ? errno : 0;
}

int fileRead(int fd, void* buffer, std::uint32_t length, std::uint32_t& done)
{
    done = 0;
    const size_t want = length;
    ssize_t n;
    do
        n = ::read(fd, buffer, want);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno;
    done = static_cast<std::uint32_t>(n);
    return 0;
}

int fileWrite(int fd, const void* data, std::uint32_t length, std::uint32_t& done)
{
    done = 0;
    const size_t want = length;
    ssize_t n;
    do
        n = ::write(fd, data, want);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno;
    done = static_cast<std::uint32_t>(n);
    return 0;
}

int fileReadAt(int fd, void* buffer, std::uint32_t length, std::int64_t offset, std::uint64_t& done)
{
    done = 0;
    if (offset < 0)
        return EINVAL;
    char* out = static_cast<char*>(buffer);
    while (done < length) {
        const ssize_t n = pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ESPIPE && done == 0) {
                std::uint32_t once = 0;
                const int code = fileRead(fd, out, length, once);
                done = once;
                return code;
            }
            return errno;
        }
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int fileWriteAt(int fd, const void* data, std::uint32_t length, std::int64_t offset, std::uint64_t& done)
{
    done = 0;
    if (offset < 0)
        return EINVAL;
    const char* in = static_cast<const char*>(data);
    while (done < length) {
        const ssize_t n = pwrite(fd, in + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ESPIPE && done == 0) {
                std::uint32_t once = 0;
                const int code = fileWrite(fd, in, length, once);
                done = once;
                return code;
            }
            return errno;
        }
        done += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int fileSync(int fd) { return fsync(fd) != 0 ? errno : 0; }

int fileSeek(int fd, std::int64_t offset, int whence, std::int64_t& position)
{
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence);
    if (at < 0)
        return errno;
    position = at;
    return 0;
}

int fileSize(int fd, std::int64_t& size)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    size = st.st_size;
    return 0;
}

int fileTruncate(int fd, std::int64_t size)
{
    int rc;
    do
        rc = ftruncate(fd, static_cast<off_t>(size));
    while (rc != 0 && errno == EINTR);
    return rc != 0 ? errno : 0;
}

bool fileIsRegular(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int fileLock(int fd, std::uint64_t offset, std::uint64_t length, bool lock)
{
    if (length == 0)
        return 0;
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return EINVAL;
    const int access = fcntl(fd, F_GETFL);
    if (access < 0)
        return errno;
    struct flock range = {};
    // A write lock needs a descriptor open for writing; a read-only open takes a read lock,
    // which still keeps every write lock of the range out.
    if (!lock)
        range.l_type = F_UNLCK;
    else
        range.l_type = (access & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    // A range that runs past the largest offset is the same as one without an end (0).
    range.l_len = length > static_cast<std::uint64_t>(INT64_MAX) - offset ? 0 : static_cast<off_t>(length);
    range.l_pid = 0;
    if (fcntl(fd, F_OFD_SETLK, &range) != 0)
        return errno;
    return 0;
}

std::uint64_t fileTimeFromUnix(std::int64_t seconds, long nanoseconds)
{
    const std::int64_t ticks = seconds * 10000000 + nanoseconds / 100;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(kUnixEpochFileTime) + ticks);
}

void fileTimeToUnix(std::uint64_t fileTime, std::int64_t& seconds, long& nanoseconds)
{
    const std::int64_t ticks = static_cast<std::int64_t>(fileTime - kUnixEpochFileTime);
    seconds = ticks / 10000000;
    std::int64_t rest = ticks % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    nanoseconds = static_cast<long>(rest * 100);
}

int fileTimes(int fd, std::uint64_t* accessTime, std::uint64_t* writeTime)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    if (accessTime)
        *accessTime = fileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    if (writeTime)
        *writeTime = fileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return 0;
}

void fileAdvise(int fd, int pattern)
{
    // Only a hint: a file that cannot take it (a pipe) is served the same way.
    (void)posix_fadvise(fd, 0, 0, pattern == 1 ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
}

int fileMap(int fd, std::int64_t offset, std::uint64_t size, bool readOnly, void*& view)
{
    view = nullptr;
    if (size == 0 || size > static_cast<std::uint64_t>(SIZE_MAX))
        return EINVAL;
    void* at = ::mmap(nullptr, static_cast<size_t>(size), readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED,
                      fd, static_cast<off_t>(offset));
    if (at == MAP_FAILED)
        return errno;
    view = at;
    return 0;
}

int fileUnmap(void* view, std::uint64_t size)
{
    return munmap(view, static_cast<size_t>(size)) != 0 ? errno : 0;
}

int fileMapSync(void* view, std::uint64_t size)
{
    return msync(view, static_cast<size_t>(size), MS_SYNC) != 0 ? errno : 0;
}

std::uint64_t fileTimeNow()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return fileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

std::int64_t localOffsetAt(std::uint64_t fileTime)
{
    std::int64_t seconds;
    long nanoseconds;
    fileTimeToUnix(fileTime, seconds, nanoseconds);
    const time_t at = static_cast<time_t>(seconds);
    struct tm local;
    if (!localtime_r(&at, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace Vimu::Platform
