// Folder listings with the version status of each asset: the visible entries of a folder
// walked in name order beside the element folders of its system folder.
#include "livetree/ltnode.h"
#include "mosaic/mosaic.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/variant.h>

#include <algorithm>
#include <list>
#include <vector>

namespace Durnavel {

using Vimu::String;
using Vimu::Table;
using Vimu::TableRef;
using Vimu::Variant;

namespace {

constexpr std::int32_t listUpToDate = 0x001;
constexpr std::int32_t listChanged = 0x002;
constexpr std::int32_t listMissed = 0x004;
constexpr std::int32_t listUnversioned = 0x008;
constexpr std::int32_t passSequences = 0x080;
constexpr std::int32_t passFiles = 0x100;
constexpr std::int32_t passFolders = 0x200;
constexpr std::int32_t descend = 0x400;

// listDir's flags: every kind and status, no descent.
constexpr std::int32_t listAll = 0x38F;

// The folder's entries with hidden names and its system folder in full: the walk needs the
// element folders and their versions.
constexpr std::int32_t folderQuery = MsgSubTree::contents | SnapshotNode::fillNoHidden | SnapshotNode::fillNamedFolder;
constexpr std::int32_t deepQuery = MsgSubTree::contents | SnapshotNode::fillDeep;

std::vector<String> patternsOf(const String& filter)
{
    std::vector<String> patterns;
    for (const String& part : filter.split(Vimu::Char(':'), String::SkipEmptyParts))
        patterns.push_back(part);
    return patterns;
}

std::int32_t kindBit(std::int32_t snapshotKind)
{
    return snapshotKind == 0 ? passFolders : snapshotKind == 1 ? passFiles : passSequences;
}

std::int32_t kindCode(std::int32_t snapshotKind) { return snapshotKind == 0 ? 1 : snapshotKind == 1 ? 0 : 2; }

bool passes(std::int32_t flags, std::int32_t bit, const String& name, const std::vector<String>& patterns)
{
    if (!(flags & bit))
        return false;
    if (patterns.empty())
        return true;
    for (const String& pattern : patterns)
        if (Vimu::Path::isWildcardMatch(name, pattern))
            return true;
    return false;
}

// One step of the merge walk: an entry (with the element folder when versioned) or a
// missed element folder.
struct Step {
    const SnapshotNode* entry = nullptr;
    const SnapshotNode* element = nullptr;
    // 0 unversioned, 1 up to date, 2 changed, 3 missed.
    int status = 0;
};

template <class Visit> void mergeWalk(const SnapshotNode& folder, const String& sysDir, Visit&& visit)
{
    std::vector<const SnapshotNode*> entries;
    for (const auto* list : {&folder.folders, &folder.files, &folder.sequences})
        for (const SnapshotNode& entry : *list)
            if (!isHiddenName(entry.name))
                entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SnapshotNode* a, const SnapshotNode* b) { return snapshotNameLess(*a, *b); });
    std::vector<const SnapshotNode*> elements;
    for (const SnapshotNode& sub : folder.folders)
        if (sub.name == sysDir)
            for (const SnapshotNode& element : sub.folders)
                elements.push_back(&element);
    std::size_t e = 0;
    std::size_t v = 0;
    while (e < entries.size() || v < elements.size()) {
        Step step;
        if (v >= elements.size() || (e < entries.size() && nameCompareNoCase(entries[e]->name, elements[v]->name) < 0)) {
            step.entry = entries[e++];
        } else if (e >= entries.size() || nameCompareNoCase(entries[e]->name, elements[v]->name) > 0) {
            step.element = elements[v++];
            step.status = 3;
        } else {
            step.entry = entries[e++];
            step.element = elements[v++];
            step.status = hasVersionWithHash(*step.element, step.entry->hash) ? 1 : 2;
        }
        if (!visit(step))
            return;
    }
}

String relativeTo(const SnapshotNode& record, const String& baseText)
{
    String text = snapshotRelativePath(record);
    if (text.startsWith(baseText))
        text = text.mid(baseText.size().chars());
    if (text.startsWith(String("/")))
        text = text.mid(1);
    return text.isEmpty() ? record.name : text;
}

} // namespace

namespace {

struct ListWalk {
    const Mosaic& mosaic;
    const String& sysDir;
    TableRef table;
    std::int32_t flags;
    std::int32_t limit;
    std::vector<String> patterns;
    String base;

    bool add(const Table::RowRef& row)
    {
        if (limit > 0 && table->size() >= limit)
            return false;
        table->push_back(row);
        return true;
    }

    Table::RowRef entryRow(const SnapshotNode& entry, int status) const
    {
        return Table::RowRef(new Table::Row{
            Variant(relativeTo(entry, base)), Variant(static_cast<long long>(kindCode(entry.kind) + 4 * status)),
            Variant(static_cast<long long>(entry.size)), Variant(Vimu::TimeStamp::fromFTime(entry.mtm, true)),
            Variant(entry.hash), Variant(entry.aid)});
    }

    void walk(const SnapshotNode& folder)
    {
        bool full = false;
        mergeWalk(folder, sysDir, [&](const Step& step) {
            if (step.status == 3) {
                if (!(flags & listMissed) || !passes(flags, passFolders, step.element->name, patterns))
                    return true;
                String text = relativeTo(folder, base);
                if (snapshotRelativePath(folder) == base || snapshotRelativePath(folder).isEmpty())
                    text = step.element->name;
                else
                    text << "/" << step.element->name;
                const Table::RowRef row = mosaic.nodeMissedRow(*step.element, text);
                if (!!row && !add(row))
                    return !(full = true);
                return true;
            }
            const std::int32_t wanted =
                step.status == 0 ? listUnversioned : step.status == 1 ? listUpToDate : listChanged;
            if (!(flags & wanted) || !passes(flags, kindBit(step.entry->kind), step.entry->name, patterns))
                return true;
            if (!add(entryRow(*step.entry, step.status)))
                return !(full = true);
            return true;
        });
        if (!(flags & descend))
            return;
        for (const SnapshotNode& sub : folder.folders)
            if (!isHiddenName(sub.name))
                walk(sub);
    }
};

} // namespace

TableRef Mosaic::listDir(const RPath& path) const
{
    SubTreeReply reply = rootOf(path.root).subTree(path.path, folderQuery);
    if (!reply->target)
        throw Vimu::errFileNotFound(path.text());
    const SnapshotNode& folder = reply->target->asFolder();
    ListWalk walk{*this, sysDir(), TableRef(new Table("name, flags, size, mtm, hash, aid")), listAll, 0, {},
                  snapshotRelativePath(folder)};
    walk.walk(folder);
    return walk.table;
}

TableRef Mosaic::verStatusList(const RPath& path, std::int32_t flags, std::int32_t limit, const String& filter) const
{
    SubTreeReply reply = rootOf(path.root).subTree(path.path, (flags & descend) ? deepQuery : folderQuery);
    if (!reply->target)
        throw Vimu::errFileNotFound(path.text());
    const SnapshotNode& folder = reply->target->asFolder();
    ListWalk walk{*this, sysDir(), TableRef(new Table("relativePath, flags, size, mtm, hash, aid")), flags, limit,
                  patternsOf(filter), snapshotRelativePath(folder)};
    walk.walk(folder);
    return walk.table;
}

TableRef Mosaic::dirStatistic(const RPath& path, std::int32_t flags, const String& filter) const
{
    SubTreeReply reply = rootOf(path.root).subTree(path.path, (flags & descend) ? deepQuery : folderQuery);
    if (!reply->target)
        throw Vimu::errFileNotFound(path.text());
    const SnapshotNode& folder = reply->target->asFolder();
    const std::vector<String> patterns = patternsOf(filter);
    TableRef table(new Table("path, dirs, files, sequences, unversioned, uptodate, changed, missed"));
    const auto count = [&](const SnapshotNode& f, const String& label) {
        long long c[7] = {};
        for (const SnapshotNode& e : f.folders)
            c[0] += isHiddenName(e.name) ? 0 : 1;
        for (const SnapshotNode& e : f.files)
            c[1] += isHiddenName(e.name) ? 0 : 1;
        for (const SnapshotNode& e : f.sequences)
            c[2] += isHiddenName(e.name) ? 0 : 1;
        mergeWalk(f, sysDir(), [&](const Step& step) {
            if (step.status == 0) {
                if ((flags & listUnversioned) && passes(flags, kindBit(step.entry->kind), step.entry->name, patterns))
                    ++c[3];
            } else if (step.status == 3) {
                if ((flags & listMissed) && passes(flags, passFolders, step.element->name, patterns))
                    ++c[6];
            } else {
                ++c[step.status == 1 ? 4 : 5];
            }
            return true;
        });
        Table::Row row{Variant(label)};
        for (long long value : c)
            row.push_back(Variant(value));
        table->push_back(Table::RowRef(new Table::Row(row)));
    };
    if (!(flags & descend))
        count(folder, String("."));
    else
        for (const SnapshotNode& sub : folder.folders)
            count(sub, sub.name);
    return table;
}

} // namespace Durnavel
