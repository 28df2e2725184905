// The file operations of the storage roots: made on disk on the caller's thread, then told
// to the root's live tree (a re-read, or the asset description saved before it goes).
#include "livetree/movebatch.h"
#include "livetree/seqnames.h"
#include "mosaic/iodispatcher.h"
#include "mosaic/mosaic.h"

#include <vimu/datetime.h>
#include <vimu/dirscan.h>
#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/variant.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

void fillSnapshotSequenceMoves(MoveBatch& batch, const SnapshotNode& sequence, const Path& destination,
                               const String& pattern)
{
    validateSequenceFormat(pattern);
    if (!sequence.parent)
        throw Vimu::errInvalidArgument("LiveTree::fillSequnceMoveList(): !seq.parent()");
    const Path folder = snapshotAbsolutePath(*sequence.parent);
    for (std::int64_t i = sequence.first; i <= sequence.last; ++i) {
        const auto frame = static_cast<std::int32_t>(i);
        const Path source = folder / formatFrameName(sequence.name, frame);
        if (!source.isFile())
            continue;
        const Path target = destination / formatFrameName(pattern, frame);
        if (target.exists())
            throw Error(Error::codeObjectIsOpened, String("Destination exists already: ") << *target);
        batch.add(source, target, nullptr);
    }
}

void removeTree(const Path& folder, Vimu::ScanBreakCallback interrupt, void* arg)
{
    Vimu::ScanDir tree(folder);
    tree.scan(true, String(), interrupt, false, false, arg);
    tree.remove(true, interrupt, arg);
}

namespace {

// The root folder itself is the tree's: removing, renaming or moving it would end the tree.
void refuseRoot(const RPath& path)
{
    if (path.path->isEmpty() || *path.path == String("/"))
        throw Error(Error::codeInvalidArgument, "Won't work with root-dir");
}

} // namespace

void Mosaic::ioMakeDir(const RPath& target)
{
    MosaicRoot& root = rootOf(target.root);
    root.absPath(target.path).mkDirTree();
    root.refresh(target.path);
}

void Mosaic::ioTouchFile(const RPath& target)
{
    MosaicRoot& root = rootOf(target.root);
    const Path path = root.absPath(target.path);
    if (path.exists()) {
        path.setTime(0, static_cast<std::uint64_t>(Vimu::TimeStamp::now().asFTime()));
    } else {
        Vimu::File file(path, Vimu::File::omWrite | Vimu::File::omCreate);
    }
    SubTreeReply reply = root.subTree(target.path, MsgSubTree::refresh);
    root.saveXml(target.path);
}

void Mosaic::ioRemove(const RPath& target)
{
    refuseRoot(target);
    MosaicRoot& root = rootOf(target.root);
    const Path path = root.absPath(target.path);
    SubTreeReply reply = root.subTree(target.path, MsgSubTree::refresh);
    if (!reply->target)
        throw Vimu::errFileNotFound(target.text());
    // The description reaches the element folder before the asset goes.
    root.saveXml(target.path);
    if (reply->target->kind == 2) {
        MoveBatch batch;
        const Path folder = path.parentDir();
        for (std::int64_t i = reply->target->first; i <= reply->target->last; ++i) {
            const Path frame = folder / formatFrameName(reply->target->name, static_cast<std::int32_t>(i));
            if (frame.isFile())
                batch.add(frame, Path(), nullptr);
        }
        batch.doMoveBatch(MoveBatch::opDelete, &Mosaic::stopAsked, this);
    } else if (path.isDir() && !path.isSymLink()) {
        removeTree(path, &Mosaic::stopAsked, this);
    } else if (path.isFile() || path.isSymLink()) {
        path.delFile();
    }
    root.refresh(target.path.parentDir());
}

void Mosaic::ioRename(const RPath& target, const String& newName)
{
    refuseRoot(target);
    MosaicRoot& root = rootOf(target.root);
    // The new name stays in the asset's folder.
    if (newName.isEmpty() || newName == String(".") || newName == String("..") || newName.contains(Vimu::Char('/'))
        || newName.contains(Vimu::Char('\\')) || newName.contains(Vimu::Char(0)))
        throw Vimu::errInvalidArgument(String("Invalid name: ")) << newName;
    root.absPath(target.path);
    LiveTree::send(root.tree(), Vimu::ObjectQueue::MsgRef(new MsgRename(*target.path, newName)), Vimu::Timer());
}

void Mosaic::checkMoveRoots(const RPath& source, const RPath& destination) const
{
    if (source.root == destination.root)
        return;
    const MosaicRoot& a = rootOf(source.root);
    const MosaicRoot& b = rootOf(destination.root);
    if (a.storage().isEmpty() || b.storage().isEmpty() || a.storage() != b.storage())
        throw Error(Error::codeInvalidArgument, "Can't move between different roots: ") << source.text()
                                                                                       << destination.text();
}

void Mosaic::ioMove(const RPath& source, const RPath& destination)
{
    MosaicRoot& root = rootOf(destination.root);
    const Path target = root.absPath(destination.path);
    if (target.exists()) {
        if (!target.isDir())
            throw Vimu::errInvalidArgument("Destination path must be directory");
        moveInto(source, destination);
        return;
    }
    if (source.root == destination.root && *source.path.parentDir() == *destination.path.parentDir()) {
        ioRename(source, destination.path.fileName());
        return;
    }
    const RPath folder{destination.root, destination.path.parentDir()};
    moveInto(source, folder);
    if (source.path.fileName() != destination.path.fileName())
        ioRename(RPath{destination.root, folder.path / source.path.fileName()}, destination.path.fileName());
}

void Mosaic::moveInto(const RPath& source, const RPath& folder)
{
    refuseRoot(source);
    checkMoveRoots(source, folder);
    MosaicRoot& from = rootOf(source.root);
    MosaicRoot& to = rootOf(folder.root);
    from.absPath(source.path);
    SubTreeReply src = subTree(source, stElements);
    if (!src->target)
        throw Vimu::errFileNotFound(String("File not found")) << source.text();
    SubTreeReply dst = to.subTree(folder.path, MsgSubTree::refresh);
    if (!dst->target)
        throw Vimu::errFileNotFound(folder.text());
    dst->target->asFolder();
    const String name = source.path.fileName();
    const Path into = to.absPath(folder.path);
    const Path elementTarget = into / sysDir() / name;
    if (elementTarget.exists())
        throw Error(Error::codeObjectIsOpened, "Destination already has Version subdirectory: ") << *elementTarget;
    if (src->elementFolder)
        (into / sysDir()).mkDirTree();
    MoveBatch batch;
    if (src->target->kind == 2) {
        fillSnapshotSequenceMoves(batch, *src->target, into, src->target->name);
    } else {
        const Path destination = into / name;
        if (destination.exists())
            throw Error(Error::codeObjectIsOpened, "Destination exists already: ") << *destination;
        batch.add(from.absPath(source.path), destination, nullptr);
    }
    if (src->elementFolder)
        batch.add(snapshotAbsolutePath(*src->elementFolder), elementTarget, nullptr);
    batch.doMoveBatch(MoveBatch::opMove, &Mosaic::stopAsked, this);
    from.refresh(source.path.parentDir());
    to.refresh(folder.path.parentDir());
}

Vimu::TableRef Mosaic::ioCopy(const RPath& source, const RPath& destination)
{
    refuseRoot(destination);
    rootOf(source.root).absPath(source.path);
    rootOf(destination.root).absPath(destination.path);
    const std::int64_t id = zIO->startCopy(source, destination);
    Vimu::TableRef table(new Vimu::Table("id"));
    table->push_back(Vimu::Table::RowRef(new Vimu::Table::Row{Vimu::Variant(static_cast<long long>(id))}));
    return table;
}

Vimu::TableRef Mosaic::ioStatus(std::int64_t id) { return zIO->queryStatus(id); }

void Mosaic::ioCancel(std::int64_t id) { zIO->cancel(id); }

} // namespace Durnavel
