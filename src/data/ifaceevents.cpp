// The message and message search models.
#include "ifaceevents.h"

#include "cachemanager.h"

namespace {

int idOf(const QModelIndex& index)
{
    return static_cast<int>(static_cast<qintptr>(index.internalId()));
}

} // namespace

IFaceEvents::IFaceEvents(QObject* parent) : IFaceCachedRows(parent, eventColumns) {}

void IFaceEvents::setCacheManager(CacheManager* manager)
{
    IFaceCachedRows::setCacheManager(manager);
    rowSource = manager->messageRows;
    attachListCache(modelKind);
}

int IFaceEvents::rowCountOf(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return IFaceCachedRows::rowCountOf(parent);
    const int id = idOf(parent);
    if (parent.column() != 0 || isFixedRow(id) || !rowSource || !rowSource->contains(id))
        return 0;
    return 2;
}

bool IFaceEvents::hasChildrenOf(const QModelIndex& parent) const
{
    return !parent.isValid() || rowCountOf(parent) > 0;
}

int IFaceEvents::idOfRow(int row, const QModelIndex& parent) const
{
    if (!parent.isValid())
        return IFaceCachedRows::idOfRow(row, parent);
    return fixedRowId(idOf(parent), row);
}

int IFaceEvents::rowOfId(int id) const
{
    if (isFixedRow(id))
        return (-3 - id) % 2;
    // Messages are listed flat under the shown tasks, whatever the list cache's shape.
    return listCache ? static_cast<int>(cachedIds().indexOf(id)) : -1;
}

int IFaceEvents::parentIdOf(int id) const
{
    return isFixedRow(id) ? messageOf(id) : -2;
}

QVariant IFaceEvents::cellData(const QModelIndex& index, int role) const
{
    const int id = idOf(index);
    if (!isFixedRow(id))
        return IFaceCachedRows::cellData(index, role);
    return role == IdRole ? QVariant(id) : QVariant();
}

void IFaceEvents::resort()
{
    emitLayoutChanged(this);
    emit sortChanged();
}

IFaceEventSearch::IFaceEventSearch(QObject* parent) : IFaceCachedRows(parent, IFaceEvents::eventColumns) {}

void IFaceEventSearch::setCacheManager(CacheManager* manager)
{
    IFaceCachedRows::setCacheManager(manager);
    rowSource = manager->messageRows;
    attachListCache(modelKind);
}
