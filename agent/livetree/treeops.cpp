// The tree's answers to the messages of other threads: snapshots, look-ups by hash, asset
// id restores, tag changes and queries, searches, and the asset description requests.
#include "livetree/livetree.h"

#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "livetree/tagfilter.h"
#include "livetree/treemsgs.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <functional>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;
using Vimu::Variant;

namespace {

String rpathText(const LiveTree& tree, const String& rpath)
{
    String text(tree.name());
    text << ':' << rpath;
    return text;
}

Vimu::Table::RowRef row(std::initializer_list<Variant> values) { return Vimu::Table::RowRef(new Vimu::Table::Row(values)); }

} // namespace

bool LiveTree::doTreeMsg(const Vimu::ObjectQueue::MsgRef& ref)
{
    MsgTree* msg = dynamic_cast<MsgTree*>(ref.obj());
    if (!msg)
        return false;
    std::function<void()> operation;
    switch (msg->kind()) {
    case MsgTree::kindRename: {
        auto& m = static_cast<MsgRename&>(*msg);
        operation = [this, &m] { onRename(m.rpath, m.newName, false); };
        break;
    }
    case MsgTree::kindSubTree:
        operation = [this, msg] { doSubTree(static_cast<MsgSubTree&>(*msg)); };
        break;
    case MsgTree::kindHashToRPath:
        operation = [this, msg] { doHashToRPath(static_cast<MsgHashToRPath&>(*msg)); };
        break;
    case MsgTree::kindHashLocation:
        operation = [this, msg] { doHashLocation(static_cast<MsgHashLocation&>(*msg)); };
        break;
    case MsgTree::kindRestoreAid: {
        auto& m = static_cast<MsgRestoreAid&>(*msg);
        operation = [this, &m] { restoreAid(m.oldAid, m.newAid); };
        break;
    }
    case MsgTree::kindTagChangeValue:
        operation = [this, msg] { doTagChangeValue(static_cast<MsgTagChangeValue&>(*msg)); };
        break;
    case MsgTree::kindTagQuery:
        operation = [this, msg] { doTagQuery(static_cast<MsgTagQuery&>(*msg)); };
        break;
    case MsgTree::kindRestoreXML:
        operation = [this, msg] { doRestoreXml(static_cast<MsgRestoreXML&>(*msg)); };
        break;
    case MsgTree::kindSaveXML:
        operation = [this, msg] { doSaveXml(static_cast<MsgSaveXML&>(*msg)); };
        break;
    case MsgTree::kindSearch:
        operation = [this, msg] { doSearch(static_cast<MsgSearch&>(*msg)); };
        break;
    default:
        return false;
    }

    try {
        if (zInBatch) {
            // Inside the transaction of a batch a message that fails takes back its own
            // work only.
            DbSavepoint mark(*zStore);
            operation();
            mark.commit();
        } else {
            operation();
        }
    } catch (const Error& e) {
        // A posted message has nobody to tell.
        try {
            if (msg->isSent() && !msg->hasResultSet(&zQueue))
                msg->setSendResult(e, &zQueue);
        } catch (const Error&) {
        }
        return true;
    }
    try {
        if (msg->isSent() && !msg->hasResultSet(&zQueue))
            msg->setSendResult(Error(), &zQueue);
    } catch (const Error&) {
    }
    return true;
}

// ---- Snapshots ----

void LiveTree::doSubTree(MsgSubTree& msg)
{
    msg.rootName = zName;
    const String& sysDir = config().sysDir.xGet();
    const String rpath = *msg.rpath;
    if (rpath.isEmpty() || rpath == String("/")) {
        if (msg.flags & MsgSubTree::contents) {
            if (msg.flags & MsgSubTree::refresh)
                refreshNode(zRoot, false);
            snapshotPath(zRoot, msg.answer);
            fillSnapshot(zRoot, msg.answer, msg.flags, 0, sysDir);
        }
        msg.target = &msg.answer;
        msg.parentFolder = nullptr;
        return;
    }
    const Vimu::Path parentPath = msg.rpath.parentDir();
    const auto [found, complete] = zRoot.resolve(*parentPath);
    if (!complete || !found->isDir())
        throw Vimu::errFileNotFound(String("parent dir: ") << *parentPath);
    LTDir* parent = &found->asDir();
    const String targetName = msg.rpath.fileName();
    // A refresh rescans the folder it is given and never removes that folder itself.
    if (msg.flags & MsgSubTree::refresh)
        refreshNode(*parent, false);
    if (msg.flags & MsgSubTree::refreshSysDir) {
        if (LTDir* sys = parent->findDir(sysDir)) {
            if (msg.flags & MsgSubTree::refresh)
                refreshNode(*sys, false);
            refreshNode(*sys, true);
        }
    }
    SnapshotNode& parentRecord = snapshotPath(*parent, msg.answer);
    fillSnapshot(*parent, parentRecord, msg.flags, 0, sysDir);
    msg.parentFolder = &parentRecord;
    msg.target = parentRecord.findEntry(targetName);
    if (!msg.target && !(msg.flags & MsgSubTree::missingAllowed))
        throw Vimu::errFileNotFound(String(""));
    if (msg.target && (msg.flags & MsgSubTree::contents)) {
        msg.target->asFolder();
        if (LTDir* folder = parent->findDir(targetName)) {
            if (msg.target->folders.empty() && msg.target->files.empty() && msg.target->sequences.empty())
                fillSnapshot(*folder, *msg.target, msg.flags, 0, sysDir);
        }
    }
    SnapshotNode* sys = parentRecord.findFolder(sysDir);
    msg.sysFolder = sys;
    if (sys)
        msg.elementFolder = sys->findFolder(targetName);
}

// ---- Look-ups by hash ----

void LiveTree::doHashToRPath(MsgHashToRPath& msg)
{
    if (LTNode* node = findAid(msg.hash))
        msg.addRow(row({Variant(rpathText(*this, node->relativePath())), Variant(node->aid), Variant(node->hash)}),
                   "rootPath, aid, hash");
}

void LiveTree::doHashLocation(MsgHashLocation& msg)
{
    const char* const columns = "path, aid, hash, flags";
    if (LTNode* node = findAid(msg.hash))
        msg.addRow(row({Variant(rpathText(*this, node->relativePath())), Variant(node->aid), Variant(node->hash),
                        Variant(static_cast<int>(node->flags))}),
                   columns);
    Vimu::TableRef rows = zStore->nodeByHash(msg.hash);
    for (int i = 0; i < rows->size(); ++i)
        msg.addRow(row({Variant(rpathText(*this, rows[i][1].asString())), Variant(tcrypt::Hash(rows[i][0])),
                        Variant(tcrypt::Hash(rows[i][2])), Variant(rows[i][3].asInt32())}),
                   columns);
}

// ---- Asset ids ----

void LiveTree::restoreAid(const tcrypt::Hash& oldAid, const tcrypt::Hash& newAid)
{
    if (oldAid.isNull() || newAid.isNull() || oldAid == newAid || findAid(newAid))
        return;
    LTNode* node = findAid(oldAid);
    if (!node)
        return;
    Vimu::printDebug(2, String(" %1 : restored node AID: %2 -> %3")
                            .a(node->relativePath())
                            .a(oldAid.asStr(Vimu::Base64Alt))
                            .a(newAid.asStr(Vimu::Base64Alt)));
    zAdoptAid(*node, newAid);
}

void LiveTree::zAdoptAid(LTNode& node, const tcrypt::Hash& aid)
{
    const String rpath = node.relativePath();
    DbTransaction tr(*zStore, true);
    // The values the node gathered under its current id (a description read back into the
    // store, tags given meanwhile) join those of the asset it turns out to be; the asset's
    // own values of a tag win. Deleting the row would otherwise take them with it.
    zStore->carryTagValues(node.aid, aid);
    zStore->removeNodeLocation(rpath, false);
    changeAid(node, aid);
    zStore->putNodeLocationHeld(rpath, node.hash, aid, static_cast<std::int32_t>(node.kind()));
    zStore->retireOtherLocations(aid, rpath);
    zStore->refreshSearchText(aid);
    tr.commit();
}

void LiveTree::doRestoreXml(MsgRestoreXML& msg)
{
    {
        MsgSubTree refresh{Vimu::Path(msg.rpath),
                           MsgSubTree::refresh | MsgSubTree::refreshSysDir | MsgSubTree::missingAllowed};
        doSubTree(refresh);
    }
    LTNode* node = findRPath(msg.rpath, true);
    const tcrypt::Hash recorded = node->tryRestoreAssXml(*this);
    if (!recorded.isNull() && recorded != node->aid)
        restoreAid(node->aid, recorded);
}

void LiveTree::doSaveXml(MsgSaveXML& msg) { findRPath(msg.rpath, true)->updateAssXml(*this); }

// ---- Tags ----

LTNode& LiveTree::zAssetOf(const String& rpath, const tcrypt::Hash& aid, const char* missing)
{
    LTNode* node = rpath.isEmpty() ? findAid(aid) : findRPath(rpath, true);
    if (!node)
        throw Vimu::errFileNotFound(missing);
    return *node;
}

void LiveTree::doTagChangeValue(MsgTagChangeValue& msg)
{
    LTNode& asset = zAssetOf(msg.rpath, msg.aid, "TagChangeValue");
    const TagSchema& tagSchema = schema();
    struct FolderChange {
        int kind;
        std::int32_t tagId;
        Variant value;
    };
    std::vector<FolderChange> folderChanges;

    // The whole list or nothing of it: a failure at any position takes the earlier ones
    // back, and the folder's own values change only once the store has the change.
    DbTransaction tr(*zStore, true);
    for (std::size_t i = 0; i < msg.ids.size(); ++i) {
        auto tagId = static_cast<std::int32_t>(msg.ids[i]);
        Variant value = i < msg.values.size() ? msg.values[i] : Variant();
        const bool enumOperation = msg.operation >= 4 && msg.operation <= 6;
        if (enumOperation) {
            // The list holds entry ids: the entry names its tag.
            const EnumInfo* entry = tagSchema.findEnum(tagId);
            if (!entry)
                throw Vimu::errInvalidArgument(String("Enum is not found. Id: ") << tagId);
            value = Variant(static_cast<int>(entry->id));
            tagId = entry->tag->id;
        }
        bool inheritable = false;
        if (tagId != 0) {
            const TagInfo* tag = tagSchema.findTag(tagId);
            if (!tag)
                throw Vimu::errInvalidArgument(String("Invalid TagID ") << tagId);
            inheritable = tag->inheritable;
        }
        int folderKind = msg.operation;
        switch (msg.operation) {
        case 0:
        case 5:
            zStore->removeTagValue(tagId, asset.aid, Variant());
            zStore->addTagValue(tagId, asset.aid, value);
            folderKind = 0;
            break;
        case 1:
        case 4:
            zStore->addTagValue(tagId, asset.aid, value);
            folderKind = 1;
            break;
        case 2:
        case 6:
            zStore->removeTagValue(tagId, asset.aid, value);
            folderKind = 2;
            break;
        case 3:
            value = zStore->setTagStr(value.asString(), tagId);
            zStore->removeTagValue(tagId, asset.aid, Variant());
            zStore->addTagValue(tagId, asset.aid, value);
            folderKind = 0;
            break;
        default:
            break;
        }
        if (inheritable && asset.isDir()) {
            // Kind 0 replaces the folder's values with the one stored.
            if (folderKind == 0)
                folderChanges.push_back(FolderChange{0, tagId, Variant()});
            folderChanges.push_back(FolderChange{folderKind == 0 ? 1 : folderKind, tagId, value});
        }
    }
    zStore->refreshSearchText(asset.aid);
    tr.commit();

    for (const FolderChange& change : folderChanges)
        asset.asDir().setTagValue(change.kind, change.tagId, change.value);
}

void LiveTree::doTagQuery(MsgTagQuery& msg)
{
    LTNode& asset = zAssetOf(msg.rpath, msg.aid, "LiveTree::doTagQuery() !node");
    switch (msg.mode) {
    case 0: {
        msg.value = zStore->scalarTag(msg.tagId, asset.aid);
        if (msg.value.isNull() && asset.parent) {
            LTValueListRef inherited = asset.parent->tagValues(msg.tagId);
            if (~inherited) {
                if (inherited->size() > 1)
                    throw Vimu::errInvalidArgument("Tag value contains multiple values");
                if (inherited->size() == 1)
                    msg.value = inherited->front();
            }
        }
        break;
    }
    case 1:
        msg.table = zStore->tagValues(msg.tagId, asset.aid);
        if (asset.parent)
            asset.parent->collectInherited(asset.aid, {}, msg.table);
        break;
    case 2: {
        MsgSubTree listing{Vimu::Path(asset.relativePath()), MsgSubTree::contents | SnapshotNode::fillNoHidden};
        doSubTree(listing);
        if (!listing.target)
            throw Vimu::errFileNotFound(String("LiveTree::doTagQuery() !node"));
        SnapshotNode& folder = listing.target->asFolder();
        std::vector<tcrypt::Hash> aids;
        for (const SnapshotNode& entry : folder.files)
            aids.push_back(entry.aid);
        for (const SnapshotNode& entry : folder.folders)
            aids.push_back(entry.aid);
        for (const SnapshotNode& entry : folder.sequences)
            aids.push_back(entry.aid);
        msg.table = zStore->tagValuesOf(aids);
        if (LTNode* node = findAid(folder.aid); node && node->isDir())
            node->asDir().collectInherited(node->aid, {}, msg.table);
        break;
    }
    default:
        throw Vimu::errLogicAlgorithm("LiveTree::doTagQuery() bad m.mode");
    }
}

// ---- Search ----

void LiveTree::doSearch(MsgSearch& msg)
{
    std::list<FilterRef> filters;
    if (!msg.filter.isEmpty())
        buildTagFilters(schema(), msg.filter, filters);
    DBTags::SearchCursorRef cursor = zStore->search(msg.text);
    // Rows in the shared table after this tree's last append, other trees' included.
    int count = 0;
    for (Vimu::Table::RowRef found = cursor->fetchRow(); ~found; found = cursor->fetchRow()) {
        if (isStopRequested())
            throw Vimu::errInterrupted();
        const tcrypt::Hash aid((*found)[3]);
        bool pass = filters.empty();
        for (const FilterRef& filter : filters) {
            const auto& tagFilter = static_cast<const FilterTag&>(*filter);
            Vimu::TableRef values = zStore->tagValues(tagFilter.tagId, aid);
            if (values->size() > 0) {
                pass = true;
                for (int i = 0; i < values->size() && pass; ++i)
                    pass = filter->test(values[i][2]);
                continue;
            }
            if (!tagFilter.inheritable)
                continue;
            LTNode* node = findAid(aid);
            if (!node || !node->parent)
                continue;
            LTValueListRef inherited = node->parent->tagValues(tagFilter.tagId);
            if (!inherited)
                continue;
            pass = true;
            for (const Variant& value : *inherited)
                pass = pass && filter->test(value);
        }
        if (pass) {
            Vimu::Table::RowRef out(new Vimu::Table::Row(*found));
            (*out)[0] = Variant(rpathText(*this, (*found)[0].asString()));
            count = msg.addRow(out, "path, flags, hash, aid");
        }
        if (count >= msg.limit)
            break;
    }
}

} // namespace Durnavel
