// The file system by path: what Vimu::Path asks and changes (CreateFileW queries,
// CreateDirectoryW, MoveFileExW, CopyFileExW, SetFileAttributesW, SetFileTime, junctions,
// GetDiskFreeSpaceExW, the current folder, the executable and the environment).
//
// Paths are 0-terminated UTF-8. The functions never throw: they return 0 or an errno
// value (the helpers that answer a bool leave errno set on failure), and the caller
// builds its Vimu::Error from that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vimu::Platform {

struct PathInfo {
    bool isDir = false;
    bool isLink = false;
    // Permission bits (07777).
    unsigned mode = 0;
    std::int64_t size = 0;
    // File times: 100 ns units since 1601-01-01 UTC.
    std::uint64_t accessTime = 0;
    std::uint64_t writeTime = 0;
};

// stat (follow true: the object a link points to) or lstat.
int pathInfo(const char* path, bool follow, PathInfo& info);

int pathMkdir(const char* path);
int pathRmdir(const char* path);
int pathUnlink(const char* path);
// A regular file's data are flushed to the disk first, then rename(2) replaces any
// destination in one step, then the destination's folder is flushed.
int pathRename(const char* from, const char* to);

// Returned by pathCopy when the callback stopped it.
constexpr int kCopyCancelled = -1;
// Copies the data, the permission bits and the modification time into a hidden file
// beside `to`, then renames it over `to` (or, without overwrite, links it to `to` only when
// `to` does not exist: EEXIST otherwise). `cancel` (may be null) is asked after every
// chunk. Nothing is left behind on failure.
int pathCopy(const char* from, const char* to, bool overwrite, bool (*cancel)(void*), void* arg);

// Sets the bits in `add` and clears those in `remove`.
int pathChmod(const char* path, unsigned add, unsigned remove);
// File times as in PathInfo; 0 keeps that time.
int pathSetTimes(const char* path, std::uint64_t accessTime, std::uint64_t writeTime);
int pathChdir(const char* path);
int pathSymlink(const char* target, const char* link);
int pathSpace(const char* path, std::uint64_t& freeToUser, std::uint64_t& total);

int currentDir(std::string& out);
// /proc/self/exe.
int executablePath(std::string& out);

// Makes every missing folder of `path`, each 0700.
bool makeDirTree(const std::string& path);
// Renames `from` to `to` only when `to` does not exist (errno EEXIST otherwise).
bool renameNoReplace(const std::string& from, const std::string& to);
// All of `size` bytes in as few writes as the descriptor takes; false on failure.
bool writeAll(int fd, const void* data, std::size_t size);

// The variable's value; false when it is unset.
bool environmentValue(const char* name, std::string& out);

} // namespace Vimu::Platform
