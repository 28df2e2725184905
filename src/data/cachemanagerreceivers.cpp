// The result and error operations of the cache manager's message, message search,
// attachment and directory-user receivers.
//
// Every list view loads in two steps: a list procedure answers only ids, the receiver merges
// them into the parent's cached list and answers, as the value of the procedure's put-off row
// query, the ids whose rows must be read; a row answer in turn names the rows it refers to
// that are not cached yet (a message's task, an attachment's message). Each query of the chain
// asks only for what is missing.
#include "cachemanager.h"

#include "ifaceadusers.h"
#include "ifaceattachs.h"
#include "ifaceevents.h"
#include "qmodelabstract.h"
#include "receivers_p.h"

#include "catalogue/querycatalogue.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>

using namespace receivers;

namespace {

// Columns of the rows read here.
constexpr int listIdColumn = 1;
constexpr int messageIdColumn = 1;
constexpr int messageTaskColumn = 11;
constexpr int taskIdColumn = 1;
constexpr int likeMessageColumn = 0;
constexpr int attachMessageColumn = 1;


// The rows a list merge leaves to read: the children it reports changed, and the added ones
// whose rows are not cached at all (a list seen for the first time reports its children only
// as added; cached ones are marked to be read again instead). Each once, as server ids.
QList<qint64> idsToFetch(CacheManager* cache, const ListChange& change, const RowCache* rows)
{
    QList<int> wanted;
    QSet<int> seen;
    const auto take = [&](int id) {
        if (id > 0 && !seen.contains(id)) {
            seen.insert(id);
            wanted.append(id);
        }
    };
    for (int id : change.changed)
        take(id);
    for (int id : change.added) {
        if (!rows || !rows->contains(id))
            take(id);
    }
    return cache->idMap->serverIds(wanted);
}

// The distinct server ids of a column whose rows the row cache does not hold, in row order.
QList<qint64> uncachedIds(const CacheManager* cache, const RowCache* rows, const SqlTable& table, int column)
{
    QList<qint64> out;
    QSet<qint64> seen;
    for (qint64 id : columnIds(table, column)) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (!rows->contains(cache->idMap->localId(id)))
            out.append(id);
    }
    return out;
}

// The messages of an attachment answer that must be read: not cached, or cached with a task
// that is not.
QList<qint64> messagesToFetch(const CacheManager* cache, const SqlTable& table)
{
    QList<qint64> out;
    QSet<qint64> seen;
    for (qint64 message : columnIds(table, attachMessageColumn)) {
        if (seen.contains(message))
            continue;
        seen.insert(message);
        const RowRef row = cache->messageRows->row(cache->idMap->localId(message));
        if (!row || !cache->taskRowCache->contains(cache->idMap->localId(cellOf(row, messageTaskColumn).toLongLong())))
            out.append(message);
    }
    return out;
}

// A shown message's row and its two fixed rows changed.
void emitMessagesChanged(IFaceAbstract* model, const QList<int>& ids)
{
    for (int id : ids) {
        const QModelIndex index = model->indexOfId(id);
        if (!index.isValid())
            continue;
        emitRowChanged(model, index);
        if (model->rowCount(index) >= 2)
            emitRowsChanged(model, 0, 2, index);
    }
}

// Task rows of a "taskQuery_13" answer under the ids the map knows.
QList<int> storeTaskRows(CacheManager* cache, const SqlTable& table)
{
    const QList<int> ids = cache->idMap->localIds(columnIds(table, taskIdColumn));
    cache->cacheResultRows(cache->taskRowCache, ids, table, false);
    return ids;
}

// A message row answer of a flat list: the rows stored under their message ids (new ones
// made); the tasks they name that are not cached, to read next.
QList<qint64> storeMessageRows(CacheManager* cache, const SqlTable& table, QList<int>& ids)
{
    ids = cache->localIds(columnIds(table, messageIdColumn));
    const QList<qint64> tasks = uncachedIds(cache, cache->taskRowCache, table, messageTaskColumn);
    cache->cacheResultRows(cache->messageRows, ids, table, false);
    return tasks;
}

} // namespace

namespace CSql {

// ---- Attachments ----

template <>
Vimu::Variant QueryReceiver<IFaceAttachs>::result(int tag, const SqlTableRef& tableRef, int queryId,
                                                  const PSql::Params&)
{
    CacheManager* cache = cacheManager;
    if (!cache || !tableRef)
        return Vimu::Variant();
    const SqlTable& table = *tableRef;
    const int kind = procedureKind(queryId);
    if (kind == QueryCatalogueEntry::ListRead) {
        const bool force = pendingListFlag(tag);
        const QList<qint64> serverIds = columnIds(table, listIdColumn);
        cache->localIds(serverIds);
        if (table.rows.isEmpty()) {
            note(*this, QStringLiteral("Result array is null"));
            ListChange change;
            cache->parentInfo(change, modelKind, listCache, rowSource, 0, {}, {}, true, force);
        }
        finishPendingList(tag);
        return idTexts(serverIds);
    }
    if (kind != QueryCatalogueEntry::Read) {
        note(*this, QStringLiteral("WARNING. Procedure type is not receive: %1").arg(kind));
        return Vimu::Variant();
    }
    switch (queryId) {
    case attachQuery: {
        if (table.rows.isEmpty()) {
            note(*this, QStringLiteral("Result array is null"));
            return idTexts({});
        }
        if (rowSource->columns.isEmpty())
            rowSource->columns = table.columns;
        const QList<qint64> messages = messagesToFetch(cache, table);
        applyListResult(table, {0});
        return idTexts(messages);
    }
    case eventQuery: {
        if (table.rows.isEmpty()) {
            note(*this, QStringLiteral("Result array is null"));
            return idTexts({});
        }
        QList<int> ids;
        const QList<qint64> tasks = storeMessageRows(cache, table, ids);
        refreshParents();
        return idTexts(tasks);
    }
    case taskRows:
        if (table.rows.isEmpty()) {
            note(*this, QStringLiteral("Result array is null"));
            return Vimu::Variant();
        }
        storeTaskRows(cache, table);
        refreshParents();
        if (rowCount() > 0)
            emitColumnsChanged(this, 6, 1, QModelIndex());
        emit listChanged({});
        return Vimu::Variant();
    default:
        note(*this, QStringLiteral("WARNING. Procedure is not receive: %1").arg(queryId));
        return Vimu::Variant();
    }
}

template <> void QueryReceiver<IFaceAttachs>::error(const QueryRef&, const Vimu::Error&)
{
    warn(*this, QStringLiteral("Not treated with the query error."));
}

// ---- Message search ----

template <>
Vimu::Variant QueryReceiver<IFaceEventSearch>::result(int tag, const SqlTableRef& tableRef, int queryId,
                                                      const PSql::Params&)
{
    CacheManager* cache = cacheManager;
    if (!cache || !tableRef)
        return Vimu::Variant();
    const SqlTable& table = *tableRef;
    const int kind = procedureKind(queryId);
    if (kind == QueryCatalogueEntry::ListRead) {
        const bool force = pendingListFlag(tag);
        const QList<int> ids = cache->localIds(columnIds(table, listIdColumn));
        ListChange change;
        cache->parentInfo(change, modelKind, listCache, rowSource, 0, ids, table.rows, true, force);
        const Vimu::Variant fetch = idTexts(idsToFetch(cache, change, rowSource));
        finishPendingList(tag);
        return fetch;
    }
    if (kind != QueryCatalogueEntry::Read) {
        note(*this, QStringLiteral("WARNING. Procedure type is not receive: %1").arg(kind));
        return Vimu::Variant();
    }
    switch (queryId) {
    case eventQuery: {
        if (table.rows.isEmpty()) {
            note(*this, QStringLiteral("Result array is null"));
            return idTexts({});
        }
        QList<int> ids;
        const QList<qint64> tasks = storeMessageRows(cache, table, ids);
        emit listChanged(ids);
        emitRowsOfIds(this, ids);
        return idTexts(tasks);
    }
    case taskRows:
        if (table.rows.isEmpty()) {
            note(*this, QStringLiteral("Result array is null"));
            return Vimu::Variant();
        }
        storeTaskRows(cache, table);
        if (rowCount() > 0)
            emitColumnsChanged(this, 4, 1, QModelIndex());
        emit listChanged({});
        return Vimu::Variant();
    case eventLikes:
        if (!table.rows.isEmpty()) {
            const QList<int> ids = cache->idMap->localIds(columnIds(table, likeMessageColumn));
            cache->cacheResultRows(cache->messageLikeRows, ids, table, false);
            if (rowCount() > 0)
                emitColumnsChanged(this, 11, 3, QModelIndex());
        }
        return Vimu::Variant();
    default:
        return Vimu::Variant();
    }
}

template <> void QueryReceiver<IFaceEventSearch>::error(const QueryRef&, const Vimu::Error&)
{
    warn(*this, QStringLiteral("Not treated with the query error."));
}

// ---- Messages ----

template <>
Vimu::Variant QueryReceiver<IFaceEvents>::result(int tag, const SqlTableRef& tableRef, int queryId,
                                                 const PSql::Params& params)
{
    CacheManager* cache = cacheManager;
    if (!cache || !tableRef)
        return Vimu::Variant();
    const SqlTable& table = *tableRef;
    const int kind = procedureKind(queryId);

    // Reactions, alone or after the attachments of messages.
    const auto storeLikes = [&] {
        if (table.rows.isEmpty())
            return;
        const QList<int> ids = cache->idMap->localIds(columnIds(table, likeMessageColumn));
        cache->cacheResultRows(cache->messageLikeRows, ids, table, false);
        emitMessagesChanged(this, ids);
    };

    if (kind == QueryCatalogueEntry::ListRead) {
        if (queryId == eventList || queryId == eventListChildren || queryId == eventListLinks) {
            const int task = cache->idMap->localId(firstParam(params));
            if (!showsParent(task)) {
                warn(*this, QStringLiteral("Parent is not exist for list"));
                return idTexts({});
            }
            const bool force = pendingListFlag(tag);
            const QList<int> ids = cache->localIds(columnIds(table, listIdColumn));
            ListChange change;
            if (queryId == eventListChildren) {
                ListChange emptied;
                cache->parentInfo(emptied, modelKind, listCache, rowSource, task, {}, {}, true, force);
            }
            cache->parentInfo(change, modelKind, listCache, rowSource, task, ids, table.rows, true, force);
            const Vimu::Variant fetch = idTexts(idsToFetch(cache, change, rowSource));
            finishPendingList(tag);
            return fetch;
        }
        if (queryId == taskByReference) {
            if (table.rows.isEmpty())
                return Vimu::Variant();
            const qint64 serverId = cellOf(table.rows.first(), taskIdColumn).toLongLong();
            const int id = cache->localId(serverId);
            SqlTable first;
            first.columns = table.columns;
            first.rows = {table.rows.first()};
            // Tells the refresh coordinator's clients too (taskRowsStored).
            cache->storeTaskRow(id, first);
            cache->setReference(firstParam(params), serverId);
            return Vimu::Variant();
        }
        if (queryId == taskRefresh && isListPending(tag)) {
            if (table.rows.isEmpty()) {
                emit refreshed(-firstParam(params), QDateTime());
            } else {
                const RowRef& row = table.rows.first();
                const int id = cache->localId(cellOf(row, taskIdColumn).toLongLong());
                emit refreshed(static_cast<qint64>(id), cellOf(row, 0).toDateTime());
            }
            finishPendingList(tag);
            return Vimu::Variant();
        }
        note(*this, QStringLiteral("WARNING. Procedure %1 type %2 is not receive").arg(queryId).arg(kind));
        return Vimu::Variant();
    }
    if (kind == QueryCatalogueEntry::Read) {
        switch (queryId) {
        case taskRows:
            if (table.rows.isEmpty()) {
                note(*this, QStringLiteral("Result array is null"));
            } else {
                storeTaskRows(cache, table);
                emit listChanged({});
            }
            return Vimu::Variant();
        case eventQuery: {
            if (table.rows.isEmpty()) {
                note(*this, QStringLiteral("Result array is null"));
                return idTexts({});
            }
            const QList<int> ids = cache->idMap->localIds(columnIds(table, messageIdColumn));
            const QList<qint64> tasks = uncachedIds(cache, cache->taskRowCache, table, messageTaskColumn);
            cache->cacheChildRows(this, cache->messageRows, ids, table);
            emitMessagesChanged(this, ids);
            resort();
            return idTexts(tasks);
        }
        case attachmentsOfMessages: {
            QList<qint64> messageServerIds;
            for (const Vimu::String& text : ~params && !params->empty() ? params->front().asStringList()
                                                                          : Vimu::Variant::StringList())
                messageServerIds.append(vimuStringToQString(text).toLongLong());
            const QList<int> messages = cache->idMap->localIds(messageServerIds);
            if (!messages.isEmpty()) {
                // The task of the messages; a first message that is not cached names none.
                const RowRef first = cache->messageRows->row(messages.first());
                const int task = ~first ? cache->idMap->localId(cellOf(first, messageTaskColumn).toLongLong()) : -2;
                qint64 shown = parents.isEmpty() ? -2 : cache->idMap->serverId(parents.first());
                if (const qint64* target = cache->references.find(shown))
                    shown = *target;
                auto* attachs = cache->createAttachsModel(connection(), 16, objectName() + QStringLiteral("Attachs"));
                if (task > 0 && shown == cache->idMap->serverId(task)) {
                    if (messages.size() == childIds(parents.first()).size())
                        attachs->applyListResult(table, parents);
                    else
                        attachs->applyRowsToParent(table);
                    for (int message : messages)
                        emit changedResource(message);
                } else if (task > 0) {
                    attachs->applyListResult(table, {task});
                }
            }
            storeLikes();
            return Vimu::Variant();
        }
        case eventLikes:
            storeLikes();
            return Vimu::Variant();
        default:
            note(*this, QStringLiteral("WARNING. Result array do not treated"));
            return Vimu::Variant();
        }
    }
    // A new attachment (704) is the live-update hub's to reload: nothing to store here.
    if (kind == QueryCatalogueEntry::Create)
        return Vimu::Variant();
    note(*this, QStringLiteral("WARNING. Procedure %1 type %2 is not receive").arg(queryId).arg(kind));
    return Vimu::Variant();
}

template <> void QueryReceiver<IFaceEvents>::error(const QueryRef&, const Vimu::Error&) {}

// ---- Directory users ----

template <>
Vimu::Variant QueryReceiver<IFaceADUsers>::result(int, const SqlTableRef& tableRef, int queryId, const PSql::Params&)
{
    const int kind = procedureKind(queryId);
    if (kind == QueryCatalogueEntry::Read && tableRef)
        loadUsers(*tableRef);
    else
        note(*this, QStringLiteral("WARNING. Procedure type is not receive: %1").arg(kind));
    return Vimu::Variant();
}

template <> void QueryReceiver<IFaceADUsers>::error(const QueryRef&, const Vimu::Error&) {}

} // namespace CSql
