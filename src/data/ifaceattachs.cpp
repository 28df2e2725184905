// The attachments model.
#include "ifaceattachs.h"

#include "cachemanager.h"

IFaceAttachs::IFaceAttachs(QObject* parent) : IFaceCachedRows(parent, attachColumns) {}

void IFaceAttachs::setCacheManager(CacheManager* manager)
{
    IFaceCachedRows::setCacheManager(manager);
    rowSource = manager->attachmentRows;
    attachListCache(modelKind);
}

QList<int> IFaceAttachs::attachmentIds(const SqlTable& table)
{
    QList<qint64> serverIds;
    serverIds.reserve(table.rows.size());
    for (const RowRef& row : table.rows)
        serverIds.append(cellOf(row, idColumn).toLongLong());
    return cacheManager->localIds(serverIds);
}

void IFaceAttachs::applyListResult(const SqlTable& table, const QList<int>& parentIds)
{
    if (!cacheManager)
        return;
    const QList<int> ids = attachmentIds(table);
    cacheManager->cacheResultRows(rowSource, ids, table, false);
    for (int parentId : parentIds) {
        ListChange change;
        cacheManager->parentInfo(change, modelKind, listCache, rowSource, parentId, ids, table.rows, true);
    }
    refreshParents();
    emit listChanged(ids);
}

void IFaceAttachs::applyChangedList(const QList<int>& ids)
{
    if (!cacheManager || parents.size() != 1)
        return;
    ListChange change;
    cacheManager->parentInfo(change, modelKind, listCache, rowSource, parents.first(), ids, {}, true);
    refreshParents();
    emit listChanged({});
}

void IFaceAttachs::applyRowsToParent(const SqlTable& table)
{
    if (!cacheManager || parents.size() != 1)
        return;
    const QList<int> ids = attachmentIds(table);
    cacheManager->cacheResultRows(rowSource, ids, table, false);
    QList<int> fresh;
    for (int id : ids) {
        if (!listCache->childIds(parents.first()).contains(id) && !fresh.contains(id))
            fresh.append(id);
    }
    cacheManager->appendChildren(listCache, parents.first(), fresh, true);
    refreshParents();
    emit listChanged(ids);
}

void IFaceAttachs::refreshParents()
{
    const int rows = rowCount();
    if (rows > 0)
        emitRowsChanged(this, 0, rows, QModelIndex());
}

int IFaceAttachs::groupOf(int id) const
{
    return holds(id) ? rowSource->cell(id, 3).toInt() : -2;
}

AttachmentRecord IFaceAttachs::attachmentRecord(const QModelIndex& index) const
{
    const int id = static_cast<int>(static_cast<qintptr>(index.internalId()));
    if (!cacheManager || !holds(id))
        return AttachmentRecord();
    const int message = cacheManager->idMap->localId(rowSource->cell(id, 1).toLongLong());
    return cacheManager->attachmentRecord(message, groupOf(id));
}
