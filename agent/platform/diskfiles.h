// The agent's file operations that the base library does not offer, and the only place of
// the agent that calls the system directly.
//
// The catalog never replaces a file: a move or a copy into the catalog, the incoming
// folder or the deleted folder fails with 183 (already exists) when its target is there,
// and the caller picks another name.
//
//     Durnavel::Disk::moveNoReplace(incoming / "a.$$$", root / "proj/a.mov");
//     Durnavel::Disk::createExclusive(temp, 0600);      // 183 when it exists, no link followed
#pragma once

#include <vimu/path.h>

#include <cstddef>
#include <cstdint>

namespace Durnavel::Disk {

// Renames in one step when both lie on one file system; across file systems copies the
// bytes to the target (created exclusively), makes them durable, keeps the file times and
// removes the source. Never replaces an existing target (183).
void moveNoReplace(const Vimu::Path& from, const Vimu::Path& to);
// Copies the bytes into a new file (created exclusively with `mode`, subject to the umask),
// makes them durable and keeps the source's modification time.
void copyNoReplace(const Vimu::Path& from, const Vimu::Path& to, unsigned mode = 0666);
// Creates an empty file; 183 when anything (a link too) is at the path.
void createExclusive(const Vimu::Path& path, unsigned mode);
// Creates the folder and its missing parents; the last level is made owner-only (0700),
// also when it exists already. Refuses a link (5) or a folder of another user (5).
void makePrivateDir(const Vimu::Path& path);
// Creates the file when missing and makes it owner-only (0600); refuses a link.
void makePrivateFile(const Vimu::Path& path);
// Makes the folder's entries durable: a file renamed into it stays renamed after a crash.
void syncFolder(const Vimu::Path& path);
// The permission bits of a file or folder (no link followed).
unsigned modeOf(const Vimu::Path& path);
// The path with every link of its existing part followed and "." and ".." resolved; the
// part that does not exist yet is appended as it stands.
Vimu::Path resolvedPath(const Vimu::Path& path);

// A regular file opened for one sequential read, never through a symbolic link: a link,
// a folder or a device at the path is refused (5), so a name listed as a file cannot be
// swapped for a link to something outside the catalog between the listing and the read.
class SequentialFile {
public:
    explicit SequentialFile(const Vimu::Path& path);
    ~SequentialFile();
    SequentialFile(const SequentialFile&) = delete;
    SequentialFile& operator=(const SequentialFile&) = delete;

    // The size when it was opened.
    std::int64_t size() const { return zSize; }
    // Fills the buffer as far as the file goes; fewer bytes only at its end.
    std::size_t read(void* buffer, std::size_t length);

private:
    int zFd;
    std::int64_t zSize;
    Vimu::Path zPath;
};

} // namespace Durnavel::Disk
