// IFaceTasks and its per-user kinds: the task lists and trees that views share through the
// cache manager.
//
// A task model shows the cached child lists of its loaded parents; each row is a task whose
// cells are the columns of its cached task row, so the model follows the task query's column
// names as the cache adopts them. The cache manager makes every task model (createTasksModel)
// as a query receiver that sends its own queries:
//
//     IFaceCacheAbstract* tasks = cache->createTasksModel(connection, 11, "tasks");
//     tasks->loadParent(0);
//
// The per-user kinds (statistics 5, tracking 23, planned tasks 24 and 25) are receivers of
// their own, built from a name and the connection. GUI thread only.
#pragma once

#include "ifacecacheabstract.h"

#include "engine/querysender.h"

class IFaceTasks : public IFaceCachedRows {
    Q_OBJECT
public:
    explicit IFaceTasks(QObject* parent = nullptr, int shownColumns = -1);

    // Binds the model to the list cache of its kind and name, and to the task rows.
    void setCacheManager(CacheManager* manager) override;
};

// A user's task statistics (kind 5).
class IFaceTasksUserStats : public CSql::QueryReceiver<IFaceTasks> {
public:
    IFaceTasksUserStats(const QString& name, ServerConnection* connection, QObject* parent = nullptr)
        : QueryReceiver(name, connection, parent)
    {
    }
};

// A user's tracked tasks (kind 23).
class IFaceTasksUserTrack : public CSql::QueryReceiver<IFaceTasks> {
public:
    IFaceTasksUserTrack(const QString& name, ServerConnection* connection, QObject* parent = nullptr)
        : QueryReceiver(name, connection, parent)
    {
    }

    // Tracking record id (the rows' ids) -> the task's local id.
    QHash<int, int> trackedTasks;
};

// A user's planned tasks (kinds 24 and 25).
class IFaceTasksUserPlanned : public CSql::QueryReceiver<IFaceTasks> {
public:
    IFaceTasksUserPlanned(const QString& name, ServerConnection* connection, QObject* parent = nullptr)
        : QueryReceiver(name, connection, parent)
    {
    }
};

// The task properties of tasks: one row per property query listed under a task. Its column
// count is fixed, since no column notice reaches it.
class IFaceTasksProp : public IFaceTasks {
    Q_OBJECT
public:
    explicit IFaceTasksProp(QObject* parent = nullptr) : IFaceTasks(parent, 1) {}
};

// The cache manager's receiver of the task-property model (cachemanagerproperties.cpp).
namespace CSql {
template <> Vimu::Variant QueryReceiver<IFaceTasksProp>::result(int tag, const SqlTableRef& table, int queryId,
                                                       const PSql::Params& params);
template <> void QueryReceiver<IFaceTasksProp>::error(const QueryRef& query, const Vimu::Error& failure);
} // namespace CSql
