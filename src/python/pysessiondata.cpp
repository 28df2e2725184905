// The session's readers and writers of server data for the plug-in API.
#include "pyapidata.h"
#include "pyevent.h"
#include "pyhost.h"
#include "pysession.h"
#include "pysupport.h"
#include "pytext_p.h"

#include "cachedbmodels.h"
#include "cachemanager.h"

#include "catalogue/query.h"
#include "engine/querysender.h"
#include "engine/sqlresult.h"

#include <vimu/error.h>

namespace {

// Catalogue ids the readers and writers send.
enum : int {
    TopTasks = 501,
    ChildTasks = 502,
    AssignedTasks = 504,
    TaskRows = 507,
    MessageList = 600,
    MessageRows = 603,
    MessageAttachments = 700,
    AttachmentGroups = 702,
    UpdateAttachment = 705,
    AttachmentFlags = 708,
    CheckTaskSet = 565,
    TagEnums = 1006
};

// List cache kinds.
enum : int {
    ChildList = 0,
    MessageListKind = 3,
    AttachmentList = 4
};

// The attachment's own id in attachment rows.
constexpr int AttachmentIdColumn = 10;

// The flag word bit of a task that cached child lists leave out.
constexpr int hiddenTaskBit = 61;

CSql::QueryRef query(int id, const ParamList& params)
{
    return CSql::QueryRef(new CSql::Query(id, params));
}

// A batch with an empty main statement and the one procedure.
CSql::QueryRef batch(int id, const ParamList& params)
{
    CSql::QueryRef q(new CSql::Query);
    q->addProcedure(id, params);
    return q;
}

QList<qint64> columnIds(const SqlTable& table, int column)
{
    return toIdList(table.columnValues(column));
}

// Whether a list-cache entry may be used: present and not marked for reload.
bool fresh(const ParentListCache& cache, int id)
{
    const ParentList* entry = cache.find(id);
    return entry && !entry->stale;
}

} // namespace

PyEvent* PySession::eventById(int number) const
{
    PyEvent* event = pendingEvents.value(number);
    if (!event)
        throw Vimu::Error(toVimu(apiText("Event id %1 is invalid", number)));
    return event;
}

SqlResult& PySession::querySync(SqlResult& result, const QueryRef& query, bool tablesRequired, bool rowsRequired)
{
    auto* sender = dynamic_cast<CSql::QuerySender*>(querySender);
    if (!sender)
        throw Vimu::Error(6102, "Server connection is not available");
    result = sender->queryBlocking(query);
    if (result.failed())
        throw result.error;
    if ((tablesRequired && result.tables.empty()) ||
        (rowsRequired && (result.tables.empty() || result.tables.front()->rows.isEmpty())))
        throw Vimu::Error("Query result is empty");
    return result;
}

// The cached row of a task or a message, read from the server (the rows of the query under
// the local ids of their ids) when the cache has none.
PySession::Row PySession::loadRow(RowCache* rows, int queryId, qint64 id, bool notify, const char* invalid)
{
    CacheManager& cache = pyCacheManager();
    const int local = cache.localId(id);
    if (!rows->contains(local)) {
        SqlResult result;
        querySync(result, query(queryId, ParamList() << Param(idArray({id}))), true, true);
        const SqlTable& table = result.tableAt(0);
        cache.cacheResultRows(rows, cache.localIds(columnIds(table, 1)), table, notify);
    }
    const Row row = rows->row(local);
    if (!row)
        throw Vimu::Error(toVimu(apiText(invalid, id)));
    return row;
}

PySession::Row PySession::loadTask(qint64 id)
{
    return loadRow(pyCacheManager().taskRowCache, TaskRows, id, true, "Task id %1 is invalid");
}

PySession::Row PySession::loadMessage(qint64 id)
{
    return loadRow(pyCacheManager().messageRows, MessageRows, id, false, "Message id %1 is invalid");
}

QList<int> PySession::loadMessageAttachments(qint64 messageId)
{
    CacheManager& cache = pyCacheManager();
    const int local = cache.localId(messageId);
    ParentListCache* groups = cache.listCache(AttachmentList, QString());
    // Any entry counts, even one marked for reload.
    if (!groups->contains(local)) {
        SqlResult result;
        querySync(result,
                  query(MessageAttachments, ParamList() << Param(idArray({messageId}))
                                                        << Param(Vimu::Variant(pyHost().showDeleted()))),
                  true, false);
        const SqlTable& table = result.tableAt(0);
        // Records name their files by local id: the attachments get theirs now.
        cache.localIds(columnIds(table, AttachmentIdColumn));
        cache.groupResultRows(nullptr, groups, cache.attachmentGroups, {local}, table);
    }
    return groups->childIds(local);
}

QList<PySession::Row> PySession::taskAllocated(qint64 taskId)
{
    const Row task = loadTask(taskId);
    QList<Row> users;
    const QString text = cellOf(task, 21).toString();
    if (text.isEmpty())
        return users;
    CacheDbModels& models = pyDbModels();
    models.model(DbModelKind::Users, QVariant(), 86400, 10);
    for (const QString& part : text.split(QStringLiteral("; "))) {
        const Row user = models.userRow(QVariant(part.toInt()));
        if (~user)
            users.append(user);
    }
    return users;
}

QList<qint64> PySession::loadToDoTasks(int userId, bool flag)
{
    const int user = userIdToServer(userId, pyCurrentCluster());
    SqlResult result;
    querySync(result,
              query(AssignedTasks, ParamList() << Param(idArray({user})) << Param(Vimu::Variant(flag ? 2 : 0))),
              true, false);
    const QList<qint64> ids = columnIds(result.tableAt(0), 1);
    if (!ids.isEmpty())
        preloadTasks(ids);
    return ids;
}

QList<qint64> PySession::loadTaskChildren(qint64 taskId, bool all)
{
    CacheManager& cache = pyCacheManager();
    const int local = cache.localId(taskId);
    ParentListCache* children = cache.listCache(ChildList, QString());
    if (fresh(*children, local)) {
        const QList<int> cached = children->childIds(local);
        if (all)
            return cache.idMap->serverIds(cached);
        QList<qint64> ids;
        bool complete = true;
        for (const int child : cached) {
            const Row row = cache.taskRowCache->row(child);
            if (!row) {
                // A child went from the cache: the list is asked again.
                complete = false;
                break;
            }
            if ((cellOf(row, 17).toULongLong() >> hiddenTaskBit) & 1)
                continue;
            ids.append(cache.idMap->serverId(child));
        }
        if (complete)
            return ids;
    }
    const int flags = 2 | (all ? 8 : 0);
    SqlResult result;
    if (taskId == 0)
        querySync(result, query(TopTasks, ParamList() << Param(Vimu::Variant(flags))), true, false);
    else
        querySync(result,
                  query(ChildTasks, ParamList() << Param(int64Value(taskId)) << Param(Vimu::Variant(flags))),
                  true, false);
    const QList<qint64> ids = columnIds(result.tableAt(0), 1);
    // The parent of the asked task: -1 above the top, -2 when its row is not cached.
    int parent = -1;
    if (taskId != 0) {
        const Row row = cache.taskRowCache->row(local);
        parent = !row ? -2 : cache.localId(cellOf(row, 2).toLongLong());
    }
    storeParentList(*children, local, parent, cache.localIds(ids), QDateTime());
    if (!ids.isEmpty())
        preloadTasks(ids);
    return ids;
}

QList<qint64> PySession::loadTaskMessages(qint64 taskId)
{
    CacheManager& cache = pyCacheManager();
    const int local = cache.localId(taskId);
    ParentListCache* messages = cache.listCache(MessageListKind, QString());
    if (fresh(*messages, local))
        return cache.idMap->serverIds(messages->childIds(local));
    SqlResult result;
    querySync(result, query(MessageList, ParamList() << Param(int64Value(taskId)) << Param(Vimu::Variant(false))),
              true, false);
    const SqlTable& table = result.tableAt(0);
    const QList<qint64> ids = columnIds(table, 1);
    ListChange change;
    cache.parentInfo(change, 11, messages, cache.messageRows, local, cache.localIds(ids), table.rows, true);
    if (!ids.isEmpty())
        preloadMessages(ids);
    return ids;
}

PySession::Row PySession::loadTaskTagValue(qint64 taskId, qint64 tagId)
{
    CacheManager& cache = pyCacheManager();
    const int local = cache.localId(taskId);
    const QPair<int, int> key(static_cast<int>(tagId), local);
    if (const CachedRow* cached = cache.tagColumnRows->rows.find(key))
        return cached->row;
    CacheDbModels& models = pyDbModels();
    models.model(DbModelKind::Tags, QVariant(), 86400, 10);
    const int queryId = models.tagColumnQueryId(QVariant(tagId));
    SqlResult result;
    querySync(result, query(queryId, ParamList() << Param(int64Value(tagId)) << Param(idArray({taskId}))), false,
              false);
    if (!result.tables.empty())
        cache.importResultRows(tagId, cache.tagColumnRows, {local}, result.tableAt(0), false);
    const CachedRow* stored = cache.tagColumnRows->rows.find(key);
    return stored ? stored->row : Row();
}

QList<PySession::Row> PySession::loadTagEnums(qint64 taskId, qint64 tagId)
{
    SqlResult result;
    querySync(result, query(TagEnums, ParamList() << Param(int64Value(taskId)) << Param(int64Value(tagId))), true,
              false);
    return result.tableAt(0).rows;
}

void PySession::preloadTasks(const QList<qint64>& ids)
{
    SqlResult result;
    querySync(result, query(TaskRows, ParamList() << Param(idArray(ids))), true, false);
    const SqlTable& table = result.tableAt(0);
    // A missing row leaves the ids without a row: nothing is kept then.
    if (table.rows.size() != ids.size())
        return;
    CacheManager& cache = pyCacheManager();
    cache.cacheResultRows(cache.taskRowCache, cache.localIds(columnIds(table, 1)), table, true);
}

void PySession::preloadMessages(const QList<qint64>& ids)
{
    SqlResult result;
    querySync(result, query(MessageRows, ParamList() << Param(idArray(ids))), true, false);
    const SqlTable& table = result.tableAt(0);
    if (table.rows.size() != ids.size() || table.rows.isEmpty())
        return;
    CacheManager& cache = pyCacheManager();
    cache.cacheResultRows(cache.messageRows, cache.localIds(columnIds(table, 1)), table, false);
}

void PySession::preloadAttachments(const QVariantList& tasks, const QVariantList& messages,
                                   const QVariantList& groups)
{
    preloadTasks(toIdList(tasks));
    CacheManager& cache = pyCacheManager();
    QVariantList missingMessages;
    QVariantList missingGroups;
    const qsizetype count = qMin(messages.size(), groups.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int local = cache.localId(messages[i].toLongLong());
        if (cache.attachmentGroups->contains(groupKey(groups[i].toInt(), local)))
            continue;
        missingMessages.append(QString::number(messages[i].toLongLong()));
        missingGroups.append(QString::number(groups[i].toInt()));
    }
    if (missingMessages.isEmpty())
        return;
    SqlResult result;
    querySync(result,
              query(AttachmentGroups, ParamList() << Param(textArray(missingMessages)) << Param(textArray(missingGroups))),
              true, false);
    const SqlTable& table = result.tableAt(0);
    cache.localIds(columnIds(table, AttachmentIdColumn));
    cache.groupResultRows(nullptr, cache.listCache(AttachmentList, QString()), cache.attachmentGroups,
                          cache.localIds(columnIds(table, 1)), table);
}

void PySession::storeAttachmentComment(const FileRow& record)
{
    if (!record.hasFile())
        return;
    CacheManager& cache = pyCacheManager();
    ParamList params;
    params << Param(int64Value(cache.idMap->serverId(record.messageId))) << Param(Vimu::Variant(record.groupId))
           << Param(Vimu::Variant(record.fileIndex >= 0 ? 0 : 5))
           << Param::null() << Param::null() << Param::null() << Param::null()
           << Param(Vimu::Variant(toVimu(record.text)));
    SqlResult result;
    querySync(result, batch(UpdateAttachment, params), false, false);
}

void PySession::storeAttachmentFlags(const FileRow& record)
{
    if (!record.hasFile())
        return;
    // The record's local id comes from the task cache's map, as the cached rows were read.
    const qint64 id = pyCacheManager().idMap->serverId(record.fileId);
    SqlResult result;
    querySync(result,
              batch(AttachmentFlags, ParamList() << Param(idArray({id})) << Param(Vimu::Variant(record.flags))
                                                 << Param(Vimu::Variant(3))),
              false, false);
}

void PySession::setTaskChecks(const QList<qint64>& tasks, const QVariantList& names, bool set)
{
    if (tasks.isEmpty() || names.isEmpty())
        return;
    SqlResult result;
    querySync(result,
              batch(CheckTaskSet, ParamList() << Param(idArray(tasks)) << Param(textArray(names))
                                              << Param(Vimu::Variant(set))),
              false, false);
}

void PySession::setHashtags(int queryId, const QList<qint64>& ids, const QVariantList& hashtags, bool add)
{
    if (ids.isEmpty() || hashtags.isEmpty())
        return;
    SqlResult result;
    querySync(result,
              batch(queryId, ParamList() << Param(idArray(ids)) << Param(textArray(hashtags))
                                         << Param(Vimu::Variant(add))),
              false, false);
}
