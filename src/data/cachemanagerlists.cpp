// The cache manager's per-parent lists: edits with their model notices, merges of fresh
// lists, lists from query results and the walks over task trees.
#include "cachemanager.h"

#include "ifacecacheabstract.h"

#include "engine/sqlresult.h"

namespace {

// A list with each id once, in first-seen order, and where each kept id stood.
struct UniqueIds {
    QList<int> ids;
    QList<int> at;
};

UniqueIds uniqueIds(const QList<int>& ids)
{
    UniqueIds out;
    QSet<int> seen;
    seen.reserve(ids.size());
    out.ids.reserve(ids.size());
    out.at.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (seen.contains(ids[i]))
            continue;
        seen.insert(ids[i]);
        out.ids.append(ids[i]);
        out.at.append(static_cast<int>(i));
    }
    return out;
}

QList<int> withoutRepeats(const QList<int>& ids)
{
    return uniqueIds(ids).ids;
}

} // namespace

QVariant TimeSource::timeOf(int i, int id) const
{
    if (marks) {
        const ParentList* entry = marks->find(id);
        return entry ? entry->mark : QDateTime();
    }
    if (i < 0 || i >= rows.size() || !rows[i])
        return QDateTime();
    return rows[i]->value(column);
}

// ---- Notices ----

template <class Open>
QList<IFaceCacheAbstract*> CacheManager::zAnnounce(ParentListCache* cache, int parent, Open open)
{
    QList<IFaceCacheAbstract*> announced;
    const auto it = cacheModels.constFind(cache);
    if (it == cacheModels.constEnd())
        return announced;
    for (IFaceCacheAbstract* model : *it) {
        // A tree shows the list below the parent's row; otherwise the list is the parent's
        // block among the blocks of the loaded parents. A model in tree mode over a flat
        // cache shows its rows flat, as the model itself reads them.
        const bool tree = model->hierarchical && cache->tree;
        const QModelIndex index = tree ? model->indexOfId(parent, 0) : QModelIndex();
        if (!index.isValid() && !model->showsParent(parent))
            continue;
        const int offset = index.isValid() ? 0 : model->firstRowOf(parent);
        if (open(model, index, offset))
            announced.append(model);
    }
    return announced;
}

QList<IFaceCacheAbstract*> CacheManager::announceInsert(ParentListCache* cache, int parent, int count)
{
    const int length = static_cast<int>(cache->childIds(parent).size());
    return zAnnounce(cache, parent, [&](IFaceCacheAbstract* model, const QModelIndex& index, int offset) {
        model->startInsertRows(offset + length, count, index);
        return true;
    });
}

QList<IFaceCacheAbstract*> CacheManager::announceRemove(ParentListCache* cache, int parent, int first, int count)
{
    if (count == -1)
        count = static_cast<int>(cache->childIds(parent).size());
    if (count <= 0)
        return {};
    return zAnnounce(cache, parent, [&](IFaceCacheAbstract* model, const QModelIndex& index, int offset) {
        model->startRemoveRows(offset + first, count, index);
        return true;
    });
}

// ---- Edits ----

void CacheManager::appendChildren(ParentListCache* cache, int parent, const QList<int>& ids, bool notify)
{
    const QList<IFaceCacheAbstract*> announced =
        notify && !ids.isEmpty() ? announceInsert(cache, parent, static_cast<int>(ids.size())) : QList<IFaceCacheAbstract*>();
    if (cache->tree)
        cache->adoptChildren(parent, ids);
    cache->entry(parent).ids += ids;
    for (IFaceCacheAbstract* model : announced)
        model->finishInsertRows();
}

void CacheManager::clearChildren(ParentListCache* cache, int parent, bool notify)
{
    const QList<IFaceCacheAbstract*> announced =
        notify ? announceRemove(cache, parent, 0, -1) : QList<IFaceCacheAbstract*>();
    if (cache->tree) {
        for (int child : cache->childIds(parent))
            cache->dropChildEntry(child, parent);
    }
    ParentList& entry = cache->entry(parent);
    entry.ids.clear();
    entry.stale = false;
    for (IFaceCacheAbstract* model : announced)
        model->finishRemoveRows();
}

void CacheManager::setParentList(ParentListCache* cache, int parent, int grandParent, const QList<int>& ids,
                                 const QDateTime& mark, bool notify)
{
    // The list is replaced as a whole: rows it listed before leave with their own notice.
    if (notify && !cache->childIds(parent).isEmpty()) {
        const QList<IFaceCacheAbstract*> removing = announceRemove(cache, parent, 0, -1);
        cache->entry(parent).ids.clear();
        for (IFaceCacheAbstract* model : removing)
            model->finishRemoveRows();
    }
    const QList<IFaceCacheAbstract*> announced =
        notify && !ids.isEmpty() ? announceInsert(cache, parent, static_cast<int>(ids.size())) : QList<IFaceCacheAbstract*>();
    storeParentList(*cache, parent, grandParent, ids, mark);
    for (IFaceCacheAbstract* model : announced)
        model->finishInsertRows();
}

void CacheManager::removeListRow(ParentListCache* cache, int parent, int index, bool notify)
{
    const QList<IFaceCacheAbstract*> announced =
        notify ? announceRemove(cache, parent, index, 1) : QList<IFaceCacheAbstract*>();
    ParentList& entry = cache->entry(parent);
    const int child = entry.ids.at(index);
    entry.ids.removeAt(index);
    if (cache->tree)
        cache->dropChildEntry(child, parent);
    for (IFaceCacheAbstract* model : announced)
        model->finishRemoveRows();
}

void CacheManager::noteChildEntry(int child, int parent, ParentListCache* cache, const QDateTime& mark,
                                  bool childEntry)
{
    if (!cache->contains(child)) {
        storeParentList(*cache, child, parent, {}, mark);
        return;
    }
    if (childEntry && !cache->read(child).ids.isEmpty())
        cache->markStale(child);
    ParentList& entry = cache->entry(child);
    if (entry.parent != parent) {
        entry.parent = parent;
        entry.stale = true;
    }
    entry.mark = mark;
}

void CacheManager::replaceChildren(ListChange& change, int kind, int parent, const QList<int>& given)
{
    ParentListCache* cache = listCaches.value(kind);
    if (!cache)
        return;
    if (!cache->contains(-1))
        cache->put(-1, ParentList());
    if (!cache->contains(parent))
        return;
    const QList<int> ids = withoutRepeats(given);
    const QList<int> current = cache->childIds(parent);
    if (ids.isEmpty()) {
        if (!current.isEmpty()) {
            change.removed += current;
            clearChildren(cache, parent, true);
        }
        return;
    }
    if (current == ids)
        return;
    const QSet<int> wanted(ids.begin(), ids.end());
    for (qsizetype i = current.size() - 1; i >= 0; --i) {
        if (!wanted.contains(current[i])) {
            change.removed.append(current[i]);
            removeListRow(cache, parent, static_cast<int>(i), true);
        }
    }
    const QList<int> left = cache->childIds(parent);
    if (left.isEmpty()) {
        change.added += ids;
        appendChildren(cache, parent, ids, true);
        return;
    }
    const QSet<int> listed(left.begin(), left.end());
    QList<int> added;
    for (int id : ids) {
        if (!listed.contains(id))
            added.append(id);
    }
    change.added += added;
    if (!added.isEmpty())
        appendChildren(cache, parent, added, true);
}

QList<int> CacheManager::applyTreeRows(const QList<int>& ids, const QList<RowRef>& rows, const QDateTime& mark)
{
    ParentListCache* tree = listCaches[11];
    QList<int> alive;
    const auto unlist = [&](int from, int id) {
        if (ParentList* list = tree->lists.findForWrite(from)) {
            list->ids.removeAll(id);
            list->mark = mark;
        }
    };
    for (qsizetype i = 0; i < ids.size() && i < rows.size(); ++i) {
        const int id = ids[i];
        const RowRef& row = rows[i];
        const int p = ~row ? idMap->localId(row->value(1).toLongLong()) : 0;
        const bool deleted = ~row && (row->value(2).toLongLong() & 1);
        if (!deleted)
            alive.append(id);
        if (tree->contains(id)) {
            if (deleted) {
                tree->lists.remove(id);
                unlist(p, id);
                continue;
            }
            const int old = tree->read(id).parent;
            if (old != -2 && old != p)
                unlist(old, id);
            ParentList& entry = tree->entry(id);
            if (entry.parent != p) {
                entry.parent = p;
                entry.stale = true;
            }
            entry.mark = mark;
            if (ParentList* list = tree->lists.findForWrite(p)) {
                if (!list->ids.contains(id))
                    list->ids.append(id);
                list->mark = mark;
            } else {
                storeParentList(*tree, p, -2, {id}, mark);
            }
            continue;
        }
        if (deleted)
            continue;
        storeParentList(*tree, id, p, {}, mark);
        if (ParentList* list = tree->lists.findForWrite(p)) {
            if (!list->ids.contains(id))
                list->ids.append(id);
        } else {
            storeParentList(*tree, p, -2, {id}, mark);
        }
    }
    return alive;
}

void CacheManager::addOrRemoveChildren(ListChange& change, ParentListCache* cache, RowCache* rows, int parent,
                                       const QList<int>& ids, bool remove)
{
    cache->entry(parent).stale = false;
    if (remove) {
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            const qsizetype at = cache->childIds(parent).indexOf(ids[i]);
            if (at < 0)
                continue;
            change.removed.append(ids[i]);
            removeListRow(cache, parent, static_cast<int>(at), true);
        }
        return;
    }
    const QList<int> fresh = withoutRepeats(ids);
    const QList<int> current = cache->childIds(parent);
    if (current.isEmpty()) {
        if (rows)
            rows->setFlags(fresh, true);
        change.added += fresh;
        appendChildren(cache, parent, fresh, true);
        return;
    }
    const QSet<int> listed(current.begin(), current.end());
    QList<int> added;
    for (int id : fresh) {
        if (listed.contains(id))
            continue;
        added.append(id);
        change.added.append(id);
        change.changed.append(id);
        if (rows)
            rows->setFlag(id, true);
    }
    appendChildren(cache, parent, added, true);
}

// ---- Merges ----

void CacheManager::mergeParentList(ListChange& change, ParentListCache* cache, RowCache* rowSource,
                                   bool updateParent, bool setMark, int grandParent, int parent,
                                   const QList<int>& ids, const QDateTime& mark, const TimeSource& times, bool force,
                                   bool childEntry, bool notify)
{
    {
        ParentList& entry = cache->entry(parent);
        if (cache->tree && parent != -1 && (updateParent || entry.parent < 0))
            entry.parent = grandParent;
        entry.stale = false;
        if (setMark)
            entry.mark = mark;
    }
    const UniqueIds fresh = uniqueIds(ids);
    const QList<int> old = cache->childIds(parent);
    if (fresh.ids.isEmpty()) {
        if (!old.isEmpty()) {
            change.removed += old;
            clearChildren(cache, parent, notify);
        }
        return;
    }
    if (!old.isEmpty() && old != fresh.ids) {
        const QSet<int> wanted(fresh.ids.begin(), fresh.ids.end());
        for (qsizetype i = old.size() - 1; i >= 0; --i) {
            if (!wanted.contains(old[i])) {
                change.removed.append(old[i]);
                removeListRow(cache, parent, static_cast<int>(i), notify);
            }
        }
    }
    const QList<int> left = cache->childIds(parent);
    if (left.isEmpty()) {
        if (rowSource)
            rowSource->setFlags(fresh.ids, true);
        change.added += fresh.ids;
        appendChildren(cache, parent, fresh.ids, notify);
        // Their marks too, or the next answer would find every one of them changed.
        for (qsizetype k = 0; k < fresh.ids.size(); ++k)
            noteChildEntry(fresh.ids[k], parent, cache, times.timeOf(fresh.at[k], fresh.ids[k]).toDateTime(), false);
        return;
    }
    const QSet<int> listed(left.begin(), left.end());
    QList<int> appended;
    for (qsizetype k = 0; k < fresh.ids.size(); ++k) {
        const int child = fresh.ids[k];
        const QDateTime newMark = times.timeOf(fresh.at[k], child).toDateTime();
        if (!listed.contains(child)) {
            change.added.append(child);
            appended.append(child);
        } else if (!force) {
            const ParentList* own = cache->find(child);
            if (own && own->mark == newMark)
                continue;
        }
        change.changed.append(child);
        noteChildEntry(child, parent, cache, newMark, childEntry);
        if (rowSource)
            rowSource->setFlag(child, true);
    }
    if (!appended.isEmpty())
        appendChildren(cache, parent, appended, notify);
}

void CacheManager::loadChildList(ListChange& change, ParentListCache* cache, RowCache* rowSource, int grandParent,
                                 int parent, const QList<int>& ids, const TimeSource& times, const QDateTime& mark,
                                 bool notify)
{
    const UniqueIds fresh = uniqueIds(ids);
    if (rowSource)
        rowSource->setFlags(fresh.ids, true);
    setParentList(cache, parent, grandParent, fresh.ids, mark, notify);
    for (qsizetype k = 0; k < fresh.ids.size(); ++k) {
        const int child = fresh.ids[k];
        noteChildEntry(child, parent, cache, times.timeOf(fresh.at[k], child).toDateTime(), false);
    }
    change.added += fresh.ids;
}

void CacheManager::storeChildList(ListChange& change, ParentListCache* cache, RowCache* rowSource,
                                  const QList<RowRef>& rows, int grandParent, int parent, const QList<int>& ids)
{
    const TimeSource times{rows, nullptr, 0};
    // Removals are announced like the appends: a bound model must never lose a row unseen.
    if (cache->contains(parent))
        mergeParentList(change, cache, rowSource, false, false, grandParent, parent, ids, QDateTime(), times, false,
                        false, true);
    else
        loadChildList(change, cache, rowSource, grandParent, parent, ids, times, QDateTime(), true);
}

void CacheManager::parentInfo(ListChange& change, int kind, ParentListCache* cache, RowCache* rowSource, int parent,
                              const QList<int>& ids, const QList<RowRef>& rows, bool notify, bool force)
{
    int grandParent = -2;
    if (cache->tree) {
        if (parent == 0) {
            grandParent = -1;
        } else if (parent != -1 && rowSource && rowSource->contains(parent)) {
            const int column = rowSource->columnOf(QStringLiteral("parent_uid"));
            if (column >= 0)
                grandParent = idMap->localIdOf(rowSource->cell(parent, column).toLongLong());
        }
    }
    const QDateTime mark = kind == 11 ? taskMtm(parent) : QDateTime();
    const TimeSource times{rows, nullptr, 0};
    if (cache->contains(parent))
        mergeParentList(change, cache, rowSource, false, kind == 11, grandParent, parent, ids, mark, times, force,
                        true, notify);
    else
        loadChildList(change, cache, rowSource, grandParent, parent, ids, times, mark, true);
}

void CacheManager::addStatsTreeNode(ParentListCache* statsTree, ParentListCache* taskTree, int node, int child,
                                    int key, int task)
{
    QSet<int> seen;
    for (;;) {
        if (seen.contains(task)) {
            warnCyclicLink("addStatsTreeNode", task);
            return;
        }
        seen.insert(task);
        const int parentTask = taskTree->read(task).parent;
        const int parentNode = parentTask == 0 ? -key : pairId(key, parentTask);
        reportPairs->insert(parentNode, parentTask);
        storeParentList(*statsTree, node, parentNode, child > 0 ? QList<int>{child} : QList<int>(), QDateTime());
        if (child <= 0)
            statsTree->entry(node).stale = false;
        if (ParentList* above = statsTree->lists.findForWrite(parentNode)) {
            above->ids.append(node);
            return;
        }
        if (parentTask <= 0)
            return;
        child = node;
        node = parentNode;
        task = parentTask;
    }
}

QSet<int>& CacheManager::cacheNewRows(QSet<int>& ids, RowCache* rows, const SqlTable& result)
{
    if (rows->columns.isEmpty())
        rows->columns = result.columns;
    rows->rows.grow();
    for (const RowRef& row : result.rows) {
        if (!row)
            continue;
        const int id = idMap->localIdOf(row->value(0).toLongLong());
        if (rows->contains(id))
            continue;
        ids.insert(id);
        rows->store(id, row);
    }
    return ids;
}

// ---- Task trees ----

QList<int> CacheManager::childListsToReload(QList<int>& result, IFaceCacheAbstract* model, ParentListCache* cache,
                                            RowCache* taskRows, int taskId, const SqlTable& taskResult, bool force)
{
    result.clear();
    if (!cache->contains(taskId)) {
        if (taskRows)
            taskRows->setFlag(taskId, true);
        storeParentList(*cache, taskId, -2, {}, QDateTime());
        result.append(taskId);
        return result;
    }
    if (taskResult.rows.isEmpty()) {
        if (!cache->childIds(taskId).isEmpty())
            clearChildren(cache, taskId, true);
        cache->entry(taskId).stale = false;
        return result;
    }
    if (cache->read(taskId).stale) {
        result.append(taskId);
        return result;
    }
    const RowRef& first = taskResult.rows.first();
    const QVariant newMark = ~first ? first->value(0) : QVariant();
    const QVariant oldMark = taskRows ? taskRows->cell(taskId, 0) : QVariant();
    if (newMark == oldMark && !force)
        return result;
    result.append(taskId);
    if (taskRows)
        taskRows->setFlag(taskId, true);
    if (model && model->parentAsRoot == 1) {
        const QModelIndex top = model->index(0, 0);
        if (top.isValid())
            emitRowChanged(model, top);
    }
    if (cache->tree)
        cache->markStale(taskId);
    return result;
}

QList<int> CacheManager::propagateFactDates(ParentListCache* cache, RowCache* dateRows, int taskId,
                                            const RowRef& factRow)
{
    QList<int> answer;
    if (!factRow)
        return answer;
    const QDateTime start = factRow->value(0).toDateTime();
    const QDateTime finish = factRow->value(1).toDateTime();
    QSet<int> seen{taskId};
    int task = taskId;
    for (;;) {
        const int parent = cache->read(task).parent;
        if (parent <= 0)
            break;
        if (seen.contains(parent)) {
            warnCyclicLink("propagateFactDates", parent);
            break;
        }
        seen.insert(parent);
        RowRef parentRow = dateRows->row(parent);
        if (!parentRow) {
            parentRow = RowRef(new QList<QVariant>{QDateTime(), QDateTime()});
            dateRows->store(parent, parentRow);
        }
        if (parentRow->size() < 2)
            parentRow->resize(2);
        bool listed = false;
        const QDateTime parentStart = parentRow->at(0).toDateTime();
        if (!start.isNull() && (parentStart.isNull() || parentStart > start)) {
            (*parentRow)[0] = start;
            answer.append(task);
            listed = true;
        }
        const QDateTime parentFinish = parentRow->at(1).toDateTime();
        if ((finish.isNull() && !parentFinish.isNull()) || parentFinish.isNull() || parentFinish < finish) {
            bool everyChildDone = true;
            if (!finish.isNull()) {
                for (int child : cache->childIds(parent)) {
                    const QDateTime childFinish = dateRows->cell(child, 1).toDateTime();
                    if (childFinish.isNull() || childFinish > finish) {
                        everyChildDone = false;
                        break;
                    }
                }
            }
            if (everyChildDone && parentFinish != finish) {
                (*parentRow)[1] = finish;
                if (!listed)
                    answer.append(task);
            }
        }
        task = parent;
    }
    return answer;
}
