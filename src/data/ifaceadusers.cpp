// The directory users model.
#include "ifaceadusers.h"

IFaceADUsers::IFaceADUsers(QObject* parent) : IFaceCacheAbstract(parent) {}

void IFaceADUsers::loadUsers(const SqlTable& table)
{
    clear();
    if (shownColumns == 0 && !table.columns.isEmpty()) {
        beginInsertColumns(QModelIndex(), 0, static_cast<int>(table.columns.size()) - 1);
        userColumns = table.columns;
        shownColumns = static_cast<int>(table.columns.size());
        endInsertColumns();
    }
    if (table.rows.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, static_cast<int>(table.rows.size()) - 1);
    users = table.rows;
    endInsertRows();
}

void IFaceADUsers::clear()
{
    if (users.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(users.size()) - 1);
    users.clear();
    endRemoveRows();
}

int IFaceADUsers::rowCountOf(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(users.size());
}

int IFaceADUsers::columnCountOf(const QModelIndex&) const
{
    return shownColumns;
}

int IFaceADUsers::idOfRow(int row, const QModelIndex& parent) const
{
    return !parent.isValid() && row >= 0 && row < users.size() ? row + 1 : -2;
}

int IFaceADUsers::rowOfId(int id) const
{
    return id >= 1 && id <= users.size() ? id - 1 : -1;
}

QVariant IFaceADUsers::cellData(const QModelIndex& index, int role) const
{
    const int id = static_cast<int>(static_cast<qintptr>(index.internalId()));
    if (role == IdRole)
        return id;
    const int row = rowOfId(id);
    return row >= 0 ? users[row]->value(index.column()) : QVariant();
}

qint64 IFaceADUsers::uidOf(int id) const
{
    const int row = rowOfId(id);
    return row >= 0 ? users[row]->value(0).toLongLong() : 0;
}
