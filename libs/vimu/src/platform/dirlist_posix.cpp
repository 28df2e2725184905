// Folder listing with opendir/readdir and fstatat.
#include "platform/dirlist.h"

#include "platform/fileio.h"

#include <vimu/dirscan.h>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vimu::Platform {

namespace {

// The attribute bits Windows would report for this entry. A link has no permissions of
// its own (it is never read-only); whether it stands for a folder is its target's kind.
std::uint32_t attributesOf(const char* name, const struct stat& own, bool isDir)
{
    const bool isLink = S_ISLNK(own.st_mode);
    std::uint32_t bits = 0;
    if (!isLink && !(own.st_mode & S_IWUSR))
        bits |= ScanFile::AttrReadOnly;
    if (name[0] == '.')
        bits |= ScanFile::AttrHidden;
    if (isDir)
        bits |= ScanFile::AttrDirectory;
    if (isLink)
        bits |= ScanFile::AttrReparsePoint;
    return bits ? bits : static_cast<std::uint32_t>(ScanFile::AttrNormal);
}

} // namespace

int listDir(const char* path, DirListing& out)
{
    out = DirListing();
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat self;
    if (::fstat(fd, &self) != 0) {
        const int code = errno;
        ::close(fd);
        return code;
    }
    out.device = static_cast<std::uint64_t>(self.st_dev);
    out.inode = static_cast<std::uint64_t>(self.st_ino);
    // The stream owns the descriptor from here on.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int code = errno;
        ::close(fd);
        return code;
    }
    int result = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            result = errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            result = errno;
            break;
        }
        // Size and times of a link are its target's; a dangling link keeps its own.
        struct stat data = st;
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            if (::fstatat(fd, name, &target, 0) == 0)
                data = target;
        }
        DirEntry item;
        item.name = name;
        item.isDir = S_ISDIR(data.st_mode);
        item.attributes = attributesOf(name, st, item.isDir);
        item.size = item.isDir ? 0 : static_cast<std::int64_t>(data.st_size);
        item.accessTime = fileTimeFromUnix(data.st_atim.tv_sec, data.st_atim.tv_nsec);
        item.writeTime = fileTimeFromUnix(data.st_mtim.tv_sec, data.st_mtim.tv_nsec);
        out.entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return result;
}

} // namespace Vimu::Platform
