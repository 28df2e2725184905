// CacheManager: the session's store behind every data-interface model.
//
// It keeps the rows that query results deliver (shared, never copied), gives every server
// object a session-local id (idMap), keeps the per-parent id lists from which the models build
// their rows, announces every list change to the models bound to that list, and owns the
// models that views share by name and a few session services (file cache, shared table
// models, Gantt cache, task icons, task operations, command tables).
//
//     CacheManager* cache = new CacheManager;              // at the first session start
//     cache->attachServices(connection, fileStorage);
//     QList<int> ids = cache->localIds(serverIds);
//     ListChange change;
//     cache->parentInfo(change, 11, cache->listCache(11, QString()), cache->taskRowCache,
//                       parent, ids, table.rows, true);     // models follow row by row
//     ...
//     cache->clearAll();                                    // log-off: the id map stays
//
// A list change is announced in three steps: begin (insertion or removal on every bound model
// that shows the parent), change the list, end. Removals go one row at a time from the end of
// a list, so each notice is exact.
//
// Everything runs on the GUI thread; nothing here is locked.
#pragma once

#include "boundedcache.h"
#include "filerow.h"
#include "idmap.h"
#include "parentlist.h"
#include "rowcache.h"
#include "scheduleweek.h"
#include "tasklinks.h"
#include "taskperiods.h"
#include "traytasks.h"

#include <vimu/ref.h>
#include <vimu/string.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>

class Actions;
class QClipboard;
class ActionsGlobal;
class IFaceADUsers;
class IFaceAttachs;
class IFaceEventSearch;
class IFaceEvents;
class IFaceFilterTree;
class IFaceTasksPagesPlanned;
class IFaceTasksProp;
class CacheDbModels;
class CacheFiles;
class CacheGant;
class IFaceAbstract;
class IFaceCacheAbstract;
class IFaceDurno;
class OpTask;
class ServerConnection;
class SqlTable;
class TaskIconSet;

namespace CSql {
template <class T> class QueryReceiver;
}

// Where a merge reads the time mark of the i-th child: a list cache's entries, or a column of
// the result rows.
struct TimeSource {
    QList<RowRef> rows;
    const ParentListCache* marks = nullptr;
    int column = 0;

    // A null date-time when the entry or the row is missing.
    QVariant timeOf(int i, int id) const;
};

// What a tag column result did: the tasks it listed (one per row, in row order) and the asked
// tasks whose cached value went.
struct TagColumnChange {
    QList<int> listed;
    QList<int> lost;
};

// What a status history result did: the tasks whose dates were rolled up, and the tasks
// whose parent's fact dates changed on the way up (nearest first, per rolled task).
struct GanttRowsChange {
    QList<int> changed;
    QList<int> rolledUp;
};

// What a result of link rows did: the live links, the deleted link ids and the server ids (as
// text) of the partner tasks of links of the Gantt root that are new.
struct LinkChanges {
    struct Link {
        int link = 0;
        int first = 0;
        int second = 0;
    };
    QList<Link> links;
    QList<int> deleted;
    QStringList toFetch;
};

class CacheManager : public QObject {
    Q_OBJECT
public:
    explicit CacheManager(QObject* parent = nullptr);
    ~CacheManager() override;

    // ---- Models and services ----

    // Binds a model to the list cache it reads, after the models bound before it.
    void registerCacheModel(IFaceCacheAbstract* model, ParentListCache* cache);
    // Unbinds the first such pair; nothing when absent.
    void unregisterModel(IFaceCacheAbstract* model, ParentListCache* cache);
    // The models bound to a list cache, in binding order.
    QList<IFaceCacheAbstract*> modelsOf(const ParentListCache* cache) const;
    CacheGant* cacheGant();
    OpTask* opTask() const { return zOpTask; }
    // Hands the login's connection and file-storage client to the shared-model registry and
    // the file cache.
    void attachServices(ServerConnection* connection, IFaceDurno* fileStorage);
    bool hasModel(const QString& name) const { return taskModels.contains(name); }
    bool hasPlanModel(const QString& name) const { return planModels.contains(name); }
    void updateActions(int id, const QVariant& context);

    // Drops the cached server data and makes every model empty itself; the object, its
    // services, registries and idMap stay.
    void clearAll();
    // Starts the local ids again, and forgets what the caches that outlive a log-off keep
    // under them.
    void resetIdMap();
    // The server of the coming session: another one than before empties the caches that
    // outlive a log-off, since its ids name other objects.
    void setServer(const QString& serverKey);

    // ---- Models shared by name ----
    //
    // A view asks for its model by kind and name; the first request makes it (a query
    // receiver with its own sender, bound to this cache manager), later ones with the name
    // get the same model whatever kind they pass. The models are this object's: callers never
    // delete them.

    // The task model registered under the name, or null; makes none.
    IFaceCacheAbstract* model(const QString& name) const { return taskModels.value(name); }
    // Always a new task model of the kind's class; one registered under the name before
    // stays alive until this cache manager goes.
    IFaceCacheAbstract* createTasksModel(ServerConnection* connection, int kind, const QString& name);
    IFaceCacheAbstract* plannedPagesModel(const QString& name) const { return planModels.value(name); }
    CSql::QueryReceiver<IFaceTasksPagesPlanned>* createPlannedPagesModel(ServerConnection* connection, int kind,
                                                                          const QString& name);
    CSql::QueryReceiver<IFaceTasksProp>* createTasksPropModel(ServerConnection* connection, int kind,
                                                              const QString& name);
    CSql::QueryReceiver<IFaceEvents>* createEventsModel(ServerConnection* connection, int kind, const QString& name);
    CSql::QueryReceiver<IFaceEventSearch>* createEventSearchModel(ServerConnection* connection, int kind,
                                                                  const QString& name);
    CSql::QueryReceiver<IFaceAttachs>* createAttachsModel(ServerConnection* connection, int kind,
                                                          const QString& name);
    // The filter tree of the kind and name; it sends no queries.
    IFaceFilterTree* filterTreeModel(int kind, const QString& name);
    // The session's one directory-users model, made on the first call ("modelADUsers"); later
    // calls get it whatever connection they pass.
    CSql::QueryReceiver<IFaceADUsers>* adUsersModel(ServerConnection* connection);

    // ---- Ids ----

    int localId(qint64 serverId) { return idMap->idFor(serverId); }
    // Local ids, new ones made; an exhausted id space is logged, clears the whole cache,
    // resets the map and gives an empty answer.
    QList<int> localIds(const QList<qint64>& serverIds);
    QSet<int> localIdSet(const QList<qint64>& serverIds);
    // One id per pair of ids, drawn from the id map's counter.
    int pairId(int first, int second);

    // ---- Per-parent lists ----

    // The list cache of a kind: kinds 6 to 8 and 22 by name, 32 and 35 by name in a second
    // map (made on first use), the others from the fixed table of 36.
    ParentListCache* listCache(int kind, const QString& name);
    // Empties the cache listCache would give; makes none.
    void dropTreeFilterCache(int kind, const QString& name);
    void dropStatsLists();
    void dropUserStatsCaches();

    // Opens an insertion of `count` rows at the end of the parent's block, on every bound
    // model that shows the parent; returns those models.
    QList<IFaceCacheAbstract*> announceInsert(ParentListCache* cache, int parent, int count);
    // Opens a removal of `count` rows (-1: the whole list) from `first` of the parent's block.
    QList<IFaceCacheAbstract*> announceRemove(ParentListCache* cache, int parent, int first, int count);

    void appendChildren(ParentListCache* cache, int parent, const QList<int>& ids, bool notify);
    void clearChildren(ParentListCache* cache, int parent, bool notify);
    void setParentList(ParentListCache* cache, int parent, int grandParent, const QList<int>& ids,
                       const QDateTime& mark, bool notify);
    void removeListRow(ParentListCache* cache, int parent, int index, bool notify);
    // The child's own entry: its parent and time mark (stale marks below it with the flag).
    void noteChildEntry(int child, int parent, ParentListCache* cache, const QDateTime& mark, bool childEntry);
    // Brings a fixed-kind parent list to the given membership with the least row movement.
    void replaceChildren(ListChange& change, int kind, int parent, const QList<int>& ids);
    // Applies (id, parent server id, flags) rows to the task tree (kind 11); returns the ids
    // not deleted. Announces nothing.
    QList<int> applyTreeRows(const QList<int>& ids, const QList<RowRef>& rows, const QDateTime& mark);
    void addOrRemoveChildren(ListChange& change, ParentListCache* cache, RowCache* rows, int parent,
                             const QList<int>& ids, bool remove);
    // Merges a fresh child list: removals from the end, new children appended in server
    // order; `changed` holds the children to read again (new, forced, or with another mark).
    void mergeParentList(ListChange& change, ParentListCache* cache, RowCache* rowSource, bool updateParent,
                         bool setMark, int grandParent, int parent, const QList<int>& ids, const QDateTime& mark,
                         const TimeSource& times, bool force, bool childEntry, bool notify);
    void loadChildList(ListChange& change, ParentListCache* cache, RowCache* rowSource, int grandParent, int parent,
                       const QList<int>& ids, const TimeSource& times, const QDateTime& mark, bool notify);
    void storeChildList(ListChange& change, ParentListCache* cache, RowCache* rowSource, const QList<RowRef>& rows,
                        int grandParent, int parent, const QList<int>& ids);
    // A parent's fresh child list merged into the held one (`force`: every child to read
    // again), or stored from scratch when none is held (every child added, none to read).
    void parentInfo(ListChange& change, int kind, ParentListCache* cache, RowCache* rowSource, int parent,
                    const QList<int>& ids, const QList<RowRef>& rows, bool notify, bool force = false);
    // After a task's own row was read again: the task id when its children must be loaded.
    QList<int> childListsToReload(QList<int>& result, IFaceCacheAbstract* model, ParentListCache* cache,
                                  RowCache* taskRows, int taskId, const SqlTable& taskResult, bool force);
    // Carries a task's fact start and finish up its parents; the ids whose parent's row
    // changed, nearest first.
    QList<int> propagateFactDates(ParentListCache* cache, RowCache* dateRows, int taskId, const RowRef& factRow);

    // Files node `node` (with child node `child`, 0 for none) of user key `key` for task
    // `task` in the statistics tree, and the missing nodes above it up to one that exists or
    // the key's root -key; each node's task goes into reportPairs. Announces nothing.
    void addStatsTreeNode(ParentListCache* statsTree, ParentListCache* taskTree, int node, int child, int key,
                          int task);
    // Stores the rows whose ids (column 0, server ids) the cache does not hold yet, never
    // replacing a cached row; adds the ids stored to `ids` and returns it.
    QSet<int>& cacheNewRows(QSet<int>& ids, RowCache* rows, const SqlTable& result);

    // ---- Storing results ----

    // Row i of the table under the i-th id (the table must have the rows); the first table
    // names the columns, announced to the task models.
    void storeTaskRows(const QList<int>& ids, const SqlTable& table);
    void storeTaskRow(int id, const SqlTable& table);
    // Gives the cache the table's column names once; with notify every task model brackets the
    // change with a column insertion. Later tables leave the names alone.
    void adoptColumns(QStringList& columns, const SqlTable& table, bool notify);
    void adoptColumns(RowCache* cache, const SqlTable& table, bool notify) { adoptColumns(cache->columns, table, notify); }
    // Rows by reference under the given ids; the growth rule runs once.
    void cacheResultRows(RowCache* cache, const QList<int>& ids, const SqlTable& table, bool notify);
    // Message rows: a shown message without children gets its two fixed child rows announced.
    void cacheChildRows(IFaceAbstract* model, RowCache* cache, const QList<int>& ids, const SqlTable& table);
    // Attachment rows by owner (column 1) and kind (column 3); the owners' kind lists follow,
    // announced to the model; `removed` holds the record ids of the kinds that went.
    ListChange groupResultRows(IFaceAbstract* model, ParentListCache* owners, GroupCache* groups,
                               const QList<int>& askedOwners, const SqlTable& table);
    // One property query of one task; the query id is the group's kind.
    void storeTaskPropertyRows(ParentListCache* cache, GroupCache* groups, int task, int queryId,
                               const SqlTable& table);
    // The values of one tag for a list of tasks: converted, or merged when the tag is
    // multi-valued; a period tag also rebuilds the tasks' period records.
    TagColumnChange importResultRows(qint64 tagId, PairRowCache* cache, const QList<int>& asked,
                                     const SqlTable& table, bool periodTag);
    // The status history of a project's tasks (rows ordered by task): each task's list grows
    // and its fact start and finish follow; then the given tasks' dates climb the task tree.
    GanttRowsChange importGanttRows(qint64 project, const QSet<int>& rollUp, const SqlTable& table);
    // The ids of the statuses of a universe whose kind (column 2 of the statuses model) is the
    // given one.
    void statusesOfKind(QSet<qint64>& out, int kind, const QVariant& universe) const;
    // Adds a task's statistics row into the row of each of its ancestors in the statistics
    // list cache (a new row under the ancestor's id when it has none).
    void rollUpUserStats(ParentListCache* cache, RowCache* rows, int taskId, const SqlTable::Row& source,
                         const SqlTable::Row& task);
    // Condenses report rows into one statistics row per (user, task); the status ids seen.
    QSet<qint64> importUserReports(RowCache* cache, const QList<int>& tasks, int userId, const SqlTable& table,
                                   bool notify);
    void addReportLikes(RowCache* cache, const SqlTable& table);
    // Adds a statistics row (with its task's row) into another, in place.
    static void addUserStats(SqlTable::Row& target, const SqlTable::Row& source, const SqlTable::Row& task);
    // The attachment folded from the rows of (owner, group); the empty record when it has no
    // usable file.
    AttachmentRecord attachmentRecord(int owner, int group) const;
    // Whether an earlier range of the key covers the interval; if not, it is recorded.
    bool coverInterval(int key, const QPair<double, double>& interval);

    // ---- List updates from results ----

    // Reference rows (kind 33): the ids seen in columns 1 and 2 that were not asked for.
    QList<int> updateRefColumnLists(const QList<int>& requested, const SqlTable& table);
    // Check rows (kind 34), each row also cached under (task, check).
    void updateCheckColumnLists(const QList<int>& requested, const SqlTable& table);
    // Subtasks regrouped by parent (column 2) into the model's list cache, announced.
    ListChange updateListsByParents(ParentListCache* cache, RowCache* taskRows, const SqlTable& table);
    // The plan page's users under the root of kind 28; the ids newly listed.
    QList<int> setPlanUsers(const QList<int>& users);
    ListChange updateUserPlan(int userId, const SqlTable& table);
    // Status changes by user (kind 19): one group per user; users without rows still listed.
    ListChange updateStatusDigest(IFaceAbstract* model, const QList<int>& users, const SqlTable& table);
    // The users' statistics tree (kind 17) along the task tree.
    void buildUserStatsTree(const QList<QVariant>& users);
    // Links gone from a fresh link result leave both of their ends; the link ids removed.
    QList<int> dropStaleLinks(const QList<int>& present, const QList<int>& requested);
    LinkChanges applyLinkRows(const QList<int>& linkIds, const QList<RowRef>& rows, bool prune);
    void addLinkPair(ParentListCache* links, ParentListCache* partners, int link, int task, int partner, bool notify);
    void removeLinkPair(ParentListCache* links, ParentListCache* partners, int link, int task, bool notify);
    // Pairs (group, task) from column 21 of the tasks' rows, listed under the pair list's root;
    // `result` gets task ids.
    void updateGroupPairs(ListChange& result, ParentListCache* pairs, RowCache* taskRows, const QList<int>& tasks,
                          const QList<RowRef>& rows, const QSet<int>& extraGroups, bool reset, bool notify);
    void refreshTaskGroupPairs(RowCache* taskRows, const QList<int>& tasks, bool notify);
    void removeFromGroupLists(const QList<int>& ids, const ParentListCache* skip, bool notify);
    // Project rows: pairs of closed or deleted ones go; the server ids of the others to read.
    QList<qint64> applyProjectDump(const QList<int>& ids, const QList<RowRef>& rows, bool notify);
    // A Gantt project dump, rows of (id, parent server id, flags): a task whose flags have bit 0
    // set leaves its parent's task list; the others are filed under their parent (a list the
    // task tree holds, stamped with the mark) and returned, to be read again.
    QList<int> applyProjectDump(const QList<int>& ids, const QList<RowRef>& rows, const QDateTime& mark);

    // ---- Small lookups ----

    bool isRootTask(int id) const;
    bool taskHasFlag61(int id) const;
    // Kind 2: the named cache (made on first use); kinds 0 to 2 otherwise.
    RowCache* rowCache(int kind, const QString& name);
    // The ids with the tasks they refer to, and every referred task once any id is given.
    QSet<int> withReferences(const QList<int>& ids) const;
    void setReference(qint64 key, qint64 value) { references.hashForWrite().insert(key, value); }
    void setTasksProject(const QList<int>& ids, qint64 project);
    void setUniverseName(qint64 universe, const QString& name) { universeNames.insert(universe, name); }
    QDateTime projectMtm(qint64 project) const { return projectMtms.value(project); }
    QDateTime dateOf(int key) const { return dateMarks.value(key); }
    void dropScheduleWeeks(qint64 schedule) { scheduleEntries.remove(schedule); }
    // The week of a work schedule that applies on a (Julian) day; empty until its week list
    // has loaded (asked here, queued).
    ScheduleWeekIntervals scheduleWeek(qint64 schedule, int julianDay);
    // The universe of a project: from the cache, else asked of the shared-model registry and
    // kept once known; -2 until then.
    qint64 projectUniverseId(qint64 project);

    // How a link's path reads on this machine; the viewers install their directory map.
    std::function<QString(const QString&)> mapDirectoryPath;

signals:
    // Task rows stored afresh: the refresh coordinator tells its clients.
    void taskRowsStored(const QList<int>& ids);

public:
    // ---- Readers of cached rows ----

    QString eventTypeName(int kind) const;
    QDateTime taskMtm(int id) const;
    QString taskName(int id) const;
    QString taskPath(int id) const;
    double taskProgress(int id) const;
    qint64 taskProjectId(int id);
    bool taskHasPermission(int id, int right) const;
    QList<QPair<double, double>> taskWorkSegments(int id) const;

    // ---- Links ----

    // The server cluster of an object (17 a task, 25 a page); 0 without a connection.
    int clusterOf(qint64 id, int kind) const;
    // The "pellora" link of a task row: its path, ids and cluster (message id -2 for none).
    QUrl makeTaskUrl(const RowRef& row, bool trailingSlash, qint64 messageId) const;
    QUrl makeTaskUrlFromPath(const QString& path, qint64 task, qint64 parent, bool trailingSlash,
                             qint64 messageId) const;
    // Empty when the task is not cached.
    QUrl taskUrl(int id, bool trailingSlash, qint64 messageId) const;
    // The links of the cached ones among the ids.
    QList<QUrl> taskUrls(const QList<int>& ids, bool trailingSlash) const;
    // The links of cached messages: their task's link with the message id.
    QList<QUrl> messageUrls(const QList<int>& ids);
    // The task's link with the page's items; empty without a type or a page.
    QUrl pageUrl(const QString& type, int page, const QString& tab, const QString& path, int task) const;
    // Puts the web links of the links on the clipboard (text: the links, or with namesAsText
    // the task names; HTML: anchors); the HTML, or a null text when there was nothing to copy.
    QString copyUrlsToClipboard(const QList<QUrl>& links, bool namesAsText) const;

    // The web application's address ("prefixRedirect"), the base of the web links.
    QString webPrefix;
    // Stands in for the connection's cluster lookup where one is set.
    ClusterLookup clusterLookup;

    // ---- Rows derived from tasks ----

    // Writes the cached tasks' values into the user-statistics rows of the statistics tree and
    // adds each row into the rows of its ancestors.
    void refreshUserStatistics();
    // The ids with the tasks their references point at.
    QSet<int> relatedLocalIds(const QList<int>& ids);
    // The new value of checks (already sent to the server) into their cached rows.
    void setTaskChecksValue(const QList<int>& taskIds, const QList<int>& checkIds, int value);
    void addNewEvent(int event, int task);
    void updateNewEvents(const QSet<int>& added, const QSet<int>& gone);
    qint64 messageTaskId(qint64 messageServerId) const;

    // ---- Task-row accessors (a task that is not cached gives the neutral value) ----

    // The start and finish as local date-times rounded to the minute; null when not cached.
    QDateTime taskStart(int id) const;
    QDateTime taskFinish(int id) const;
    // -2 also while no task result has named the columns.
    qint64 taskParentId(int id) const;
    // Column 37; null (and a warning) when not cached.
    QVariant taskStatusValue(int id) const;
    // The status row that the row's states text names (its one reference; none when it holds
    // several), else that of column 37, else of column 36.
    RowRef taskStatusRow(const RowRef& row) const;
    RowRef taskStatusRowById(int id) const;
    // The cached rows of the ids, in order; ids not cached are left out.
    QList<RowRef> taskRows(const QList<int>& ids) const;
    // The first part of the task's parent path, else its own name.
    QString taskProjectName(qint64 serverId) const;
    // Rows of (id, name, flags) of the known users of an assignee text.
    QList<RowRef> assigneeRows(const QString& text) const;
    QList<RowRef> taskAssignees(const RowRef& row) const;
    QList<RowRef> taskAssigneesById(int id) const;
    // The universes of the tasks' projects, each once, in order of first appearance.
    QVariantList tasksUniverseIds(const QList<int>& ids);
    QVariant taskUniverseId(int id);
    bool hasChildNamed(const QString& name, int parentId) const;
    // The sibling before or after the task by their order numbers; -2 when none.
    int siblingTask(int id, bool previous) const;
    // Statuses of a universe by their flag word (a blocking load when not loaded yet).
    QVariant firstStatusWithFlag(int bit, int universe);
    // The status whose order follows that of the first status flagged with bit 2.
    QVariant statusAfterFlagged(int universe);
    QSet<qint64> statusIdsWithFlag(int bit, int universe);
    void setProjectMtm(qint64 project, const QDateTime& mark);
    // Keeps the rights masks (column 25) of the rows of a task result.
    void collectRightsMasks(const SqlTable& table);
    QSet<qint64> rightsMasks() const { return taskRightsMasks; }

    // ---- Members ----

    QSet<qint64> taskRightsMasks;
    // New events not yet seen, and which task each new event belongs to.
    QSet<int> pendingNewEvents;
    NewEventIndex newEventIndex;
    // The tray's task state (the application's); null until the tray exists.
    TrayTasks* tray = nullptr;
    // The row id of a planned-task row (models of kinds 24 and 25) -> the task's local id.
    QHash<int, int> plannedTaskIds;
    RowCache* taskRowCache = nullptr;
    RowCache* messageRows = nullptr;
    GroupCache* attachmentGroups = nullptr;
    GroupCache* tagTaskGroups = nullptr;
    PairRowCache* tagColumnRows = nullptr;
    RowCache* extraColumnRows = nullptr;
    RowCache* extraColumnRows8 = nullptr;
    RowCache* eventDescRows = nullptr;
    RowCache* taskStatsRows = nullptr;
    RowCache* userReportRows = nullptr;
    // The values each statistics row had of its own (before the refresh added its descendants
    // into it), with the row they were read from: a row replaced since is read afresh.
    QHash<int, QPair<RowRef, SqlTable::Row>> userStatsOwn;
    RowCache* reportRows = nullptr;
    RowCache* statusDigestRows = nullptr;
    RowCache* attachmentRows = nullptr;
    RowCache* attachmentRows2 = nullptr;
    RowCache* linkColumnRows = nullptr;
    RowCache* refColumnRows = nullptr;
    RowCache* ganttLinkSumRows = nullptr;
    // The Gantt's link rows by local link id: (mark, link id, deleted, source, target).
    RowCache* ganttLinkRows = nullptr;
    RowCache* ganttLinkSumRows2 = nullptr;
    RowCache* messageLikeRows = nullptr;
    RowCache* statusModifiedRows = nullptr;
    QList<RowCache*> kindRowCaches;
    QMap<QString, RowCache*> namedRowCaches;
    GroupCache* ganttRows = nullptr;
    RowCache* factRows = nullptr;
    RowCache* userNoteRows = nullptr;
    PairRowCache* checkRows = nullptr;
    // Schedule id -> Julian day -> the intervals of the week that applies on it.
    QHash<qint64, QHash<int, ScheduleWeekIntervals>> scheduleEntries;
    BoundedCache<int, qint64>* taskProjects = nullptr;
    BoundedCache<int, int>* reportPairs = nullptr;
    BoundedCache<int, int>* statusDigestIndex = nullptr;
    BoundedCache<int, QPair<int, int>>* pairKeys = nullptr;
    QMultiMap<int, int>* taskPairs = nullptr;
    BoundedCache<qint64, int>* reportRowPairs = nullptr;
    BoundedCache<int, TaskPeriods>* taskSegments = nullptr;
    QMap<QString, ParentListCache*> namedListCaches;
    QMap<QString, ParentListCache*> namedListCaches2;
    QList<ParentListCache*> listCaches;
    // The models bound to each list cache, in binding order.
    QMap<const ParentListCache*, QList<IFaceCacheAbstract*>> cacheModels;
    QMap<QString, IFaceCacheAbstract*> taskModels;
    QMap<QString, IFaceCacheAbstract*> tasksPropModels;
    QMap<QString, IFaceCacheAbstract*> planModels;
    QMap<QString, IFaceCacheAbstract*> eventModels;
    QMap<QString, IFaceCacheAbstract*> eventSearchModels;
    QMap<QString, IFaceCacheAbstract*> attachModels;
    QMap<QString, IFaceCacheAbstract*> filterTreeModels;
    // Task models that a later createTasksModel under their name pushed out of the registry:
    // views may still hold them, so they live (bound) as long as the registered ones.
    QList<IFaceCacheAbstract*> replacedModels;
    CSql::QueryReceiver<IFaceADUsers>* adUsers = nullptr;
    IdMap* idMap = nullptr;
    QStringList eventKindNames;
    TaskIconSet* taskIcons = nullptr;
    CacheFiles* cacheFiles = nullptr;
    CacheDbModels* cacheDbModels = nullptr;
    QHash<qint64, qint64> projectUniverses;
    QMap<qint64, QString> universeNames;
    BoundedCache<qint64, qint64> references;
    QHash<qint64, QDateTime> projectMtms;
    // Interval sets by key: (start, end) pairs in fractional days.
    QMap<int, QList<QPair<double, double>>> intervalSets;
    QList<Actions*> actionTables;
    Vimu::Ref<ActionsGlobal> actionsGlobal;
    QHash<qint64, QVariant> valueCache;
    QMap<QPair<int, int>, int> pairIds;
    QMap<int, QDateTime> dateMarks;

private slots:
    void changeClipboard();

private:
    // Empties the caches that outlive a log-off but are keyed by ids.
    void zDropIdKeyedCaches();
    // Tells every bound model that shows the parent; the parent index and first row of each.
    template <class Open> QList<IFaceCacheAbstract*> zAnnounce(ParentListCache* cache, int parent, Open open);

    CacheGant* zCacheGant = nullptr;
    OpTask* zOpTask = nullptr;
    ServerConnection* zConnection = nullptr;
    QString zServerKey;
};

// The application's clipboard; null without a GUI application.
QClipboard* appClipboard();
// Whether a cached task row grants a right (0 to 63) to the session's user.
bool taskRowHasPermission(const RowRef& row, int right);
// The process-wide pattern of id and count pairs ("1A:3") in task texts.
const QRegularExpression& taskReferencePattern();
// The format with its %1 replaced by the date-time's text ("NULL", "Invalid DateTime" or the
// system locale's short form), stored into `out` and returned.
// A task followed by its ancestors: each one's entry names the next as its parent, the last
// one the top. Announces nothing.
void recordParentChain(ParentListCache& cache, const QList<int>& chain);
// The values as 64-bit ids (0 where one is not a number).
QList<qint64> toIdList(const QList<QVariant>& values);
// A cell of a shared row; an invalid value when the row or the cell is missing.
inline QVariant cellOf(const RowRef& row, int column)
{
    return ~row && column >= 0 && column < row->size() ? row->at(column) : QVariant();
}
Vimu::String& dateTimeArg(const Vimu::String& format, Vimu::String& out, const QDateTime& time);
