// The task ordering proxies.
#include "proxytasks.h"

#include "cachedbmodels.h"
#include "cachemanager.h"
#include "ifacecacheabstract.h"
#include "ifacetasks.h"
#include "taskrow.h"
#include "traytasks.h"

#include <climits>

namespace {

constexpr int ModifiedMenuColumn = 7;
constexpr int ThumbColumn = 16;
constexpr int FinishColumn = 23;
constexpr int StatusColumn = 36;
constexpr int RemainingColumn = 38;
constexpr int StatusColumnType = 6;
constexpr int TrackingKind = 23;

int idOf(const QModelIndex& index)
{
    return static_cast<int>(static_cast<qintptr>(index.internalId()));
}

// (planned hours above 0.02, else 0, minus the approved hours) in minutes.
double remainingMinutes(const RowRef& row)
{
    const double planned = cellOf(row, TaskCol::Planned).toDouble();
    return ((planned > 0.02 ? planned : 0.0) - cellOf(row, TaskCol::UsersApproved).toDouble()
            - cellOf(row, TaskCol::ResourcesApproved).toDouble())
           * 60.0;
}

// The parts of a "/"-path from `first` on, without the `dropped` last ones.
QStringList partsFrom(const QString& path, int first, int dropped)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype end = parts.size() - dropped;
    return first < end ? parts.mid(first, end - first) : QStringList();
}

} // namespace

ProxyTasks::ProxyTasks(QObject* parent) : ProxyFilter(parent)
{
    refilterOnly = true;
}

TaskSortSettings& ProxyTasks::settings()
{
    static TaskSortSettings session;
    return session;
}

void ProxyTasks::setTasksModel(IFaceAbstract* tasks)
{
    model = tasks;
    setSourceModel(tasks);
}

void ProxyTasks::sort(int column, Qt::SortOrder order)
{
    if (column == ModifiedMenuColumn)
        column = TaskCol::Modified;
    else if (column == 0 && model && model->hierarchical && model->modelKind != TrackingKind)
        column = TaskCol::Name;
    QSortFilterProxyModel::sort(column, order);
}

bool ProxyTasks::zCustom(int firstPart) const
{
    return columnSettings && settings().customNames && firstPart != 0;
}

QString ProxyTasks::customName(const QString& parentPath, const QString& name) const
{
    if (!columnSettings || !zCustom(columnSettings->nameParts.first))
        return name;
    const QString joined =
        partsFrom(parentPath + name, columnSettings->nameParts.first, columnSettings->nameParts.second)
            .join(settings().nameSeparator);
    return joined.isEmpty() ? name : joined;
}

QString ProxyTasks::customParentPath(const QString& parentPath) const
{
    const QString separator = settings().parentNameSeparator;
    QString result;
    if (columnSettings && zCustom(columnSettings->parentParts.first)) {
        result = partsFrom(parentPath, columnSettings->parentParts.first, columnSettings->parentParts.second)
                     .join(separator);
        const QStringList parts = parentPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (result.isEmpty() && !parts.isEmpty())
            result = parts.last();
    }
    if (result.isEmpty() && !parentPath.isEmpty())
        result = parentPath.mid(1, parentPath.size() - 2).replace(QLatin1Char('/'), separator);
    return result;
}

CacheManager* ProxyTasks::zCache() const
{
    const auto* cached = qobject_cast<const IFaceCacheAbstract*>(model);
    return cached ? cached->cacheManager : nullptr;
}

int ProxyTasks::zUnwatchedScore(int id) const
{
    const CacheManager* manager = zCache();
    return manager && manager->tray ? manager->tray->unwatchedScore(id) : 0;
}

QPair<int, int> ProxyTasks::zStatusKey(const RowRef& row) const
{
    QPair<int, int> key(-2, INT_MAX);
    CacheManager* manager = zCache();
    if (!manager)
        return key;
    if (const RowRef status = manager->taskStatusRow(row); ~status) {
        key.first = cellOf(status, 3).toInt();
        return key;
    }
    for (const QString& token : cellOf(row, TaskCol::States).toString().split(QLatin1Char(' '))) {
        const QStringList fields = token.split(QLatin1Char(':'));
        if (fields.size() != 2)
            continue;
        bool ok = false;
        const int state = fields[1].toInt(&ok, 16);
        if (!ok || state <= 0)
            continue;
        const qint64 id = fields[0].toLongLong(&ok, 16);
        const RowRef status = manager->cacheDbModels->statusRow(QVariant(ok ? id : qint64(0)));
        if (~status && cellOf(status, 3).toInt() > key.first) {
            key.first = cellOf(status, 3).toInt();
            key.second = state;
        }
    }
    return key;
}

bool ProxyTasks::zNameRule(const QModelIndex& left, const QModelIndex& right, int a, int b) const
{
    QModelIndex nameA;
    QModelIndex nameB;
    if (model && model->modelKind == TrackingKind) {
        nameA = model->indexOfId(a, TaskCol::Name);
        nameB = model->indexOfId(b, TaskCol::Name);
    } else {
        // The ids are the rows' own: their name cells are in the same rows.
        nameA = left.siblingAtColumn(TaskCol::Name);
        nameB = right.siblingAtColumn(TaskCol::Name);
    }
    return sortOrder() == Qt::AscendingOrder ? QModelProxy::lessThan(nameA, nameB) : QModelProxy::lessThan(nameB, nameA);
}

bool ProxyTasks::zNameColumnRule(const QModelIndex& left, const QModelIndex& right, const RowRef& ra,
                                 const RowRef& rb) const
{
    const bool both = ~ra && ~rb;
    if (settings().sortTaskByOrder && model && model->hierarchical && model->modelKind == 0 && both
        && !taskFlag(ra, TaskFlag::HasSubtasks) && !taskFlag(rb, TaskFlag::HasSubtasks))
        return cellOf(ra, TaskCol::Order).toLongLong() < cellOf(rb, TaskCol::Order).toLongLong();
    if (columnSettings && zCustom(columnSettings->nameParts.first))
        return customName(cellOf(ra, TaskCol::Path).toString(), cellOf(ra, TaskCol::Name).toString())
               < customName(cellOf(rb, TaskCol::Path).toString(), cellOf(rb, TaskCol::Name).toString());
    return QModelProxy::lessThan(left, right);
}

bool ProxyTasks::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (!model)
        return QModelProxy::lessThan(left, right);
    int a = idOf(left);
    int b = idOf(right);
    if (model->modelKind == TrackingKind) {
        if (const auto* tracking = dynamic_cast<const IFaceTasksUserTrack*>(model)) {
            a = tracking->trackedTasks.value(a, 0);
            b = tracking->trackedTasks.value(b, 0);
        }
    }
    const RowRef ra = modelTaskRow(model, a);
    const RowRef rb = modelTaskRow(model, b);
    const bool both = ~ra && ~rb;
    if (settings().isSortHasSubTasks && both) {
        const bool sa = taskFlag(ra, TaskFlag::HasSubtasks);
        const bool sb = taskFlag(rb, TaskFlag::HasSubtasks);
        if (sa != sb)
            return sortOrder() == Qt::AscendingOrder ? sa : sb;
    }

    const int column = left.column();
    if (both) {
        if (column == FinishColumn) {
            const qint64 fa = taskFinishMinute(ra);
            const qint64 fb = taskFinishMinute(rb);
            return fa == fb ? zNameRule(left, right, a, b) : fa < fb;
        }
        if (column == ThumbColumn) {
            const int sa = zUnwatchedScore(a);
            const int sb = zUnwatchedScore(b);
            return sa == sb ? zNameRule(left, right, a, b) : sa < sb;
        }
        if (column == StatusColumn) {
            const QPair<int, int> ka = zStatusKey(ra);
            const QPair<int, int> kb = zStatusKey(rb);
            return ka == kb ? zNameRule(left, right, a, b) : ka < kb;
        }
    }
    if (model->columnType(column) == StatusColumnType) {
        const int ta = left.data().toInt();
        const int tb = right.data().toInt();
        const RowRef sa = ta > 0 ? modelTaskRow(model, ta) : RowRef();
        const RowRef sb = tb > 0 ? modelTaskRow(model, tb) : RowRef();
        if (~sa && ~sb) {
            const QPair<int, int> ka = zStatusKey(sa);
            const QPair<int, int> kb = zStatusKey(sb);
            return ka == kb ? zNameRule(left, right, a, b) : ka < kb;
        }
        return QModelProxy::lessThan(left, right);
    }
    if (column == RemainingColumn && both) {
        const double ha = remainingMinutes(ra);
        const double hb = remainingMinutes(rb);
        return ha == hb ? QModelProxy::lessThan(left, right) : ha < hb;
    }
    if (column == TaskCol::Name)
        return zNameColumnRule(left, right, ra, rb);
    if (column == TaskCol::Order)
        return QModelProxy::lessThan(left, right);
    if (left.data() == right.data())
        return zNameRule(left, right, a, b);
    return QModelProxy::lessThan(left, right);
}

// ---- ProxyFar ----

bool ProxyFar::zShowsParentRow() const
{
    return model && model->parentAsRoot == 1 && !model->parents.isEmpty();
}

bool ProxyFar::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (zShowsParentRow() && sourceRow == 0 && !sourceParent.isValid())
        return true;
    return ProxyTasks::filterAcceptsRow(sourceRow, sourceParent);
}

bool ProxyFar::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (zShowsParentRow()) {
        const int top = model->parents.first();
        const bool descending = sortOrder() == Qt::DescendingOrder;
        if (idOf(left) == top)
            return !descending;
        if (idOf(right) == top)
            return descending;
    }
    return ProxyTasks::lessThan(left, right);
}
