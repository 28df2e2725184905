// Log folders, log files, rotation, sweeping and the standard descriptors.
#include "platform/logfiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace Vimu::Platform {

int openLogFile(const std::string& path, bool truncate)
{
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (truncate)
        flags |= O_TRUNC;
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    const int code = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (code != 0) {
        close(fd);
        errno = code;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int openConsoleOut()
{
    return open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

bool makeDirTree(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            if (mkdir(path.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool sameRealPath(const std::string& a, const std::string& b)
{
    char ra[PATH_MAX];
    char rb[PATH_MAX];
    if (realpath(a.c_str(), ra) && realpath(b.c_str(), rb))
        return std::string(ra) == std::string(rb);
    return a == b;
}

int64_t fileSize(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool renameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

void sweepFiles(const std::string& dir, const std::string& suffix, double maxAgeSeconds)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const double before = double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - maxAgeSeconds;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    const int dfd = dirfd(d);
    while (dirent* entry = readdir(d)) {
        const std::string name(entry->d_name);
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        struct stat st;
        if (fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const double written = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9;
        if (written < before && unlinkat(dfd, entry->d_name, 0) != 0)
            break;
    }
    closedir(d);
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int dupWritable(int fd)
{
    if (fd < 0 || write(fd, "", 0) != 0)
        return -1;
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

int dupFd(int fd)
{
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void closeFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

bool redirectStdStreams(int target, int& savedOut, int& savedErr)
{
    fflush(stdout);
    fflush(stderr);
    int out = fcntl(1, F_DUPFD_CLOEXEC, 0);
    int err = fcntl(2, F_DUPFD_CLOEXEC, 0);
    if (out < 0 || err < 0 || dup2(target, 1) < 0) {
        const int code = errno;
        closeFd(out);
        closeFd(err);
        errno = code;
        return false;
    }
    if (dup2(target, 2) < 0) {
        const int code = errno;
        dup2(out, 1);
        closeFd(out);
        closeFd(err);
        errno = code;
        return false;
    }
    savedOut = out;
    savedErr = err;
    return true;
}

void restoreStdStreams(int& savedOut, int& savedErr)
{
    fflush(stdout);
    fflush(stderr);
    if (savedOut >= 0)
        dup2(savedOut, 1);
    if (savedErr >= 0)
        dup2(savedErr, 2);
    closeFd(savedOut);
    closeFd(savedErr);
}

} // namespace Vimu::Platform
