#include "platform/diskfiles.h"

#include <vimu/error.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Durnavel::Disk {

namespace {

using Vimu::Error;
using Vimu::Path;

const char* cPath(const Path& path) { return path->utf8(); }

[[noreturn]] void fail(const char* what, const Path& path, int code = errno)
{
    throw Error::lastSysErr(what, code) << *path;
}

class Fd {
public:
    explicit Fd(int fd) : zFd(fd) {}
    ~Fd()
    {
        if (zFd >= 0)
            ::close(zFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return zFd; }
    int release()
    {
        const int fd = zFd;
        zFd = -1;
        return fd;
    }

private:
    int zFd;
};

int openExclusive(const Path& path, unsigned mode)
{
    const int fd = ::open(cPath(path), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        fail("Create file failed", path);
    return fd;
}

// Copies every byte of `from` into the open `out`, then makes it durable and gives it the
// source's access and modification times. The target is removed when anything fails.
void copyInto(const Path& from, const Path& to, int out)
{
    try {
        Fd in(::open(cPath(from), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0)
            fail("Open file failed", from);
        struct stat st {};
        if (::fstat(in.get(), &st) < 0)
            fail("Stat file failed", from);
        static constexpr std::size_t chunk = 1 << 20;
        std::unique_ptr<char[]> buffer(new char[chunk]);
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.get(), chunk);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail("Read file failed", from);
            }
            if (n == 0)
                break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.get() + done, static_cast<std::size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    fail("Write file failed", to);
                }
                done += w;
            }
        }
        if (::fsync(out) < 0)
            fail("Flush file failed", to);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) < 0)
            fail("Set file time failed", to);
    } catch (...) {
        ::unlink(cPath(to));
        throw;
    }
}

} // namespace

void copyNoReplace(const Path& from, const Path& to, unsigned mode)
{
    Fd out(openExclusive(to, mode));
    copyInto(from, to, out.get());
}

void moveNoReplace(const Path& from, const Path& to)
{
    if (::renameat2(AT_FDCWD, cPath(from), AT_FDCWD, cPath(to), RENAME_NOREPLACE) == 0)
        return;
    const int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // A file system without the no-replace rename: a hard link fails just as well when
        // the target exists.
        if (::link(cPath(from), cPath(to)) == 0) {
            ::unlink(cPath(from));
            return;
        }
        if (errno != EXDEV && errno != EPERM)
            fail("Move file failed", to);
    } else if (code != EXDEV) {
        fail("Move file failed", to, code);
    }
    struct stat st {};
    if (::lstat(cPath(from), &st) < 0)
        fail("Move file failed", from);
    Fd out(openExclusive(to, st.st_mode & 07777));
    copyInto(from, to, out.get());
    if (::unlink(cPath(from)) < 0) {
        const int unlinkCode = errno;
        fail("Remove moved file failed", from, unlinkCode);
    }
}

void createExclusive(const Path& path, unsigned mode)
{
    Fd fd(openExclusive(path, mode));
}

void makePrivateDir(const Path& path)
{
    if (!path)
        throw Vimu::errInvalidArgument("Path is empty");
    if (!path.isDir()) {
        const Path parent = path.parentDir();
        if (~parent && !parent.isDir())
            parent.mkDirTree();
        if (::mkdir(cPath(path), 0700) < 0 && errno != EEXIST)
            fail("Create folder failed", path);
    }
    struct stat st {};
    if (::lstat(cPath(path), &st) < 0)
        fail("Stat folder failed", path);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw Error(Error::codeAccessDenied, "Not a folder of this user") << *path;
    if ((st.st_mode & 07777) != 0700 && ::chmod(cPath(path), 0700) < 0)
        fail("Change folder mode failed", path);
}

void syncFolder(const Path& path)
{
    Fd fd(::open(cPath(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        fail("Open folder failed", path);
    if (::fsync(fd.get()) < 0)
        fail("Flush folder failed", path);
}

void makePrivateFile(const Path& path)
{
    Fd fd(::open(cPath(path), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        fail("Create file failed", path);
    if (::fchmod(fd.get(), 0600) < 0)
        fail("Change file mode failed", path);
}

unsigned modeOf(const Path& path)
{
    struct stat st {};
    if (::lstat(cPath(path), &st) < 0)
        fail("Stat failed", path);
    return st.st_mode & 07777;
}

Path resolvedPath(const Path& path)
{
    std::string text(cPath(path));
    std::string rest;
    for (;;) {
        char buffer[PATH_MAX];
        if (::realpath(text.empty() ? "/" : text.c_str(), buffer)) {
            std::string out(buffer);
            if (!rest.empty())
                out += (out == "/" ? "" : "/") + rest;
            return Path(Vimu::String::fromUtf8(out.data(), static_cast<int>(out.size())));
        }
        const std::size_t slash = text.find_last_of('/');
        if (slash == std::string::npos || text.empty())
            return path;
        const std::string last = text.substr(slash + 1);
        rest = rest.empty() ? last : last + "/" + rest;
        text.resize(slash);
    }
}

SequentialFile::SequentialFile(const Path& path) : zFd(-1), zSize(0), zPath(path)
{
    Fd fd(::open(cPath(path), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        fail("Open file failed", path, errno == ELOOP ? EACCES : errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) < 0)
        fail("Stat file failed", path);
    if (!S_ISREG(st.st_mode))
        throw Error(Error::codeAccessDenied, "Not a regular file") << *path;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    zSize = static_cast<std::int64_t>(st.st_size);
    zFd = fd.release();
}

SequentialFile::~SequentialFile()
{
    if (zFd >= 0)
        ::close(zFd);
}

std::size_t SequentialFile::read(void* buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(zFd, static_cast<char*>(buffer) + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Read file failed", zPath);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace Durnavel::Disk
