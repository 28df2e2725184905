// The cache-backed model base.
#include "ifacecacheabstract.h"

#include "cachemanager.h"
#include "parentlist.h"

#include <vimu/log.h>

#include <algorithm>

#include "engine/vimuqt.h"

IFaceCacheAbstract::IFaceCacheAbstract(QObject* parent) : IFaceAbstract(parent)
{
    // Connected before any view or proxy: the row blocks are read again before anyone asks
    // after a change.
    const auto forget = [this] { zBlocks.clear(); };
    connect(this, &QAbstractItemModel::rowsInserted, this, forget);
    connect(this, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(this, &QAbstractItemModel::rowsMoved, this, forget);
    connect(this, &QAbstractItemModel::modelReset, this, forget);
    connect(this, &QAbstractItemModel::layoutChanged, this, forget);
}

const QList<int>& IFaceCacheAbstract::zRowBlocks() const
{
    // The loaded parents are a public list: a copy of the one the blocks were made from tells
    // a change (the same storage compares at once).
    if (zBlocks.isEmpty() || zBlocksParents != parents) {
        zBlocks.clear();
        zBlocksParents = parents;
        zBlocks.reserve(parents.size() + 1);
        int row = 0;
        for (int loaded : parents) {
            zBlocks.append(row);
            const ParentList* list = listCache ? listCache->find(loaded) : nullptr;
            row += list ? static_cast<int>(list->ids.size()) : 0;
        }
        zBlocks.append(row);
    }
    return zBlocks;
}

IFaceCacheAbstract::~IFaceCacheAbstract()
{
    if (cacheManager && listCache)
        cacheManager->unregisterModel(this, listCache);
}

void IFaceCacheAbstract::setCacheManager(CacheManager* manager)
{
    cacheManager = manager;
}

void IFaceCacheAbstract::attachListCache(int kind)
{
    if (cacheManager && listCache)
        cacheManager->unregisterModel(this, listCache);
    listCache = cacheManager->listCache(kind, modelName);
    zBlocks.clear();
    cacheManager->registerCacheModel(this, listCache);
}

void IFaceCacheAbstract::detachCacheManager()
{
    clear();
    listCache = nullptr;
    zBlocks.clear();
    cacheManager = nullptr;
}

void IFaceCacheAbstract::finishPendingList(int tag)
{
    const auto it = pendingQueries.find(tag);
    if (it == pendingQueries.end())
        return;
    if (--it->count <= 0)
        pendingQueries.erase(it);
}

IdMap* IFaceCacheAbstract::idMap() const
{
    return cacheManager ? cacheManager->idMap : nullptr;
}

QList<int> IFaceCacheAbstract::childIds(int parentId) const
{
    return listCache ? listCache->childIds(parentId) : QList<int>();
}

QList<int> IFaceCacheAbstract::cachedIds() const
{
    QList<int> ids;
    for (int parentId : parents)
        ids += childIds(parentId);
    return ids;
}

void IFaceCacheAbstract::loadParent(int parentId)
{
    const QList<int> children = childIds(parentId);
    const int n = static_cast<int>(children.size());
    if (n > 0)
        beginInsertRows(QModelIndex(), rowCount(), rowCount() + n - 1);
    parents.append(parentId);
    if (n > 0) {
        endInsertRows();
        emit rowsChanged(children, {});
    }
}

void IFaceCacheAbstract::clear()
{
    if (parents.isEmpty())
        return;
    const QList<int> ids = cachedIds();
    const int rows = rowCount();
    if (rows > 0)
        beginRemoveRows(QModelIndex(), 0, rows - 1);
    parents.clear();
    parentAsRoot = 0;
    if (rows > 0) {
        endRemoveRows();
        emit rowsChanged({}, ids);
    }
}

void IFaceCacheAbstract::removeParent(int parentId)
{
    const qsizetype at = parents.indexOf(parentId);
    if (at < 0) {
        Vimu::printWarning(qStringToVimuString(QStringLiteral("IFaceCacheAbstract: parent is not exist: %1 $")
                                                   .arg(objectName())));
        return;
    }
    if (parents.size() == 1) {
        clear();
        return;
    }
    const QList<int> children = childIds(parentId);
    const int n = static_cast<int>(children.size());
    if (n > 0) {
        const int first = firstRowOf(parentId);
        beginRemoveRows(QModelIndex(), first, first + n - 1);
    }
    parents.removeAt(at);
    if (n > 0) {
        endRemoveRows();
        emit rowsChanged({}, children);
    }
}

void IFaceCacheAbstract::reloadParent(int parentId)
{
    clear();
    loadParent(parentId);
}

void IFaceCacheAbstract::reloadParents(const QList<int>& parentIds)
{
    clear();
    for (int parentId : parentIds)
        loadParent(parentId);
}

// ---- Rows from the list cache ----

namespace {

bool treeRows(const IFaceCacheAbstract& model)
{
    return model.hierarchical && model.listCache && model.listCache->tree;
}

// In parent-row mode 1 the top parent itself is row 0, ahead of the blocks.
int headRows(const IFaceCacheAbstract& model)
{
    return model.parentAsRoot == 1 ? 1 : 0;
}

// The parent row of that mode.
bool isHeadRow(const IFaceCacheAbstract& model, const QModelIndex& index)
{
    return headRows(model) == 1 && index.isValid() && index.row() == 0 && !index.parent().isValid();
}

} // namespace

namespace {

int lengthOf(const ParentListCache* cache, int parentId)
{
    const ParentList* list = cache ? cache->find(parentId) : nullptr;
    return list ? static_cast<int>(list->ids.size()) : 0;
}

bool lists(const ParentListCache* cache, int parentId, int id)
{
    const ParentList* list = cache->find(parentId);
    return list && list->ids.contains(id);
}

} // namespace

int IFaceCacheAbstract::firstRowOf(int parentId) const
{
    const qsizetype at = parents.indexOf(parentId);
    return headRows(*this) + (at >= 0 ? zRowBlocks()[at] : 0);
}

bool IFaceCacheAbstract::zReachable(int id, int* parentId) const
{
    QSet<int> seen{id};
    int current = id;
    for (;;) {
        const ParentList* own = listCache->find(current);
        const int parent = own ? own->parent : -2;
        if (current == id)
            *parentId = parent;
        if (!lists(listCache, parent, current))
            return false;
        if (parents.contains(parent))
            return true;
        if (seen.contains(parent)) {
            warnCyclicLink("rowOfId", parent);
            return false;
        }
        seen.insert(parent);
        current = parent;
    }
}

int IFaceCacheAbstract::rowOfId(int id) const
{
    if (!listCache)
        return -1;
    if (!treeRows(*this)) {
        if (headRows(*this) == 1 && !parents.isEmpty() && parents.first() == id)
            return 0;
        const int at = static_cast<int>(cachedIds().indexOf(id));
        return at < 0 ? at : at + headRows(*this);
    }
    // A loaded parent heads the rows; it is not a row itself.
    if (parents.contains(id))
        return -1;
    int parentId = -2;
    if (!zReachable(id, &parentId))
        return -1;
    const int at = static_cast<int>(listCache->find(parentId)->ids.indexOf(id));
    return parents.contains(parentId) ? firstRowOf(parentId) + at : at;
}

int IFaceCacheAbstract::idOfRow(int row, const QModelIndex& parent) const
{
    if (parent.isValid()) {
        if (isHeadRow(*this, parent))
            return -2;
        const QList<int> children = childIds(static_cast<int>(static_cast<qintptr>(parent.internalId())));
        return row >= 0 && row < children.size() ? children[row] : -2;
    }
    if (headRows(*this) == 1) {
        if (row == 0)
            return parents.value(0, -2);
        --row;
    }
    // The block that holds the row: the last one that starts at or before it.
    const QList<int>& blocks = zRowBlocks();
    if (row < 0 || row >= blocks.last())
        return -2;
    const qsizetype at = std::upper_bound(blocks.begin(), blocks.end() - 1, row) - blocks.begin() - 1;
    const ParentList* list = listCache->find(parents[at]);
    return list ? list->ids.value(row - blocks[at], -2) : -2;
}

int IFaceCacheAbstract::parentIdOf(int id) const
{
    if (!treeRows(*this))
        return -2;
    const ParentList* own = listCache->find(id);
    return own ? own->parent : -2;
}

int IFaceCacheAbstract::rowCountOf(const QModelIndex& parent) const
{
    if (!listCache)
        return 0;
    if (parent.isValid()) {
        // The parent row's children are the rows below it, not its own.
        if (!treeRows(*this) || parent.column() != 0 || isHeadRow(*this, parent))
            return 0;
        return lengthOf(listCache, static_cast<int>(static_cast<qintptr>(parent.internalId())));
    }
    return headRows(*this) + zRowBlocks().last();
}

bool IFaceCacheAbstract::hasChildrenOf(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true;
    return rowCountOf(parent) > 0;
}

// ---- Cells from a row cache ----

IFaceCachedRows::IFaceCachedRows(QObject* parent, int shownColumns)
    : IFaceCacheAbstract(parent), shownColumns(shownColumns)
{
}

int IFaceCachedRows::columnCountOf(const QModelIndex&) const
{
    if (shownColumns >= 0)
        return shownColumns;
    return rowSource ? static_cast<int>(rowSource->columns.size()) : 0;
}

QVariant IFaceCachedRows::cellData(const QModelIndex& index, int role) const
{
    const int id = static_cast<int>(static_cast<qintptr>(index.internalId()));
    if (role == IdRole)
        return id;
    return rowSource ? rowSource->cell(id, index.column()) : QVariant();
}

qint64 IFaceCachedRows::uidOf(int id) const
{
    const IdMap* map = idMap();
    return map ? map->serverId(id) : 0;
}
