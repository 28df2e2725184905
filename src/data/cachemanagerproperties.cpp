// The result and error operations of the task-property and planned-page receivers.
//
// Both load in two steps like the other receivers: a list answer returns the ids whose rows
// must be read next, a row answer names what it refers to that is not cached yet. A failed
// change is told to the model as errorUpdated with the procedure that failed, so it can put
// the edited value back; a failed read is not.
#include "cachemanager.h"

#include "cachegant.h"
#include "ifacetasks.h"
#include "ifacetaskspagesplanned.h"
#include "qmodelabstract.h"
#include "receivers_p.h"

#include "catalogue/querycatalogue.h"
#include "engine/vimuqt.h"

#include <zovariants.h>

#include <vimu/log.h>

using namespace receivers;

namespace {

QStringList textsOf(const QList<qint64>& ids)
{
    QStringList out;
    for (qint64 id : ids)
        out << QString::number(id);
    return out;
}

QStringList textParam(const PSql::Params& params, size_t i)
{
    return textsOf(listParam(params, i));
}

// The server ids of columns 3 and 4 (3 first, each in row order) that are not requested,
// each once: the linked tasks to read next.
QList<qint64> linkedNotRequested(const SqlTable& table, const QList<qint64>& requested)
{
    QList<qint64> out;
    for (int column : {3, 4})
        for (qint64 id : columnIds(table, column))
            if (id && !requested.contains(id) && !out.contains(id))
                out.append(id);
    return out;
}

// The first non-reading procedure of a failed query: the change the model must take back.
void reportFailedChange(IFaceCacheAbstract* model, const CSql::QueryRef& query)
{
    if (!query)
        return;
    for (int id : std::as_const(query->procedures)) {
        const int kind = procedureKind(id);
        if (kind != QueryCatalogueEntry::ListRead && kind != QueryCatalogueEntry::Read) {
            emit model->errorUpdated(id);
            return;
        }
    }
}

// A procedure whose answer these receivers do not take.
void noteNotReceived(const CSql::QuerySender& sender, int queryId, int kind)
{
    note(sender, QStringLiteral("Warning - Procedure %1 type %2 is not receive").arg(queryId).arg(kind));
}

// The reference column's rows, and the references they name.
void storeRefColumnRows(CacheManager* cache, const SqlTable& table)
{
    cache->cacheResultRows(cache->refColumnRows, cache->localIds(columnIds(table, 0)), table, false);
    for (const RowRef& row : table.rows)
        cache->setReference(cellOf(row, 0).toLongLong(), cellOf(row, 1).toLongLong());
}

void emitGroupChanged(IFaceCacheAbstract* model, int group)
{
    if (model->parents.isEmpty())
        return;
    const QModelIndex index = model->indexOfId(group);
    if (index.isValid())
        emitRowChanged(model, index);
}

} // namespace

void IFaceTasksPagesPlanned::setTaskIds(const QList<int>& ids)
{
    if (ids == taskIds)
        return;
    beginResetModel();
    taskIds = ids;
    if (listCache)
        storeParentList(*listCache, parents.value(0, 0), -2, ids, QDateTime());
    endResetModel();
}

namespace CSql {

template <>
Vimu::Variant QueryReceiver<IFaceTasksProp>::result(int tag, const SqlTableRef& tableRef, int queryId,
                                                    const PSql::Params& params)
{
    CacheManager* cache = cacheManager;
    if (!cache || !tableRef)
        return Vimu::Variant();
    const SqlTable& table = *tableRef;
    const int kind = procedureKind(queryId);
    const bool empty = table.rows.isEmpty();
    const auto storeGroup = [&](int task, int group) {
        cache->storeTaskPropertyRows(listCache, cache->tagTaskGroups, task, group, table);
    };

    switch (kind) {
    case QueryCatalogueEntry::Create:
        if (queryId == assignUsersProcedure)
            emit cache->taskRowsStored(cache->idMap->localIds(listParam(params, 0)));
        return Vimu::Variant();

    case QueryCatalogueEntry::Change:
        if (queryId == linkDelete) {
            if (empty) {
                Vimu::printError(objectErrorText(Vimu::String("Result array is null")));
                return Vimu::Variant();
            }
            CacheGant::UndoEntry entry;
            entry.kind = CacheGant::RestoreLinks;
            entry.ids = cache->idMap->localIds(columnIds(table, 0));
            cache->cacheGant()->pushUndo(entry);
        }
        return Vimu::Variant();

    case QueryCatalogueEntry::ListRead: {
        if (queryId == taskRefresh) {
            if (!isListPending(tag))
                return Vimu::Variant();
            if (!empty) {
                const RowRef& row = table.rows.first();
                const qint64 uid = cellOf(row, 1).toLongLong();
                SqlTable first;
                first.columns = table.columns;
                first.rows = {row};
                cache->storeTaskRow(cache->localId(uid), first);
                emit refreshed(uid, cellOf(row, 0).toDateTime());
            } else {
                emit refreshed(-firstParam(params), QDateTime());
            }
            finishPendingList(tag);
            return Vimu::Variant();
        }
        const QList<qint64> requestedIds = listParam(params, 0);
        const QList<int> requested = cache->idMap->localIds(requestedIds);
        if (queryId == linkColumn) {
            const QList<int> links = cache->localIds(columnIds(table, 1));
            if (!empty)
                cache->cacheResultRows(cache->linkColumnRows, links, table, false);
            QList<qint64> linked;
            if (!empty) {
                linked = linkedNotRequested(table, requestedIds);
                for (int task : requested)
                    storeGroup(task, linkColumn);
                emitGroupChanged(this, linkColumn);
            }
            return idTexts(linked);
        }
        if (queryId == refColumn) {
            if (!empty)
                storeRefColumnRows(cache, table);
            const QList<int> toRead = cache->updateRefColumnLists(requested, table);
            for (int task : requested)
                storeGroup(task, refColumn);
            emitGroupChanged(this, refColumn);
            return idTexts(cache->idMap->serverIds(toRead));
        }
        if (queryId == checkColumn) {
            cache->updateCheckColumnLists(requested, table);
            for (int task : requested)
                storeGroup(task, checkColumn);
            emitGroupChanged(this, checkColumn);
        }
        return Vimu::Variant();
    }

    case QueryCatalogueEntry::Read: {
        if (queryId == taskRows) {
            const QList<int> ids = cache->localIds(columnIds(table, 1));
            if (!empty)
                cache->storeTaskRows(ids, table);
            emit listParentChanged(ids);
            return Vimu::Variant();
        }
        if (queryId == tagColumn || queryId == tagColumn2) {
            const int tagId = cache->idMap->localIdOf(firstParam(params));
            const QList<int> tasks = cache->idMap->localIds(listParam(params, 1));
            const TagColumnChange change =
                cache->importResultRows(firstParam(params), cache->tagColumnRows, tasks, table, false);
            for (int task : tasks)
                storeGroup(task, -tagId);
            if (!change.listed.isEmpty() || !change.lost.isEmpty())
                emitGroupChanged(this, -tagId);
            return Vimu::Variant();
        }
        if (queryId == userNotes) {
            const QList<int> tasks = cache->idMap->localIds(listParam(params, 0));
            for (const RowRef& row : table.rows)
                cache->userNoteRows->store(cache->localId(cellOf(row, 0).toLongLong()), row);
            for (int task : tasks)
                storeGroup(task, userNotes);
            emitGroupChanged(this, userNotes);
            return Vimu::Variant();
        }
        storeGroup(cache->idMap->localId(firstParam(params)), queryId);
        emitGroupChanged(this, queryId);
        return Vimu::Variant();
    }

    default:
        noteNotReceived(*this, queryId, kind);
        return Vimu::Variant();
    }
}

template <>
Vimu::Variant QueryReceiver<IFaceTasksPagesPlanned>::result(int tag, const SqlTableRef& tableRef, int queryId,
                                                            const PSql::Params& params)
{
    CacheManager* cache = cacheManager;
    if (!cache || !tableRef)
        return Vimu::Variant();
    const SqlTable& table = *tableRef;
    const int kind = procedureKind(queryId);
    const bool empty = table.rows.isEmpty();
    const auto emitColumns = [&](const QString& name, int type, int count) {
        const int column = columnOf(name, type);
        if (column >= 0)
            emitColumnsChanged(this, column, count, QModelIndex());
    };

    switch (kind) {
    case QueryCatalogueEntry::Create:
    case QueryCatalogueEntry::Change:
        return Vimu::Variant();

    case QueryCatalogueEntry::ListRead: {
        if (queryId == pageTasks || queryId == topTasks) {
            const QList<qint64> serverIds = columnIds(table, 1);
            setTaskIds(cache->localIds(serverIds));
            return idTexts(serverIds);
        }
        if (queryId == planTasks) {
            const QList<qint64> serverIds = columnIds(table, 1);
            const QList<int> ids = cache->localIds(serverIds);
            QList<int> added;
            QList<int> removed;
            for (int id : ids)
                if (!planIds.contains(id))
                    added.append(id);
            for (int id : std::as_const(planIds))
                if (!ids.contains(id))
                    removed.append(id);
            planIds = ids;
            emit rowsChanged(added, removed);
            // A forced load reads every row again; otherwise the rows not cached yet.
            QList<qint64> fetch;
            for (int i = 0; i < ids.size(); ++i)
                if ((force || !~cache->taskRowCache->row(ids[i])) && !fetch.contains(serverIds[i]))
                    fetch.append(serverIds[i]);
            lastPlanFetch = textsOf(fetch);
            force = 0;
            return idTexts(fetch);
        }
        if (queryId == projects) {
            const QList<qint64> serverIds = columnIds(table, 0);
            const QList<int> ids = cache->localIds(serverIds);
            QList<qint64> fetch;
            for (int i = 0; i < ids.size(); ++i)
                if (!~cache->taskRowCache->row(ids[i]))
                    fetch.append(serverIds[i]);
            if (fetch.isEmpty())
                emit listChanged(ids);
            lastProjectFetch = textsOf(fetch);
            return idTexts(fetch);
        }
        const QList<qint64> requestedIds = listParam(params, 0);
        const QList<int> requested = cache->idMap->localIds(requestedIds);
        if (queryId == linkColumn) {
            if (empty)
                return idTexts({});
            cache->cacheResultRows(cache->linkColumnRows, cache->localIds(columnIds(table, 1)), table, false);
            emitRowsOfIds(this, requested);
            return idTexts(linkedNotRequested(table, requestedIds));
        }
        if (queryId == refColumn) {
            if (empty)
                return idTexts({});
            storeRefColumnRows(cache, table);
            emitRowsOfIds(this, requested);
            return idTexts(cache->idMap->serverIds(cache->updateRefColumnLists(requested, table)));
        }
        if (queryId == checkColumn) {
            cache->updateCheckColumnLists(requested, table);
            emitRowsOfIds(this, requested);
        }
        return Vimu::Variant();
    }

    case QueryCatalogueEntry::Read:
        switch (queryId) {
        case serverTimes:
            for (const RowRef& row : table.rows)
                if (row->size() >= 2)
                    cache->dateMarks.insert(cellOf(row, 1).toInt(), cellOf(row, 0).toDateTime());
            return Vimu::Variant();
        case taskRows:
        case taskRowsShown: {
            if (empty) {
                note(*this, QStringLiteral("Result array is null"));
                return Vimu::Variant();
            }
            const QList<int> ids = cache->localIds(columnIds(table, 1));
            // Stores the rows and tells the refresh coordinator's clients (taskRowsStored).
            cache->storeTaskRows(ids, table);
            cache->collectRightsMasks(table);
            if (queryId == taskRowsShown) {
                emitColumnsChanged(this, 0, 1, QModelIndex());
                return Vimu::Variant();
            }
            emitLayoutChanged(this);
            if (!lastPlanFetch.isEmpty() && textParam(params, 0) == lastPlanFetch)
                emitRowsOfIds(this, ids);
            emit listChanged(ids);
            return Vimu::Variant();
        }
        case tagColumn:
        case tagColumn2:
        case tagColumn3: {
            const qint64 tagId = firstParam(params);
            const QList<int> tasks = cache->idMap->localIds(listParam(params, 1));
            const TagColumnChange change =
                cache->importResultRows(tagId, cache->tagColumnRows, tasks, table, queryId == tagColumn3);
            if (tasks.isEmpty() || (change.listed.isEmpty() && change.lost.isEmpty()))
                return Vimu::Variant();
            if (queryId == tagColumn3) {
                emitColumnsChanged(this, 0, 1, QModelIndex());
                return Vimu::Variant();
            }
            for (int type : {0, 7}) {
                const int column = columnOfExtra(tagId, type);
                if (column >= 0)
                    emitColumnsChanged(this, column, 1, QModelIndex());
            }
            return Vimu::Variant();
        }
        case taskDescriptions:
            if (!empty) {
                cache->cacheResultRows(cache->eventDescRows, cache->idMap->localIds(columnIds(table, 0)), table, false);
                emitColumns(QStringLiteral("definition"), 1, 2);
            }
            return Vimu::Variant();
        case statusDates:
            if (!empty) {
                cache->cacheResultRows(cache->statusModifiedRows, cache->idMap->localIds(columnIds(table, 0)), table,
                                       false);
                emitColumns(QStringLiteral("status modify date"), 9, 3);
            }
            return Vimu::Variant();
        case userNotes:
            for (const RowRef& row : table.rows)
                cache->userNoteRows->store(cache->localId(cellOf(row, 0).toLongLong()), row);
            emitColumns(QStringLiteral("user note"), 13, 1);
            return Vimu::Variant();
        default:
            return Vimu::Variant();
        }

    default:
        noteNotReceived(*this, queryId, kind);
        return Vimu::Variant();
    }
}

// A failed change is taken back by the model; a failed read is not.
template <> void QueryReceiver<IFaceTasksProp>::error(const QueryRef& query, const Vimu::Error&)
{
    reportFailedChange(this, query);
}

template <> void QueryReceiver<IFaceTasksPagesPlanned>::error(const QueryRef& query, const Vimu::Error&)
{
    reportFailedChange(this, query);
}

} // namespace CSql
