// What views ask of a cached task: dates, parent, status, assignees, universe, siblings; and
// the statuses of a universe picked by their flags.
//
// Every accessor answers a task that is not cached with a neutral value (a null date-time or
// variant, -2, an empty list, false); only the status readers say so in the log, since a
// status asked for a task that is not cached means a dependent model shows a task that never
// loaded.
#include "cachemanager.h"

#include "cachedbmodels.h"
#include "taskrow.h"

#include <vimu/log.h>

#include <QMultiMap>

#include <iterator>

namespace {

void warnNotCached(int id)
{
    Vimu::printDebug(1, Vimu::String("Warning: task id %1 is not exist cache.(for dependent models)").a(id));
}

// The universe's statuses, loaded by a blocking request when they are not there yet.
SqlTableModel* statusesOf(CacheDbModels* models, int universe)
{
    return models->model(DbModelKind::Statuses, QVariant(universe), 1000000, 10);
}

bool hasBit(const QVariant& word, int bit)
{
    return bit >= 0 && bit < 32 && ((word.toInt() >> bit) & 1) != 0;
}

} // namespace

QDateTime CacheManager::taskStart(int id) const
{
    const RowRef row = taskRowCache->row(id);
    return ~row ? taskStartTime(row) : QDateTime();
}

QDateTime CacheManager::taskFinish(int id) const
{
    const RowRef row = taskRowCache->row(id);
    return ~row ? taskFinishTime(row) : QDateTime();
}

qint64 CacheManager::taskParentId(int id) const
{
    if (taskRowCache->columns.isEmpty())
        return -2;
    const RowRef row = taskRowCache->row(id);
    if (!taskRowHas(row, TaskCol::ParentId))
        return -2;
    return row->at(TaskCol::ParentId).toLongLong();
}

QVariant CacheManager::taskStatusValue(int id) const
{
    const RowRef row = taskRowCache->row(id);
    if (!row) {
        warnNotCached(id);
        return QVariant();
    }
    return cellOf(row, TaskCol::Status);
}

RowRef CacheManager::taskStatusRow(const RowRef& row) const
{
    const QString states = cellOf(row, TaskCol::States).toString();
    if (!states.isEmpty()) {
        qint64 status = 0;
        if (!statusReferenceOf(states, &status))
            return RowRef();
        return cacheDbModels->statusRow(QVariant(status));
    }
    const QVariant own = cellOf(row, TaskCol::Status);
    return cacheDbModels->statusRow(own.isNull() ? cellOf(row, TaskCol::BaseStatus) : own);
}

RowRef CacheManager::taskStatusRowById(int id) const
{
    const RowRef row = taskRowCache->row(id);
    if (!row) {
        warnNotCached(id);
        return RowRef();
    }
    return taskStatusRow(row);
}

QList<RowRef> CacheManager::taskRows(const QList<int>& ids) const
{
    QList<RowRef> rows;
    rows.reserve(ids.size());
    for (int id : ids) {
        if (const RowRef row = taskRowCache->row(id); ~row)
            rows.append(row);
    }
    return rows;
}

QString CacheManager::taskProjectName(qint64 serverId) const
{
    const int id = idMap->localId(serverId);
    const RowRef row = id != 0 ? taskRowCache->row(id) : RowRef();
    if (!row)
        return QString();
    const QString project = cellOf(row, TaskCol::Path).toString().section(QLatin1Char('/'), 1, 1);
    return project.isEmpty() ? cellOf(row, TaskCol::Name).toString() : project;
}

QList<RowRef> CacheManager::assigneeRows(const QString& text) const
{
    QList<RowRef> rows;
    for (const QString& user : splitAssignees(text)) {
        bool number = false;
        const qint64 userId = user.toLongLong(&number);
        const RowRef found = number ? cacheDbModels->userRow(QVariant(userId)) : RowRef();
        if (!found)
            continue;
        rows.append(RowRef(new SqlTable::Row{cellOf(found, 0), cellOf(found, 1), cellOf(found, 2)}));
    }
    return rows;
}

QList<RowRef> CacheManager::taskAssignees(const RowRef& row) const
{
    if (!row || row->isEmpty())
        return QList<RowRef>();
    return assigneeRows(cellOf(row, TaskCol::Assignees).toString());
}

QList<RowRef> CacheManager::taskAssigneesById(int id) const
{
    const QList<RowRef> rows = taskRows({id});
    return rows.size() == 1 ? taskAssignees(rows.first()) : QList<RowRef>();
}

qint64 CacheManager::projectUniverseId(qint64 project)
{
    // Kept whole: a universe id beyond 32 bits must reach the callers that refuse it.
    const qint64 known = projectUniverses.value(project, -2);
    if (known != -2)
        return known;
    const int asked = cacheDbModels->projectUniverseId(project);
    if (asked != -2)
        projectUniverses.insert(project, asked);
    return asked;
}

QVariantList CacheManager::tasksUniverseIds(const QList<int>& ids)
{
    QVariantList universes;
    for (int id : ids) {
        const RowRef row = taskRowCache->row(id);
        if (!taskRowHas(row, TaskCol::Project))
            continue;
        const int universe = projectUniverseId(row->at(TaskCol::Project).toLongLong());
        const QVariant value(universe);
        if (universe > 0 && !universes.contains(value))
            universes.append(value);
    }
    return universes;
}

QVariant CacheManager::taskUniverseId(int id)
{
    const QVariantList universes = tasksUniverseIds({id});
    return universes.isEmpty() ? QVariant() : universes.first();
}

bool CacheManager::hasChildNamed(const QString& name, int parentId) const
{
    const ParentList* list = listCaches[0]->find(parentId);
    if (!list)
        return false;
    for (int child : list->ids) {
        const RowRef row = taskRowCache->row(child);
        if (~row && cellOf(row, TaskCol::Name).toString() == name)
            return true;
    }
    return false;
}

int CacheManager::siblingTask(int id, bool previous) const
{
    const ParentListCache* tree = listCaches[0];
    const ParentList* own = tree->find(id);
    if (!taskRowCache->contains(id) || !own || own->parent < 0)
        return -2;
    const ParentList* parent = tree->find(own->parent);
    if (!parent || parent->ids.size() < 2)
        return -2;

    QMultiMap<double, int> byOrder;
    double order = -1;
    for (int sibling : parent->ids) {
        const RowRef row = taskRowCache->row(sibling);
        // A sibling without its order (not cached, or a row that lacks the column) leaves the
        // order unknown.
        if (!taskRowHas(row, TaskCol::Order))
            return -2;
        const double value = row->at(TaskCol::Order).toDouble();
        byOrder.insert(value, sibling);
        if (sibling == id)
            order = value;
    }
    auto it = previous ? byOrder.lowerBound(order) : byOrder.upperBound(order);
    if (it == byOrder.end())
        return -2;
    if (it.value() != id)
        return it.value();
    if (previous) {
        if (it == byOrder.begin())
            return -2;
        return std::prev(it).value();
    }
    ++it;
    return it == byOrder.end() ? -2 : it.value();
}

QVariant CacheManager::firstStatusWithFlag(int bit, int universe)
{
    SqlTableModel* statuses = statusesOf(cacheDbModels, universe);
    for (int row = 0; statuses && row < statuses->rowCount(); ++row) {
        const RowRef status = statuses->rowRef(row);
        if (hasBit(cellOf(status, 2), bit))
            return cellOf(status, 0);
    }
    return QVariant();
}

QVariant CacheManager::statusAfterFlagged(int universe)
{
    SqlTableModel* statuses = statusesOf(cacheDbModels, universe);
    if (!statuses)
        return QVariant();
    for (int row = 0; row < statuses->rowCount(); ++row) {
        const RowRef flagged = statuses->rowRef(row);
        if (!hasBit(cellOf(flagged, 2), 2))
            continue;
        const int next = statuses->findRowByValue(3, QVariant(cellOf(flagged, 3).toInt() + 1));
        return next >= 0 ? cellOf(statuses->rowRef(next), 0) : QVariant();
    }
    return QVariant();
}

QSet<qint64> CacheManager::statusIdsWithFlag(int bit, int universe)
{
    QSet<qint64> ids;
    SqlTableModel* statuses = statusesOf(cacheDbModels, universe);
    for (int row = 0; statuses && row < statuses->rowCount(); ++row) {
        const RowRef status = statuses->rowRef(row);
        if (hasBit(cellOf(status, 2), bit))
            ids.insert(cellOf(status, 0).toLongLong());
    }
    return ids;
}

void CacheManager::setProjectMtm(qint64 project, const QDateTime& mark)
{
    projectMtms.insert(project, mark);
}

void CacheManager::collectRightsMasks(const SqlTable& table)
{
    for (const RowRef& row : table.rows) {
        if (taskRowHas(row, TaskCol::Rights))
            taskRightsMasks.insert(row->at(TaskCol::Rights).toLongLong());
    }
}
