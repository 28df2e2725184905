// Change watching of a folder tree (the directory-change requests of the design) through
// inotify: one descriptor for the tree, one watch for each folder, since inotify does not
// watch below a folder by itself. The owner adds a watch for each folder it learns of and
// removes it when the folder goes; a watch stays with its folder when the folder is
// renamed or moved. Links to folders are not followed.
//
//     Durnavel::Disk::DirWatch watch;
//     int error = 0;
//     const int id = watch.addFolder(root, error);            // -1 and errno on failure
//     ...                                                     // poll watch.fd()
//     std::vector<Durnavel::Disk::DirWatch::Event> events;
//     watch.read(events);                                     // all that is waiting
//
// Everything here belongs to one thread.
#pragma once

#include <vimu/path.h>
#include <vimu/string.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Durnavel::Disk {

class DirWatch {
public:
    enum EventKind : int {
        // An entry of the folder was created, deleted, moved in or out, written or had its
        // attributes changed.
        entryChanged,
        // The watched folder itself was deleted, moved, or its file system unmounted.
        folderGone,
        // The watch of the folder ended (it went, or was removed).
        watchEnded,
        // The system dropped changes: whatever was watched may have changed.
        overflow
    };
    struct Event {
        EventKind kind = entryChanged;
        // The watch the event belongs to; -1 for an overflow.
        int watch = -1;
        // The entry's name inside the watched folder; empty for the folder itself, and for an
        // entry whose name is not UTF-8.
        Vimu::String name;
        // The entry is a folder that was created or moved in.
        bool folderArrived = false;
    };

    // The system error when no descriptor can be had.
    DirWatch();
    ~DirWatch();
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // Readable while events wait; for the owner's wait.
    int fd() const { return zFd; }
    // The watch of the folder at the path now (the same one again for a folder watched
    // already, another one for another folder of the same name); -1 with the errno in
    // `error` when it cannot be watched (ENOSPC: the user's watches are used up). A link is
    // followed only when asked.
    int addFolder(const Vimu::Path& folder, int& error, bool followLink = false);
    void removeFolder(int watch);
    // Appends every event that waits, without waiting; false when none did. A read that
    // fails throws the system error.
    bool read(std::vector<Event>& events);

private:
    int zFd;
    std::unique_ptr<char[]> zBuffer;
};

} // namespace Durnavel::Disk
