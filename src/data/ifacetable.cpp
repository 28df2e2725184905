// A flat model over a shared row table of the live-update hub.
#include "ifacetable.h"

IFaceTable::IFaceTable(const Vimu::Ref<ETable>& rows, int index, int kind, QObject* parent)
    : IFaceAbstract(parent), Server<ETable, TableClient>::Client(rows), tableIndex(index)
{
    modelKind = kind;
}

void IFaceTable::setRows(const SqlTableRef& result)
{
    QList<int> shown = ~result ? table().addRows(result->rows) : QList<int>();
    // Rows with changes of their own still on the way stay shown, though the result lacks them.
    for (const int list : {3, 0}) {
        for (const int id : waiting[list]) {
            if (!shown.contains(id))
                shown.append(id);
        }
    }
    // Rows waiting to be inserted show when their wait ends.
    shown.removeIf([this](int id) { return waiting[1].contains(id) || waiting[4].contains(id); });
    setIds(shown);
}

void IFaceTable::setIds(const QList<int>& shown)
{
    const int n = static_cast<int>(ids.size());
    const int m = static_cast<int>(shown.size());
    if (m > n) {
        beginInsertRows(QModelIndex(), n, m - 1);
        ids = shown;
        endInsertRows();
    } else if (m < n) {
        beginRemoveRows(QModelIndex(), m, n - 1);
        ids = shown;
        endRemoveRows();
    } else {
        ids = shown;
    }
    beginResetModel();
    endResetModel();
    emit listChanged(ids);
}

void IFaceTable::clear()
{
    for (QList<int>& list : waiting)
        list.clear();
    setIds({});
}

int IFaceTable::rowCountOf(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ids.size());
}

int IFaceTable::columnCountOf(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(table().columns.size());
}

QStringList IFaceTable::fieldNames() const
{
    return table().columns;
}

QString IFaceTable::columnTitle(int column) const
{
    return table().columns.value(column);
}

QVariant IFaceTable::cellData(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= ids.size())
        return QVariant();
    const int id = ids[index.row()];
    if (role == IdRole)
        return id;
    const RowRef row = table().row(id);
    return !row || index.column() >= row->size() ? QVariant() : row->at(index.column());
}

int IFaceTable::idOfRow(int row, const QModelIndex& parent) const
{
    return parent.isValid() || row < 0 || row >= ids.size() ? -2 : ids[row];
}

int IFaceTable::rowOfId(int id) const
{
    return static_cast<int>(ids.indexOf(id));
}

RowRef IFaceTable::rowRef(int row) const
{
    return row < 0 || row >= ids.size() ? RowRef() : table().row(ids[row]);
}

void IFaceTable::columnsAboutToChange(const QStringList&, const QStringList&)
{
    beginResetModel();
}

void IFaceTable::columnsChanged(bool)
{
    endResetModel();
}
