// The file system by path.
#include "platform/fsys.h"

#include "platform/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A rename is durable only once the folder that holds the new name is; a failure here
// loses nothing that the rename itself did, so it is not reported.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)fsync(fd);
    ::close(fd);
}

} // namespace

int pathInfo(const char* path, bool follow, PathInfo& info)
{
    struct stat st;
    if ((follow ? ::stat(path, &st) : ::lstat(path, &st)) != 0)
        return errno;
    info.isDir = S_ISDIR(st.st_mode);
    info.isLink = S_ISLNK(st.st_mode);
    info.mode = st.st_mode & 07777;
    info.size = st.st_size;
    info.accessTime = fileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    info.writeTime = fileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return 0;
}

int pathMkdir(const char* path) { return ::mkdir(path, 0777) != 0 ? errno : 0; }

int pathRmdir(const char* path) { return ::rmdir(path) != 0 ? errno : 0; }

int pathUnlink(const char* path) { return ::unlink(path) != 0 ? errno : 0; }

int pathRename(const char* from, const char* to)
{
    struct stat st;
    if (::lstat(from, &st) != 0)
        return errno;
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(from, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            const int rc = fsync(fd);
            const int code = errno;
            ::close(fd);
            if (rc != 0 && code != EINVAL)
                return code;
        }
    }
    if (::rename(from, to) != 0)
        return errno;
    syncFolder(folderOf(to));
    return 0;
}

int pathCopy(const char* from, const char* to, bool overwrite, bool (*cancel)(void*), void* arg)
{
    const int src = ::open(from, O_RDONLY | O_CLOEXEC);
    if (src < 0)
        return errno;
    struct stat st;
    if (fstat(src, &st) != 0) {
        const int code = errno;
        ::close(src);
        return code;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(src);
        return EISDIR;
    }
    struct stat existing;
    if (!overwrite && ::lstat(to, &existing) == 0) {
        ::close(src);
        return EEXIST;
    }

    const std::string target(to);
    const std::string folder = folderOf(target);
    const std::string::size_type slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    const int dst = mkostemp(temp.data(), O_CLOEXEC);
    if (dst < 0) {
        const int code = errno;
        ::close(src);
        return code;
    }

    int code = 0;
    std::vector<char> chunk(1 << 20);
    for (;;) {
        const ssize_t n = ::read(src, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            code = errno;
            break;
        }
        if (n == 0)
            break;
        code = writeAll(dst, chunk.data(), static_cast<size_t>(n)) ? 0 : errno;
        if (code)
            break;
        if (cancel && cancel(arg)) {
            code = kCopyCancelled;
            break;
        }
    }
    if (!code && fchmod(dst, st.st_mode & 07777) != 0)
        code = errno;
    if (!code) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(dst, times) != 0)
            code = errno;
    }
    if (!code && fsync(dst) != 0)
        code = errno;
    ::close(src);
    if (::close(dst) != 0 && !code && errno != EINTR)
        code = errno;

    if (!code) {
        if (overwrite) {
            if (::rename(temp.c_str(), to) != 0)
                code = errno;
        } else if (::link(temp.c_str(), to) != 0) {
            // link(2) never replaces a name, so a destination that appeared meanwhile stays.
            code = errno;
        }
    }
    if (code || !overwrite)
        ::unlink(temp.c_str());
    if (!code)
        syncFolder(folder);
    return code;
}

int pathChmod(const char* path, unsigned add, unsigned remove)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return errno;
    const mode_t mode = static_cast<mode_t>(((st.st_mode & 07777) & ~remove) | add);
    return ::chmod(path, mode) != 0 ? errno : 0;
}

int pathSetTimes(const char* path, std::uint64_t accessTime, std::uint64_t writeTime)
{
    struct timespec times[2];
    const std::uint64_t given[2] = {accessTime, writeTime};
    for (int i = 0; i < 2; ++i) {
        if (given[i] == 0) {
            times[i].tv_sec = 0;
            times[i].tv_nsec = UTIME_OMIT;
        } else {
            std::int64_t seconds;
            long nanoseconds;
            fileTimeToUnix(given[i], seconds, nanoseconds);
            times[i].tv_sec = static_cast<time_t>(seconds);
            times[i].tv_nsec = nanoseconds;
        }
    }
    return utimensat(AT_FDCWD, path, times, 0) != 0 ? errno : 0;
}

int pathChdir(const char* path) { return ::chdir(path) != 0 ? errno : 0; }

int pathSymlink(const char* target, const char* link)
{
    if (::symlink(target, link) == 0)
        return 0;
    int code = errno;
    // An empty folder standing where the link goes is taken over, as a junction takes over
    // the folder it is set on.
    struct stat st;
    if (code == EEXIST && ::lstat(link, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (::rmdir(link) != 0)
            return errno;
        if (::symlink(target, link) == 0)
            return 0;
        code = errno;
        ::mkdir(link, st.st_mode & 07777);
    }
    return code;
}

int pathSpace(const char* path, std::uint64_t& freeToUser, std::uint64_t& total)
{
    struct statvfs vfs;
    if (statvfs(path, &vfs) != 0)
        return errno;
    freeToUser = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return 0;
}

int currentDir(std::string& out)
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            out.assign(buffer.data());
            return 0;
        }
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return errno;
        buffer.resize(buffer.size() * 2);
    }
}

int executablePath(std::string& out)
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) < buffer.size()) {
            out.assign(buffer.data(), static_cast<size_t>(n));
            return 0;
        }
        if (buffer.size() >= (1u << 20))
            return ENAMETOOLONG;
        buffer.resize(buffer.size() * 2);
    }
}

bool environmentValue(const char* name, std::string& out)
{
    const char* value = std::getenv(name);
    if (!value)
        return false;
    out.assign(value);
    return true;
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

bool writeAll(int fd, const void* data, std::size_t size)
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

} // namespace Vimu::Platform
