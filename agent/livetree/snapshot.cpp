// Snapshots of live-tree folders, the messages built around them, and the move list of a
// sequence's frames.
#include "livetree/snapshot.h"

#include "livetree/livetree.h"
#include "livetree/movebatch.h"
#include "livetree/seqnames.h"
#include "livetree/treemsgs.h"

#include <vimu/binbase.h>
#include <vimu/error.h>
#include <vimu/sync.h>

namespace Durnavel {

using Vimu::String;

namespace {

void copyCommon(SnapshotNode& record, const LTNode& node)
{
    record.aid = node.aid;
    record.hash = node.hash;
    record.name = node.name;
    record.size = node.size;
    record.mtm = node.mtm;
    record.kind = static_cast<std::int32_t>(node.kind());
}

void adopt(std::list<SnapshotNode>& list, SnapshotNode* parent)
{
    for (SnapshotNode& child : list)
        child.parent = parent;
}

} // namespace

// ---- SnapshotNode ----

SnapshotNode& SnapshotNode::operator=(SnapshotNode&& other)
{
    if (this == &other)
        return *this;
    aid = other.aid;
    hash = other.hash;
    name = other.name;
    size = other.size;
    mtm = other.mtm;
    kind = other.kind;
    first = other.first;
    last = other.last;
    folders = std::move(other.folders);
    files = std::move(other.files);
    sequences = std::move(other.sequences);
    adopt(folders, this);
    adopt(files, this);
    adopt(sequences, this);
    return *this;
}

SnapshotNode* SnapshotNode::findEntry(const String& entryName)
{
    for (std::list<SnapshotNode>* list : {&folders, &files, &sequences})
        for (SnapshotNode& entry : *list)
            if (entry.name == entryName)
                return &entry;
    return nullptr;
}

SnapshotNode* SnapshotNode::findFolder(const String& entryName)
{
    for (SnapshotNode& entry : folders)
        if (entry.name == entryName)
            return &entry;
    return nullptr;
}

SnapshotNode& SnapshotNode::asFolder()
{
    if (kind != 0)
        throw Vimu::errInvalidArgument("Node must be Directory");
    return *this;
}

SnapshotNode& SnapshotNode::asSequence()
{
    if (kind != 2)
        throw Vimu::errInvalidArgument("Node must be Sequence");
    return *this;
}

// ---- Building ----

SnapshotNode& snapshotPath(const LTDir& folder, SnapshotNode& top)
{
    if (!folder.parent) {
        copyCommon(top, folder);
        top.parent = nullptr;
        top.folders.clear();
        top.files.clear();
        top.sequences.clear();
        return top;
    }
    SnapshotNode& parentRecord = snapshotPath(*folder.parent, top);
    SnapshotNode& record = parentRecord.folders.emplace_back();
    copyCommon(record, folder);
    record.parent = &parentRecord;
    return record;
}

void fillSnapshot(const LTDir& folder, SnapshotNode& record, std::int32_t flags, int level, const String& named)
{
    record.name = folder.name;
    record.hash = folder.hash;
    const bool noHidden = (flags & SnapshotNode::fillNoHidden) != 0;
    for (const LTNode* child : folder.children) {
        switch (child->kind()) {
        case LTNode::kindFile: {
            if (noHidden && isHiddenName(child->name))
                break;
            SnapshotNode& entry = record.files.emplace_back();
            copyCommon(entry, *child);
            entry.parent = &record;
            break;
        }
        case LTNode::kindSeq: {
            if (noHidden && isHiddenName(child->name))
                break;
            SnapshotNode& entry = record.sequences.emplace_back();
            copyCommon(entry, *child);
            entry.first = child->asSeq().first;
            entry.last = child->asSeq().last;
            entry.parent = &record;
            break;
        }
        default: {
            const bool isNamed = (flags & SnapshotNode::fillNamedFolder) && level == 0 && child->name == named;
            if (noHidden && isHiddenName(child->name) && !isNamed)
                break;
            SnapshotNode& entry = record.folders.emplace_back();
            copyCommon(entry, *child);
            entry.parent = &record;
            if ((flags & SnapshotNode::fillDeep) || isNamed || level > 0)
                fillSnapshot(child->asDir(), entry, flags, level + 1, named);
            break;
        }
        }
    }
}

Vimu::Path snapshotAbsolutePath(const SnapshotNode& record)
{
    if (!record.parent)
        return Vimu::Path(record.name);
    return snapshotAbsolutePath(*record.parent) / record.name;
}

String snapshotRelativePath(const SnapshotNode& record)
{
    if (!record.parent)
        return *Vimu::Path::root();
    String path = snapshotRelativePath(*record.parent);
    if (!path.endsWith(String("/")))
        path << '/';
    path << record.name;
    return path;
}

bool snapshotNameEqual(const SnapshotNode& a, const SnapshotNode& b) { return a.name.compare(b.name, false) == 0; }

bool snapshotNameLess(const SnapshotNode& a, const SnapshotNode& b) { return a.name.compare(b.name, false) < 0; }

bool nameLessNoCase(const String& a, const String& b) { return a.compare(b, false) < 0; }

int nameCompareNoCase(const String& a, const String& b) { return a.compare(b, false); }

// ---- Messages ----

int MsgTreeMultiSend::addRow(const Vimu::Table::RowRef& row, const char* columns)
{
    // One lock for every shared table of every tree; never given back.
    static const Vimu::RecuSpin* const lock = new Vimu::RecuSpin();
    Vimu::RecuLocker hold(*lock);
    if (!table)
        table = Vimu::TableRef(columns && *columns ? new Vimu::Table(columns) : new Vimu::Table());
    table->push_back(row);
    return table->size();
}

MsgTreeAssetForwarded::MsgTreeAssetForwarded(const String& text)
{
    const auto colon = text.indexOf(Vimu::Char(':'));
    if (colon.is()) {
        rootName = text.part(Vimu::StrCur(), colon);
        String rest = text.mid(colon.chars() + 1);
        if (rest.startsWith(String("/")))
            rest = rest.mid(1);
        rpath = Vimu::Path::root() / rest;
    } else {
        aid = tcrypt::Hash(text, Vimu::Base64Alt);
    }
}

// ---- Sequence frames ----

void LiveTree::fillSequnceMoveList(MoveBatch& batch, LTSeq& sequence, const Vimu::Path& destination,
                                   const String& pattern)
{
    validateSequenceFormat(pattern);
    if (!sequence.parent)
        throw Vimu::errInvalidArgument("LiveTree::fillSequnceMoveList(): !seq.parent()");
    const Vimu::Path folder = sequence.parent->absolutePath();
    for (std::int64_t i = sequence.first; i <= sequence.last; ++i) {
        const auto frame = static_cast<std::int32_t>(i);
        const Vimu::Path source = folder / formatFrameName(sequence.name, frame);
        if (!source.isFile())
            continue;
        const Vimu::Path target = destination / formatFrameName(pattern, frame);
        if (target.exists())
            throw Vimu::Error(Vimu::Error::codeObjectIsOpened, String("Destination exists already: ") << *target);
        batch.add(source, target, nullptr);
    }
}

} // namespace Durnavel
