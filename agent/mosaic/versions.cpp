// Versions of the assets of the storage roots: full copies kept in the asset's element
// folder (<folder>/<sysDir>/<name>/<version>/<name>), beside its description.
#include "config/durnaconfig.h"
#include "livetree/movebatch.h"
#include "mosaic/mosaic.h"

#include <vimu/dirscan.h>
#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/variant.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;
using Vimu::Variant;

namespace {

const Error& notUnderControl()
{
    static const Error error(100002, "Asset is not under version control");
    return error;
}

// Moves a file or a folder (renamed in place on one file system).
void movePath(const Path& from, const Path& to)
{
    if (from.isDir() && !from.isSymLink()) {
        Vimu::ScanDir tree(from);
        tree.move(to);
    } else {
        from.move(to);
    }
}

void copyPath(const Path& from, const Path& to, bool folder, void* mosaic)
{
    if (folder) {
        Vimu::ScanDir tree(from);
        tree.scan(true, String(), &Mosaic::stopAsked, false, false, mosaic);
        tree.copy(to, true, &Mosaic::stopAsked, mosaic);
    } else {
        from.copyFile(to, false, &Mosaic::stopAsked, mosaic);
    }
}

} // namespace

int versionStatus(const SnapshotNode* sysFolder, const String& name, const tcrypt::Hash& hash)
{
    if (!sysFolder)
        return 0;
    const SnapshotNode* element = nullptr;
    for (const SnapshotNode& folder : sysFolder->folders)
        if (folder.name == name) {
            element = &folder;
            break;
        }
    if (!element)
        return 0;
    return hasVersionWithHash(*element, hash) ? 1 : 2;
}

const SnapshotNode* hasVersionWithHash(const SnapshotNode& elementFolder, const tcrypt::Hash& hash)
{
    for (const SnapshotNode& version : elementFolder.folders) {
        for (const auto* list : {&version.folders, &version.files, &version.sequences})
            for (const SnapshotNode& entry : *list)
                if (entry.hash == hash)
                    return &entry;
    }
    return nullptr;
}

SubTreeReply Mosaic::verControl(const RPath& path, bool enable)
{
    if (path.path->isEmpty() || *path.path == String("/"))
        throw Error(Error::codeInvalidArgument, "Won't work with root-dir");
    MosaicRoot& root = rootOf(path.root);
    const Path asset = root.absPath(path.path);
    const Path parent = asset.parentDir();
    if (!parent.isDir())
        throw Error(Error::codeFileNotFound, "Parent directory does not exist") << *parent;
    const Path element = parent / sysDir() / asset.fileName();
    if (enable) {
        element.mkDirTree();
        root.saveXml(path.path);
    } else if (element.isDir()) {
        removeTree(element, &Mosaic::stopAsked, this);
        try {
            (parent / sysDir()).delDir();
        } catch (const Error&) {
            // Other assets of the folder keep their element folders in it.
        }
    }
    return subTree(path, stElements);
}

void Mosaic::verCommit(const RPath& asset, const RPath& content, const String& givenName)
{
    const bool same = asset == content;
    if (!same)
        checkMoveRoots(asset, content);
    MosaicRoot& root = rootOf(asset.root);
    SubTreeReply control = verControl(asset, true);
    const SnapshotNode* current = control->target;
    if (!control->elementFolder)
        throw Vimu::errLogicAlgorithm("verCommit() : !verDir");
    const Path element = snapshotAbsolutePath(*control->elementFolder);
    const Path parentFolder = root.absPath(asset.path.parentDir());
    SubTreeReply source = subTree(content, stPlain);
    const SnapshotNode* other = source->target;
    if (!other)
        throw Vimu::errFileNotFound(content.text());
    const String name = asset.path.fileName();
    Path versionFolder;
    if (current) {
        if (current->kind != other->kind)
            throw Vimu::errInvalidArgument(String("Incompatible types: %1 != %2").a(current->kind).a(other->kind))
                << (asset.text() << " <- " << content.text());
        root.saveXml(asset.path);
        const String version = makeVersionName(givenName, zConf.mosaic.verNameMaxLength.xGet());
        if (control->elementFolder->findEntry(version) || (element / version).exists())
            throw Vimu::errObjectIsOpened(String("Version with same name already exists")) << version;
        versionFolder = element / version;
        versionFolder.mkDir(true);
    }
    const Path assetPath = root.absPath(asset.path);
    const Path contentPath = rootOf(content.root).absPath(content.path);
    try {
        if (other->kind == 2) {
            MoveBatch batch;
            if (!current) {
                fillSnapshotSequenceMoves(batch, *other, parentFolder, name);
                batch.doMoveBatch(MoveBatch::opMove, &Mosaic::stopAsked, this);
            } else if (same) {
                fillSnapshotSequenceMoves(batch, *current, versionFolder, current->name);
                batch.doMoveBatch(MoveBatch::opCopy, &Mosaic::stopAsked, this);
            } else {
                fillSnapshotSequenceMoves(batch, *current, versionFolder, current->name);
                fillSnapshotSequenceMoves(batch, *other, parentFolder, current->name);
                batch.doMoveBatch(MoveBatch::opMove, &Mosaic::stopAsked, this);
            }
        } else if (!current) {
            movePath(contentPath, assetPath);
        } else if (same) {
            copyPath(assetPath, versionFolder / name, other->kind == 0, this);
        } else {
            MoveBatch batch;
            batch.add(assetPath, versionFolder / name, nullptr);
            batch.add(contentPath, assetPath, nullptr);
            batch.doMoveBatch(MoveBatch::opMove, &Mosaic::stopAsked, this);
        }
    } catch (Error& e) {
        if (current) {
            try {
                removeTree(versionFolder, &Mosaic::stopAsked, this);
            } catch (const Error& cleanup) {
                Vimu::printDebug(1, String("verCommit"), cleanup.formatMsg());
            }
        }
        e << (asset.text() << " <- " << content.text());
        throw;
    }
    root.refresh(asset.path);
    if (!same)
        rootOf(content.root).refresh(content.path);
    root.restoreXml(asset.path);
}

void Mosaic::verUpdate(const RPath& path, const String& version)
{
    MosaicRoot& root = rootOf(path.root);
    const String name = path.path.fileName();
    SubTreeReply reply = subTree(path, stElements);
    const SnapshotNode* current = reply->target;
    if (!reply->elementFolder)
        throw Error(notUnderControl());
    SnapshotNode* versionRecord = reply->elementFolder->findFolder(version);
    if (!versionRecord || version.isEmpty())
        throw Vimu::errFileNotFound(String("Asset version is not found: <") << version << ">");
    const SnapshotNode* stored = versionRecord->findEntry(name);
    if (!stored || (current && stored->kind != current->kind))
        throw Vimu::errObjectIsClosed(String("Asset version is broken")) << version;
    const Path element = snapshotAbsolutePath(*reply->elementFolder);
    const Path lock = element / zConf.mosaic.verIntermedDir.xGet();
    // Taking the lock is the one step that creates it: a second update finds it taken.
    try {
        lock.mkDir(false);
    } catch (const Error&) {
        throw Vimu::errObjectIsClosed(String("Asset update locked. If the error is permanent you have to remove "))
            << *lock;
    }
    const Path staged = lock / "new";
    const Path kept = lock / "old";
    const Path parentFolder = root.absPath(path.path.parentDir());
    const Path assetPath = root.absPath(path.path);
    // The current asset waits in the lock folder until the stored copy has taken its
    // place, and comes back when that fails.
    MoveBatch keep;
    MoveBatch place;
    bool kept_ = false;
    try {
        staged.mkDir(false);
        kept.mkDir(false);
        if (stored->kind == 2) {
            MoveBatch copy;
            fillSnapshotSequenceMoves(copy, *stored, staged, name);
            copy.doMoveBatch(MoveBatch::opCopy, &Mosaic::stopAsked, this);
            if (current)
                fillSnapshotSequenceMoves(keep, *current, kept, current->name);
            keep.doMoveBatch(MoveBatch::opMove, &Mosaic::stopAsked, this);
            kept_ = true;
            for (const MoveBatch::Entry& entry : copy.entries)
                place.add(entry.destination, parentFolder / entry.destination.fileName(), nullptr);
            place.doMoveBatch(MoveBatch::opMove, &Mosaic::stopAsked, this);
        } else {
            copyPath(snapshotAbsolutePath(*stored), staged / name, stored->kind == 0, this);
            if (assetPath.exists() || assetPath.isSymLink())
                keep.add(assetPath, kept / name, nullptr);
            keep.doMoveBatch(MoveBatch::opMove, &Mosaic::stopAsked, this);
            kept_ = true;
            movePath(staged / name, assetPath);
        }
        removeTree(lock, &Mosaic::stopAsked, this);
    } catch (const Error& e) {
        if (kept_) {
            try {
                keep.undoMoveBatch(MoveBatch::opMove, &Mosaic::stopAsked, this);
            } catch (const Error& restore) {
                Vimu::printWarning(restore, String("verUpdate: the current asset stays in ") << *kept);
                throw;
            }
        }
        try {
            removeTree(lock, nullptr, nullptr);
        } catch (const Error& cleanup) {
            Vimu::printDebug(1, String("verUpdate"), cleanup.formatMsg());
        }
        throw;
    }
    root.refresh(path.path);
    root.restoreXml(path.path);
}

Vimu::TableRef Mosaic::verHistory(const RPath& path) const
{
    SubTreeReply reply = subTree(path, stElements);
    Vimu::TableRef table(new Vimu::Table("name, flags, size, mtm, hash, aid"));
    if (!reply->elementFolder)
        return table;
    const String name = path.path.fileName();
    for (SnapshotNode& version : reply->elementFolder->folders) {
        const SnapshotNode* entry = version.findEntry(name);
        if (!entry)
            continue;
        const std::int32_t kindCode = entry->kind == 0 ? 1 : entry->kind == 1 ? 0 : 2;
        table->push_back(Vimu::Table::RowRef(new Vimu::Table::Row{
            Variant(version.name), Variant(static_cast<long long>(kindCode)), Variant(static_cast<long long>(entry->size)),
            Variant(Vimu::TimeStamp::fromFTime(entry->mtm, true)), Variant(entry->hash), Variant(entry->aid)}));
    }
    return table;
}

} // namespace Durnavel
