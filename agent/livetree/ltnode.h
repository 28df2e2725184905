// The nodes of a live tree: the root folder (LTRoot), folders (LTDir), files (LTFile) and
// numbered file sequences (LTSeq, one node for a run of frames named by its pattern,
// "shot_%04d.exr"). Every node carries the asset id (AID) that stays with the asset while it
// is renamed or moved, the content fingerprint of the last scan, its name, size and time.
// Folders also carry the tag values that their descendants inherit.
//
// Nodes belong to their tree's thread: only that thread creates, reads, changes and
// removes them (other threads ask through tree messages). The tree creates nodes and owns
// them in one list per kind; a folder's children are an ordered set of plain pointers.
//
//     LTDir& shots = tree.newFolder(String("shots"), tree.root());
//     auto [node, found] = tree.root().resolve(String("/shots/a.mov"));
//     if (found && node->isFile()) node->asFile().setTimes(time, size);
//
// Times are file times: 100 ns units since 1601-01-01 UTC, from the disk's modification
// times. Names compare with case, so "A.txt" and "a.txt" are two children.
#pragma once

#include <vimu/path.h>
#include <vimu/pool.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/table.h>
#include <vimu/tcrypt.h>
#include <vimu/variant.h>

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace Durnavel {

class LiveTree;
class LTNode;
class LTDir;
class LTFile;
class LTSeq;

// An empty name or one that starts with ".": left out of folder fingerprints, and of
// snapshots on request.
bool isHiddenName(const Vimu::String& name);

// Nodes, children sets, the AID index and the grouping maps of all trees take their
// elements from pools shared by every tree, one per element type. They belong to the
// agent's code, not to the process: the program unloads the agent's library, and the pools
// go with it (freed once no live tree is left; see MosaicPools).
struct MosaicPoolGetter {
    template <class U> static Vimu::SegregatedPool<U>& pool();
};
template <class T> using MosaicAllocator = Vimu::Allocator<T, MosaicPoolGetter>;

// The pools made by MosaicPoolGetter. The one registry is a static of the agent's code, so
// its end comes when the library is unloaded (or the process ends); it frees every pool
// then, unless a live tree still exists (a tree left running keeps its nodes).
class MosaicPools {
public:
    static MosaicPools& instance();
    template <class P> P* keep(P* pool)
    {
        zKeep(pool);
        return pool;
    }
    // The live trees in being; their constructor and destructor count themselves.
    static void treeBorn();
    static void treeGone();

    MosaicPools(const MosaicPools&) = delete;
    MosaicPools& operator=(const MosaicPools&) = delete;

private:
    MosaicPools() = default;
    ~MosaicPools();
    void zKeep(Vimu::AbstaractPool* pool);

    std::mutex zLock;
    std::vector<Vimu::AbstaractPool*> zPools;
};

template <class U> Vimu::SegregatedPool<U>& MosaicPoolGetter::pool()
{
    // 65535 slots a chunk, locked (the trees' threads share them), no chunk accounting.
    static Vimu::SegregatedPool<U>* const shared =
        MosaicPools::instance().keep(new Vimu::SegregatedPool<U>(65535, false, true));
    return *shared;
}

// A pointer that owns nothing: the tree's lists own the nodes.
template <class T> using LiveTreePtr = T*;

// Children by name, with case, by code unit.
struct LTNodeNameCmp {
    using is_transparent = void;
    bool operator()(const LTNode* a, const LTNode* b) const;
    bool operator()(const LTNode* a, const Vimu::String& b) const;
    bool operator()(const Vimu::String& a, const LTNode* b) const;
};

// Nodes by asset id.
struct LTNodeAIDCmp {
    using is_transparent = void;
    bool operator()(const LTNode* a, const LTNode* b) const;
    bool operator()(const LTNode* a, const tcrypt::Hash& b) const;
    bool operator()(const tcrypt::Hash& a, const LTNode* b) const;
};

using LTChildren = std::set<LiveTreePtr<LTNode>, LTNodeNameCmp, MosaicAllocator<LiveTreePtr<LTNode>>>;
using LTAidIndex = std::set<LiveTreePtr<LTNode>, LTNodeAIDCmp, MosaicAllocator<LiveTreePtr<LTNode>>>;
// Values of one tag keep the order in which they were added.
using LTTagValues =
    std::multimap<std::int32_t, Vimu::Variant, std::less<std::int32_t>,
                  MosaicAllocator<std::pair<const std::int32_t, Vimu::Variant>>>;
using LTValueList = std::vector<Vimu::Variant>;
using LTValueListRef = Vimu::Ref<LTValueList>;

class LTNode {
public:
    enum Kind : std::uint32_t { kindDir = 0, kindFile = 1, kindSeq = 2 };
    static constexpr std::uint32_t kindMask = 0xF;
    // The store held no row for the node's path when it was created.
    static constexpr std::uint32_t flagNewborn = 1u << 29;
    // The node's fingerprint must be brought up to date.
    static constexpr std::uint32_t flagDirty = 1u << 30;
    // Not met yet by the scan of its folder that runs now.
    static constexpr std::uint32_t flagUnseen = 1u << 31;

    LTNode(const tcrypt::Hash& aid, const tcrypt::Hash& hash, std::uint32_t flags, const Vimu::String& name,
           LTDir* parent);
    LTNode(const LTNode&) = delete;
    LTNode& operator=(const LTNode&) = delete;

    // Takes the node out of the tree: its row in the tag store is marked deleted (the
    // asset's tags stay), the ancestors become dirty, and the tree disposes of it. A
    // folder removes its whole subtree first.
    virtual void remove(LiveTree& tree);

    std::uint32_t kind() const { return flags & kindMask; }
    bool isDir() const { return kind() == kindDir; }
    bool isFile() const { return kind() == kindFile; }
    bool isSeq() const { return kind() == kindSeq; }
    // errLogicAlgorithm when the node is of another kind.
    LTDir& asDir();
    LTFile& asFile();
    LTSeq& asSeq();
    const LTDir& asDir() const;
    const LTSeq& asSeq() const;

    // The root's name is the root folder; its relative path is "/".
    Vimu::Path absolutePath() const;
    Vimu::String relativePath() const;
    // "<root name>:<relative path>".
    Vimu::String rootQualifiedPath() const;
    LiveTree& treeOf() const;
    bool isHidden() const { return isHiddenName(name); }

    // The node and every ancestor: their fingerprints must be brought up to date.
    void markDirty();
    // A new name within the same folder; "Same name already exists" (6006) when taken.
    void rename(const Vimu::String& newName);

    // Recomputes the fingerprint and, when it changed, records the node's location and
    // looks for the asset it may have come from.
    void rehash(LiveTree& tree);
    // The follow-ups of a changed fingerprint.
    void hashChanged(LiveTree& tree, const tcrypt::Hash& previous);
    // Writes the asset description when the element folder exists and the content changed.
    void updateAssXml(LiveTree& tree);
    // Brings the store's tag values of the node in line with its asset description and
    // returns the AID recorded there (null when none).
    tcrypt::Hash tryRestoreAssXml(LiveTree& tree);

    tcrypt::Hash aid;
    // File time of the last scan; a folder's own.
    std::int64_t mtm = 0;
    // A folder's size is the sum of its folders and files, sequences left out.
    std::int64_t size = 0;
    std::uint32_t flags;
    // Null until computed, and once removed.
    tcrypt::Hash hash;
    Vimu::String name;
    LTDir* parent;

protected:
    ~LTNode() = default;
    // Of a file or sequence: true when either changed.
    bool setTimes(std::int64_t time, std::int64_t bytes);
};

class LTFile : public LTNode {
public:
    using List = std::list<LTFile, MosaicAllocator<LTFile>>;
    using LTNode::LTNode;
    using LTNode::setTimes;

    List::iterator position;
};

class LTSeq : public LTNode {
public:
    using List = std::list<LTSeq, MosaicAllocator<LTSeq>>;
    using LTNode::LTNode;
    using LTNode::setTimes;

    List::iterator position;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

class LTDir : public LTNode {
public:
    using List = std::list<LTDir, MosaicAllocator<LTDir>>;
    using LTNode::LTNode;

    void remove(LiveTree& tree) override;

    // The child of exactly this name, or null; the typed forms give null for another kind.
    LTNode* findChild(const Vimu::String& childName) const;
    LTDir* findDir(const Vimu::String& childName) const;
    LTFile* findFile(const Vimu::String& childName) const;
    LTSeq* findSeq(const Vimu::String& childName) const;
    // The deepest node reached along the relative path, and whether the whole path was.
    std::pair<LTNode*, bool> resolve(const Vimu::String& rpath);
    // The node is this folder or lies below it.
    bool contains(const LTNode* node) const;

    // Kind 0 drops the tag's values, 1 adds the value, 2 drops the values equal to it (all
    // of the tag for a null value); other kinds change nothing.
    void setTagValue(int changeKind, std::int32_t tagId, const Vimu::Variant& value);
    // The values of the nearest folder up to the root that holds any; empty reference when
    // none does.
    LTValueListRef tagValues(std::int32_t tagId) const;
    // Appends (aid, tag id, value) for every value of this folder and its ancestors whose
    // tag is not in `excluded`, nearest folder first; the table is made on first use.
    void collectInherited(const tcrypt::Hash& assetAid, const std::set<std::int32_t>& excluded,
                          Vimu::TableRef& table) const;

    List::iterator position;
    LTChildren children;
    LTTagValues tags;
    // The last batch of disk changes for which the folder was rescanned.
    std::int32_t changeBatch = 0;
    // Belongs to the tree's implementation (the local one keeps the folder's watch there).
    std::int32_t slot = -1;
};

class LTRoot : public LTDir {
public:
    // The node is named by the root folder's absolute path.
    LTRoot(LiveTree& tree, const Vimu::Path& folder);
    ~LTRoot();

    LiveTree& tree;
};

} // namespace Durnavel
