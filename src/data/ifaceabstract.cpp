// The data-interface model base.
#include "ifaceabstract.h"

namespace {

// Internal ids carry the 32-bit row id sign-extended; reading one back takes the low half.
quintptr internalOf(int id)
{
    return static_cast<quintptr>(static_cast<qintptr>(id));
}

int idOf(const QModelIndex& index)
{
    return static_cast<int>(static_cast<qintptr>(index.internalId()));
}

} // namespace

IFaceAbstract::IFaceAbstract(QObject* parent) : QModelAbstract(parent) {}

QModelIndex IFaceAbstract::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent))
        return QModelIndex();
    return createIndex(row, column, internalOf(idOfRow(row, parent)));
}

QModelIndex IFaceAbstract::parent(const QModelIndex& child) const
{
    if (!hierarchical || !child.isValid())
        return QModelIndex();
    const int pid = parentIdOf(idOf(child));
    const int prow = rowOfId(pid);
    if (prow < 0)
        return QModelIndex();
    return createIndex(prow, 0, internalOf(pid));
}

QVariant IFaceAbstract::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case IdRole:
        return cellData(index, role);
    case Qt::ToolTipRole:
        return noToolTipColumns.contains(index.column()) ? QVariant() : cellData(index, role);
    default:
        return QVariant();
    }
}

QVariant IFaceAbstract::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return QString(QLatin1String(""));
    case Qt::ToolTipRole:
    case IdRole:
        return columnTitle(section);
    case KeyRole:
        return columnKey(section);
    default:
        return QVariant();
    }
}

QString IFaceAbstract::columnName(int column) const
{
    return column < columns.size() ? columns[column].name : QString();
}

QStringList IFaceAbstract::fieldNames() const
{
    return {};
}

int IFaceAbstract::columnOfExtra(const QVariant& extra, int type) const
{
    if (type < 0)
        return -1;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].type == type && columns[i].extra == extra)
            return static_cast<int>(i);
    }
    return -1;
}

int IFaceAbstract::columnOf(const QString& name, int type) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].type == type && columns[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

int IFaceAbstract::firstRowOf(int) const
{
    return 0;
}

int IFaceAbstract::rowOfId(int) const
{
    return -1;
}

int IFaceAbstract::idOfRow(int, const QModelIndex&) const
{
    return -2;
}

int IFaceAbstract::parentIdOf(int) const
{
    return -2;
}

RowRef IFaceAbstract::rowRef(int) const
{
    return RowRef();
}

void IFaceAbstract::setRowRef(int, const RowRef&) {}

int IFaceAbstract::columnCountOf(const QModelIndex&) const
{
    return static_cast<int>(columns.size());
}

bool IFaceAbstract::hasChildrenOf(const QModelIndex& parent) const
{
    return !parent.isValid();
}

QString IFaceAbstract::columnTitle(int column) const
{
    return columnName(column);
}

QString IFaceAbstract::columnKey(int column) const
{
    if (column >= columns.size())
        return QString();
    const IFaceColumn& c = columns[column];
    return QString::number(c.type) + QLatin1String("#+#") + (c.extra.isNull() ? c.name : c.extra.toString());
}

QVariant IFaceAbstract::columnExtra(int column) const
{
    return column < columns.size() ? columns[column].extra : QVariant();
}

int IFaceAbstract::columnType(int column) const
{
    return column < columns.size() ? columns[column].type : -2;
}

void IFaceAbstract::addColumn(int type, const QString& name, const QVariant& extra)
{
    columns.append(IFaceColumn{type, name, extra});
}

bool IFaceAbstract::removeColumn(int type, const QString& name)
{
    const int column = columnOf(name, type);
    if (column < 0)
        return false;
    columns.removeAt(column);
    return true;
}

bool IFaceAbstract::removeColumnByExtra(int type, const QVariant& extra)
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].type == type && columns[i].extra == extra) {
            columns.removeAt(i);
            return true;
        }
    }
    return false;
}

QList<QVariant> IFaceAbstract::columnExtras(int type) const
{
    QList<QVariant> out;
    for (const IFaceColumn& c : columns) {
        if (c.type == type)
            out.append(c.extra);
    }
    return out;
}

QList<QVariant> IFaceAbstract::columnValues(int column, const QModelIndex& parent) const
{
    QList<QVariant> out;
    const int rows = rowCount(parent);
    for (int row = 0; row < rows; ++row)
        out.append(data(index(row, column, parent), Qt::DisplayRole));
    return out;
}

int IFaceAbstract::findRowByValue(int column, const QVariant& value, Qt::MatchFlags flags) const
{
    const QModelIndexList hits = match(index(0, column), Qt::DisplayRole, value, 1, flags);
    return hits.isEmpty() ? -2 : hits.first().row();
}

int IFaceAbstract::findRowByColumnName(const QString& name, const QVariant& value, Qt::MatchFlags flags) const
{
    return findRowByValue(columnOf(name, -1), value, flags);
}

int IFaceAbstract::findRowMatching(int column, int checkColumn, const QVariant& value, const QVariant& checkValue,
                                   Qt::MatchFlags flags) const
{
    const QModelIndexList hits = match(index(0, column), Qt::DisplayRole, value, -1, flags);
    for (const QModelIndex& hit : hits) {
        if (data(index(hit.row(), checkColumn, hit.parent()), Qt::DisplayRole) == checkValue)
            return hit.row();
    }
    return -2;
}

QModelIndex IFaceAbstract::indexOfId(int id, int column) const
{
    const int row = rowOfId(id);
    if (row < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, internalOf(id));
}

void IFaceAbstract::setModelKey(int kind, const QString& name)
{
    modelKind = kind;
    modelName = name;
}

void IFaceAbstract::setParentAsRoot(bool on)
{
    if (parentAsRoot == 0 && on) {
        beginInsertRows(QModelIndex(), 0, 0);
        parentAsRoot = 1;
        endInsertRows();
    } else if (parentAsRoot == 1 && !on) {
        beginRemoveRows(QModelIndex(), 0, 0);
        parentAsRoot = 0;
        endRemoveRows();
    }
}
