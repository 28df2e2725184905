// How an asset keeps its id while it is renamed or moved: renames through the agent and
// on disk, the removal of nodes, the steps after a fingerprint changed, and the relocation
// of newborn nodes to the id of the asset they came from.
#include "livetree/livetree.h"

#include "config/durnaconfig.h"
#include "livetree/movebatch.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/timer.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

String hashText(const tcrypt::Hash& hash) { return hash.isNull() ? String("<0>") : hash.asStr(Vimu::Base64Alt); }

bool treeStops(void* tree) { return static_cast<LiveTree*>(tree)->isStopRequested(); }

} // namespace

// ---- Removal ----

void LTNode::remove(LiveTree& tree)
{
    Vimu::printDebug(3, rootQualifiedPath() << String(" (-) AID: %1 ").a(aid.asStr(Vimu::Base64Alt)));
    markDirty();
    tree.store().removeNodeLocation(relativePath(), true);
    hash = tcrypt::Hash();
    if (parent)
        parent->children.erase(this);
    tree.dispose(*this);
}

void LTDir::remove(LiveTree& tree)
{
    while (!children.empty())
        (*children.begin())->remove(tree);
    tree.onFolderRemoved(*this);
    LTNode::remove(tree);
}

// ---- Renames ----

void LiveTree::onRename(const String& rpath, const String& newName, bool external)
{
    if (newName.contains(Vimu::Char('/')) || newName.contains(Vimu::Char('\\')))
        throw Vimu::errInvalidArgument(String("name to rename contains slashes ") << newName);
    auto [node, found] = zRoot.resolve(rpath);
    if (!found && node->isDir()) {
        refreshNode(*node, false);
        std::tie(node, found) = zRoot.resolve(rpath);
    }
    if (!found)
        throw Vimu::errFileNotFound(String("LiveTree.onRename ") << rpath);
    if (!node->parent)
        throw Vimu::errInvalidArgument("Won't rename root directory");

    LTDir& parent = *node->parent;
    const Vimu::Path folder = parent.absolutePath();
    const String& sysDir = config().sysDir.xGet();
    LTDir* sys = parent.findDir(sysDir);
    LTDir* element = sys ? sys->findDir(node->name) : nullptr;

    MoveBatch batch;
    if (node->isSeq()) {
        if (external)
            throw Vimu::errLogicAlgorithm("sequence renamed externally");
        fillSequnceMoveList(batch, node->asSeq(), folder, newName);
        batch.add(Vimu::Path(), folder / newName, node);
    } else if (external) {
        batch.add(Vimu::Path(), folder / newName, node);
    } else {
        const Vimu::Path destination = folder / newName;
        if (destination.exists())
            throw Error(Error::codeObjectIsOpened, String("Destination exists already: ") << *destination);
        batch.add(node->absolutePath(), destination, node);
    }
    if (element) {
        refreshNode(*element, false);
        // The refresh may have removed it.
        element = sys->findDir(node->name);
    }
    if (element) {
        for (LTNode* version : element->children) {
            if (!version->isDir())
                continue;
            LTNode* copy = version->asDir().findChild(node->name);
            if (!copy)
                continue;
            const Vimu::Path versionFolder = version->absolutePath();
            if (copy->isSeq()) {
                fillSequnceMoveList(batch, copy->asSeq(), versionFolder, newName);
                batch.add(Vimu::Path(), versionFolder / newName, copy);
            } else {
                batch.add(copy->absolutePath(), versionFolder / newName, copy);
            }
        }
        batch.add(element->absolutePath(), element->absolutePath().parentDir() / newName, element);
    }

    batch.doMoveBatch(MoveBatch::opMove, &treeStops, this);
    try {
        for (const MoveBatch::Entry& entry : batch.entries) {
            if (!entry.node)
                continue;
            entry.node->rename(entry.destination.fileName());
            entry.node->markDirty();
        }
    } catch (const Error&) {
        batch.undoMoveBatch(MoveBatch::opMove, &treeStops, this);
        throw;
    }
    rehashDirty(zRoot);
}

void LiveTree::applyExternalRenames()
{
    std::map<String, String> pending;
    pending.swap(renameCandidates);
    for (const auto& [from, to] : pending) {
        Vimu::printDebug(3, String("node rename detected: %1 -> %2").a(from).a(to));
        try {
            onRename(from, to, true);
        } catch (const Error& e) {
            Vimu::printWarning(String(threadName()), e,
                               String("external rename update failure %1 -> %2").a(from).a(to));
        }
    }
}

// ---- After a fingerprint changed ----

void LTNode::hashChanged(LiveTree& tree, const tcrypt::Hash& previous)
{
    const Vimu::Timer total;
    Vimu::Timer mark;
    const String rpath = relativePath();
    const bool plain = !previous.isNull() && !hash.isNull();
    const bool firstHash = previous.isNull() && !hash.isNull();
    const double lock = mark.elapsedSec() * 1000.0;
    double restore = 0;
    if (plain && !isHidden()) {
        tree.store().putNodeLocationAndRefresh(rpath, hash, aid, static_cast<std::int32_t>(kind()));
    } else if (firstHash) {
        if (flags & flagNewborn) {
            flags &= ~flagNewborn;
            if (tree.store().nodeByHash(hash)->size() > 0) {
                Vimu::printDebug(4, rootQualifiedPath() << String(" relocation candidate, hash: %1 ").a(hashText(hash)));
                tree.relocationCandidates.insert(aid);
            }
        }
        tree.store().putNodeLocationAndRefresh(rpath, hash, aid, static_cast<std::int32_t>(kind()));
        const Vimu::Timer restoring;
        const tcrypt::Hash recorded = tryRestoreAssXml(tree);
        restore = restoring.elapsedSec() * 1000.0;
        if (!recorded.isNull() && recorded != aid)
            tree.postRestoreAid(aid, recorded);
    }
    if (tree.initialScanDone() || !previous.isNull()) {
        const String what = tree.initialScanDone() || previous.isNull()
                                ? String("[!] AID:") << aid.asStr(Vimu::Base64Alt)
                                : String("[Offline-Changed]");
        Vimu::printDebug(3, rootQualifiedPath() << ' '
                                                << String("%1 %2 -> %3:  times: lock: %4, tagCopy: %5, restoreXml: %6, add: "
                                                          "%7, total %8")
                                                       .a(what)
                                                       .a(hashText(previous))
                                                       .a(hashText(hash))
                                                       .a(lock, ".6g")
                                                       .a(0.0, ".6g")
                                                       .a(restore, ".6g")
                                                       .a(mark.elapsedSec() * 1000.0, ".6g")
                                                       .a(total.elapsedSec() * 1000.0, ".6g"));
    }
}

// ---- Relocations ----

void LiveTree::detectRelocations()
{
    while (!relocationCandidates.empty()) {
        tcrypt::Hash candidate = *relocationCandidates.begin();
        LTNode* node = findAid(candidate);
        // A folder that is a candidate as well carries its contents along: the topmost
        // candidate on the node's way up goes first, so that a moved folder is one
        // relocation and not one for each of its files.
        for (LTNode* up = node ? node->parent : nullptr; up; up = up->parent) {
            if (relocationCandidates.count(up->aid)) {
                candidate = up->aid;
                node = up;
            }
        }
        relocationCandidates.erase(candidate);
        if (!node)
            continue;

        Vimu::TableRef rows = zStore->nodeByHash(node->hash);
        const String rpath = node->relativePath();
        bool relocated = false;
        for (int i = 0; i < rows->size(); ++i) {
            const tcrypt::Hash elder(rows[i][0]);
            if (findAid(elder))
                continue;
            const String elderPath = rows[i][1].asString();
            Vimu::printDebug(2, String("node relocation detected: %1 -> %2. reverted AID: %3")
                                    .a(elderPath)
                                    .a(rpath)
                                    .a(elder.asStr(Vimu::Base64Alt)));
            DbTransaction tr(*zStore, true);
            zStore->removeNodeLocation(rpath, false);
            changeAid(*node, elder);
            zStore->putNodeLocationHeld(rpath, node->hash, elder, static_cast<std::int32_t>(node->kind()));
            // The elder's old row names the AID the asset holds now; when it is swept its
            // trigger would take the asset's values with it.
            zStore->retireOtherLocations(elder, rpath);
            if (node->isDir())
                zRelocateBelow(node->asDir(), elderPath);
            tr.commit();
            relocated = true;
            break;
        }
        if (relocated)
            return;
        if (zInitialScanDone) {
            Vimu::printDebug(3, String("node relocation SKIPPED: %1 AID: %2 - %3")
                                    .a(rpath)
                                    .a(candidate.asStr(Vimu::Base64Alt))
                                    .a(String(rows->size() > 0 ? "[COPIED]" : "[No Elders]")));
        }
    }
}

void LiveTree::zRelocateBelow(LTDir& folder, const String& elderPath)
{
    for (LTNode* child : folder.children) {
        String elderChild(elderPath);
        if (!elderChild.endsWith(String("/")))
            elderChild << '/';
        elderChild << child->name;
        if (relocationCandidates.count(child->aid)) {
            Vimu::TableRef rows = zStore->nodeByRpath(elderChild);
            const bool sameKind =
                rows->size() == 1 && (static_cast<std::uint32_t>(rows[0][3].asInt32()) & LTNode::kindMask) == child->kind();
            const tcrypt::Hash elder = sameKind ? tcrypt::Hash(rows[0][0]) : tcrypt::Hash();
            if (sameKind && !findAid(elder)) {
                relocationCandidates.erase(child->aid);
                const String rpath = child->relativePath();
                zStore->removeNodeLocation(rpath, false);
                changeAid(*child, elder);
                zStore->putNodeLocationHeld(rpath, child->hash, elder, static_cast<std::int32_t>(child->kind()));
                zStore->retireOtherLocations(elder, rpath);
            }
        }
        if (child->isDir())
            zRelocateBelow(child->asDir(), elderChild);
    }
}

} // namespace Durnavel
