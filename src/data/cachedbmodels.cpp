// The registry of shared table models: kinds and their queries, get-or-load by age and
// staleness, the login loads and the refresh, the row lookups and the per-id models.
#include "cachedbmodels.h"

#include "cachemanager.h"
#include "hubtables.h"
#include "ifacescheduleweek.h"

#include "catalogue/querycatalogue.h"
#include "connection/profileuser.h"
#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <zovariants.h>

#include <vimu/log.h>

#include <QTime>

#include <algorithm>
#include <array>
#include <limits>

namespace {

struct KindQueries {
    const char* key;
    int without;
    int with;
};

// Catalogue ids per kind: the query without a parameter and the one with it (the same id
// where one query serves both).
constexpr std::array<KindQueries, DbModelKind::Count> kindTable{{
    {"MODEL_UNIVERSES", 400, 400},
    {"MODEL_ACTIVITIES", 404, 405},
    {"MODEL_GROUPS", 406, 407},
    {"MODEL_USERS", 10900, 10902},
    {"MODEL_USERS_DEL", 10903, 10903},
    {"MODEL_UNI_USERS_FLAGS", 10904, 10904},
    {"MODEL_PROJECTS", 408, 409},
    {"MODEL_PROJECTS_DEL", 410, 411},
    {"MODEL_SCHEDULES", 413, 414},
    {"MODEL_SCHEDULES_DEL", 415, 416},
    {"MODEL_SITES", 417, 418},
    {"MODEL_TAGS", 401, 419},
    {"MODEL_ROLES", 420, 420},
    {"MODEL_PERMS", 423, 423},
    {"MODEL_LANGS", 300, 300},
    {"MODEL_UNUSED", 0, 0},
    {"MODEL_STATUSES", 425, 426},
    {"MODEL_STATUSES_DEL", 427, 428},
    {"MODEL_RULES", 429, 430},
    {"MODEL_INPUT_LANGS", 301, 301},
    {"MODEL_PLUGINS", 464, 465},
    {"MODEL_PLUGINS_ACTIVE", 466, 466},
    {"MODEL_SEARCH", 434, 434},
    {"MODEL_TASK_TEMPLATES", 435, 435},
    {"MODEL_NAME_CONVENCE", 438, 438},
    {"MODEL_NAME_CONVENCE_DEBUG", 439, 439},
    {"MODEL_OSTRIVANE_BUILD_IN", 437, 437},
    {"MODEL_OSTRIVANE_BUILD_IN_DEBUG", 440, 440},
    {"MODEL_PAGES_MYSPACE", 10914, 473},
    {"MODEL_PAGES_PLAN", 10915, 474},
    {"MODEL_PAGES_CANBAN", 10916, 475},
    {"MODEL_SEARCH_CONFIG", 468, 468},
    {"MODEL_CHECKS", 478, 479},
    {"MODEL_CHAT_BOTS", 480, 480},
    {"MODEL_USERS_INTEGRATIONS", 10917, 10917},
    {"MODEL_USERS_PROPS", 10918, 10919},
    {"MODEL_UNI_USERS_PROPS", 481, 482},
}};

struct BindingQuery {
    const char* key;
    int queryId;
};

constexpr std::array<BindingQuery, BindingModelKind::Count> bindingTable{{
    {"MODEL_BINT_SITES_UPLOAD", 403},
    {"MODEL_BINT_SITES_DOWNLOAD", 402},
    {"MODEL_BINT_PROJECT_SITES", 10801},
    {"MODEL_BINT_SITE_PROJECTS", 10803},
    {"MODEL_BINT_PROJECT_TAGS", 10800},
    {"MODEL_BINT_TAG_PROJECTS", 10804},
    {"MODEL_BINT_PROJECT_SUBSCIPT", 10802},
    {"MODEL_BINT_TASK_PERMS", 422},
    {"MODEL_BINT_TASK_STATUSES", 421},
    {"MODEL_BINT_TAG_ENUMS", 412},
    {"MODEL_BINT_USERS_VIS_GROUPS", 10810},
    {"MODEL_BINT_RULE_CONDS", 10812},
    {"MODEL_BINT_PLUGINS_VERSION", 467},
    {"MODEL_BINT_STATUS_ACTIVITIES", 10805},
    {"MODEL_BINT_PAGES_PROP", 469},
}};

constexpr std::array<BindingQuery, UserModelKind::Count> userTable{{
    {"MODEL_USER_ACTIVITIES", 10806},
    {"MODEL_USER_GROUPS", 10807},
    {"MODEL_USER_VISIBLE_GROUPS", 10808},
    {"MODEL_USER_VISIBLE_USERS", 10809},
    {"MODEL_USER_SALARY", 154},
    {"MODEL_USER_PROPS", 10811},
}};

Vimu::Variant int64Value(qint64 v)
{
    return Vimu::Variant(static_cast<long long>(v));
}

bool validKind(int kind)
{
    return kind >= 0 && kind < DbModelKind::Count && kindTable[kind].without != 0;
}

CSql::QueryRef batch(const QString& text)
{
    return CSql::QueryRef(new CSql::Query(CSql::WaitAnimation(), text));
}

bool takesValues(int queryId)
{
    return queryCatalogue && !queryCatalogue->entry(queryId).paramTypes.isEmpty();
}

Vimu::Variant plain(const QVariant& value)
{
    try {
        return variantFromQVariant(value);
    } catch (const Vimu::Error&) {
        return Vimu::Variant(qStringToVimuString(value.toString()));
    }
}

QVariant cell(const RowRef& row, int column)
{
    return ~row ? row->value(column) : QVariant();
}

QVariant firstParam(const PSql::Params& params, size_t from = 0, size_t count = 1)
{
    if (!params || count == 0 || from >= params->size())
        return QVariant();
    return variantToQVariant((*params)[from]);
}

} // namespace

double CacheDbModels::ModelEntry::age() const
{
    return loaded.elapsedSec();
}

// ---- The registry's receiver ----

Vimu::Variant CacheDbModels::QueryObj::result(int tag, const SqlTableRef& table, int queryId,
                                              const PSql::Params& params)
{
    SqlTableModel* target = registry->modelForProcedure(queryId, firstParam(params));
    return target ? target->result(tag, table, queryId, params) : Vimu::Variant();
}

void CacheDbModels::QueryObj::error(const CSql::QueryRef& query, const Vimu::Error& failure)
{
    // The sent values are one flat list: each statement takes its count from the front.
    size_t at = 0;
    const size_t total = ~query->sentParams ? query->sentParams->size() : 0;
    QList<CSql::SentStatement> statements = query->sentStatements;
    if (statements.isEmpty()) {
        for (int i = 0; i < query->procedures.size(); ++i)
            statements.append(CSql::SentStatement{query->procedures[i], static_cast<int>(query->params[i].params.size())});
    }
    for (const CSql::SentStatement& s : statements) {
        const QVariant param = s.paramCount > 0 && at < total ? firstParam(query->sentParams, at) : QVariant();
        at += static_cast<size_t>(std::max(s.paramCount, 0));
        if (SqlTableModel* target = registry->modelForProcedure(s.procedureId, param))
            target->error(query, failure);
    }
}

// ---- Construction ----

CacheDbModels::CacheDbModels(QObject* parent) : QObject(parent)
{
    models.resize(DbModelKind::Count);
    bindingModels.resize(BindingModelKind::Count);
    userModels.resize(UserModelKind::Count);
}

CacheDbModels::~CacheDbModels()
{
    dropAll();
    delete updater;
}

void CacheDbModels::setConnection(ServerConnection* c)
{
    connection = c;
    delete updater;
    updater = new Updater(QStringLiteral("CachesDbModelsUpdater"), connection, this);
    updater->setParent(this);
}

SqlTableModel* CacheDbModels::newModel(const QString& name, QObject* parent)
{
    auto* made = new SqlTableModel(name, connection, parent);
    made->idMap = idMap;
    made->registry = this;
    return made;
}

void CacheDbModels::markAllStale()
{
    const auto mark = [](auto& table) {
        for (auto it = table.begin(); it != table.end(); ++it)
            it->stale = true;
    };
    for (auto& slot : models)
        mark(slot);
    for (auto& slot : bindingModels)
        mark(slot);
    for (auto& slot : userModels)
        mark(slot);
    mark(tagEnumModels);
    mark(usersByGroupActivity);
    mark(usersByActivity);
    mark(usersByGroup);
    mark(scheduleWeeks);
    mark(projectUniverses);
    mark(projectRootTasks);
    mark(taskProjects);
    for (auto* cache : {&checkRows, &tagRows, &userRows, &projectRows, &activityRows, &statusRows})
        cache->clear();
}

void CacheDbModels::dropAll()
{
    for (auto& slot : models)
        slot.clear();
    for (auto& slot : bindingModels)
        slot.clear();
    for (auto& slot : userModels)
        slot.clear();
    tagEnumModels.clear();
    usersByGroupActivity.clear();
    usersByActivity.clear();
    usersByGroup.clear();
    scheduleWeeks.clear();
    projectUniverses.clear();
    projectRootTasks.clear();
    taskProjects.clear();
    checkRows.clear();
    tagRows.clear();
    userRows.clear();
    projectRows.clear();
    activityRows.clear();
    statusRows.clear();
}

// ---- Kinds ----

int CacheDbModels::modelProcedure(int kind, const QVariant& param)
{
    if (!validKind(kind))
        return 0;
    return param.isNull() ? kindTable[kind].without : kindTable[kind].with;
}

QString CacheDbModels::modelName(int kind, const QVariant& param)
{
    if (kind < 0 || kind >= DbModelKind::Count)
        return QString();
    return QStringLiteral("db_") + QLatin1String(kindTable[kind].key) + (param.isNull() ? QString() : param.toString());
}

SqlTableModel* CacheDbModels::heldModel(int kind, int key) const
{
    if (kind < 0 || kind >= DbModelKind::Count)
        return nullptr;
    const auto it = models[kind].constFind(key);
    return it == models[kind].constEnd() ? nullptr : it->model.obj();
}

SqlTableModel* CacheDbModels::model(int kind, const QVariant& param, int maxAge, CSql::Priority priority)
{
    CSql::QueryRef query = batch(QString::number(kind) + QLatin1Char('_') + param.toString());
    return modelInQuery(kind, param, query, maxAge, priority);
}

SqlTableModel* CacheDbModels::modelInQuery(int kind, const QVariant& param, CSql::QueryRef query, int maxAge,
                                           CSql::Priority priority)
{
    return sendIfAny(loadModel(kind, param, query, maxAge), query, priority);
}

SqlTableModel* CacheDbModels::loadModel(int kind, const QVariant& param, CSql::QueryRef query, int maxAge)
{
    const int queryId = modelProcedure(kind, param);
    if (queryId == 0)
        return nullptr;
    SqlTableModel* made = kindLoad(kind, param, query, queryId, modelName(kind, param), maxAge);
    if (!made)
        return nullptr;
    // The schedule tables have no id column and span universes.
    if (kind == DbModelKind::Schedules || kind == DbModelKind::SchedulesDel)
        made->setUseIdColumn(false);
    if (QHash<qint64, RowRef>* cache = rowCacheOf(kind))
        cache->clear();
    return made;
}

SqlTableModel* CacheDbModels::kindLoad(int kind, QVariant param, CSql::QueryRef query, int queryId,
                                       const QString& name, int maxAge)
{
    if (!param.isNull() && param.typeId() == QMetaType::LongLong) {
        // A project (>= 0) or a task (its id negated): the universe it lies in.
        const qint64 id = param.toLongLong();
        const int universe = projectUniverseId(id);
        if (universe == -2) {
            query->addProcedure(queryId, ParamList() << Param::procedure(id < 0 ? 517 : 801));
            query->additiveProcedures.insert(id < 0 ? 517 : 801,
                                             ParamList() << Param(Vimu::Variant(static_cast<long long>(std::abs(id)))));
            return newModel(name + QStringLiteral("_temp_by_prg_or_task") + QString::number(QTime::currentTime().msec()),
                            this);
        }
        param = QVariant(universe);
    }
    const bool keyless = param.isNull() || queryId == 400;
    const int key = keyless ? -1 : param.toInt();
    ModelEntry& entry = models[kind][key];
    if (!needsLoad(entry, maxAge))
        return entry.model.obj();
    QVariantList values;
    if (!keyless && takesValues(queryId))
        values.append(param);
    return requestLoad(values, query, queryId, entry, name);
}

bool CacheDbModels::needsLoad(const ModelEntry& entry, int maxAge)
{
    return !entry.model || entry.stale || maxAge < 0 || entry.age() > maxAge;
}

SqlTableModel* CacheDbModels::sendIfAny(SqlTableModel* made, const CSql::QueryRef& query, CSql::Priority priority)
{
    // Without a connection nothing can be sent; the batch keeps what was added.
    if (made && connection && !query->procedures.isEmpty())
        made->send(query, priority, false);
    return made;
}

SqlTableModel* CacheDbModels::requestLoad(const QVariantList& values, CSql::QueryRef query, int queryId,
                                          ModelEntry& entry, const QString& name)
{
    if (!entry.model)
        entry.model = ModelRef(newModel(name, nullptr));
    entry.loaded = Vimu::Timer();
    entry.stale = false;
    ParamList params;
    for (const QVariant& v : values)
        params << Param(plain(v));
    query->addProcedure(queryId, params);
    return entry.model.obj();
}

SqlTableModel* CacheDbModels::modelContaining(int kind, const QVariant& param, int column, const QVariant& value)
{
    SqlTableModel* found = model(kind, param, 1000000, 10);
    if (found && found->findRowByValue(column, value) >= 0)
        return found;
    return model(kind, param, -1, 10);
}

SqlTableModel* CacheDbModels::modelForProcedure(int queryId, const QVariant& param) const
{
    for (int kind = 0; kind < DbModelKind::Count; ++kind) {
        if (!validKind(kind) || (kindTable[kind].without != queryId && kindTable[kind].with != queryId))
            continue;
        const int key = param.isNull() || queryId == 400 ? -1 : param.toInt();
        return heldModel(kind, key);
    }
    return nullptr;
}

QHash<qint64, RowRef>* CacheDbModels::rowCacheOf(int kind)
{
    switch (kind) {
    case DbModelKind::Activities:
        return &activityRows;
    case DbModelKind::Users:
        return &userRows;
    case DbModelKind::ProjectsDel:
        return &projectRows;
    case DbModelKind::Tags:
        return &tagRows;
    case DbModelKind::StatusesDel:
        return &statusRows;
    case DbModelKind::Checks:
        return &checkRows;
    default:
        return nullptr;
    }
}

// ---- Login and refresh ----

bool CacheDbModels::shepherd() const
{
    return connection && connection->profile() && connection->profile()->anyUserHas(20, QVariant(true));
}

QString CacheDbModels::serverKey() const
{
    if (!connection)
        return QString();
    try {
        return QString::number(connection->mode()) + QLatin1Char('|') + connection->rpcUrl() + QLatin1Char('|') +
               connection->databaseAddress();
    } catch (const Vimu::Error&) {
        return QString::number(connection->mode());
    }
}

void CacheDbModels::clear() {}

void CacheDbModels::login()
{
    // What another server answered must not show after a login here. Windows keep their
    // model pointers, so the models stay and reload in place.
    const QString server = serverKey();
    if (!loadedFrom.isEmpty() && server != loadedFrom)
        markAllStale();
    loadedFrom = server;

    update(true, true);
    if (shepherd())
        return;
    CSql::QueryRef query = batch(QStringLiteral("CachesDbModelsLogin"));
    SqlTableModel* universes = model(DbModelKind::Universes, QVariant(), 1000000, 2);
    if (!universes)
        return;
    static constexpr int perUniverse[] = {DbModelKind::Search, DbModelKind::OstrivaneBuildIn,
                                          DbModelKind::OstrivaneBuildInDebug, DbModelKind::NameConvence,
                                          DbModelKind::NameConvenceDebug};
    const int rows = universes->rowCount();
    for (const int kind : perUniverse) {
        for (int row = 0; row < rows; ++row) {
            const QVariant universe(universes->index(row, 1).data().toInt());
            kindLoad(kind, universe, query, modelProcedure(kind, universe), modelName(kind, universe), -1);
        }
    }
    if (!query->procedures.isEmpty() && updater)
        updater->send(query, 10, false);
}

void CacheDbModels::update(bool force, bool instant)
{
    const int maxAge = force ? -1 : 150;
    CSql::QueryRef now = batch(QStringLiteral("CachesDbModelsUpdateInstantly"));
    const CSql::QueryRef later = batch(QStringLiteral("CachesDbModelsUpdate"));

    if (heldModel(DbModelKind::Universes)) {
        for (int kind = 0; kind < DbModelKind::Count; ++kind) {
            const QList<int> keys = models[kind].keys();
            for (const int key : keys) {
                const bool held = !!models[kind].value(key).model;
                if (!held && key != -1)
                    continue;
                const QVariant param = key == -1 ? QVariant() : QVariant(key);
                loadModel(kind, param, key == -1 && instant ? now : later, maxAge);
            }
        }
    } else {
        for (const int kind : {DbModelKind::InputLangs, DbModelKind::ProjectsDel, DbModelKind::Projects,
                               DbModelKind::Users, DbModelKind::Universes, DbModelKind::Tags, DbModelKind::Activities,
                               DbModelKind::Statuses})
            loadModel(kind, QVariant(), now, -1);
        if (!shepherd() && updater) {
            updater->send(now, 10, false);
            now = batch(QStringLiteral("CachesDbModelsUpdateInstantly"));
        }
        for (const int kind : {DbModelKind::StatusesDel, DbModelKind::Checks, DbModelKind::UniUsersProps,
                               DbModelKind::UsersProps})
            loadModel(kind, QVariant(), now, -1);
    }
    if (updater) {
        if (!later->procedures.isEmpty())
            updater->send(later, 3, false);
        if (!now->procedures.isEmpty())
            updater->send(now, 10, false);
    }

    for (int kind = 0; kind < BindingModelKind::Count; ++kind) {
        const QList<qint64> keys = bindingModels[kind].keys();
        for (const qint64 key : keys) {
            if (key < 0)
                continue;
            // One per task: they reload when next shown.
            if (kind == BindingModelKind::TaskStatuses)
                bindingModels[kind][key].stale = true;
            else
                bindingModel(kind, QVariant(key), maxAge, 3);
        }
    }
    for (int kind = 0; kind < UserModelKind::Count; ++kind) {
        const QList<QPair<int, int>> keys = userModels[kind].keys();
        for (const auto& key : keys) {
            if (!userModels[kind].value(key).model)
                continue;
            userModel(kind, key.first, key.second, maxAge, 3);
            if (kind == UserModelKind::Salary && key.first == 0)
                userModel(kind, QVariant(), key.second, maxAge, 3);
        }
    }
    refreshUsersByGroup(maxAge, {}, 3);
    refreshUsersByActivity(maxAge, -1, {}, 3);
    refreshUsersByGroupActivity(maxAge, {}, {}, 3);
}

void CacheDbModels::refreshParamModels(int kind, int maxAge, const QVariantList& params, CSql::Priority priority)
{
    if (kind < 0 || kind >= DbModelKind::Count)
        return;
    if (!params.isEmpty()) {
        for (const QVariant& p : params) {
            if (p.isNull() || models[kind].contains(p.toInt()))
                model(kind, p, maxAge, priority);
        }
        return;
    }
    const QList<int> keys = models[kind].keys();
    for (const int key : keys) {
        if (!models[kind].value(key).model && key != -1)
            continue;
        model(kind, key == -1 ? QVariant() : QVariant(key), maxAge, priority);
    }
}

// ---- Row lookups ----

RowRef CacheDbModels::rowLookup(int kind, int column, QHash<qint64, RowRef>& cache, const QVariant& id)
{
    const qint64 key = id.toLongLong();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();
    SqlTableModel* held = heldModel(kind);
    if (!held)
        return RowRef();
    const int row = held->findRowByValue(column, id);
    if (row < 0)
        return RowRef();
    const RowRef found = held->rowRef(row);
    // A row read while the model reloads may be gone with the reload.
    if (held->pendingCount() == 0)
        cache.insert(key, found);
    return found;
}

RowRef CacheDbModels::activityRow(const QVariant& id)
{
    return rowLookup(DbModelKind::Activities, 1, activityRows, id);
}

QString CacheDbModels::activityName(const RowRef& row)
{
    const QVariant id = cell(row, 1);
    if (!row || id.isNull() || id.toLongLong() == 0)
        return tr("No activity");
    return cell(row, 4).toString();
}

RowRef CacheDbModels::checkRow(const QVariant& id)
{
    return rowLookup(DbModelKind::Checks, 0, checkRows, id);
}

QString CacheDbModels::checkText(const RowRef& row)
{
    return ~row ? cell(row, 7).toString() : QString();
}

RowRef CacheDbModels::statusRow(const QVariant& id)
{
    return rowLookup(DbModelKind::StatusesDel, 0, statusRows, id);
}

RowRef CacheDbModels::tagRow(const QVariant& id)
{
    return rowLookup(DbModelKind::Tags, 1, tagRows, id);
}

RowRef CacheDbModels::userRow(const QVariant& id)
{
    return rowLookup(DbModelKind::Users, 0, userRows, id);
}

RowRef CacheDbModels::projectRow(const QVariant& id)
{
    return rowLookup(DbModelKind::ProjectsDel, 1, projectRows, id);
}

QString CacheDbModels::statusName(const RowRef& row)
{
    const QVariant id = cell(row, 0);
    if (!row || id.isNull() || id.toLongLong() == 0)
        return tr("No status");
    return cell(row, 1).toString();
}

QString CacheDbModels::statusName(const QVariant& id)
{
    if (id.isNull() || id.toLongLong() == 0)
        return statusName(RowRef());
    return statusName(statusRow(id));
}

bool CacheDbModels::tagHasFlag2(const QVariant& id)
{
    const RowRef row = tagRow(id);
    return ~row && (cell(row, 5).toInt() & 2) != 0;
}

int CacheDbModels::tagColumnQueryId(const QVariant& id)
{
    const RowRef row = tagRow(id);
    const int type = ~row ? cell(row, 2).toInt() : -1;
    return type == 5 || type == 6 ? 509 : 508;
}

QString CacheDbModels::universeName(int universeId) const
{
    SqlTableModel* universes = heldModel(DbModelKind::Universes);
    if (!universes)
        return QString();
    const int column = universes->columnOf(QStringLiteral("name"), 0);
    const int row = universes->rowOfId(universeId);
    if (column < 0 || row < 0)
        return QString();
    return universes->index(row, column).data().toString();
}

QDateTime CacheDbModels::universeCreationTime(int universeId) const
{
    SqlTableModel* universes = heldModel(DbModelKind::Universes);
    if (!universes)
        return QDateTime();
    const int column = universes->columnOf(QStringLiteral("creationtime"), 0);
    const int row = universes->rowOfId(universeId);
    if (column < 0 || row < 0)
        return QDateTime();
    return universes->index(row, column).data().toDateTime();
}

QString CacheDbModels::joinedNames(const QStringList& ids)
{
    QStringList names;
    for (const QString& id : ids) {
        const RowRef row = userRow(QVariant(id.toLongLong()));
        if (~row)
            names.append(cell(row, 1).toString());
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names.join(QStringLiteral("; "));
}

QString CacheDbModels::joinedNamesOfText(const QString& text)
{
    return joinedNames(text.split(QStringLiteral("; "), Qt::SkipEmptyParts));
}

// ---- Per-id models ----

int CacheDbModels::projectUniverseId(qint64 id)
{
    if (id >= 0) {
        if (SqlTableModel* projects = heldModel(DbModelKind::ProjectsDel)) {
            const int uid = projects->columnOf(QStringLiteral("uid"), 0);
            const int unid = projects->columnOf(QStringLiteral("unid"), 0);
            const int rows = projects->rowCount();
            for (int row = 0; uid >= 0 && row < rows; ++row) {
                if (projects->index(row, uid).data().toLongLong() == id)
                    return unid >= 0 ? projects->index(row, unid).data().toInt() : 0;
            }
        }
    }
    CSql::QueryRef query = batch(QString::number(id));
    SqlTableModel* perId = projectUniverseModel(id, query);
    int answer = -2;
    if (!query->procedures.isEmpty())
        sendIfAny(perId, query, 3);
    else if (perId->columnCount() > 0)
        answer = perId->rowCount() > 0 ? perId->index(0, 0).data().toInt() : 0;
    model(DbModelKind::ProjectsDel, QVariant(), -1, 3);
    return answer;
}

SqlTableModel* CacheDbModels::projectUniverseModel(qint64 id, CSql::QueryRef query)
{
    ModelEntry& entry = projectUniverses[id];
    if (~entry.model && !entry.stale)
        return entry.model.obj();
    if (!entry.model)
        entry.model = ModelRef(newModel(QStringLiteral("db_model_project_unid_") + QString::number(id), nullptr));
    entry.stale = false;
    if (id >= 0)
        query->addProcedure(801, ParamList() << Param(Vimu::Variant(static_cast<long long>(id))));
    else
        query->addProcedure(517, ParamList() << Param(Vimu::Variant(static_cast<long long>(-id))));
    return entry.model.obj();
}

SqlTableModel* CacheDbModels::projectRootTaskModel(qint64 id, CSql::Priority priority)
{
    ModelEntry& entry = projectRootTasks[id];
    if (~entry.model && !entry.stale)
        return entry.model.obj();
    if (!entry.model)
        entry.model = ModelRef(newModel(QStringLiteral("db_model_project_root_task_") + QString::number(id), nullptr));
    entry.stale = false;
    CSql::QueryRef query = batch(QString::number(id));
    query->addProcedure(802, ParamList() << Param(Vimu::Variant(static_cast<long long>(id))));
    return sendIfAny(entry.model.obj(), query, priority);
}

qint64 CacheDbModels::taskProjectId(qint64 taskId)
{
    ModelEntry& entry = taskProjects[taskId];
    if (!entry.model || entry.stale) {
        if (!entry.model)
            entry.model =
                ModelRef(newModel(QStringLiteral("db_model_task_project_") + QString::number(taskId), nullptr));
        entry.stale = false;
        CSql::QueryRef query = batch(QString::number(taskId));
        query->addProcedure(800, ParamList() << Param(Vimu::Variant(static_cast<long long>(taskId))));
        if (connection)
            entry.model->send(query, 10, false);
    }
    SqlTableModel* held = entry.model.obj();
    if (held->rowCount() != 1)
        return -2;
    const QVariant value = held->index(0, 0).data();
    return value.isNull() ? -2 : value.toLongLong();
}

// ---- Binding, per-user, tag-enum and users-by models ----

int CacheDbModels::bindingProcedure(int kind)
{
    return kind >= 0 && kind < BindingModelKind::Count ? bindingTable[kind].queryId : 0;
}

QString CacheDbModels::bindingModelName(int kind, const QVariant& param)
{
    if (kind < 0 || kind >= BindingModelKind::Count)
        return QString();
    return QStringLiteral("db_") + QLatin1String(bindingTable[kind].key) + param.toString();
}

SqlTableModel* CacheDbModels::bindingModel(int kind, const QVariant& param, int maxAge, CSql::Priority priority)
{
    CSql::QueryRef query = batch(QString::number(kind) + QStringLiteral("_ModelBint_") + param.toString());
    return bindingModelInQuery(kind, param, query, maxAge, priority);
}

SqlTableModel* CacheDbModels::bindingModelInQuery(int kind, const QVariant& param, CSql::QueryRef query, int maxAge,
                                                  CSql::Priority priority)
{
    const int queryId = bindingProcedure(kind);
    if (queryId == 0)
        return nullptr;
    return sendIfAny(bindingLoad(param, query, queryId, bindingModels[kind], bindingModelName(kind, param), maxAge,
                                 false),
                     query, priority);
}

SqlTableModel* CacheDbModels::bindingLoad(const QVariant& param, CSql::QueryRef query, int queryId,
                                          QHash<qint64, ModelEntry>& slot, const QString& name, int maxAge, bool week)
{
    const qint64 key = param.toLongLong();
    ModelEntry& entry = slot[key];
    if (!needsLoad(entry, maxAge))
        return entry.model.obj();
    if (!entry.model) {
        entry.model = week ? ModelRef(new IFaceScheduleWeek(name, connection)) : ModelRef(newModel(name, nullptr));
        entry.model->idMap = idMap;
    }
    if (key == std::numeric_limits<qint64>::min()) {
        // A task id has no such negation: no task, nothing to load.
        Vimu::printWarning(Vimu::String("Binding model %1: no task has this id").a(qStringToVimuString(name)));
        return entry.model.obj();
    }
    if (key < 0) {
        // A task: the bound objects of its project.
        entry.loaded = Vimu::Timer();
        entry.stale = false;
        query->addProcedure(queryId, ParamList() << Param::procedure(800));
        query->additiveProcedures.insert(800, ParamList() << Param(int64Value(-key)));
        return entry.model.obj();
    }
    return requestLoad({QVariant(key)}, query, queryId, entry, name);
}

IFaceScheduleWeek* CacheDbModels::loadWeekModel(const QVariant& param, CSql::QueryRef query, int queryId,
                                                const QString& name, int maxAge)
{
    return static_cast<IFaceScheduleWeek*>(bindingLoad(param, query, queryId, scheduleWeeks, name, maxAge, true));
}

IFaceScheduleWeek* CacheDbModels::scheduleWeeksModel(qint64 scheduleId, CSql::QueryRef query, bool force)
{
    return loadWeekModel(QVariant(scheduleId), query, 10100,
                         QStringLiteral("db_model_project_tags_") + QString::number(scheduleId), force ? -1 : 1000);
}

int CacheDbModels::userProcedure(int kind)
{
    return kind >= 0 && kind < UserModelKind::Count ? userTable[kind].queryId : 0;
}

QString CacheDbModels::userModelName(int kind, const QVariant& user, const QVariant& universe)
{
    if (kind < 0 || kind >= UserModelKind::Count)
        return QString();
    return QStringLiteral("db_") + QLatin1String(userTable[kind].key) + user.toString() + QLatin1Char('_') +
           universe.toString();
}

SqlTableModel* CacheDbModels::userModel(int kind, const QVariant& user, const QVariant& universe, int maxAge,
                                        CSql::Priority priority)
{
    CSql::QueryRef query = batch(QString::number(kind) + QStringLiteral("_ModelUser_"));
    return userModelInQuery(kind, user, universe, query, maxAge, priority);
}

SqlTableModel* CacheDbModels::userModelInQuery(int kind, const QVariant& user, const QVariant& universe,
                                               CSql::QueryRef query, int maxAge, CSql::Priority priority)
{
    const int queryId = userProcedure(kind);
    if (queryId == 0)
        return nullptr;
    const QPair<int, int> key(user.toInt(), universe.toInt());
    ModelEntry& entry = userModels[kind][key];
    SqlTableModel* made = entry.model.obj();
    if (needsLoad(entry, maxAge))
        made = requestLoad({user, universe}, query, queryId, entry, userModelName(kind, user, universe));
    return sendIfAny(made, query, priority);
}

SqlTableModel* CacheDbModels::tagEnumsModel(qint64 task, qint64 tag, int maxAge, CSql::Priority priority)
{
    return tagEnumsModelInQuery(task, tag, batch(QString()), maxAge, priority);
}

SqlTableModel* CacheDbModels::tagEnumsModelInQuery(qint64 task, qint64 tag, CSql::QueryRef query, int maxAge,
                                                   CSql::Priority priority)
{
    ModelEntry& entry = tagEnumModels[qMakePair(task, tag)];
    SqlTableModel* made = entry.model.obj();
    if (needsLoad(entry, maxAge))
        made = requestLoad({QVariant(task), QVariant(tag)}, query, 1006, entry,
                           QStringLiteral("MODEL_ENUMS_BY_TASK_%1_BY_TAG_%2").arg(task).arg(tag));
    return sendIfAny(made, query, priority);
}

SqlTableModel* CacheDbModels::usersByActivityModel(const QVariant& universe, const QVariant& group,
                                                   const QVariant& activity, int maxAge, CSql::Priority priority)
{
    if (group.isNull() && activity.isNull())
        return model(DbModelKind::Users, universe, maxAge, priority);
    return usersByActivityModelInQuery(universe, group, activity, batch(QString()), maxAge, priority);
}

SqlTableModel* CacheDbModels::usersByActivityModelInQuery(const QVariant& universe, const QVariant& group,
                                                          const QVariant& activity, CSql::QueryRef query, int maxAge,
                                                          CSql::Priority priority)
{
    if (group.isNull() && activity.isNull())
        return modelInQuery(DbModelKind::Users, universe, query, maxAge, priority);
    ModelEntry* entry = nullptr;
    QString name;
    int queryId = 0;
    QVariantList values;
    if (group.isNull()) {
        const qint64 act = activity.toLongLong();
        entry = &usersByActivity[qMakePair(universe.isNull() ? 0 : universe.toInt(), act)];
        if (universe.isNull()) {
            name = QStringLiteral("MODEL_USERS_BY_ACTIVITY_%1_unid_all").arg(act);
            queryId = 10906;
            values = {QVariant(act)};
        } else {
            name = QStringLiteral("MODEL_USERS_BY_ACTIVITY_%1_unid_%2").arg(act).arg(universe.toInt());
            queryId = 10907;
            values = {QVariant(act), QVariant(universe.toInt())};
        }
    } else if (!activity.isNull()) {
        const qint64 grp = group.toLongLong();
        const qint64 act = activity.toLongLong();
        entry = &usersByGroupActivity[qMakePair(grp, act)];
        name = QStringLiteral("MODEL_USERS_BY_GROUP_%1_BY_ACTIVITY_%2").arg(grp).arg(act);
        queryId = 10908;
        values = {QVariant(grp), QVariant(act)};
    } else {
        const qint64 grp = group.toLongLong();
        entry = &usersByGroup[grp];
        name = QStringLiteral("MODEL_USERS_BY_GROUP_%1").arg(grp);
        queryId = 10905;
        values = {QVariant(grp)};
    }
    SqlTableModel* made = entry->model.obj();
    if (needsLoad(*entry, maxAge))
        made = requestLoad(values, query, queryId, *entry, name);
    return sendIfAny(made, query, priority);
}

void CacheDbModels::markModelsStale(int kind, const QVariantList& ids)
{
    QList<qint64> plainIds;
    plainIds.reserve(ids.size());
    for (const QVariant& id : ids)
        plainIds.append(id.toLongLong());
    markModelsStale(kind, plainIds);
}

void CacheDbModels::markModelsStale(int kind, const QList<qint64>& ids)
{
    if (kind < 0 || kind >= BindingModelKind::Count)
        return;
    QHash<qint64, ModelEntry>& slot = bindingModels[kind];
    if (ids.isEmpty()) {
        for (auto it = slot.begin(); it != slot.end(); ++it) {
            if (it.key() >= 0)
                it->stale = true;
        }
        return;
    }
    for (const qint64 id : ids) {
        if (auto it = slot.find(id); it != slot.end())
            it->stale = true;
    }
}

void CacheDbModels::markPairModelsStale(int kind, int universe, const QVariantList& users)
{
    if (kind < 0 || kind >= UserModelKind::Count)
        return;
    auto& slot = userModels[kind];
    if (users.isEmpty()) {
        for (auto it = slot.begin(); it != slot.end(); ++it) {
            if (~it->model && (universe == -1 || it.key().second == universe))
                it->stale = true;
        }
        return;
    }
    for (const QVariant& user : users) {
        if (auto it = slot.find(qMakePair(user.toInt(), universe)); it != slot.end())
            it->stale = true;
    }
}

void CacheDbModels::refreshUsersByActivity(int maxAge, int universe, const QVariantList& activities,
                                           CSql::Priority priority)
{
    const auto refresh = [&](const QPair<int, qint64>& key) {
        usersByActivityModel(key.first == 0 ? QVariant() : QVariant(key.first), QVariant(), QVariant(key.second),
                             maxAge, priority);
    };
    if (!activities.isEmpty()) {
        for (const QVariant& activity : activities) {
            const QPair<int, qint64> key(universe, activity.toLongLong());
            if (usersByActivity.contains(key))
                refresh(key);
        }
        return;
    }
    const QList<QPair<int, qint64>> keys = usersByActivity.keys();
    for (const auto& key : keys) {
        if (universe == -1 || key.first == universe)
            refresh(key);
    }
}

void CacheDbModels::refreshUsersByGroup(int maxAge, const QVariantList& groups, CSql::Priority priority)
{
    QList<qint64> keys;
    if (groups.isEmpty()) {
        keys = usersByGroup.keys();
    } else {
        for (const QVariant& g : groups) {
            if (usersByGroup.contains(g.toLongLong()))
                keys.append(g.toLongLong());
        }
    }
    for (const qint64 group : keys)
        usersByActivityModel(QVariant(-1), QVariant(group), QVariant(), maxAge, priority);
}

void CacheDbModels::refreshUsersByGroupActivity(int maxAge, const QVariantList& groups,
                                                const QVariantList& activities, CSql::Priority priority)
{
    QList<QPair<qint64, qint64>> keys;
    if (groups.isEmpty() || activities.isEmpty()) {
        keys = usersByGroupActivity.keys();
    } else {
        for (const QVariant& g : groups) {
            for (const QVariant& a : activities) {
                const QPair<qint64, qint64> key(g.toLongLong(), a.toLongLong());
                if (usersByGroupActivity.contains(key))
                    keys.append(key);
            }
        }
    }
    for (const auto& key : keys)
        usersByActivityModel(QVariant(-1), QVariant(key.first), QVariant(key.second), maxAge, priority);
}

void CacheDbModels::refreshUsersModels(int maxAge, int universe, const QVariantList& groups,
                                       const QVariantList& activities, CSql::Priority priority)
{
    refreshUsersByGroup(maxAge, groups, priority);
    refreshUsersByActivity(maxAge, universe, activities, priority);
    refreshUsersByGroupActivity(maxAge, groups, activities, priority);
}

// ---- The hub's user rows ----

HubTables* CacheDbModels::hubTables() const
{
    if (!connection)
        return nullptr;
    const ModelUpdateHubRef hub = connection->updateHub();
    return ~hub ? &HubTables::of(*hub) : nullptr;
}

void CacheDbModels::applyUserList(const SqlTableRef& result)
{
    HubTables* hub = hubTables();
    if (!hub || !result)
        return;
    // A list with other columns than the rows held (fewer ones too) is read by its own names:
    // keeping the old ones would read the wrong cells, or past the end of the rows.
    hub->extraRows()->setColumns(*result);
    hub->userModel->setRows(result);
    const QSet<int> waiting = hub->takeWaitingSet(0, 4);
    if (!waiting.isEmpty())
        relinkTaskUsers(waiting);
}

void CacheDbModels::relinkTaskUsers(const QSet<int>& waiting)
{
    HubTables* hub = hubTables();
    if (!hub)
        return;
    BoundedCache<int, QSet<int>> links(5000);
    links.grow();
    for (const int task : waiting) {
        const RowRef row = hub->taskRows()->row(task);
        if (!row)
            continue;
        QSet<qint64> users;
        for (const QString& part : cellOf(row, 21).toString().split(QLatin1Char(';'))) {
            bool ok = false;
            const qint64 user = part.trimmed().toLongLong(&ok);
            if (ok)
                users.insert(user);
        }
        const QSet<int> held = hub->extraRows()->heldIds(users.values());
        if (!held.isEmpty()) {
            links.grow();
            links.insert(task, held);
        }
        if (held.size() < users.size())
            hub->addWaiting(0, 4, task);
    }
    hub->taskUsers->replaceLinks(links.hash(), 0);
}
