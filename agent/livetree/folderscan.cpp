// Folder scans: a folder node brought in line with its folder on disk, down to a depth.
#include "livetree/livetree.h"

#include "livetree/seqnames.h"

#include <vimu/dirscan.h>
#include <vimu/error.h>
#include <vimu/log.h>

#include <set>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

constexpr unsigned stopCheckEvery = 1024;

bool breakScan(void* tree) { return static_cast<LiveTree*>(tree)->scanBreak(); }

} // namespace

void LiveTree::scanFolder(LTDir& folder, unsigned level, int depth)
{
    if (!zInitialScanDone && (level == 1 || level == 2))
        Vimu::printDebug(3, String("... scanning: ") << folder.rootQualifiedPath());
    try {
        // A folder that fails takes back its own store work only, not that of the scan or
        // batch around it.
        DbSavepoint mark(*zStore);
        const Vimu::Path path = folder.absolutePath();
        std::uint64_t folderTime = 0;
        path.getTime(nullptr, &folderTime);

        for (LTNode* child : folder.children)
            child->flags |= LTNode::flagUnseen;

        // Watched before it is read, so nothing that changes meanwhile goes unseen; a folder
        // of the same name that replaced the one the node knew is watched in its place.
        onFolderAdded(folder);
        Vimu::ScanDir listing(path);
        const bool useBreak = static_cast<int>(level) != depth;
        listing.scan(false, String(), useBreak ? &breakScan : nullptr, false, false, this);

        unsigned counted = 0;
        for (const Vimu::ScanDir& sub : listing.subDirs()) {
            if (++counted % stopCheckEvery == 0 && isStopRequested())
                throw Vimu::errInterrupted();
            if (LTDir* known = folder.findDir(sub.name())) {
                known->flags &= ~LTNode::flagUnseen;
            } else {
                LTDir& created = newFolder(sub.name(), folder);
                onFolderAdded(created);
            }
        }

        // Files that leave under one name and come back under another within this folder
        // are found by size and time; the index is made for this folder once it is needed.
        zIndexedFolder = nullptr;
        zFilesBySizeTime.clear();
        groupSequences(folder, *this, listing.files);
        zIndexedFolder = nullptr;
        zFilesBySizeTime.clear();

        // A folder without visible entries is fingerprinted by its own time: a new time
        // (a first one included) must reach the fingerprint.
        if (folder.mtm != static_cast<std::int64_t>(folderTime)) {
            folder.mtm = static_cast<std::int64_t>(folderTime);
            folder.markDirty();
        }

        std::set<tcrypt::Hash> gone;
        const bool descend = depth < 0 || static_cast<int>(level) < depth;
        for (LTNode* child : folder.children) {
            if (child->flags & LTNode::flagUnseen) {
                gone.insert(child->aid);
                continue;
            }
            if (!child->isDir() || !descend)
                continue;
            LTDir& sub = child->asDir();
            if (!sub.absolutePath().isDir())
                gone.insert(sub.aid);
            else
                scanFolder(sub, level + 1, depth);
            if (isStopRequested())
                throw Vimu::errInterrupted();
        }
        for (const tcrypt::Hash& aid : gone) {
            LTNode* node = findAid(aid);
            if (node && node->parent == &folder)
                node->remove(*this);
        }

        std::int64_t total = 0;
        for (const LTNode* child : folder.children)
            if (!child->isSeq())
                total += child->size;
        folder.size = total;
        mark.commit();
    } catch (const Error& e) {
        Vimu::printDebug(3, String("... scan dir error: %1").a(e.formatMsg()));
    }
}

void LiveTree::updateFile(LTDir& folder, const String& fileName, std::int64_t time, std::int64_t bytes)
{
    LTFile* file = folder.findFile(fileName);
    bool renamed = false;
    if (!file) {
        if (zIndexedFolder != &folder) {
            zIndexedFolder = &folder;
            zFilesBySizeTime.clear();
            for (LTNode* child : folder.children)
                if (child->isFile())
                    zFilesBySizeTime.emplace(std::make_pair(child->size, child->mtm), &child->asFile());
        }
        const auto [first, end] = zFilesBySizeTime.equal_range(std::make_pair(bytes, time));
        if (first != end && std::next(first) == end && (first->second->flags & LTNode::flagUnseen)) {
            file = first->second;
            renamed = true;
            const String old = file->relativePath();
            Vimu::printDebug(5, String("... node rename candidate: %1 -> %2").a(old).a(fileName));
            renameCandidates[old] = fileName;
        } else {
            LTFile& created = newFile(fileName, folder);
            created.setTimes(time, bytes);
            created.markDirty();
            if (zIndexedFolder == &folder)
                zFilesBySizeTime.emplace(std::make_pair(bytes, time), &created);
            return;
        }
    }
    const bool changed = file->setTimes(time, bytes);
    if (changed || renamed)
        file->markDirty();
    file->flags &= ~LTNode::flagUnseen;
}

void LiveTree::rescanFolder(LTDir& folder, bool deep) { scanFolder(folder, 0, deep ? -1 : 0); }

void LiveTree::refreshNode(LTNode& node, bool deep)
{
    // The rescan may remove the node: it is found again by its asset id.
    const tcrypt::Hash aid = node.aid;
    if (node.isDir())
        rescanFolder(node.asDir(), deep);
    else if (node.parent)
        rescanFolder(*node.parent, deep);
    if (LTNode* still = findAid(aid))
        still->markDirty();
    rehashDirty(zRoot);
    detectRelocations();
}

} // namespace Durnavel
