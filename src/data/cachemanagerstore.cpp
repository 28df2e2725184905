// The cache manager's store operations: task rows and their columns, plain, child and grouped
// result rows, tag columns, user report statistics, attachment records, covered intervals and
// the small lookups the result handlers fill.
#include "cachemanager.h"

#include "cachedbmodels.h"
#include "ifaceabstract.h"
#include "ifacecacheabstract.h"
#include "qmodelabstract.h"

#include "engine/sqlresult.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <QMetaType>

#include <algorithm>

namespace {

constexpr int namedRowCapacity = 10000;
// Separates the values of a multi-valued tag while they are gathered.
const QString valueSeparator = QStringLiteral("-%*%-");

// Task row columns read here.
constexpr int parentColumn = 2;
constexpr int progressColumn = 12;
constexpr int plannedColumn = 13;
constexpr int flagsColumn = 17;
constexpr int projectColumn = 24;
constexpr int budgetColumn = 28;

const QStringList statsColumns = {"budget", "status", "progress", "planned hours", "COLUMN_USTATS_PLANNED_COUNT",
                                  "overdue", "expired", "report rating", "likes", "dislikes", "user rating",
                                  "COUNT_REPORTS", "finish"};

bool flagBit(const RowRef& row, int column, int bit)
{
    return (static_cast<quint64>(cellOf(row, column).toLongLong()) >> bit) & 1u;
}

QVariant plus(const QVariant& a, double b)
{
    return a.toDouble() + b;
}

QVariant plusInt(const QVariant& a, qint64 b)
{
    return a.toLongLong() + b;
}

} // namespace

QList<qint64> toIdList(const QList<QVariant>& values)
{
    QList<qint64> ids;
    ids.reserve(values.size());
    for (const QVariant& value : values)
        ids.append(value.toLongLong());
    return ids;
}

// ---- Task rows and columns ----

void CacheManager::storeTaskRows(const QList<int>& ids, const SqlTable& table)
{
    if (table.rows.size() < ids.size())
        throw Vimu::errOutOfRange(Vimu::String("Task rows: %1 ids for %2 rows").a(ids.size()).a(table.rows.size()));
    taskRowCache->rows.grow();
    for (qsizetype i = 0; i < ids.size(); ++i)
        taskRowCache->store(ids[i], table.rows[i]);
    if (taskRowCache->columns.isEmpty())
        adoptColumns(taskRowCache->columns, table, true);
    emit taskRowsStored(ids);
}

void CacheManager::storeTaskRow(int id, const SqlTable& table)
{
    storeTaskRows({id}, table);
}

void CacheManager::adoptColumns(QStringList& columns, const SqlTable& table, bool notify)
{
    if (!columns.isEmpty())
        return;
    const int count = static_cast<int>(table.columns.size());
    QList<QModelAbstract*> told;
    if (notify && count > 0) {
        for (IFaceCacheAbstract* model : std::as_const(taskModels)) {
            model->startInsertColumns(0, count, QModelIndex());
            told.append(model);
        }
    }
    columns = table.columns;
    for (QModelAbstract* model : std::as_const(told))
        model->finishInsertColumns();
}

// ---- Result rows ----

void CacheManager::cacheResultRows(RowCache* cache, const QList<int>& ids, const SqlTable& table, bool notify)
{
    adoptColumns(cache->columns, table, notify);
    cache->rows.grow();
    const qsizetype count = qMin(ids.size(), table.rows.size());
    for (qsizetype i = 0; i < count; ++i)
        cache->store(ids[i], table.rows[i]);
}

void CacheManager::cacheChildRows(IFaceAbstract* model, RowCache* cache, const QList<int>& ids, const SqlTable& table)
{
    adoptColumns(cache->columns, table, false);
    cache->rows.grow();
    const qsizetype count = qMin(ids.size(), table.rows.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Column 1 names the message; column 0 is its time mark.
        const int shown = idMap->localId(cellOf(table.rows[i], 1).toLongLong());
        bool announced = false;
        if (model && shown != 0) {
            const QModelIndex index = model->indexOfId(shown);
            if (index.isValid() && model->rowCount(index) == 0) {
                model->startInsertRows(0, 2, index);
                announced = true;
            }
        }
        cache->store(ids[i], table.rows[i]);
        if (announced)
            model->finishInsertRows();
    }
}

ListChange CacheManager::groupResultRows(IFaceAbstract* model, ParentListCache* owners, GroupCache* groups,
                                         const QList<int>& askedOwners, const SqlTable& table)
{
    ListChange out;
    adoptColumns(groups->columns, table, false);
    QList<int> unanswered = askedOwners;

    const auto ownerIndex = [&](int owner) {
        const QModelIndex index = model ? model->indexOfId(owner) : QModelIndex();
        return index.isValid() && model->rowCount(index) > 1 ? index : QModelIndex();
    };
    // The owner's kind rows go from its old list to `kinds`: the dropped ones are removed
    // and the added ones inserted where they stand, each step announced on its own.
    const auto updateOwner = [&](int owner, const QList<int>& kinds) {
        const QModelIndex index = ownerIndex(owner);
        if (owners->contains(owner)) {
            QList<int>& current = owners->entry(owner).ids;
            for (qsizetype i = current.size() - 1; i >= 0; --i) {
                if (kinds.contains(current[i]))
                    continue;
                const AttachmentRecord record = attachmentRecord(owner, current[i]);
                out.removed.append(record.fileId);
                if (index.isValid())
                    model->startRemoveRows(2 + static_cast<int>(i), 1, index);
                current.removeAt(i);
                if (index.isValid())
                    model->finishRemoveRows();
            }
            for (qsizetype j = 0; j < kinds.size(); ++j) {
                if (j < current.size() && current[j] == kinds[j])
                    continue;
                const qsizetype there = current.indexOf(kinds[j]);
                if (there >= 0) {
                    if (index.isValid())
                        model->startRemoveRows(2 + static_cast<int>(there), 1, index);
                    current.removeAt(there);
                    if (index.isValid())
                        model->finishRemoveRows();
                }
                if (index.isValid())
                    model->startInsertRows(2 + static_cast<int>(j), 1, index);
                current.insert(j, kinds[j]);
                if (index.isValid())
                    model->finishInsertRows();
            }
            owners->entry(owner).stale = false;
        } else {
            const bool announce = index.isValid() && !kinds.isEmpty();
            if (announce)
                model->startInsertRows(2, static_cast<int>(kinds.size()), index);
            storeParentList(*owners, owner, -2, kinds, QDateTime());
            owners->entry(owner).stale = false;
            if (announce)
                model->finishInsertRows();
        }
    };

    groups->rows.grow();
    QList<RowRef> group;
    QList<int> kinds;
    const qsizetype count = table.rows.size();
    for (qsizetype i = 0; i < count; ++i) {
        const RowRef& row = table.rows[i];
        const int owner = idMap->localId(cellOf(row, 1).toLongLong());
        const int kind = cellOf(row, 3).toInt();
        group.append(row);
        const bool last = i + 1 == count;
        const int nextOwner = last ? 0 : idMap->localId(cellOf(table.rows[i + 1], 1).toLongLong());
        const int nextKind = last ? 0 : cellOf(table.rows[i + 1], 3).toInt();
        if (last || nextOwner != owner || nextKind != kind) {
            groups->rows.insert(groupKey(kind, owner), RowGroup{group, false});
            group.clear();
            if (!kinds.contains(kind))
                kinds.append(kind);
        }
        if (last || nextOwner != owner) {
            updateOwner(owner, kinds);
            unanswered.removeAll(owner);
            kinds.clear();
        }
    }

    for (int owner : std::as_const(unanswered)) {
        const ParentList* entry = owners->find(owner);
        if (!entry)
            continue;
        const QList<int> old = entry->ids;
        const QModelIndex index = ownerIndex(owner);
        if (index.isValid() && !old.isEmpty())
            model->startRemoveRows(2, static_cast<int>(old.size()), index);
        for (int kind : old)
            out.removed.append(attachmentRecord(owner, kind).fileId);
        owners->lists.remove(owner);
        if (index.isValid() && !old.isEmpty())
            model->finishRemoveRows();
    }
    return out;
}

void CacheManager::storeTaskPropertyRows(ParentListCache* cache, GroupCache* groups, int task, int queryId,
                                         const SqlTable& table)
{
    const QDateTime mtm = taskMtm(task);
    if (const ParentList* entry = cache->find(task)) {
        if (entry->stale || entry->mark < mtm)
            cache->lists.remove(task);
    }
    if (const ParentList* entry = cache->find(task)) {
        if (!entry->ids.contains(queryId))
            appendChildren(cache, task, {queryId}, true);
    } else {
        setParentList(cache, task, -2, {queryId}, mtm, true);
    }
    adoptColumns(groups->columns, table, false);
    groups->rows.grow();
    groups->rows.insert(groupKey(queryId, task), RowGroup{table.rows, false});
}

// ---- Tag columns ----

TagColumnChange CacheManager::importResultRows(qint64 tagId, PairRowCache* cache, const QList<int>& asked,
                                               const SqlTable& table, bool periodTag)
{
    TagColumnChange out;
    const RowRef tag = cacheDbModels->tagRow(tagId);
    const int kind = ~tag ? cellOf(tag, 2).toInt() : -1;
    const qint64 universe = ~tag ? cellOf(tag, 4).toLongLong() : -2;
    const int tagKey = static_cast<int>(tagId);
    adoptColumns(cache->columns, table, false);
    cache->rows.grow();
    out.listed.reserve(table.rows.size());

    if (kind == 4 || kind == 6) {
        QMap<qint64, RowRef> merged;
        QHash<qint64, int> localOf;
        for (const RowRef& row : table.rows) {
            const qint64 serverId = cellOf(row, 0).toLongLong();
            const int local = idMap->localIdOf(serverId);
            out.listed.append(local);
            localOf.insert(serverId, local);
            const auto it = merged.constFind(serverId);
            if (it == merged.constEnd()) {
                merged.insert(serverId, row);
                continue;
            }
            SqlTable::Row& first = widened(it.value(), 2);
            first[1] = first[1].toString() + valueSeparator + cellOf(row, 1).toString();
        }
        for (auto it = merged.constBegin(); it != merged.constEnd(); ++it) {
            SqlTable::Row& cells = widened(it.value(), 2);
            QStringList parts = cells[1].toString().split(valueSeparator, Qt::SkipEmptyParts);
            if (parts.size() > 1) {
                std::stable_sort(parts.begin(), parts.end(),
                                 [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
                cells[1] = parts.join(QStringLiteral("; "));
            }
            cache->rows.insert({tagKey, localOf.value(it.key())}, CachedRow{it.value(), false});
        }
    } else {
        for (const RowRef& row : table.rows) {
            const int local = idMap->localIdOf(cellOf(row, 0).toLongLong());
            out.listed.append(local);
            if ((kind == 0 || kind == 2) && row->size() > 1) {
                SqlTable::Row& cells = *row.operator->();
                cells[1].convert(QMetaType(kind == 0 ? QMetaType::Int : QMetaType::Double));
            }
            cache->rows.insert({tagKey, local}, CachedRow{row, false});
        }
    }

    const QSet<int> listed(out.listed.constBegin(), out.listed.constEnd());
    for (int task : asked) {
        const QPair<int, int> key(tagKey, task);
        if (periodTag) {
            const RowRef row = taskRowCache->row(task);
            if (~row && projectUniverses.value(cellOf(row, projectColumn).toLongLong(), -2) == universe) {
                taskSegments->remove(task);
                const CachedRow* value = cache->rows.find(key);
                const QString text = value ? cellOf(value->row, 1).toString() : QString();
                if (!text.isEmpty()) {
                    TaskPeriods periods;
                    periods.parse(text);
                    taskSegments->insert(task, periods);
                }
            }
        }
        if (!listed.contains(task) && cache->rows.remove(key))
            out.lost.append(task);
    }
    return out;
}

// ---- Status history ----

void CacheManager::statusesOfKind(QSet<qint64>& out, int kind, const QVariant& universe) const
{
    const auto take = [&](const RowRef& row) {
        if (cellOf(row, 2).toInt() == kind && cellOf(row, 7) == universe)
            out.insert(cellOf(row, 0).toLongLong());
    };
    if (const IFaceSqlTable* statuses = cacheDbModels->heldModel(DbModelKind::StatusesDel)) {
        for (int row = 0; row < statuses->rowCount(); ++row)
            take(statuses->rowRef(row));
    }
    for (const RowRef& row : std::as_const(cacheDbModels->statusRows))
        take(row);
}

GanttRowsChange CacheManager::importGanttRows(qint64 project, const QSet<int>& rollUp, const SqlTable& table)
{
    GanttRowsChange out;
    adoptColumns(ganttRows->columns, table, false);
    if (factRows->columns.isEmpty())
        factRows->columns = QStringList{QStringLiteral("fact start"), QStringLiteral("fact finish")};

    QSet<qint64> starts;
    QSet<qint64> finishes;
    if (!table.rows.isEmpty()) {
        const QVariant universe = projectUniverses.value(project, -2);
        statusesOfKind(starts, 2, universe);
        statusesOfKind(finishes, 3, universe);
    }

    ganttRows->rows.grow();
    factRows->rows.grow();
    const qsizetype count = table.rows.size();
    for (qsizetype i = 0; i < count;) {
        const int task = idMap->localId(cellOf(table.rows[i], 1).toLongLong());
        const RowGroup* cached = ganttRows->rows.find(task);
        QList<RowRef> history = cached ? cached->rows : QList<RowRef>();
        const RowRef fact = factRows->row(task);
        QDateTime start = cellOf(fact, 0).toDateTime();
        QDateTime finish = cellOf(fact, 1).toDateTime();
        // One run of rows per task; a task's rows that come apart start a second run, which
        // continues from what the first one stored.
        for (; i < count && idMap->localId(cellOf(table.rows[i], 1).toLongLong()) == task; ++i) {
            const RowRef& row = table.rows[i];
            const QDateTime time = cellOf(row, 0).toDateTime();
            const qint64 status = cellOf(row, 2).toLongLong();
            if (finishes.contains(status)) {
                if (finish.isNull() || finish < time)
                    finish = time;
            } else {
                if (starts.contains(status) && (start.isNull() || start > time))
                    start = time;
                finish = QDateTime();
            }
            history.append(row);
        }
        ganttRows->rows.insert(task, RowGroup{history, false});
        factRows->store(task, RowRef(new SqlTable::Row{start, finish}));
    }

    ParentListCache* tree = listCache(11, QString());
    // In id order, so the answer does not depend on the set's hashing.
    QList<int> ordered(rollUp.constBegin(), rollUp.constEnd());
    std::sort(ordered.begin(), ordered.end());
    for (int task : std::as_const(ordered)) {
        out.changed.append(task);
        out.rolledUp += propagateFactDates(tree, factRows, task, factRows->row(task));
    }
    return out;
}

// ---- User report statistics ----

QSet<qint64> CacheManager::importUserReports(RowCache* cache, const QList<int>& tasks, int userId,
                                             const SqlTable& table, bool notify)
{
    if (cache->columns.isEmpty()) {
        SqlTable named;
        named.columns = table.columns + statsColumns;
        adoptColumns(cache->columns, named, notify);
    }
    QSet<qint64> statuses;
    reportPairs->insert(0, 0);
    cache->rows.grow();
    const qsizetype count = qMin(tasks.size(), table.rows.size());
    for (qsizetype i = 0; i < count; ++i) {
        const RowRef& r = table.rows[i];
        const int task = tasks[i];
        const int pair = pairId(userId, task);
        reportRowPairs->insert(cellOf(r, 0).toLongLong(), pair);
        const RowRef stats = cache->row(pair);
        if (~stats) {
            SqlTable::Row& q = widened(stats, 18);
            for (int c = 4; c <= 6; ++c)
                q[c] = plus(q[c], cellOf(r, c).toDouble() / 60);
            const QDateTime time = cellOf(r, 7).toDateTime();
            if (time > q[12].toDateTime())
                q[12] = cellOf(r, 7);
            q[13] = plus(q[13], cellOf(r, 8).toDouble());
            q[14] = plusInt(q[14], 1);
        } else {
            SqlTable::Row q(18);
            for (int c = 0; c <= 3; ++c)
                q[c] = cellOf(r, c);
            for (int c = 4; c <= 6; ++c)
                q[c] = cellOf(r, c).toDouble() / 60;
            q[11] = 0;
            q[12] = cellOf(r, 7);
            q[13] = cellOf(r, 8);
            q[14] = 1;
            cache->store(pair, RowRef(new SqlTable::Row(q)));
            reportPairs->insert(pair, task);
        }
        statuses.insert(cellOf(r, 2).toLongLong());
    }
    reportPairs->insert(-userId, 0);
    return statuses;
}

void CacheManager::addReportLikes(RowCache* cache, const SqlTable& table)
{
    for (const RowRef& row : table.rows) {
        const int pair = reportRowPairs->value(cellOf(row, 0).toLongLong(), 0);
        const RowRef stats = pair != 0 ? cache->row(pair) : RowRef();
        if (!stats)
            continue;
        SqlTable::Row& q = widened(stats, 18);
        q[16] = plusInt(q[16], cellOf(row, 1).toLongLong());
        q[17] = plusInt(q[17], cellOf(row, 2).toLongLong());
    }
}

void CacheManager::addUserStats(SqlTable::Row& q, const SqlTable::Row& p, const SqlTable::Row& t)
{
    while (q.size() < 18)
        q.append(QVariant());
    const auto at = [](const SqlTable::Row& row, int c) { return row.value(c); };
    q[3] = at(p, 3).toLongLong();
    for (int c = 4; c <= 6; ++c)
        q[c] = plus(q[c], at(p, c).toDouble());
    q[7] = plus(q[7], at(t, budgetColumn).toDouble());
    q[9] = plus(q[9], at(t, plannedColumn).toDouble());
    if ((static_cast<quint64>(at(t, flagsColumn).toLongLong()) >> 59) & 1u)
        q[10] = plus(q[10], at(t, progressColumn).toDouble());
    q[11] = plusInt(q[11], at(p, 11).toLongLong());
    const QVariant finish = at(p, 15);
    if (!finish.isNull() && (q[15].isNull() || q[15].toDateTime() < finish.toDateTime()))
        q[15] = finish;
    if (q[12].toDateTime() < at(p, 12).toDateTime())
        q[12] = at(p, 12);
    q[16] = plusInt(q[16], at(p, 16).toLongLong());
    q[17] = plusInt(q[17], at(p, 17).toLongLong());
    q[14] = plusInt(q[14], at(p, 14).toLongLong());
    q[13] = plus(q[13], at(p, 13).toDouble());
}

void CacheManager::rollUpUserStats(ParentListCache* cache, RowCache* rows, int taskId, const SqlTable::Row& source,
                                   const SqlTable::Row& task)
{
    QSet<int> seen{taskId};
    int current = taskId;
    for (;;) {
        const int parent = cache->read(current).parent;
        if (parent <= 0 || parent == current)
            break;
        if (seen.contains(parent)) {
            warnCyclicLink("rollUpUserStats", parent);
            break;
        }
        seen.insert(parent);
        RowRef target = rows->row(parent);
        if (!target) {
            target = RowRef(new SqlTable::Row(18));
            rows->store(parent, target);
        }
        addUserStats(*target.operator->(), source, task);
        current = parent;
    }
}

// ---- Attachment records ----

AttachmentRecord CacheManager::attachmentRecord(int owner, int group) const
{
    AttachmentRecord record;
    const RowGroup* rows = attachmentGroups->rows.find(groupKey(group, owner));
    if (!rows)
        return record;
    record.messageId = owner;
    record.groupId = group;
    const auto fileFields = [&](const RowRef& row) {
        record.fileId = idMap->localId(cellOf(row, 10).toLongLong());
        record.text = cellOf(row, 9).toString();
        record.created = cellOf(row, 0).toDateTime();
        record.size = cellOf(row, 7).toLongLong();
        record.flags = cellOf(row, 11).toInt();
    };
    for (qsizetype i = 0; i < rows->rows.size(); ++i) {
        const RowRef& row = rows->rows[i];
        const QString text = cellOf(row, 5).toString().toUpper();
        const QVariant cell = cellOf(row, 6);
        const int type = cell.isValid() ? cell.toInt() : -1;
        switch (type) {
        case 0:
            fileFields(row);
            record.fileIndex = static_cast<int>(i);
            record.hash = text;
            record.name = cellOf(row, 8).toString();
            break;
        case 1: case 2: case 3:
            if (!text.isEmpty())
                record.thumbHashes.append(text);
            break;
        case 4:
            record.reviewIndex = static_cast<int>(i);
            record.reviewHash = text;
            break;
        case 5: {
            fileFields(row);
            record.linkIndex = static_cast<int>(i);
            const QString path = cellOf(row, 8).toString();
            record.name = mapDirectoryPath ? mapDirectoryPath(path) : path;
            break;
        }
        case 6:
            record.extraHash = text;
            break;
        default:
            Vimu::printWarning("CacheManager", Vimu::String("Tag attach type is not support: %1").a(type));
            break;
        }
    }
    if (record.name.isEmpty())
        return AttachmentRecord();
    return record;
}

// ---- Covered intervals ----

bool CacheManager::coverInterval(int key, const QPair<double, double>& interval)
{
    const double s = interval.first;
    const double e = interval.second;
    auto it = intervalSets.find(key);
    if (it == intervalSets.end()) {
        intervalSets.insert(key, {interval});
        return false;
    }
    QList<QPair<double, double>>& set = it.value();
    const auto meets = [&](double d, double f) {
        return d == s || f == e || (d != f && d < e && e < f) || (d != f && d < s && s < f)
            || (s != e && s < f && f < e) || (s != e && s < d && d < e) || (s == e && d <= e && e <= f)
            || (d == f && s <= f && f <= e);
    };
    const auto insertSorted = [&set](const QPair<double, double>& value) {
        const auto at = std::lower_bound(set.begin(), set.end(), value);
        if (at == set.end() || *at != value)
            set.insert(at, value);
    };
    for (qsizetype i = 0; i < set.size(); ++i) {
        const double d = set[i].first;
        const double f = set[i].second;
        if (!meets(d, f))
            continue;
        if (s >= d && f >= e)
            return true;
        const QPair<double, double> joined(qMin(d, s), qMax(f, e));
        if (joined != set[i]) {
            set.removeAt(i);
            insertSorted(joined);
        }
        return false;
    }
    insertSorted(interval);
    return false;
}

// ---- Small lookups ----

bool CacheManager::isRootTask(int id) const
{
    if (taskRowCache->columns.isEmpty())
        return true;
    const RowRef row = taskRowCache->row(id);
    return !row || cellOf(row, parentColumn).toLongLong() == 0;
}

bool CacheManager::taskHasFlag61(int id) const
{
    if (taskRowCache->columns.isEmpty())
        return false;
    const RowRef row = taskRowCache->row(id);
    return ~row && flagBit(row, flagsColumn, 61);
}

RowCache* CacheManager::rowCache(int kind, const QString& name)
{
    if (kind == 2) {
        RowCache*& cache = namedRowCaches[name];
        if (!cache)
            cache = new RowCache(namedRowCapacity);
        return cache;
    }
    if (kind < 0 || kind >= kindRowCaches.size())
        throw Vimu::errOutOfRange(Vimu::String("Row cache kind %1").a(kind));
    return kindRowCaches[kind];
}

QSet<int> CacheManager::withReferences(const QList<int>& ids) const
{
    QSet<int> out;
    for (int id : ids) {
        const qint64 serverId = idMap->serverId(id);
        if (const qint64* value = references.find(serverId))
            out.insert(idMap->localId(*value));
        out.insert(id);
    }
    if (!ids.isEmpty()) {
        for (auto it = references.hash().constBegin(); it != references.hash().constEnd(); ++it)
            out.insert(idMap->localId(it.key()));
    }
    return out;
}

void CacheManager::setTasksProject(const QList<int>& ids, qint64 project)
{
    taskProjects->grow();
    for (int id : ids)
        taskProjects->insert(id, project);
}
