#include "proxyprojects.h"

#include "ifaceadusers.h"

void ProxyADUsers::setOnlyCoinciding(bool only)
{
    onlyCoinciding = only;
    resetFilter();
}

bool ProxyADUsers::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (model) {
        const qint64 id = static_cast<qintptr>(model->index(sourceRow, 0, sourceParent).internalId());
        if (id <= 0)
            return true;
        if (onlyCoinciding && !model->coincidingIds.contains(static_cast<int>(id)))
            return false;
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

void ProxyProjects::setDateFilter(const QVariant& lower, const QVariant& upper, const QVariant& keep)
{
    lowerDate = lower;
    upperDate = upper;
    keepFlagged = keep;
    filterEnabled = true;
    resetFilter();
}

void ProxyProjects::setFilterEnabled(bool enabled)
{
    filterEnabled = enabled;
    resetFilter();
}

bool ProxyProjects::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (filterEnabled && source) {
        if (!keepFlagged.toBool() && source->index(sourceRow, flagColumn, sourceParent).data().toInt() != 0)
            return false;
        if (!lowerDate.isNull()) {
            const QDate date = source->index(sourceRow, dateColumn, sourceParent).data().toDate();
            if (date < lowerDate.toDate() || date > upperDate.toDate())
                return false;
        }
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}
