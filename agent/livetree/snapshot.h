// Snapshots: plain copies of part of a live tree that the tree's thread makes for another
// thread, which then owns them and reads them at leisure. A record is a folder (with its
// sub-folders, files and sequences, each list in the tree's name order), a file or a
// sequence (with its first and last frame numbers).
//
//     SnapshotNode top;
//     fillSnapshot(folder, top, 0x01, 0, String(".elements"));   // the whole subtree
//     for (const SnapshotNode& file : top.files) ...
//
// Fill flags: 0x01 fills sub-folders too, 0x02 leaves out hidden names (empty or starting
// with "."), 0x08 lists the named folder at the first level in full even when it is
// hidden; other bits belong to the requests that carry them.
#pragma once

#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <list>

namespace Durnavel {

class LTDir;

class SnapshotNode {
public:
    static constexpr std::int32_t fillDeep = 0x01;
    static constexpr std::int32_t fillNoHidden = 0x02;
    static constexpr std::int32_t fillNamedFolder = 0x08;

    SnapshotNode() = default;
    SnapshotNode(const SnapshotNode&) = delete;
    // Copies the common fields and takes over the other's lists; the parent stays.
    SnapshotNode& operator=(SnapshotNode&& other);

    // The first record of exactly this name: sub-folders first, then files, then sequences.
    SnapshotNode* findEntry(const Vimu::String& entryName);
    SnapshotNode* findFolder(const Vimu::String& entryName);
    // errInvalidArgument "Node must be Directory" / "Node must be Sequence".
    SnapshotNode& asFolder();
    SnapshotNode& asSequence();

    tcrypt::Hash aid;
    tcrypt::Hash hash;
    Vimu::String name;
    SnapshotNode* parent = nullptr;
    std::int64_t size = 0;
    std::int64_t mtm = 0;
    // 0 folder, 1 file, 2 sequence.
    std::int32_t kind = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::list<SnapshotNode> folders;
    std::list<SnapshotNode> files;
    std::list<SnapshotNode> sequences;
};

// The chain of folder records from the root down to `folder`, `top` standing for the root;
// returns the folder's record.
SnapshotNode& snapshotPath(const LTDir& folder, SnapshotNode& top);
// Adds the folder's entries to its record (see the fill flags); `named` is the folder that
// 0x08 lists in full.
void fillSnapshot(const LTDir& folder, SnapshotNode& record, std::int32_t flags, int level,
                  const Vimu::String& named);
// The paths of a record: a record without parent is the root (its name the root folder).
Vimu::Path snapshotAbsolutePath(const SnapshotNode& record);
Vimu::String snapshotRelativePath(const SnapshotNode& record);

// Names as listings and filters compare them: without regard to case.
bool snapshotNameEqual(const SnapshotNode& a, const SnapshotNode& b);
bool snapshotNameLess(const SnapshotNode& a, const SnapshotNode& b);
bool nameLessNoCase(const Vimu::String& a, const Vimu::String& b);
int nameCompareNoCase(const Vimu::String& a, const Vimu::String& b);

} // namespace Durnavel
