// Mosaic: the storage agent's storage roots. Each configured root is a folder tree with its
// own live tree (thread "LT.<name>", message queue, folder watch) and its own tag store;
// the tag schema and the IO dispatcher of background copies are shared. Everything that
// the endpoints do with the files of the roots goes through here, on the caller's thread:
// a request becomes a tree message for one root (or for all at once), the caller waits
// for the answer and gets a table or a record.
//
//     Mosaic mosaic(conf, dbFolder, stop);        // trees run their initial scans
//     mosaic.checkLiveTrees();                    // the agent's loop, about once a second
//     if (mosaic.isStarted())
//         Vimu::TableRef rows = mosaic.listDir(RPath::parse(String("media:/shots")));
//
// Paths arrive from the network: RPath refuses "." and "..", and every absolute path of a
// root is checked not to lead out of the root through a link (MosaicRoot::absPath).
#pragma once

#include "catalog/dbtags.h"
#include "catalog/tagschema.h"
#include "livetree/livetree.h"
#include "livetree/snapshot.h"
#include "livetree/treemsgs.h"
#include "media/mediaroots.h"
#include "mosaic/rpath.h"

#include <vimu/path.h>
#include <vimu/queue.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/table.h>
#include <vimu/tcrypt.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Durnavel {

class Mosaic;
class IODispatcher;
class MediaMan;
class MoveBatch;
class xDurnaConfig;
class xMosaic;

// What a hash resolves to for a download (Mosaic::resolveDownload).
struct DownloadSet {
    static constexpr std::int32_t kindNone = 2147483647;

    Vimu::Path folder;
    // For a sequence its frame-name format.
    Vimu::String name;
    // Relative to the folder.
    std::vector<Vimu::String> files;
    // 0 folder, 1 file, 2 sequence, kindNone when nothing was resolved.
    std::int32_t kind = kindNone;
};

// The answer of a snapshot query, owned by the reference.
struct SubTreeReply {
    Vimu::ObjectQueue::MsgRef ref;
    MsgSubTree& operator*() const { return static_cast<MsgSubTree&>(*ref); }
    MsgSubTree* operator->() const { return &static_cast<MsgSubTree&>(*ref); }
};

// One configured storage root.
class MosaicRoot {
public:
    MosaicRoot(Mosaic& owner, const Vimu::String& name, const Vimu::String& storage, std::int64_t downloadLimit);
    ~MosaicRoot();

    const Vimu::String& name() const { return zName; }
    const Vimu::String& storage() const { return zStorage; }
    // Bytes; 0 or less: none.
    std::int64_t downloadLimit() const { return zDownloadLimit; }
    LiveTree& tree() const { return *zTree; }
    const LiveTreeRef& treeRef() const { return zTree; }

    // The root folder joined with a path inside the root. The part of it that exists must
    // not lead out of the root through a link (5 "Path leads out of its root").
    Vimu::Path absPath(const Vimu::Path& rpath) const;
    // A snapshot query with MsgSubTree's flags, waited for; the tree's error is raised.
    SubTreeReply subTree(const Vimu::Path& rpath, std::int32_t flags) const;
    // Re-reads the folder that holds the path.
    void refresh(const Vimu::Path& rpath) const;
    void saveXml(const Vimu::Path& rpath) const;
    void restoreXml(const Vimu::Path& rpath) const;
    void restoreAid(const tcrypt::Hash& oldAid, const tcrypt::Hash& newAid) const;
    Vimu::TableRef tagListDir(const RPath& path) const;

private:
    friend class Mosaic;
    Mosaic& zOwner;
    Vimu::String zName;
    Vimu::String zStorage;
    std::int64_t zDownloadLimit;
    DBTagsMasterRef zStore;
    LiveTreeRef zTree;
};

using MosaicRootRef = Vimu::Ref<MosaicRoot>;

class Mosaic : public LiveTreeOwner, public MediaRoots {
public:
    // Sub-tree query kinds (subTree): plain, whole sub-tree, element-folder query, folder
    // contents.
    enum SubTreeKind : int { stPlain = 0, stDeep = 1, stElements = 2, stContents = 3 };

    // Builds the schema, the IO dispatcher and every root, whose trees start their initial
    // scans. 6005 "invalid MosaicSysDir value" for a bad sysDir; a root that cannot start
    // fails the whole construction.
    Mosaic(const xDurnaConfig& conf, const Vimu::Path& dbFolder, const Vimu::SyncEvent& stop);
    ~Mosaic() override;
    Mosaic(const Mosaic&) = delete;
    Mosaic& operator=(const Mosaic&) = delete;

    // ---- LiveTreeOwner ----
    const xMosaic& mosaicConfig() const override;
    const TagSchema& tagSchema() const override { return *zSchema; }

    // The media manager of a hosted agent, set by the main body after construction; null
    // otherwise. Not owned.
    void setMediaMan(MediaMan* media) { zMedia.store(media); }
    MediaMan* mediaMan() const override { return zMedia.load(); }

    // ---- MediaRoots ----
    Asset resolveAsset(const tcrypt::Hash& hash) override;
    tcrypt::Hash contentHashOf(const Vimu::String& rpath) override;
    void postTagValues(const Vimu::String& rpath, const std::vector<std::uint32_t>& ids,
                       const std::vector<Vimu::Variant>& values) override;

    // The first step of the agent's end, once nothing outside asks the roots any more and
    // the media workers (which post to the trees) have ended: copy jobs are cancelled and
    // waited for (the IO calls fail with 6007 from here on), then every tree's thread stops
    // and is waited for. The objects stay until the destructor; a call that still reaches
    // a tree fails with the error of a send to a tree that has ended. Repeating it is
    // harmless.
    void stopTrees();

    // 1 "LiveTree dead: <name>" for a tree whose thread ended; sets the started flag once
    // every initial scan is done; reaps finished copy jobs.
    void checkLiveTrees();
    bool isStarted() const { return zStarted.load(); }
    const Vimu::String& sysDir() const;
    const Vimu::SyncEvent& stopEvent() const { return zStop; }
    // True when the agent's stop event is set; the stop check of long file work.
    static bool stopAsked(void* mosaic);

    // One message to every root; its shared table (empty reference when no row came).
    Vimu::TableRef sendToAll(const Vimu::ObjectQueue::MsgRef& msg);
    // A tag message for the asset of one root, waited for (MsgTagQuery, MsgTagChangeValue).
    void treeSend(const Vimu::String& rootName, const Vimu::ObjectQueue::MsgRef& msg);

    // 2 "Root was not found" + name.
    MosaicRoot& rootOf(const Vimu::String& name) const;
    const std::map<Vimu::String, MosaicRootRef>& roots() const { return zRoots; }
    SubTreeReply subTree(const RPath& path, int kind) const;

    // ---- Status ----
    Vimu::TableRef listRoots() const;
    Vimu::TableRef stat(const RPath& path) const;
    Vimu::TableRef statSeq(const RPath& path) const;
    Vimu::TableRef tagListDir(const RPath& path) const;
    Vimu::TableRef rpcQueryTags(const RPath& path) const;
    // The listing row of a missing asset from its element folder's description; null when
    // the description cannot be read.
    Vimu::Table::RowRef nodeMissedRow(const SnapshotNode& elementFolder, const Vimu::String& name) const;

    // ---- Location and search ----
    Vimu::TableRef hashLocation(const tcrypt::Hash& hash);
    bool rpcAidLocation(const tcrypt::Hash& aid, RPath& path, tcrypt::Hash& foundAid);
    tcrypt::Hash contentHashOf(const RPath& path) const;
    DownloadSet resolveDownload(const tcrypt::Hash& hash, bool checkLimit);
    Vimu::TableRef search(const Vimu::String& text, const Vimu::String& filter, std::int32_t limit);

    // ---- File operations ----
    void ioMakeDir(const RPath& target);
    void ioTouchFile(const RPath& target);
    void ioRemove(const RPath& target);
    void ioRename(const RPath& target, const Vimu::String& newName);
    void ioMove(const RPath& source, const RPath& destination);
    void moveInto(const RPath& source, const RPath& folder);
    Vimu::TableRef ioCopy(const RPath& source, const RPath& destination);
    Vimu::TableRef ioStatus(std::int64_t id);
    void ioCancel(std::int64_t id);
    // 6005 "Can't move between different roots: " unless the roots are one or share a
    // non-empty storage name.
    void checkMoveRoots(const RPath& source, const RPath& destination) const;
    IODispatcher& ioDispatcher() const { return *zIO; }

    // ---- Versions ----
    SubTreeReply verControl(const RPath& path, bool enable);
    void verCommit(const RPath& asset, const RPath& content, const Vimu::String& name);
    void verUpdate(const RPath& path, const Vimu::String& name);
    Vimu::TableRef verHistory(const RPath& path) const;

    // ---- Folder status ----
    Vimu::TableRef listDir(const RPath& path) const;
    Vimu::TableRef verStatusList(const RPath& path, std::int32_t flags, std::int32_t limit,
                                 const Vimu::String& filter) const;
    Vimu::TableRef dirStatistic(const RPath& path, std::int32_t flags, const Vimu::String& filter) const;

private:
    const xDurnaConfig& zConf;
    std::atomic<MediaMan*> zMedia{nullptr};
    std::map<Vimu::String, MosaicRootRef> zRoots;
    std::unique_ptr<TagSchema> zSchema;
    std::unique_ptr<IODispatcher> zIO;
    const Vimu::SyncEvent& zStop;
    std::atomic<bool> zStarted{false};
};

// The frames of a snapshot sequence into `destination` under the name format `pattern`;
// 6006 "Destination exists already: " before anything is added when one is taken.
void fillSnapshotSequenceMoves(MoveBatch& batch, const SnapshotNode& sequence, const Vimu::Path& destination,
                               const Vimu::String& pattern);
// Scans the folder and removes it with everything in it.
void removeTree(const Vimu::Path& folder, bool (*interrupt)(void*), void* arg);

// Version status of an asset against its parent's system folder: 0 no element folder,
// 1 a version holds the content hash, 2 none does.
int versionStatus(const SnapshotNode* sysFolder, const Vimu::String& name, const tcrypt::Hash& hash);
// The first entry of a version of the element folder with the content hash; null for none.
const SnapshotNode* hasVersionWithHash(const SnapshotNode& elementFolder, const tcrypt::Hash& hash);

} // namespace Durnavel
