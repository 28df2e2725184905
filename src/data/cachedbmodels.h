// CacheDbModels: the session's registry of shared table models of reference data (universes,
// activities, users, projects, statuses, tags, checks and the rest). Every window asks it for
// the model of a kind and a parameter and shares the one model object of that pair; the
// registry loads it through the kind's catalogue query, and reloads it only when it is marked
// stale or older than the age the caller allows. Row and name lookups by id answer from the
// loaded models and keep what they found in per-kind row caches.
//
//     CacheDbModels models;
//     models.setConnection(connection);            // "CachesDbModelsUpdater" joins the router
//     models.login();                              // after each login: the blocking first load
//     auto* acts = models.model(DbModelKind::Activities, 5, 150, 2);   // db_MODEL_ACTIVITIES5
//     QString s = models.statusName(QVariant(qint64(3)));              // "No status" when unknown
//
// Models stay owned by the registry: callers keep plain pointers, which stay valid for the
// session (a reload fills the same model). GUI thread only.
#pragma once

#include "ifacesqltable.h"

#include "engine/querysender.h"

#include <vimu/ref.h>
#include <vimu/timer.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

class HubTables;
class IFaceScheduleWeek;
class IdMap;
class ServerConnection;

// The registry's main kinds: the index of each kind's slot and the key of its model's name.
// Kind 15 has no query.
namespace DbModelKind {
enum : int {
    Universes = 0,
    Activities,
    Groups,
    Users,
    UsersDel,
    UniUsersFlags,
    Projects,
    ProjectsDel,
    Schedules,
    SchedulesDel,
    Sites,
    Tags,
    Roles,
    Perms,
    Langs,
    Unused15,
    Statuses,
    StatusesDel,
    Rules,
    InputLangs,
    Plugins,
    PluginsActive,
    Search,
    TaskTemplates,
    NameConvence,
    NameConvenceDebug,
    OstrivaneBuildIn,
    OstrivaneBuildInDebug,
    PagesMyspace,
    PagesPlan,
    PagesCanban,
    SearchConfig,
    Checks,
    ChatBots,
    UsersIntegrations,
    UsersProps,
    UniUsersProps,
    Count
};
}

// The objects bound to one object (a project's sites, a task's statuses...), by a 64-bit id;
// a negative id names a task, loaded with the task's project.
namespace BindingModelKind {
enum : int {
    SitesUpload = 0,
    SitesDownload,
    ProjectSites,
    SiteProjects,
    ProjectTags,
    TagProjects,
    ProjectSubscript,
    TaskPerms,
    TaskStatuses,
    TagEnums,
    UsersVisGroups,
    RuleConds,
    PluginsVersion,
    StatusActivities,
    PagesProp,
    Count
};
}

// Data of one user within one universe, by (user id, universe id).
namespace UserModelKind {
enum : int {
    Activities = 0,
    Groups,
    VisibleGroups,
    VisibleUsers,
    Salary,
    Props,
    Count
};
}

class CacheDbModels : public QObject {
    Q_OBJECT
public:
    using ModelRef = Vimu::Ref<SqlTableModel>;

    struct ModelEntry {
        ModelRef model;
        Vimu::Timer loaded;
        bool stale = false;
        // Seconds since the last load request.
        double age() const;
    };

    // The registry's own receiver of its batches: it hands each procedure's result and
    // failure to the model that the procedure fills.
    class QueryObj : public QObject {
    public:
        explicit QueryObj(CacheDbModels* owner) : registry(owner) {}
        Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params);
        void error(const CSql::QueryRef& query, const Vimu::Error& failure);
        CacheDbModels* registry;
    };
    using Updater = CSql::QueryReceiver<QueryObj>;

    explicit CacheDbModels(QObject* parent = nullptr);
    ~CacheDbModels() override;

    void setConnection(ServerConnection* connection);

    // ---- Models by kind ----
    SqlTableModel* model(int kind, const QVariant& param, int maxAge, CSql::Priority priority);
    SqlTableModel* modelInQuery(int kind, const QVariant& param, CSql::QueryRef query, int maxAge,
                                CSql::Priority priority);
    SqlTableModel* loadModel(int kind, const QVariant& param, CSql::QueryRef query, int maxAge);
    SqlTableModel* modelContaining(int kind, const QVariant& param, int column, const QVariant& value);
    SqlTableModel* modelForProcedure(int queryId, const QVariant& param) const;
    static int modelProcedure(int kind, const QVariant& param);
    static QString modelName(int kind, const QVariant& param);
    SqlTableModel* requestLoad(const QVariantList& values, CSql::QueryRef query, int queryId,
                               ModelEntry& entry, const QString& name);
    // Where the models' uids get their local ids (the task cache manager's map).
    void setIdMap(IdMap* map) { idMap = map; }

    // ---- Binding, per-user, tag-enum and users-by models ----
    SqlTableModel* bindingModel(int kind, const QVariant& param, int maxAge, CSql::Priority priority);
    SqlTableModel* bindingModelInQuery(int kind, const QVariant& param, CSql::QueryRef query, int maxAge,
                                       CSql::Priority priority);
    static int bindingProcedure(int kind);
    static QString bindingModelName(int kind, const QVariant& param);
    IFaceScheduleWeek* loadWeekModel(const QVariant& param, CSql::QueryRef query, int queryId, const QString& name,
                                     int maxAge);
    IFaceScheduleWeek* scheduleWeeksModel(qint64 scheduleId, CSql::QueryRef batch, bool force);
    SqlTableModel* userModel(int kind, const QVariant& user, const QVariant& universe, int maxAge,
                             CSql::Priority priority);
    SqlTableModel* userModelInQuery(int kind, const QVariant& user, const QVariant& universe, CSql::QueryRef query,
                                    int maxAge, CSql::Priority priority);
    static int userProcedure(int kind);
    static QString userModelName(int kind, const QVariant& user, const QVariant& universe);
    SqlTableModel* tagEnumsModel(qint64 task, qint64 tag, int maxAge, CSql::Priority priority);
    SqlTableModel* tagEnumsModelInQuery(qint64 task, qint64 tag, CSql::QueryRef query, int maxAge,
                                        CSql::Priority priority);
    SqlTableModel* usersByActivityModel(const QVariant& universe, const QVariant& group, const QVariant& activity,
                                        int maxAge, CSql::Priority priority);
    SqlTableModel* usersByActivityModelInQuery(const QVariant& universe, const QVariant& group,
                                               const QVariant& activity, CSql::QueryRef query, int maxAge,
                                               CSql::Priority priority);
    void markModelsStale(int kind, const QVariantList& ids);
    void markModelsStale(int kind, const QList<qint64>& ids);
    void markPairModelsStale(int kind, int universe, const QVariantList& users);
    // Links the tasks of the set (taken out of the hub's users waiting set) to the users of
    // their assignee lists; those whose users are not all in the hub's user rows wait again.
    void relinkTaskUsers(const QSet<int>& waiting);
    // The full user list arrived: the hub's user rows follow it and waiting tasks are relinked.
    void applyUserList(const SqlTableRef& result);
    // The data layer's part of the connection's live-update hub; null without a hub.
    HubTables* hubTables() const;

    // ---- Login, refresh, log-off ----
    void login();
    // Reloads every loaded model: forced (-1) or older than 150 s; the parameterless ones in a
    // blocking batch when instant. Without a universes model it makes the first load.
    void update(bool force, bool instant);
    void refreshParamModels(int kind, int maxAge, const QVariantList& params, CSql::Priority priority);
    void refreshUsersByActivity(int maxAge, int universe, const QVariantList& activities, CSql::Priority priority);
    void refreshUsersByGroup(int maxAge, const QVariantList& groups, CSql::Priority priority);
    void refreshUsersByGroupActivity(int maxAge, const QVariantList& groups, const QVariantList& activities,
                                     CSql::Priority priority);
    void refreshUsersModels(int maxAge, int universe, const QVariantList& groups, const QVariantList& activities,
                            CSql::Priority priority);
    // At log-off: models, entries and row caches stay for a login to the same server; a login
    // to another server marks every entry stale (the per-id answers included) and empties the
    // row caches, so each model reloads in place on its next request.
    void clear();
    void markAllStale();

    // ---- Row and name lookups ----
    RowRef activityRow(const QVariant& id);
    static QString activityName(const RowRef& row);
    QString activityName(const QVariant& id) { return activityName(activityRow(id)); }
    RowRef checkRow(const QVariant& id);
    static QString checkText(const RowRef& row);
    QString checkText(const QVariant& id) { return checkText(checkRow(id)); }
    RowRef statusRow(const QVariant& id);
    RowRef tagRow(const QVariant& id);
    RowRef userRow(const QVariant& id);
    RowRef projectRow(const QVariant& id);
    static QString statusName(const RowRef& row);
    QString statusName(const QVariant& id);
    bool tagHasFlag2(const QVariant& id);
    int tagColumnQueryId(const QVariant& id);
    QString universeName(int universeId) const;
    QDateTime universeCreationTime(int universeId) const;
    QString joinedNames(const QStringList& ids);
    QString joinedNamesOfText(const QString& text);

    // ---- Per-id models ----
    // The universe of a project (id >= 0) or of a task (its id negated); -2 until known.
    int projectUniverseId(qint64 id);
    SqlTableModel* projectUniverseModel(qint64 id, CSql::QueryRef batch);
    SqlTableModel* projectRootTaskModel(qint64 id, CSql::Priority priority);
    // The project of a task, asked of the server once (blocking); -2 when it gives none.
    qint64 taskProjectId(qint64 taskId);

    // The models of a kind under their keys (-1: no parameter).
    const QHash<int, ModelEntry>& slot(int kind) const { return models[kind]; }
    // A model already held, nothing loaded.
    SqlTableModel* heldModel(int kind, int key = -1) const;

    ServerConnection* connection = nullptr;
    QList<QHash<int, ModelEntry>> models;
    QList<QHash<qint64, ModelEntry>> bindingModels;
    QList<QHash<QPair<int, int>, ModelEntry>> userModels;
    QHash<qint64, ModelEntry> projectUniverses;
    QHash<qint64, ModelEntry> projectRootTasks;
    QHash<qint64, ModelEntry> taskProjects;
    QHash<qint64, ModelEntry> scheduleWeeks;
    QHash<qint64, ModelEntry> usersByGroup;
    QHash<QPair<int, qint64>, ModelEntry> usersByActivity;
    QHash<QPair<qint64, qint64>, ModelEntry> usersByGroupActivity;
    QHash<QPair<qint64, qint64>, ModelEntry> tagEnumModels;
    QHash<qint64, RowRef> statusRows;
    QHash<qint64, RowRef> activityRows;
    QHash<qint64, RowRef> projectRows;
    QHash<qint64, RowRef> userRows;
    QHash<qint64, RowRef> tagRows;
    QHash<qint64, RowRef> checkRows;
    Updater* updater = nullptr;

private:
    SqlTableModel* kindLoad(int kind, QVariant param, CSql::QueryRef query, int queryId, const QString& name,
                            int maxAge);
    SqlTableModel* newModel(const QString& name, QObject* parent);
    static bool needsLoad(const ModelEntry& entry, int maxAge);
    // The binding load; `week` makes schedule-week models.
    SqlTableModel* bindingLoad(const QVariant& param, CSql::QueryRef query, int queryId,
                               QHash<qint64, ModelEntry>& slot, const QString& name, int maxAge, bool week);
    SqlTableModel* sendIfAny(SqlTableModel* made, const CSql::QueryRef& query, CSql::Priority priority);
    QHash<qint64, RowRef>* rowCacheOf(int kind);
    RowRef rowLookup(int kind, int column, QHash<qint64, RowRef>& cache, const QVariant& id);
    bool shepherd() const;
    QString serverKey() const;
    void dropAll();

    IdMap* idMap = nullptr;
    // The server the models were loaded from; a login to another one drops them.
    QString loadedFrom;
};
