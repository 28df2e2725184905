#include "livetree/ltnode.h"

#include "livetree/livetree.h"

#include <vimu/error.h>

#include <atomic>

namespace Durnavel {

using Vimu::String;

// ---- Orderings ----

bool LTNodeNameCmp::operator()(const LTNode* a, const LTNode* b) const { return a->name.compare(b->name) < 0; }
bool LTNodeNameCmp::operator()(const LTNode* a, const String& b) const { return a->name.compare(b) < 0; }
bool LTNodeNameCmp::operator()(const String& a, const LTNode* b) const { return a.compare(b->name) < 0; }

bool LTNodeAIDCmp::operator()(const LTNode* a, const LTNode* b) const { return a->aid.cmp(b->aid) < 0; }
bool LTNodeAIDCmp::operator()(const LTNode* a, const tcrypt::Hash& b) const { return a->aid.cmp(b) < 0; }
bool LTNodeAIDCmp::operator()(const tcrypt::Hash& a, const LTNode* b) const { return a.cmp(b->aid) < 0; }

// ---- LTNode ----

LTNode::LTNode(const tcrypt::Hash& aid, const tcrypt::Hash& hash, std::uint32_t flags, const String& name,
               LTDir* parent)
    : aid(aid), flags(flags), hash(hash), name(name), parent(parent)
{
}

LTDir& LTNode::asDir()
{
    if (!isDir())
        throw Vimu::errLogicAlgorithm("LTDir cast failed");
    return static_cast<LTDir&>(*this);
}

const LTDir& LTNode::asDir() const { return const_cast<LTNode*>(this)->asDir(); }

LTFile& LTNode::asFile()
{
    if (!isFile())
        throw Vimu::errLogicAlgorithm("LTFile cast failed");
    return static_cast<LTFile&>(*this);
}

LTSeq& LTNode::asSeq()
{
    if (!isSeq())
        throw Vimu::errLogicAlgorithm("LTSeqs cast failed");
    return static_cast<LTSeq&>(*this);
}

const LTSeq& LTNode::asSeq() const { return const_cast<LTNode*>(this)->asSeq(); }

Vimu::Path LTNode::absolutePath() const
{
    if (!parent)
        return Vimu::Path(name);
    return parent->absolutePath() / name;
}

String LTNode::relativePath() const
{
    if (!parent)
        return *Vimu::Path::root();
    String path = parent->relativePath();
    if (!path.endsWith(String("/")))
        path << '/';
    path << name;
    return path;
}

String LTNode::rootQualifiedPath() const
{
    String text(treeOf().name());
    text << ':' << relativePath();
    return text;
}

LiveTree& LTNode::treeOf() const
{
    const LTNode* node = this;
    while (node->parent)
        node = node->parent;
    return static_cast<const LTRoot*>(node)->tree;
}

// ---- Pools ----

namespace {

std::atomic<int> liveTreeCount{0};

} // namespace

MosaicPools& MosaicPools::instance()
{
    static MosaicPools pools;
    return pools;
}

void MosaicPools::zKeep(Vimu::AbstaractPool* pool)
{
    const std::lock_guard<std::mutex> hold(zLock);
    zPools.push_back(pool);
}

void MosaicPools::treeBorn() { liveTreeCount.fetch_add(1); }

void MosaicPools::treeGone() { liveTreeCount.fetch_sub(1); }

MosaicPools::~MosaicPools()
{
    if (liveTreeCount.load() != 0)
        return;
    for (Vimu::AbstaractPool* pool : zPools)
        delete pool;
}

bool isHiddenName(const String& name) { return name.isEmpty() || name.startsWith(String(".")); }

void LTNode::markDirty()
{
    for (LTNode* node = this; node; node = node->parent)
        node->flags |= flagDirty;
}

void LTNode::rename(const String& newName)
{
    if (!parent)
        throw Vimu::errLogicAlgorithm("Can't rename root dir");
    if (parent->findChild(newName))
        throw Vimu::Error(Vimu::Error::codeObjectIsOpened, String("Same name already exists ") << newName);
    parent->children.erase(this);
    name = newName;
    parent->children.insert(this);
}

// ---- Files and sequences ----

bool LTNode::setTimes(std::int64_t time, std::int64_t bytes)
{
    const bool changed = mtm != time || size != bytes;
    mtm = time;
    size = bytes;
    return changed;
}

// ---- Folders ----

LTNode* LTDir::findChild(const String& childName) const
{
    const auto at = children.find(childName);
    return at == children.end() ? nullptr : *at;
}

LTDir* LTDir::findDir(const String& childName) const
{
    LTNode* child = findChild(childName);
    return child && child->isDir() ? static_cast<LTDir*>(child) : nullptr;
}

LTFile* LTDir::findFile(const String& childName) const
{
    LTNode* child = findChild(childName);
    return child && child->isFile() ? static_cast<LTFile*>(child) : nullptr;
}

LTSeq* LTDir::findSeq(const String& childName) const
{
    LTNode* child = findChild(childName);
    return child && child->isSeq() ? static_cast<LTSeq*>(child) : nullptr;
}

std::pair<LTNode*, bool> LTDir::resolve(const String& rpath)
{
    LTDir* folder = this;
    String rest = rpath;
    for (;;) {
        int skip = 0;
        while (skip < rest.size().chars() && rest.at(skip) == Vimu::Char('/'))
            ++skip;
        if (skip > 0)
            rest = rest.mid(skip);
        const auto slash = rest.indexOf(Vimu::Char('/'));
        const String first = slash.is() ? rest.part(Vimu::StrCur(), slash) : rest;
        if (first.isEmpty() && !folder->parent)
            return {folder, true};
        LTNode* child = folder->findChild(first);
        if (!child)
            return {folder, false};
        if (!slash.is())
            return {child, true};
        if (!child->isDir())
            return {child, false};
        folder = static_cast<LTDir*>(child);
        rest = rest.mid(slash.chars() + 1);
    }
}

bool LTDir::contains(const LTNode* node) const
{
    for (const LTNode* at = node; at; at = at->parent)
        if (at == this)
            return true;
    return false;
}

void LTDir::setTagValue(int changeKind, std::int32_t tagId, const Vimu::Variant& value)
{
    switch (changeKind) {
    case 0:
        tags.erase(tagId);
        break;
    case 1:
        tags.emplace(tagId, value);
        break;
    case 2: {
        auto [at, end] = tags.equal_range(tagId);
        while (at != end) {
            if (value.isNull() || at->second == value)
                at = tags.erase(at);
            else
                ++at;
        }
        break;
    }
    default:
        break;
    }
}

LTValueListRef LTDir::tagValues(std::int32_t tagId) const
{
    for (const LTDir* folder = this; folder; folder = folder->parent) {
        auto [at, end] = folder->tags.equal_range(tagId);
        if (at == end)
            continue;
        LTValueListRef list(new LTValueList());
        for (; at != end; ++at)
            list->push_back(at->second);
        return list;
    }
    return LTValueListRef();
}

void LTDir::collectInherited(const tcrypt::Hash& assetAid, const std::set<std::int32_t>& excluded,
                             Vimu::TableRef& table) const
{
    for (const LTDir* folder = this; folder; folder = folder->parent) {
        for (const auto& [tagId, value] : folder->tags) {
            if (excluded.count(tagId))
                continue;
            if (!table)
                table = Vimu::TableRef(new Vimu::Table("aid, tagid, val"));
            table->push_back(Vimu::Table::RowRef(new Vimu::Table::Row{
                assetAid.asVariant(), Vimu::Variant(static_cast<int>(tagId)), value}));
        }
    }
}

// ---- The root ----

namespace {

tcrypt::Hash rootAid()
{
    tcrypt::Hash aid;
    aid.words[0] = 1;
    return aid;
}

} // namespace

LTRoot::LTRoot(LiveTree& tree, const Vimu::Path& folder)
    : LTDir(rootAid(), tcrypt::Hash(), kindDir, *folder, nullptr), tree(tree)
{
}

LTRoot::~LTRoot()
{
    tags.clear();
    children.clear();
}

} // namespace Durnavel
