// The cache manager's list updates from task results: reference and check columns, subtasks
// by parent, the parent chain, the plan and status digest pages, the user statistics tree,
// task links and the pairs of a task's groups.
#include "cachemanager.h"

#include "cachegant.h"
#include "ifaceabstract.h"
#include "ifacecacheabstract.h"

#include "engine/sqlresult.h"

#include <QMap>

namespace {

// More parents than this in one result, none of them listed yet: a bulk load.
constexpr int bulkParents = 64;

constexpr int groupsColumn = 21;

void appendOnce(QList<int>& list, int id)
{
    if (!list.contains(id))
        list.append(id);
}

// The groups of a task's row: the numbers of column 21 ("3; 5"); empty parts dropped.
QList<int> groupsOf(const RowRef& row)
{
    QList<int> groups;
    const QStringList parts = cellOf(row, groupsColumn).toString().split(QStringLiteral("; "), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        appendOnce(groups, part.toInt());
    return groups;
}

} // namespace

void recordParentChain(ParentListCache& cache, const QList<int>& chain)
{
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const int parent = i + 1 < chain.size() ? chain[i + 1] : 0;
        if (ParentList* entry = cache.lists.findForWrite(chain[i])) {
            if (entry->parent != parent) {
                entry->parent = parent;
                entry->stale = true;
            }
        } else {
            storeParentList(cache, chain[i], parent, {}, QDateTime());
        }
    }
}

// ---- Reference and check columns ----

namespace {

// Brings each asked parent's list to the one the result built, announcing nothing.
void settleColumnLists(CacheManager& manager, ParentListCache* cache, const QList<int>& requested,
                       const QHash<int, QList<int>>& built)
{
    for (int parent : requested) {
        const QList<int> wanted = built.value(parent);
        const ParentList* entry = cache->find(parent);
        if (!entry) {
            manager.setParentList(cache, parent, -2, wanted, QDateTime(), false);
            continue;
        }
        if (wanted.isEmpty()) {
            if (!entry->ids.isEmpty())
                manager.clearChildren(cache, parent, false);
            continue;
        }
        if (entry->ids == wanted)
            continue;
        for (qsizetype n = entry->ids.size() - 1; n >= 0; --n) {
            if (!wanted.contains(cache->find(parent)->ids[n]))
                manager.removeListRow(cache, parent, static_cast<int>(n), false);
        }
        QList<int> missing;
        const QList<int> kept = cache->childIds(parent);
        for (int id : wanted) {
            if (!kept.contains(id))
                missing.append(id);
        }
        manager.appendChildren(cache, parent, missing, false);
    }
}

} // namespace

QList<int> CacheManager::updateRefColumnLists(const QList<int>& requested, const SqlTable& table)
{
    QHash<int, QList<int>> built;
    QList<int> unasked;
    for (const RowRef& row : table.rows) {
        const int g = idMap->localIdOf(cellOf(row, 0).toLongLong());
        const int a = idMap->localIdOf(cellOf(row, 1).toLongLong());
        const int b = idMap->localIdOf(cellOf(row, 2).toLongLong());
        appendOnce(built[a], g);
        appendOnce(built[b], g);
        for (int id : {a, b}) {
            if (!requested.contains(id))
                appendOnce(unasked, id);
        }
    }
    settleColumnLists(*this, listCache(33, QString()), requested, built);
    return unasked;
}

void CacheManager::updateCheckColumnLists(const QList<int>& requested, const SqlTable& table)
{
    QHash<int, QList<int>> built;
    checkRows->rows.grow();
    for (const RowRef& row : table.rows) {
        const int a = idMap->localIdOf(cellOf(row, 2).toLongLong());
        const int c = idMap->localIdOf(cellOf(row, 3).toLongLong());
        appendOnce(built[a], c);
        checkRows->rows.insert({a, c}, CachedRow{row, false});
    }
    settleColumnLists(*this, listCache(34, QString()), requested, built);
}

// ---- Subtasks, plans, status digests, statistics ----

ListChange CacheManager::updateListsByParents(ParentListCache* cache, RowCache* taskRows, const SqlTable& table)
{
    // Each parent's children carry their own rows, so the i-th child is compared with its own
    // row and not with the i-th row of the whole result.
    struct Group {
        QList<int> children;
        QList<qsizetype> at;
        QList<RowRef> rows;
    };
    QMap<int, Group> groups;
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const RowRef& row = table.rows[i];
        const int parent = idMap->localIdOf(cellOf(row, 2).toLongLong());
        const int task = idMap->localIdOf(cellOf(row, 1).toLongLong());
        Group& group = groups[parent];
        group.children.append(task);
        group.at.append(i);
    }
    // Every copy of a row reference takes the process-wide reference lock: each group's rows
    // go once into a list of their size, not through the copies of a growing one.
    for (Group& group : groups) {
        group.rows.reserve(group.at.size());
        for (qsizetype i : std::as_const(group.at))
            group.rows.append(table.rows[i]);
    }
    // The first load of many lists reaches the bound models as one reset: a thousand
    // insertions into a sorting proxy cost far more than one sort of all rows.
    bool bulk = groups.size() > bulkParents;
    for (auto it = groups.constBegin(); bulk && it != groups.constEnd(); ++it)
        bulk = cache->childIds(it.key()).isEmpty();
    const QList<IFaceCacheAbstract*> reset = bulk ? modelsOf(cache) : QList<IFaceCacheAbstract*>();
    for (IFaceCacheAbstract* model : reset)
        model->startReset();
    ListChange out;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        const int parent = it.key();
        int grandParent = -2;
        if (parent == 0)
            grandParent = -1;
        else if (parent != -1 && taskRows && taskRows->contains(parent))
            grandParent = cache->read(parent).parent;
        ListChange change;
        if (bulk) {
            const TimeSource times{it->rows, nullptr, 0};
            if (cache->contains(parent))
                mergeParentList(change, cache, taskRows, false, false, grandParent, parent, it->children, QDateTime(),
                                times, false, false, false);
            else
                loadChildList(change, cache, taskRows, grandParent, parent, it->children, times, QDateTime(), false);
        } else {
            storeChildList(change, cache, taskRows, it->rows, grandParent, parent, it->children);
        }
        out.added += change.added;
        out.changed += change.changed;
        out.removed += change.removed;
    }
    for (IFaceCacheAbstract* model : reset)
        model->finishReset();
    return out;
}

QList<int> CacheManager::setPlanUsers(const QList<int>& users)
{
    ParentListCache* cache = listCache(28, QString());
    if (!cache->contains(0))
        storeParentList(*cache, 0, -1, {}, QDateTime());
    QList<int> wanted;
    for (int user : users)
        appendOnce(wanted, -user);
    cache->entry(0).stale = false;
    QList<int> appended;
    if (wanted.isEmpty()) {
        if (!cache->childIds(0).isEmpty())
            clearChildren(cache, 0, true);
        return appended;
    }
    if (cache->childIds(0) == wanted)
        return appended;
    for (qsizetype n = cache->childIds(0).size() - 1; n >= 0; --n) {
        if (!wanted.contains(cache->find(0)->ids[n]))
            removeListRow(cache, 0, static_cast<int>(n), true);
    }
    const QList<int> kept = cache->childIds(0);
    for (int id : wanted) {
        if (!kept.contains(id))
            appended.append(id);
    }
    appendChildren(cache, 0, appended, true);
    return appended;
}

ListChange CacheManager::updateUserPlan(int userId, const SqlTable& table)
{
    pairKeys->insert(0, {0, 0});
    QList<int> children;
    for (const RowRef& row : table.rows) {
        const int task = idMap->localIdOf(cellOf(row, 1).toLongLong());
        const int pair = pairId(userId, task);
        children.append(pair);
        pairKeys->insert(pair, {task, userId});
    }
    ListChange change;
    storeChildList(change, listCache(28, QString()), nullptr, table.rows, 0, -userId, children);
    return change;
}

ListChange CacheManager::updateStatusDigest(IFaceAbstract* model, const QList<int>& users, const SqlTable& table)
{
    ParentListCache* cache = listCache(19, QString());
    if (statusDigestRows->columns.isEmpty())
        statusDigestRows->columns = table.columns;
    statusDigestIndex->insert(0, 0);
    const bool setMark = model && model->modelKind == 11;
    ListChange out;
    const auto close = [&](int parent, int grandParent, const QList<int>& children, const QList<RowRef>& rows,
                           bool leaves) {
        ListChange change;
        if (cache->contains(parent))
            mergeParentList(change, cache, statusDigestRows, false, setMark, grandParent, parent, children,
                            QDateTime(), TimeSource{rows, nullptr, 2}, false, false, true);
        else
            loadChildList(change, cache, statusDigestRows, grandParent, parent, children, TimeSource{rows, nullptr, 0},
                          QDateTime(), true);
        out.added += change.added;
        out.changed += change.changed;
        out.removed += change.removed;
        if (leaves) {
            for (int child : children) {
                if (!cache->contains(child))
                    storeParentList(*cache, child, parent, {}, QDateTime());
                cache->entry(child).stale = false;
            }
        }
    };

    QList<int> unanswered = users;
    QList<int> rootIds;
    QList<RowRef> rootRows;
    QList<int> children;
    QList<RowRef> childRows;
    int group = 0;
    bool open = false;
    int user = 0;
    statusDigestRows->rows.grow();
    for (const RowRef& row : table.rows) {
        const int m = cellOf(row, 0).toInt();
        const int task = idMap->localIdOf(cellOf(row, 1).toLongLong());
        const int pair = pairId(m, task);
        statusDigestIndex->insert(pair, task);
        statusDigestRows->store(pair, row);
        unanswered.removeAll(m);
        if (!open || m != user) {
            if (open)
                close(group, 0, children, childRows, true);
            children.clear();
            childRows.clear();
            open = true;
            user = m;
            group = pair;
            rootIds.append(pair);
            rootRows.append(row);
        } else {
            children.append(pair);
            childRows.append(row);
        }
    }
    if (open)
        close(group, 0, children, childRows, true);
    for (int h : std::as_const(unanswered)) {
        const int pair = pairId(h, 0);
        statusDigestIndex->insert(pair, 0);
        const RowRef row(new SqlTable::Row{h, 0, QVariant()});
        statusDigestRows->store(pair, row);
        rootIds.append(pair);
        rootRows.append(row);
    }
    close(0, -1, rootIds, rootRows, false);
    return out;
}

void CacheManager::buildUserStatsTree(const QList<QVariant>& users)
{
    ParentListCache* stats = listCache(17, QString());
    ParentListCache* tasks = listCache(11, QString());
    if (!stats->contains(0))
        storeParentList(*stats, 0, -1, {}, QDateTime());
    for (const QVariant& user : users) {
        const int key = -user.toInt();
        if (!stats->contains(key)) {
            storeParentList(*stats, key, 0, {}, QDateTime());
            stats->entry(0).ids.append(key);
        }
    }
    const auto& rows = userReportRows->rows.hash();
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        const int report = it.key();
        if (stats->contains(report))
            continue;
        const int task = idMap->localId(cellOf(it->row, 1).toLongLong());
        const int user = cellOf(it->row, 3).toInt();
        addStatsTreeNode(stats, tasks, report, 0, user, task);
    }
}

// ---- Links ----

QList<int> CacheManager::dropStaleLinks(const QList<int>& present, const QList<int>& requested)
{
    const QSet<int> kept(present.constBegin(), present.constEnd());
    ParentListCache* links = listCache(12, QString());
    ParentListCache* partners = listCache(13, QString());
    QList<int> removed;
    for (int task : requested) {
        if (!links->contains(task))
            continue;
        for (qsizetype n = links->childIds(task).size() - 1; n >= 0; --n) {
            const QList<int> ids = links->childIds(task);
            if (n >= ids.size())
                continue;
            const int link = ids[n];
            if (kept.contains(link))
                continue;
            const int partner = partners->childIds(task).value(n, -2);
            removed.append(link);
            removeListRow(links, task, static_cast<int>(n), true);
            if (n < partners->childIds(task).size())
                removeListRow(partners, task, static_cast<int>(n), true);
            removeLinkPair(links, partners, link, partner, true);
        }
    }
    return removed;
}

void CacheManager::addLinkPair(ParentListCache* links, ParentListCache* partners, int link, int task, int partner,
                               bool notify)
{
    if (const ParentList* entry = links->find(task)) {
        if (entry->ids.contains(link))
            return;
        appendChildren(links, task, {link}, notify);
        appendChildren(partners, task, {partner}, notify);
        return;
    }
    setParentList(links, task, -2, {link}, QDateTime(), notify);
    setParentList(partners, task, -2, {partner}, QDateTime(), notify);
}

void CacheManager::removeLinkPair(ParentListCache* links, ParentListCache* partners, int link, int task, bool notify)
{
    const ParentList* entry = links->find(task);
    const qsizetype n = entry ? entry->ids.indexOf(link) : -1;
    if (n < 0)
        return;
    removeListRow(links, task, static_cast<int>(n), notify);
    if (n < partners->childIds(task).size())
        removeListRow(partners, task, static_cast<int>(n), notify);
}

LinkChanges CacheManager::applyLinkRows(const QList<int>& linkIds, const QList<RowRef>& rows, bool prune)
{
    LinkChanges out;
    out.links.reserve(rows.size());
    ParentListCache* links = listCache(12, QString());
    ParentListCache* partners = listCache(13, QString());
    CacheGant* gant = cacheGant();
    const int root = gant->model && !gant->model->parents.isEmpty() ? gant->model->parents.first() : -2;
    const qsizetype count = qMin(linkIds.size(), rows.size());
    for (qsizetype i = 0; i < count; ++i) {
        const RowRef& row = rows[i];
        const int link = linkIds[i];
        // A link row is (mark, link id, deleted, first task, second task): column 1 is the id
        // that the caller's link ids come from, so the mark is column 0.
        const QDateTime mark = cellOf(row, 0).toDateTime();
        const bool deleted = cellOf(row, 2).toBool();
        const int first = idMap->localIdOf(cellOf(row, 3).toLongLong());
        const int second = idMap->localIdOf(cellOf(row, 4).toLongLong());
        if (deleted) {
            out.deleted.append(link);
            removeLinkPair(links, partners, link, first, first == root);
            removeLinkPair(links, partners, link, second, second == root);
        } else {
            out.links.append({link, first, second});
            addLinkPair(links, partners, link, first, second, first == root);
            addLinkPair(links, partners, link, second, first, second == root);
            ParentListCache* rootLinks = nullptr;
            QVariant partner;
            if (first == root) {
                rootLinks = listCache(15, QString());
                partner = cellOf(row, 4);
            } else if (second == root) {
                rootLinks = listCache(14, QString());
                partner = cellOf(row, 3);
            }
            if (rootLinks) {
                bool fresh = true;
                if (ParentList* entry = rootLinks->lists.findForWrite(link)) {
                    fresh = entry->stale || entry->mark < mark;
                    entry->mark = mark;
                    entry->stale = false;
                } else {
                    // Its partner is fetched now: the entry is current, or every later answer
                    // would fetch the partner again.
                    storeParentList(*rootLinks, link, -2, {}, mark);
                    rootLinks->entry(link).stale = false;
                }
                if (fresh)
                    out.toFetch.append(QString::number(partner.toLongLong()));
            }
        }
        gant->noteLink(first, second, deleted);
    }
    if (prune && links->contains(root) && links->childIds(root) != linkIds) {
        for (qsizetype n = links->childIds(root).size() - 1; n >= 0; --n) {
            if (linkIds.contains(links->childIds(root)[n]))
                continue;
            removeListRow(links, root, static_cast<int>(n), true);
            if (n < partners->childIds(root).size())
                removeListRow(partners, root, static_cast<int>(n), true);
        }
    }
    return out;
}

// ---- Group pairs ----

void CacheManager::updateGroupPairs(ListChange& result, ParentListCache* pairs, RowCache* taskRows,
                                    const QList<int>& tasks, const QList<RowRef>& rows, const QSet<int>& extraGroups,
                                    bool reset, bool notify)
{
    pairKeys->insert(0, {0, 0});
    QList<int> all;
    QList<int> dropped;
    for (int task : tasks) {
        QList<int> groups = groupsOf(taskRows->row(task));
        QList<int> old = taskPairs->values(task);
        std::reverse(old.begin(), old.end());  // values() gives the latest first
        taskPairs->remove(task);
        for (int extra : extraGroups)
            appendOnce(groups, extra);
        if (groups.isEmpty())
            groups.append(-2);
        for (int group : std::as_const(groups)) {
            const int pair = pairId(group, task);
            taskPairs->insert(task, pair);
            pairKeys->insert(pair, {task, group});
            old.removeAll(pair);
            all.append(pair);
        }
        dropped += old;
    }

    if (pairs->contains(0)) {
        if (reset)
            clearChildren(pairs, 0, notify);
    } else {
        storeParentList(*pairs, 0, -1, {}, QDateTime());
    }
    pairs->entry(0).stale = false;

    if (!all.isEmpty()) {
        if (!pairs->childIds(0).isEmpty()) {
            for (int pair : std::as_const(dropped)) {
                const qsizetype n = pairs->childIds(0).indexOf(pair);
                if (n < 0)
                    continue;
                result.removed.append(pairKeys->value(pair).first);
                removeListRow(pairs, 0, static_cast<int>(n), notify);
            }
            const bool timed = !tasks.isEmpty() && cellOf(taskRows->row(tasks.first()), 0).toDateTime().isValid();
            QList<int> appended;
            const QList<int> listed = pairs->childIds(0);
            for (int pair : std::as_const(all)) {
                const int task = pairKeys->value(pair).first;
                if (!listed.contains(pair)) {
                    appended.append(pair);
                    result.added.append(task);
                } else if (timed && pairs->contains(pair)) {
                    const qsizetype at = tasks.indexOf(task);
                    const QDateTime time = cellOf(rows.value(at), 0).toDateTime();
                    ParentList& entry = pairs->entry(pair);
                    if (time != entry.mark) {
                        result.changed.append(task);
                        entry.mark = time;
                    }
                }
            }
            appendChildren(pairs, 0, appended, notify);
        } else {
            for (int pair : std::as_const(all))
                result.added.append(pairKeys->value(pair).first);
            appendChildren(pairs, 0, all, notify);
        }
    }
    removeFromGroupLists(dropped, pairs, notify);
}

void CacheManager::refreshTaskGroupPairs(RowCache* taskRows, const QList<int>& tasks, bool notify)
{
    QList<int> stale;
    for (int task : tasks) {
        QList<int> old = taskPairs->values(task);
        taskPairs->remove(task);
        QList<int> groups = groupsOf(taskRows->row(task));
        if (groups.isEmpty())
            groups.append(-2);
        for (int group : std::as_const(groups)) {
            const int pair = pairId(group, task);
            old.removeAll(pair);
            taskPairs->insert(task, pair);
            pairKeys->insert(pair, {task, group});
        }
        stale += old;
    }
    removeFromGroupLists(stale, nullptr, notify);
}

void CacheManager::removeFromGroupLists(const QList<int>& ids, const ParentListCache* skip, bool notify)
{
    if (ids.isEmpty())
        return;
    for (ParentListCache* cache : std::as_const(namedListCaches2)) {
        if (cache == skip || !cache->contains(0))
            continue;
        for (int id : ids) {
            const qsizetype n = cache->childIds(0).indexOf(id);
            if (n >= 0)
                removeListRow(cache, 0, static_cast<int>(n), notify);
        }
    }
}

QList<qint64> CacheManager::applyProjectDump(const QList<int>& ids, const QList<RowRef>& rows, bool notify)
{
    QList<qint64> toFetch;
    QList<int> gone;
    const qsizetype count = qMin(ids.size(), rows.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (!taskPairs->contains(ids[i]))
            continue;
        const int flags = cellOf(rows[i], 2).toInt();
        if (flags & 0x5) {
            gone += taskPairs->values(ids[i]);
            taskPairs->remove(ids[i]);
        } else {
            toFetch.append(cellOf(rows[i], 0).toLongLong());
        }
    }
    removeFromGroupLists(gone, nullptr, notify);
    return toFetch;
}

QList<int> CacheManager::applyProjectDump(const QList<int>& ids, const QList<RowRef>& rows, const QDateTime& mark)
{
    QList<int> reread;
    ParentListCache* tree = listCache(11, QString());
    const qsizetype count = qMin(ids.size(), rows.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int task = ids[i];
        const int oldParent = tree->read(task).parent;
        const bool gone = (cellOf(rows[i], 2).toLongLong() & 1) != 0;
        const int parent = gone ? -2 : localId(cellOf(rows[i], 1).toLongLong());
        if (oldParent != parent && tree->contains(oldParent)) {
            const qsizetype at = tree->childIds(oldParent).indexOf(task);
            if (at >= 0)
                removeListRow(tree, oldParent, static_cast<int>(at), true);
        }
        if (gone)
            continue;
        reread.append(task);
        if (tree->contains(parent)) {
            if (!tree->childIds(parent).contains(task))
                appendChildren(tree, parent, {task}, true);
            tree->entry(parent).mark = mark;
        }
    }
    return reread;
}
