// The live tree of a folder on the local disk: it watches the root folder and every folder
// below it, each through a watch of its own (platform/dirwatch.h), and turns what the
// system reports into the tree's pending changes: the path of the changed entry, deep for
// a folder that was created or moved in, flat otherwise.
//
// The tree's thread waits on its stop event, its queue and the watch together, in that
// order. When the system drops changes, or cannot watch another folder, the whole root is
// rescanned. A root folder that is deleted stops the watching; the tree rescans the root
// once it is back. Network mounts report nothing: their trees rely on full rescans.
#pragma once

#include "livetree/livetree.h"

#include <vimu/syncdata.h>
#include <vimu/timer.h>

#include <map>
#include <memory>

namespace Durnavel {

namespace Disk {
class DirWatch;
}

class TreeInternalLocal : public LiveTree {
public:
    TreeInternalLocal(LiveTreeOwner& owner, const Vimu::Path& root, const Vimu::String& name,
                      const DBTagsMasterRef& store, const LiveTreeTiming& timing);
    ~TreeInternalLocal() override;

    // Watches the folder at the node's path now: a new folder, or one that a scan reads
    // again and that may have been replaced by another of the same name.
    void onFolderAdded(LTDir& folder) override;
    void onFolderRemoved(LTDir& folder) override;

protected:
    void watchStart() override;
    int waitEvents(const Vimu::Timer& timeout) override;
    void collectChanges(TreeChangeSet& changes) override;
    void watchStop() override;
    void copyFolderSlot(const LTDir& from, LTDir& to) override;

private:
    // Watches the folder; false when it cannot be.
    bool zWatchFolder(LTDir& folder);
    void zRootGone();
    void zAddChange(TreeChangeSet& changes, const Vimu::String& path, bool deep);

    std::unique_ptr<Disk::DirWatch> zWatcher;
    std::unique_ptr<Vimu::EventFdWait> zWait;
    // The folder of each watch.
    std::map<int, LTDir*> zWatched;
    // The whole root waits to be rescanned (changes were dropped, a watch was refused, the
    // root came back).
    bool zRescanRoot = false;
    bool zNoSpaceLogged = false;
    // While the root folder is gone: how often to look for it.
    Vimu::Timer zRootLook{1.0};
};

} // namespace Durnavel
