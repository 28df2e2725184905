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
