#include "platform/dirwatch.h"

#include <vimu/error.h>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace Durnavel::Disk {

namespace {

// What a change of the tree may come from; the watch stays on the folder itself (no link
// followed) and forgets entries once they are unlinked.
constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                    IN_EXCL_UNLINK;

constexpr std::size_t bufferSize = 256 * 1024;

} // namespace

DirWatch::DirWatch() : zFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (zFd < 0)
        throw Vimu::Error::lastSysErr("inotify_init1");
    zBuffer.reset(new char[bufferSize]);
}

DirWatch::~DirWatch() { ::close(zFd); }

int DirWatch::addFolder(const Vimu::Path& folder, int& error, bool followLink)
{
    const int watch = inotify_add_watch(zFd, folder->utf8(), followLink ? watchMask & ~IN_DONT_FOLLOW : watchMask);
    error = watch < 0 ? errno : 0;
    return watch;
}

void DirWatch::removeFolder(int watch)
{
    // A watch that ended by itself (its folder went) is no error.
    inotify_rm_watch(zFd, watch);
}

bool DirWatch::read(std::vector<Event>& events)
{
    bool any = false;
    for (;;) {
        const ssize_t got = ::read(zFd, zBuffer.get(), bufferSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return any;
            throw Vimu::Error::lastSysErr("read inotify");
        }
        if (got == 0)
            return any;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event record;
            std::memcpy(&record, zBuffer.get() + at, sizeof record);
            const char* name = zBuffer.get() + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + record.len);
            if (at > got)
                throw Vimu::errGeneralSystemFailure("inotify record runs past its data");
            Event event;
            event.watch = record.wd;
            if (record.mask & IN_Q_OVERFLOW) {
                event.kind = overflow;
                event.watch = -1;
            } else if (record.mask & IN_IGNORED) {
                event.kind = watchEnded;
            } else if (record.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                event.kind = folderGone;
            } else {
                event.kind = entryChanged;
                event.folderArrived = (record.mask & IN_ISDIR) && (record.mask & (IN_CREATE | IN_MOVED_TO));
                if (record.len > 0) {
                    try {
                        event.name = Vimu::String::fromUtf8(name, static_cast<int>(strnlen(name, record.len)));
                    } catch (const Vimu::Error&) {
                        // No path can name an entry whose name is not text (folder listings
                        // leave it out): the change is the folder's own.
                        event.folderArrived = false;
                    }
                }
            }
            events.push_back(event);
            any = true;
        }
    }
}

} // namespace Durnavel::Disk
