#include "livetree/treelocal.h"

#include "platform/dirwatch.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <cerrno>

namespace Durnavel {

using Vimu::String;

TreeInternalLocal::TreeInternalLocal(LiveTreeOwner& owner, const Vimu::Path& root, const String& name,
                                     const DBTagsMasterRef& store, const LiveTreeTiming& timing)
    : LiveTree(owner, root, name, store, timing)
{
}

TreeInternalLocal::~TreeInternalLocal() { stopBeforeDestruction(); }

// ---- Watches ----

bool TreeInternalLocal::zWatchFolder(LTDir& folder)
{
    int error = 0;
    // The root may be a link to the folder; links below it are not followed.
    const int watch = zWatcher->addFolder(folder.absolutePath(), error, &folder == &root());
    // A watch the node held on a folder that is gone, or that now lives outside the root,
    // ends; one that a node elsewhere in the tree took over (a moved folder) stays its.
    if (folder.slot >= 0 && folder.slot != watch) {
        const auto old = zWatched.find(folder.slot);
        if (old != zWatched.end() && old->second == &folder) {
            zWatcher->removeFolder(folder.slot);
            zWatched.erase(old);
        }
    }
    if (watch < 0) {
        folder.slot = -1;
        if (error == ENOSPC) {
            if (!zNoSpaceLogged) {
                Vimu::printWarning(String(threadName()),
                                   Vimu::Error::lastSysErr("inotify_add_watch", error) << *folder.absolutePath(),
                                   String("no more folders can be watched; the root is rescanned instead"));
                zNoSpaceLogged = true;
            }
            // A folder the tree has not read yet: its changes would go unseen until a full
            // rescan. Folders read before are not rescanned for again, or it would never end.
            if (folder.mtm == 0)
                zRescanRoot = true;
        } else {
            Vimu::printDebug(3, String("... watch refused: %1 %2").a(folder.rootQualifiedPath()).a(
                                    Vimu::Error::lastSysErr("", error).formatMsg()));
        }
        return false;
    }
    folder.slot = watch;
    // The same watch for a moved folder: the node at its new place has it now.
    zWatched[watch] = &folder;
    return true;
}

void TreeInternalLocal::onFolderAdded(LTDir& folder)
{
    if (zWatcher)
        zWatchFolder(folder);
}

void TreeInternalLocal::onFolderRemoved(LTDir& folder)
{
    if (zWatcher && folder.slot >= 0) {
        const auto at = zWatched.find(folder.slot);
        if (at != zWatched.end() && at->second == &folder) {
            zWatcher->removeFolder(folder.slot);
            zWatched.erase(at);
        }
    }
    folder.slot = -1;
}

void TreeInternalLocal::copyFolderSlot(const LTDir& from, LTDir& to)
{
    to.slot = from.slot;
    const auto at = zWatched.find(from.slot);
    if (at != zWatched.end() && at->second == &from)
        at->second = &to;
}

void TreeInternalLocal::watchStart()
{
    // A new descriptor may have the number of one closed before: a new wait registers it.
    zWait = std::make_unique<Vimu::EventFdWait>();
    zWatcher = std::make_unique<Disk::DirWatch>();
    int error = 0;
    const int watch = zWatcher->addFolder(rootPath(), error, true);
    if (watch < 0) {
        zWatcher.reset();
        throw Vimu::Error::lastSysErr("inotify_add_watch", error) << *rootPath();
    }
    root().slot = watch;
    zWatched[watch] = &root();
    setRootMissing(false);
}

void TreeInternalLocal::watchStop()
{
    zWatched.clear();
    zWatcher.reset();
}

void TreeInternalLocal::zRootGone()
{
    Vimu::printWarning(String(threadName()), String("root folder is gone, watching stops: ") << *rootPath());
    watchStop();
    setRootMissing(true);
    zRootLook.mark();
}

// ---- Waiting and reading ----

int TreeInternalLocal::waitEvents(const Vimu::Timer& timeout)
{
    if (stopEvent().wait(Vimu::Timer(0.0)))
        return -1;
    if (zRescanRoot)
        return 1;
    if (!zWatcher) {
        if (zRootLook.isTime() && rootPath().isDir()) {
            try {
                watchStart();
                // Every folder the tree holds is watched again; the rescan drops the ones
                // that did not come back.
                std::vector<LTDir*> pending{&root()};
                while (!pending.empty()) {
                    LTDir* folder = pending.back();
                    pending.pop_back();
                    if (folder != &root())
                        zWatchFolder(*folder);
                    for (LTNode* child : folder->children)
                        if (child->isDir())
                            pending.push_back(&child->asDir());
                }
                Vimu::printInfo(String(threadName()), String("root folder is back: ") << *rootPath());
                zRescanRoot = true;
                return 1;
            } catch (const Vimu::Error& e) {
                watchStop();
                Vimu::printDebug(3, String("... root folder not watched yet: %1").a(e.formatMsg()));
            }
        }
        const Vimu::KHandle objects[] = {stopEvent().WH(), queue().recvMsgEvent().WH()};
        unsigned index = 0;
        if (!zWait->wait(index, objects, 2, nullptr, 0, timeout))
            return 0;
        return index == 0 ? -1 : 0;
    }
    const Vimu::KHandle objects[] = {stopEvent().WH(), queue().recvMsgEvent().WH()};
    const int fds[] = {zWatcher->fd()};
    unsigned index = 0;
    if (!zWait->wait(index, objects, 2, fds, 1, timeout))
        return 0;
    return index == 0 ? -1 : index == 1 ? 0 : 1;
}

void TreeInternalLocal::zAddChange(TreeChangeSet& changes, const String& path, bool deep)
{
    // A path pending already stays once; deep wins, or a folder that came back within the
    // batch would be rescanned without its contents.
    const auto [at, added] = changes.emplace(path, deep);
    if (!added && deep)
        at->second = true;
}

void TreeInternalLocal::collectChanges(TreeChangeSet& changes)
{
    if (zRescanRoot) {
        zRescanRoot = false;
        zAddChange(changes, String(""), true);
    }
    if (!zWatcher)
        return;
    std::vector<Disk::DirWatch::Event> events;
    zWatcher->read(events);
    for (const Disk::DirWatch::Event& event : events) {
        switch (event.kind) {
        case Disk::DirWatch::overflow:
            // Changes were dropped: only a rescan of everything brings the tree back.
            Vimu::printDebug(2, String("... watch overflow, the root is rescanned: ") << *rootPath());
            zAddChange(changes, String(""), true);
            break;
        case Disk::DirWatch::watchEnded: {
            const auto at = zWatched.find(event.watch);
            if (at != zWatched.end()) {
                at->second->slot = -1;
                zWatched.erase(at);
            }
            break;
        }
        case Disk::DirWatch::folderGone: {
            const auto at = zWatched.find(event.watch);
            if (at != zWatched.end() && at->second == &root()) {
                zRootGone();
                return;
            }
            // A folder below the root: its parent tells of it.
            break;
        }
        default: {
            const auto at = zWatched.find(event.watch);
            if (at == zWatched.end())
                break;
            String path = at->second->relativePath();
            if (path.startsWith(String("/")))
                path = path.mid(1);
            if (!event.name.isEmpty()) {
                if (!path.isEmpty())
                    path << '/';
                path << event.name;
            }
            zAddChange(changes, path, event.folderArrived);
            break;
        }
        }
    }
}

} // namespace Durnavel
