#include "mosaic/mosaic.h"

#include "config/durnaconfig.h"
#include "livetree/assetxml.h"
#include "livetree/seqnames.h"
#include "mosaic/iodispatcher.h"
#include "platform/diskfiles.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/timer.h>
#include <vimu/variant.h>

#include <cmath>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;
using Vimu::Table;
using Vimu::TableRef;
using Vimu::Variant;

namespace {

// The queue arrays of one send to all roots have room for this many.
constexpr std::size_t rootLimit = 1024;

Table::RowRef makeRow(std::initializer_list<Variant> values) { return Table::RowRef(new Table::Row(values)); }

std::int32_t subTreeFlags(int kind)
{
    switch (kind) {
    case Mosaic::stPlain:
        return SnapshotNode::fillNoHidden;
    case Mosaic::stDeep:
        return SnapshotNode::fillDeep;
    case Mosaic::stElements:
        return MsgSubTree::refresh | MsgSubTree::refreshSysDir | MsgSubTree::missingAllowed;
    case Mosaic::stContents:
        return MsgSubTree::contents | SnapshotNode::fillNoHidden;
    default:
        return 0;
    }
}

// The text of a path inside a root without its leading "/".
String relativeText(const Path& rpath)
{
    String text(*rpath);
    while (text.startsWith(String("/")))
        text = text.mid(1);
    return text;
}

} // namespace

// ---- MosaicRoot ----

MosaicRoot::MosaicRoot(Mosaic& owner, const String& name, const String& storage, std::int64_t downloadLimit)
    : zOwner(owner), zName(name), zStorage(storage), zDownloadLimit(downloadLimit)
{
}

MosaicRoot::~MosaicRoot()
{
    if (!!zTree)
        zTree->stopAndWait();
}

Path MosaicRoot::absPath(const Path& rpath) const
{
    const Path root = zTree->rootPath();
    const String relative = relativeText(rpath);
    const Path path = relative.isEmpty() ? root : root / relative;
    // A link inside the root may point anywhere; what a client names must stay inside.
    const String realRoot = *Disk::resolvedPath(root);
    const String real = *Disk::resolvedPath(path);
    String prefix(realRoot);
    if (!prefix.endsWith(String("/")))
        prefix << "/";
    if (real != realRoot && !real.startsWith(prefix))
        throw Error(Error::codeAccessDenied, "Path leads out of its root") << (String(zName) << ":" << *rpath);
    return path;
}

SubTreeReply MosaicRoot::subTree(const Path& rpath, std::int32_t flags) const
{
    SubTreeReply reply{Vimu::ObjectQueue::MsgRef(new MsgSubTree(rpath, flags))};
    LiveTree::send(*zTree, reply.ref, Vimu::Timer());
    return reply;
}

void MosaicRoot::refresh(const Path& rpath) const
{
    // A path whose folders are new to the tree too (a folder made with its parents) is
    // re-read from the nearest folder the tree knows, then level by level down to it.
    std::vector<Path> pending{rpath};
    for (;;) {
        try {
            subTree(pending.back(), MsgSubTree::refresh | MsgSubTree::missingAllowed);
            break;
        } catch (const Error& e) {
            const Path parent = pending.back().parentDir();
            if (e.code() != Error::codeFileNotFound || *parent == *pending.back() || parent->isEmpty())
                throw;
            pending.push_back(parent);
        }
    }
    for (auto at = pending.rbegin() + 1; at < pending.rend(); ++at)
        subTree(*at, MsgSubTree::refresh | MsgSubTree::missingAllowed);
}

void MosaicRoot::saveXml(const Path& rpath) const
{
    LiveTree::post(*zTree, Vimu::ObjectQueue::MsgRef(new MsgSaveXML(*rpath)));
}

void MosaicRoot::restoreXml(const Path& rpath) const
{
    LiveTree::post(*zTree, Vimu::ObjectQueue::MsgRef(new MsgRestoreXML(*rpath)));
}

void MosaicRoot::restoreAid(const tcrypt::Hash& oldAid, const tcrypt::Hash& newAid) const
{
    zTree->postRestoreAid(oldAid, newAid);
}

TableRef MosaicRoot::tagListDir(const RPath& path) const
{
    Vimu::ObjectQueue::MsgRef msg(new MsgTagQuery(*path.path, tcrypt::Hash(), 0, 2));
    LiveTree::send(*zTree, msg, Vimu::Timer());
    return static_cast<MsgTagQuery&>(*msg).table;
}

// ---- Mosaic ----

Mosaic::Mosaic(const xDurnaConfig& conf, const Path& dbFolder, const Vimu::SyncEvent& stop)
    : zConf(conf), zStop(stop)
{
    const xDB& db = conf.catalog.DB;
    zSchema = std::make_unique<TagSchema>(dbFolder / db.tagSchema.xGet(), conf);
    zIO = std::make_unique<IODispatcher>(*this, dbFolder / db.fileAsyncIO.xGet());
    const String& sys = conf.mosaic.sysDir.xGet();
    if (sys.isEmpty() || !sys.startsWith(String(".")) || sys.contains(Vimu::Char('/')))
        throw Vimu::errInvalidArgument("invalid MosaicSysDir value");
    const double busy = db.busyTimeout.xGet();
    try {
        for (int i = 0; i < conf.mosaicTree.xSize(); ++i) {
            const xMosaicRoot& rc = conf.mosaicTree[i];
            const String name = rc.name.xGet();
            const double limitMB = rc.downloadSizeLimitMB.xGet();
            // Configurations were written against this factor (2^30 per "MB").
            const double bytes = limitMB * 1073741824.0;
            const std::int64_t limit = std::isfinite(bytes) && bytes < 9.2e18 && bytes > -9.2e18
                                           ? static_cast<std::int64_t>(bytes)
                                           : (bytes > 0 ? INT64_MAX : 0);
            MosaicRootRef root(new MosaicRoot(*this, name, rc.storage.xGet(), limit));
            root->zStore = DBTagsMasterRef(
                new DBTagsMaster(dbFolder / (String(name) << "." << db.fileTags.xGet()), zSchema.get(), busy));
            root->zTree = LiveTree::create(LiveTree::kindLocal, *this, Path(rc.path.xGet()), name, root->zStore);
            // The first root of a name wins; the second one goes again with its tree.
            zRoots.emplace(name, root);
        }
    } catch (...) {
        for (auto& [name, root] : zRoots)
            root->zTree->requestStop();
        zRoots.clear();
        throw;
    }
}

Mosaic::~Mosaic()
{
    stopTrees();
    zRoots.clear();
    zIO.reset();
    zSchema.reset();
}

void Mosaic::stopTrees()
{
    // Copy jobs still ask the trees for re-reads: they end (cancelled) while the trees run,
    // and no new one starts.
    zIO->close();
    // Every tree winds down at once before the first wait.
    for (auto& [name, root] : zRoots)
        root->zTree->requestStop();
    for (auto& [name, root] : zRoots)
        root->zTree->stopAndWait();
}

const xMosaic& Mosaic::mosaicConfig() const { return zConf.mosaic; }

const String& Mosaic::sysDir() const { return zConf.mosaic.sysDir.xGet(); }

bool Mosaic::stopAsked(void* mosaic) { return static_cast<Mosaic*>(mosaic)->zStop.wait(Vimu::Timer(0.0)); }

void Mosaic::checkLiveTrees()
{
    for (const auto& [name, root] : zRoots)
        if (!root->zTree->isRunning())
            throw Error(1, "LiveTree dead: ") << name;
    if (!zStarted.load()) {
        bool all = true;
        for (const auto& [name, root] : zRoots)
            all = all && root->zTree->initialScanDone();
        zStarted.store(all);
    }
    zIO->reapFinished();
}

TableRef Mosaic::sendToAll(const Vimu::ObjectQueue::MsgRef& msg)
{
    if (zRoots.size() >= rootLimit)
        throw Vimu::errBufferTooSmall();
    std::vector<LiveTree*> trees;
    trees.reserve(zRoots.size());
    for (const auto& [name, root] : zRoots)
        trees.push_back(root->zTree.obj());
    if (!trees.empty()) {
        const Error result = LiveTree::multiSend(trees, msg, Vimu::Timer());
        if (result.code() != 0)
            throw result;
    }
    return static_cast<MsgTreeMultiSend&>(*msg).table;
}

void Mosaic::treeSend(const String& rootName, const Vimu::ObjectQueue::MsgRef& msg)
{
    LiveTree::send(rootOf(rootName).tree(), msg, Vimu::Timer());
}

MosaicRoot& Mosaic::rootOf(const String& name) const
{
    const auto at = zRoots.find(name);
    if (at == zRoots.end())
        throw Error(Error::codeFileNotFound, "Root was not found") << name;
    return *at->second;
}

SubTreeReply Mosaic::subTree(const RPath& path, int kind) const
{
    return rootOf(path.root).subTree(path.path, subTreeFlags(kind));
}

// ---- Status ----

TableRef Mosaic::listRoots() const
{
    TableRef table(new Table("name, path, storageID"));
    for (const auto& [name, root] : zRoots)
        table->push_back(makeRow({Variant(name), Variant(*root->zTree->rootPath()), Variant(root->zStorage)}));
    return table;
}

namespace {

Table::RowRef listingRow(const String& first, const SnapshotNode& node, int status)
{
    const std::int32_t kindCode = node.kind == 0 ? 1 : node.kind == 1 ? 0 : 2;
    return makeRow({Variant(first), Variant(static_cast<long long>(kindCode + 4 * status)),
                    Variant(static_cast<long long>(node.size)),
                    Variant(Vimu::TimeStamp::fromFTime(node.mtm, true)), Variant(node.hash), Variant(node.aid)});
}

} // namespace

TableRef Mosaic::stat(const RPath& path) const
{
    SubTreeReply reply = subTree(path, stElements);
    TableRef table(new Table("path, flags, size, mtm, hash, aid"));
    if (reply->target) {
        const int status = versionStatus(reply->sysFolder, reply->target->name, reply->target->hash);
        table->push_back(listingRow(path.text(), *reply->target, status));
        return table;
    }
    if (reply->elementFolder) {
        const Table::RowRef row = nodeMissedRow(*reply->elementFolder, path.text());
        if (!!row) {
            table->push_back(row);
            return table;
        }
    }
    throw Error(100002, Vimu::errFileNotFound().msg());
}

Table::RowRef Mosaic::nodeMissedRow(const SnapshotNode& elementFolder, const String& name) const
{
    const Path file = snapshotAbsolutePath(elementFolder) / zConf.mosaic.xmlTagFile.xGet();
    try {
        XInfoAsset description;
        description.xLoad(file);
        const std::int32_t type = description.type.xGet();
        const std::int32_t kind = type == 1 || type == 2 ? type : 0;
        const Vimu::Buffer<char, 512>& hash = description.hash;
        const Vimu::Buffer<char, 512>& aid = description.aid;
        const Variant hashValue = hash.length() == 32 ? Variant(tcrypt::Hash::fromBin(hash.constData())) : Variant();
        const Variant aidValue = description.aid.xIsDefined() && aid.length() == 32
                                     ? Variant(tcrypt::Hash::fromBin(aid.constData()))
                                     : Variant();
        return makeRow({Variant(name.isEmpty() ? elementFolder.name : name), Variant(static_cast<long long>(kind + 12)),
                        Variant(static_cast<long long>(0)), Variant(description.mtm.xGet()), hashValue, aidValue});
    } catch (const Error& e) {
        Vimu::printDebug(3, String("nodeMissedRow(): filed load xmlInfo %1. File: %2").a(e.formatMsg()).a(*file));
    }
    return Table::RowRef();
}

TableRef Mosaic::statSeq(const RPath& path) const
{
    SubTreeReply reply = subTree(path, stPlain);
    if (!reply->target)
        throw Vimu::errFileNotFound(path.text());
    const SnapshotNode& seq = reply->target->asSequence();
    TableRef table(new Table("start, stop"));
    table->push_back(makeRow({Variant(static_cast<long long>(static_cast<std::uint32_t>(seq.first))),
                              Variant(static_cast<long long>(static_cast<std::uint32_t>(seq.last)))}));
    return table;
}

TableRef Mosaic::tagListDir(const RPath& path) const { return rootOf(path.root).tagListDir(path); }

TableRef Mosaic::rpcQueryTags(const RPath& path) const
{
    MosaicRoot& root = rootOf(path.root);
    SubTreeReply reply = root.subTree(path.path, subTreeFlags(stElements));
    if (reply->target) {
        Vimu::ObjectQueue::MsgRef msg(new MsgTagQuery(String(), reply->target->aid, 0, 1));
        LiveTree::send(root.tree(), msg, Vimu::Timer());
        return static_cast<MsgTagQuery&>(*msg).table;
    }
    if (!reply->elementFolder)
        throw Vimu::errFileNotFound(String("Mosaic::rpcQueryTags")) << path.text();
    XInfoAsset description;
    description.xLoad(snapshotAbsolutePath(*reply->elementFolder) / zConf.mosaic.xmlTagFile.xGet());
    const Vimu::Buffer<char, 512>& hashBytes = description.hash;
    const tcrypt::Hash hash = hashBytes.length() == 32 ? tcrypt::Hash::fromBin(hashBytes.constData()) : tcrypt::Hash();
    TableRef table(new Table("hash, tagid, val"));
    for (int i = 0; i < description.tags.xSize(); ++i) {
        const XTagInfo& entry = description.tags[i];
        const TagInfo* tag = zSchema->findTag(entry.tagId.xGet());
        if (!tag)
            continue;
        Variant value;
        switch (tag->type) {
        case TagSchema::tagInt:
        case TagSchema::tagEnum:
            value = Variant(static_cast<long long>(entry.valueInt.xGet()));
            break;
        case TagSchema::tagTimeStamp:
            value = Variant(entry.valueTimestamp.xGet());
            break;
        case TagSchema::tagFloat:
            value = Variant(entry.valueDouble.xGet());
            break;
        case TagSchema::tagStr:
            value = Variant(entry.valueStr.xGet());
            break;
        default:
            throw Vimu::errLogicAlgorithm("Mosaic::rpcQueryTags");
        }
        table->push_back(makeRow({Variant(hash), Variant(static_cast<long long>(tag->id)), value}));
    }
    return table;
}

// ---- Location and search ----

TableRef Mosaic::hashLocation(const tcrypt::Hash& hash)
{
    return sendToAll(Vimu::ObjectQueue::MsgRef(new MsgHashLocation(hash)));
}

bool Mosaic::rpcAidLocation(const tcrypt::Hash& aid, RPath& path, tcrypt::Hash& foundAid)
{
    TableRef rows = sendToAll(Vimu::ObjectQueue::MsgRef(new MsgHashToRPath(aid)));
    if (!rows || rows->size() == 0)
        return false;
    path = RPath::parse(rows[0][0].asString());
    foundAid = tcrypt::Hash(rows[0][1]);
    return true;
}

tcrypt::Hash Mosaic::contentHashOf(const RPath& path) const
{
    SubTreeReply reply = subTree(path, stPlain);
    if (!reply->target)
        throw Vimu::errFileNotFound(path.text());
    return reply->target->hash;
}

namespace {

void collectFolderFiles(const SnapshotNode& folder, const String& prefix, std::vector<String>& files)
{
    for (const SnapshotNode& file : folder.files)
        if (!isHiddenName(file.name))
            files.push_back(String(prefix) << file.name);
    for (const SnapshotNode& sub : folder.folders)
        if (!isHiddenName(sub.name))
            collectFolderFiles(sub, String(prefix) << sub.name << "/", files);
}

} // namespace

DownloadSet Mosaic::resolveDownload(const tcrypt::Hash& hash, bool checkLimit)
{
    DownloadSet set;
    TableRef rows = hashLocation(hash);
    if (!rows)
        return set;
    for (int i = 0; i < rows->size(); ++i) {
        try {
            const RPath path = RPath::parse(rows[i][0].asString());
            MosaicRoot& root = rootOf(path.root);
            // A folder is wanted whole: its snapshot with every level below (for the root
            // folder, whose record has no parent to fill it, its contents asked for).
            const bool top = path.path->isEmpty() || *path.path == String("/");
            SubTreeReply reply =
                root.subTree(path.path, SnapshotNode::fillDeep | (top ? MsgSubTree::contents : 0));
            if (!reply->target)
                continue;
            const SnapshotNode& node = *reply->target;
            if (checkLimit && root.downloadLimit() > 0 && root.downloadLimit() < node.size)
                throw Vimu::errAccessDenied("root Download Size Limit breached");
            if (set.kind == DownloadSet::kindNone) {
                DownloadSet found;
                found.kind = node.kind;
                found.name = node.name;
                if (node.kind == 0) {
                    found.folder = root.absPath(path.path);
                    collectFolderFiles(node, String(""), found.files);
                } else if (node.kind == 1) {
                    found.folder = root.absPath(path.path.parentDir());
                    found.files.push_back(node.name);
                } else {
                    found.folder = root.absPath(path.path.parentDir());
                    for (std::int64_t frame = node.first; frame <= node.last; ++frame) {
                        const String name = formatFrameName(node.name, static_cast<std::int32_t>(frame));
                        if ((found.folder / name).isFile())
                            found.files.push_back(name);
                    }
                }
                set = std::move(found);
            } else if (node.kind != set.kind) {
                throw Vimu::errInvalidArgument("Hash collision! - inconsistent node types");
            }
        } catch (const Error& e) {
            Vimu::printDebug(4, String("resolveDownload"), e.formatMsg());
        }
    }
    return set;
}

// ---- What the media manager asks of the roots ----

MediaRoots::Asset Mosaic::resolveAsset(const tcrypt::Hash& hash)
{
    DownloadSet set = resolveDownload(hash, false);
    Asset asset;
    asset.folder = std::move(set.folder);
    asset.name = std::move(set.name);
    asset.files = std::move(set.files);
    asset.kind = set.kind;
    return asset;
}

tcrypt::Hash Mosaic::contentHashOf(const String& rpath)
{
    return contentHashOf(RPath::parse(rpath));
}

void Mosaic::postTagValues(const String& rpath, const std::vector<std::uint32_t>& ids,
                           const std::vector<Vimu::Variant>& values)
{
    const RPath path = RPath::parse(rpath);
    auto* msg = new MsgTagChangeValue(*path.path, tcrypt::Hash(), 0);
    msg->ids = ids;
    msg->values = values;
    LiveTree::post(rootOf(path.root).tree(), Vimu::ObjectQueue::MsgRef(msg));
}

TableRef Mosaic::search(const String& text, const String& filter, std::int32_t limit)
{
    return sendToAll(Vimu::ObjectQueue::MsgRef(new MsgSearch(text, filter, limit)));
}

} // namespace Durnavel
