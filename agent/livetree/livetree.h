// The live tree of one storage root: an in-memory mirror of the root's folders, files and
// numbered sequences, kept in step with the disk by one thread of its own ("LT." and the
// root's name), with every asset's id, fingerprint and location in the root's tag store.
//
// The thread scans the whole root once at start (recovering the asset ids the store
// remembers), then loops: it serves the tree messages other threads send or post to its
// queue, batches the changes that the watching implementation reports and rescans the
// folders on their paths after a quiet moment, rescans the root folder every few seconds,
// and does its housekeeping (renames seen on disk, fingerprints, relocations, the sweep of
// rows deleted long ago, the asset description backups).
//
//     Vimu::Ref<LiveTree> tree = LiveTree::create(LiveTree::kindLocal, owner, root, name, store);
//     Vimu::ObjectQueue::MsgRef msg(new MsgSubTree(Vimu::Path("/shots"), MsgSubTree::contents));
//     LiveTree::send(*tree, msg);                  // waits for the tree's answer
//     const SnapshotNode* shots = static_cast<MsgSubTree&>(*msg).target;
//     tree->stopAndWait();
//
// LiveTree leaves the watching of the disk to its implementation (TreeInternalLocal for a
// local folder). Nodes are touched on the tree's thread only.
#pragma once

#include "catalog/dbtags.h"
#include "livetree/ltnode.h"

#include <vimu/path.h>
#include <vimu/queue.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Vimu {
struct ScanFile;
}

namespace Durnavel {

class MediaMan;
class MoveBatch;
class MsgHashLocation;
class MsgHashToRPath;
class MsgRestoreXML;
class MsgSaveXML;
class MsgSearch;
class MsgSubTree;
class MsgTagChangeValue;
class MsgTagQuery;
class TagSchema;
class xMosaic;

// What a live tree needs of the storage roots that own it.
class LiveTreeOwner {
public:
    virtual ~LiveTreeOwner() = default;
    virtual const xMosaic& mosaicConfig() const = 0;
    virtual const TagSchema& tagSchema() const = 0;
    // The media manager of a hosted agent, which probes changed media files; null when
    // there is none.
    virtual MediaMan* mediaMan() const { return nullptr; }
};

// The fixed intervals of the tree's loop, in seconds; tests make them short.
struct LiveTreeTiming {
    // Longest wait of one turn of the loop.
    double wait = 0.2;
    // Housekeeping turns.
    double tick = 0.25;
    // Rescans of the root folder itself.
    double rootRescan = 3.0;
    // Pending disk changes are applied once none came for `quiet`, or for `shortQuiet`
    // when the last batch is `idle` old.
    double quiet = 1.0;
    double shortQuiet = 0.2;
    double idle = 5.0;
    // A batch of queued messages ends after this long.
    double messageBatch = 0.5;
    // How long create waits for the thread to watch its root, and stopAndWait for its end
    // before it logs and waits again.
    double start = 60.0;
    double stop = 60.0;
};

// Pending disk changes: the path relative to the root (no leading "/", "" for the root
// itself) and whether the whole subtree must be rescanned. Paths compare with case.
using TreeChangeSet = std::map<Vimu::String, bool>;

class LiveTree : public Vimu::Thread {
public:
    enum TreeKind : int { kindLocal = 0 };

    // Builds and starts a tree and waits until it watches its root: errNotSupported
    // "LiveTree::create" for another kind, "LiveTree: Path is not a directory : " for a
    // root that is not a folder, and the error of a watch that cannot start.
    static Vimu::Ref<LiveTree> create(int kind, LiveTreeOwner& owner, const Vimu::Path& root,
                                      const Vimu::String& name, const DBTagsMasterRef& store,
                                      const LiveTreeTiming& timing = LiveTreeTiming());
    ~LiveTree() override;

    // Starts the thread and waits until it watches its root (or raises what kept it from it).
    void run();
    // Asks the thread to stop and waits for its end, logging each time `timing.stop` passes.
    virtual void stopAndWait();

    // Sends a message and waits (at most `timeout`) for the tree's answer; a failure is
    // raised. errObjectIsClosed when the tree's thread ends meanwhile.
    static void send(LiveTree& tree, const Vimu::ObjectQueue::MsgRef& msg,
                     const Vimu::Timer& timeout = Vimu::Timer(600.0));
    // One message to several trees, each answering it; the first failure in tree order.
    static Vimu::Error multiSend(const std::vector<LiveTree*>& trees, const Vimu::ObjectQueue::MsgRef& msg,
                                 const Vimu::Timer& timeout = Vimu::Timer(600.0));
    // Hands a message to the tree without waiting for it.
    static void post(LiveTree& tree, const Vimu::ObjectQueue::MsgRef& msg);
    // Queues the restore of an asset id behind the messages already waiting.
    void postRestoreAid(const tcrypt::Hash& oldAid, const tcrypt::Hash& newAid);

    // ---- What the other parts of the tree use ----

    LiveTreeOwner& owner() const { return zOwner; }
    const xMosaic& config() const;
    const TagSchema& schema() const;
    bool isSequenceExtension(const Vimu::String& extension) const;
    DBTagsMaster& store() const { return *zStore; }
    LTRoot& root() { return zRoot; }
    const Vimu::Path& rootPath() const { return zRootPath; }
    // The root folder joined with a relative path.
    Vimu::Path absolutePath(const Vimu::String& rpath) const;
    const Vimu::String& name() const { return zName; }
    bool initialScanDone() const { return zInitialScanDone; }
    // Set once the initial scan has completed.
    const Vimu::SyncEvent& initialScanEvent() const { return zInitialScanEvent; }
    LTNode* findAid(const tcrypt::Hash& aid) const;
    // The node at the relative path; with mustExist errFileNotFound "LiveTree::findRPath".
    LTNode* findRPath(const Vimu::String& rpath, bool mustExist);
    const LiveTreeTiming& timing() const { return zTiming; }
    // Messages waiting in the queue.
    int queueDepth() const { return zQueue.estimateDeep(); }
    // Nodes of each kind, the root not counted.
    std::size_t folderCount() const { return zFolders.size(); }
    std::size_t fileCount() const { return zFiles.size(); }
    std::size_t sequenceCount() const { return zSequences.size(); }

    // ---- Nodes ----

    // A node of the kind under the parent, with the asset id the store remembers for its
    // path (a fresh one otherwise). A child of the same name and another kind leaves first.
    LTDir& newFolder(const Vimu::String& childName, LTDir& parent);
    LTFile& newFile(const Vimu::String& childName, LTDir& parent);
    LTSeq& newSequence(const Vimu::String& childName, LTDir& parent);
    // The last step of a removal: out of the AID index and the kind's list, destroyed.
    void dispose(LTNode& node);
    // Gives a node another asset id, keeping the AID index in step.
    void changeAid(LTNode& node, const tcrypt::Hash& aid);

    // ---- Scans ----

    // Brings a folder in line with the disk, and the folders below it down to `depth`
    // (negative: all). Errors are logged, never raised.
    void scanFolder(LTDir& folder, unsigned level, int depth);
    // One plain file of a folder being scanned: a known one takes its new size and time,
    // a vanished one of the same size and time becomes a rename, else a new node.
    void updateFile(LTDir& folder, const Vimu::String& fileName, std::int64_t time, std::int64_t bytes);
    void rescanFolder(LTDir& folder, bool deep);
    // Rescans the node's folder, then brings fingerprints and relocations up to date.
    void refreshNode(LTNode& node, bool deep);
    // Asked by the folder reader: true when the scan must stop. On the tree's own thread it
    // also collects the disk changes that are ready.
    bool scanBreak();

    // ---- Fingerprints, renames and relocations ----

    void rehashDirty(LTNode& node);
    void onRename(const Vimu::String& rpath, const Vimu::String& newName, bool external);
    void applyExternalRenames();
    void detectRelocations();
    // The move list of a sequence's frames into `destination` under another pattern.
    void fillSequnceMoveList(MoveBatch& batch, LTSeq& sequence, const Vimu::Path& destination,
                             const Vimu::String& pattern);
    // Rewrites the descriptions of the assets whose tags changed.
    void saveXmlBackups();

    // ---- Tree messages ----

    // One queued message: true when it is a tree message and was handled.
    virtual bool doTreeMsg(const Vimu::ObjectQueue::MsgRef& msg);
    void restoreAid(const tcrypt::Hash& oldAid, const tcrypt::Hash& newAid);

    // ---- Candidates, for the parts of the tree that fill and drain them ----

    std::map<Vimu::String, Vimu::String> renameCandidates;
    std::set<tcrypt::Hash> relocationCandidates;

protected:
    LiveTree(LiveTreeOwner& owner, const Vimu::Path& root, const Vimu::String& name, const DBTagsMasterRef& store,
             const LiveTreeTiming& timing);

    // ---- What an implementation watches the disk with ----

    virtual void watchStart() = 0;
    // Negative: the tree must stop; 0: messages may wait, or nothing happened; positive:
    // disk changes are ready.
    virtual int waitEvents(const Vimu::Timer& timeout) = 0;
    virtual void collectChanges(TreeChangeSet& changes) = 0;
    virtual void watchStop() = 0;
    virtual void copyFolderSlot(const LTDir& from, LTDir& to) = 0;
    // Housekeeping, every `timing.tick`.
    virtual void tick();

public:
    // A scan created a folder node, or reads a folder node again; one is being removed.
    virtual void onFolderAdded(LTDir& folder) = 0;
    virtual void onFolderRemoved(LTDir& folder) = 0;

protected:
    // The implementation tells the loop whether the root folder is there to be scanned.
    void setRootMissing(bool missing) { zRootMissing = missing; }
    Vimu::ObjectQueue& queue() { return zQueue; }

    // The implementation's destructor stops the thread first: the body uses its members.
    void stopBeforeDestruction();

private:
    int main() override;
    void zInitialScan();
    void zLoop();
    void zProcessMessages();
    void zApplyChanges();
    void zApplyChange(LTDir& folder, const Vimu::String& path, bool deep, std::int32_t batch);
    template <class Node> Node& zNewNode(typename Node::List& list, std::uint32_t kind, const Vimu::String& childName,
                                         LTDir& parent);
    // (found, AID, hash) of a path from the store.
    bool zRecoverAid(const Vimu::String& rpath, tcrypt::Hash& aid, tcrypt::Hash& hash);

    // ---- Tree operations ----

    void doSubTree(MsgSubTree& msg);
    void doHashToRPath(MsgHashToRPath& msg);
    void doHashLocation(MsgHashLocation& msg);
    void doTagChangeValue(MsgTagChangeValue& msg);
    void doTagQuery(MsgTagQuery& msg);
    void doRestoreXml(MsgRestoreXML& msg);
    void doSaveXml(MsgSaveXML& msg);
    void doSearch(MsgSearch& msg);
    LTNode& zAssetOf(const Vimu::String& rpath, const tcrypt::Hash& aid, const char* missing);
    // Gives the node at `rpath` the asset id `aid`; its current values join those of `aid`.
    void zAdoptAid(LTNode& node, const tcrypt::Hash& aid);
    // Relocates the subtree of a relocated folder: each newborn node below it takes the
    // asset id of the elder's node at the same place.
    void zRelocateBelow(LTDir& folder, const Vimu::String& elderPath);

    LTFile::List zFiles;
    LTDir::List zFolders;
    LTSeq::List zSequences;
    Vimu::SyncSimpleEvent zLiveTreeStarted;
    Vimu::Error zStartError;
    TreeChangeSet zChanges;
    Vimu::Timer zChangeReceived;
    Vimu::ObjectQueue zQueue;
    LTAidIndex zAidIndex;
    Vimu::Timer zRehashTimer;
    Vimu::Timer zTagSweepTimer;
    Vimu::Timer zSweepStartDelay;
    Vimu::Timer zXmlSaveTimer;
    bool zInitialScanDone = false;
    Vimu::SyncEvent zInitialScanEvent;
    Vimu::Timer zFullRescanTimer;
    LiveTreeOwner& zOwner;
    Vimu::String zName;
    DBTagsMasterRef zStore;
    Vimu::Path zRootPath;
    LiveTreeTiming zTiming;
    Vimu::Timer zBuilt;
    bool zRootMissing = false;
    // A batch of messages runs in one transaction: each message gets a savepoint.
    bool zInBatch = false;
    // Files of the folder whose plain files the running scan updates, by size and time;
    // made when the scan meets the first name it does not know.
    LTDir* zIndexedFolder = nullptr;
    std::multimap<std::pair<std::int64_t, std::int64_t>, LTFile*> zFilesBySizeTime;
    LTRoot zRoot;
};

using LiveTreeRef = Vimu::Ref<LiveTree>;

} // namespace Durnavel
