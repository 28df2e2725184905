// The item-model bases and the model utilities.
#include "zomodels.h"

namespace {

// The structural notices of QAbstractItemModel are protected. Naming them through a derived
// class yields plain member pointers of QAbstractItemModel, which any code may call.
struct ModelAccess : QAbstractItemModel {
    using Range = void (QAbstractItemModel::*)(const QModelIndex&, int, int);
    using Plain = void (QAbstractItemModel::*)();
    static Range beginInsertRowsOf() { return &ModelAccess::beginInsertRows; }
    static Range beginRemoveRowsOf() { return &ModelAccess::beginRemoveRows; }
    static Range beginInsertColumnsOf() { return &ModelAccess::beginInsertColumns; }
    static Range beginRemoveColumnsOf() { return &ModelAccess::beginRemoveColumns; }
    static Plain endInsertColumnsOf() { return &ModelAccess::endInsertColumns; }
    static Plain beginResetModelOf() { return &ModelAccess::beginResetModel; }
    static Plain endResetModelOf() { return &ModelAccess::endResetModel; }
};

} // namespace

// ---- QModel ----

bool QModel::insertRows(int, int, const QModelIndex&)
{
    return false;
}

bool QModel::insertColumns(int, int, const QModelIndex&)
{
    return false;
}

bool QModel::removeRows(int, int, const QModelIndex&)
{
    return false;
}

bool QModel::removeColumns(int, int, const QModelIndex&)
{
    return false;
}

Qt::ItemFlags QModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

// ---- ModelDataList ----

ModelDataList::ModelDataList(const QStringList& roleNames, QObject* parent)
    : QAbstractListModel(parent), zRoleNames(roleNames)
{
    zConnectSize();
}

ModelDataList::ModelDataList(QAbstractItemModel* source, const QList<QPair<QString, int>>& roles, QObject* parent)
    : QAbstractListModel(parent)
{
    for (const auto& role : roles) {
        zRoleNames.append(role.first);
        zSourceColumns.append(role.second);
    }
    zConnectSize();
    setSource(source);
}

void ModelDataList::zConnectSize()
{
    connect(this, &QAbstractItemModel::modelReset, this, &ModelDataList::sizeChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &ModelDataList::sizeChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &ModelDataList::sizeChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ModelDataList::sizeChanged);
}

int ModelDataList::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (zSource)
        return zSource->rowCount(QModelIndex());
    return static_cast<int>(zRows.size());
}

QVariant ModelDataList::zSourceValue(int row, int column) const
{
    return zSource->data(zSource->index(row, column, QModelIndex()), Qt::DisplayRole);
}

QVariant ModelDataList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role < FirstRole)
        return QVariant();
    const int i = role - FirstRole;
    const int row = index.row();
    if (zSource) {
        if (row < zSource->rowCount(QModelIndex()) && i < zSourceColumns.size())
            return zSourceValue(row, zSourceColumns.at(i));
        return QVariant();
    }
    if (row < zRows.size() && i < zRoleNames.size())
        return zRows.at(row).value(zRoleNames.at(i));
    return QVariant();
}

QHash<int, QByteArray> ModelDataList::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < zRoleNames.size(); ++i)
        names.insert(FirstRole + i, zRoleNames.at(i).toLatin1());
    return names;
}

int ModelDataList::findRow(const QString& roleName, const QVariant& value, Qt::MatchFlags flags) const
{
    const int i = static_cast<int>(zRoleNames.indexOf(roleName));
    if (i < 0)
        return -1;
    const QModelIndexList hits = match(index(0, 0), FirstRole + i, value, 1, flags);
    return hits.isEmpty() ? -1 : hits.first().row();
}

QVariant ModelDataList::rowValue(int row, const QString& roleName) const
{
    const int i = static_cast<int>(zRoleNames.indexOf(roleName));
    if (i < 0 || row < 0 || row >= rowCount())
        return QVariant();
    if (zSource)
        return i < zSourceColumns.size() ? zSourceValue(row, zSourceColumns.at(i)) : QVariant();
    return zRows.at(row).value(roleName);
}

QVariantList ModelDataList::dataColumn(const QString& roleName) const
{
    QVariantList column;
    const int i = static_cast<int>(zRoleNames.indexOf(roleName));
    if (i < 0)
        return column;
    const int rows = rowCount();
    column.reserve(rows);
    for (int row = 0; row < rows; ++row)
        column.append(zSource ? zSourceValue(row, zSourceColumns.value(i)) : zRows.at(row).value(roleName));
    return column;
}

QSet<int> ModelDataList::valueSet(const QString& roleName) const
{
    QSet<int> values;
    if (zSource || !zRoleNames.contains(roleName))
        return values;
    for (const QVariantMap& row : zRows)
        values.insert(row.value(roleName).toInt());
    return values;
}

void ModelDataList::setSource(QAbstractItemModel* source)
{
    if (source == zSource)
        return;
    beginResetModel();
    if (zSource)
        zSource->disconnect(this);
    zSource = source;
    if (source) {
        connect(source, &QAbstractItemModel::dataChanged, this, &ModelDataList::sourceDataChanged);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, &ModelDataList::sourceRowsAboutToBeInserted);
        connect(source, &QAbstractItemModel::rowsInserted, this, &ModelDataList::sourceRowsInserted);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ModelDataList::sourceRowsAboutToBeRemoved);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &ModelDataList::sourceRowsRemoved);
        // The reset and layout notices of the source are this model's own; Qt's private
        // signals can only be forwarded as signals.
        connect(source, SIGNAL(modelAboutToBeReset()), this, SIGNAL(modelAboutToBeReset()));
        connect(source, SIGNAL(modelReset()), this, SIGNAL(modelReset()));
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &QAbstractItemModel::layoutAboutToBeChanged);
        connect(source, &QAbstractItemModel::layoutChanged, this, &QAbstractItemModel::layoutChanged);
    }
    endResetModel();
}

void ModelDataList::setRows(const QList<QVariantMap>& rows, bool reset)
{
    if (zSource || rows == zRows)
        return;
    const int n = static_cast<int>(rows.size());
    const int o = static_cast<int>(zRows.size());
    if (!reset && o > 0) {
        if (n < o) {
            beginRemoveRows(QModelIndex(), n, o - 1);
            zRows.erase(zRows.begin() + n, zRows.end());
            endRemoveRows();
        } else if (n > o) {
            beginInsertRows(QModelIndex(), o, n - 1);
            zRows.append(rows.mid(o));
            endInsertRows();
        }
        for (int row = 0; row < qMin(n, o); ++row)
            setRow(row, rows.at(row));
        return;
    }
    if (o > 0) {
        beginRemoveRows(QModelIndex(), 0, o - 1);
        zRows.clear();
        endRemoveRows();
    }
    if (n > 0) {
        beginInsertRows(QModelIndex(), 0, n - 1);
        zRows = rows;
        endInsertRows();
    }
}

void ModelDataList::setRow(int row, const QVariantMap& values)
{
    if (zSource)
        return;
    const int count = static_cast<int>(zRows.size());
    if (row >= 0 && row < count) {
        if (zRows.at(row) == values)
            return;
        zRows[row] = values;
        const QModelIndex changed = index(row, 0);
        emit dataChanged(changed, changed, {});
    } else if (row == count) {
        beginInsertRows(QModelIndex(), row, row);
        zRows.append(values);
        endInsertRows();
    }
}

void ModelDataList::setValue(int row, const QString& roleName, const QVariant& value)
{
    const int i = static_cast<int>(zRoleNames.indexOf(roleName));
    if (zSource || i < 0 || row < 0 || row >= zRows.size())
        return;
    // A missing key reads as an invalid value, and is kept as one.
    QVariant& stored = zRows[row][roleName];
    if (stored == value)
        return;
    stored = value;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, {FirstRole + i});
}

void ModelDataList::removeRow(int row)
{
    if (zSource || row < 0 || row >= zRows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    zRows.removeAt(row);
    endRemoveRows();
}

void ModelDataList::moveRow(int from, int to)
{
    const int count = static_cast<int>(zRows.size());
    if (zSource || from == to || from < 0 || to < 0 || from >= count || to >= count)
        return;
    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to))
        return;
    zRows.move(from, to);
    endMoveRows();
}

void ModelDataList::clear()
{
    if (zSource || zRows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(zRows.size()) - 1);
    zRows.clear();
    endRemoveRows();
}

void ModelDataList::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&)
{
    if (topLeft.isValid() && bottomRight.isValid())
        emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), 0), {});
}

void ModelDataList::sourceRowsAboutToBeInserted(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid())
        beginInsertRows(QModelIndex(), start, end);
}

void ModelDataList::sourceRowsInserted(const QModelIndex& parent, int, int)
{
    if (!parent.isValid())
        endInsertRows();
}

void ModelDataList::sourceRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid())
        beginRemoveRows(QModelIndex(), start, end);
}

void ModelDataList::sourceRowsRemoved(const QModelIndex& parent, int, int)
{
    if (!parent.isValid())
        endRemoveRows();
}

// ---- Model utilities ----

void modelBeginInsertRows(QAbstractItemModel* model, int first, int count, const QModelIndex& parent)
{
    (model->*ModelAccess::beginInsertRowsOf())(parent, first, first + count - 1);
}

void modelBeginRemoveRows(QAbstractItemModel* model, int first, int count, const QModelIndex& parent)
{
    (model->*ModelAccess::beginRemoveRowsOf())(parent, first, first + count - 1);
}

void modelBeginRemoveColumns(QAbstractItemModel* model, int first, int count, const QModelIndex& parent)
{
    (model->*ModelAccess::beginRemoveColumnsOf())(parent, first, first + count - 1);
}

void modelBeginInsertColumns(QAbstractItemModel* model, int first, int count, const QModelIndex& parent)
{
    (model->*ModelAccess::beginInsertColumnsOf())(parent, first, first + count - 1);
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        if (child.isValid() && model->hasChildren(child)) {
            modelBeginInsertColumns(model, first, count, child);
            (model->*ModelAccess::endInsertColumnsOf())();
        }
    }
}

void modelRowsChanged(QAbstractItemModel* model, int first, int count, const QModelIndex& parent)
{
    emit model->dataChanged(model->index(first, 0, parent),
                            model->index(first + count - 1, model->columnCount(parent) - 1, parent), {});
}

void modelColumnsChanged(QAbstractItemModel* model, int first, int count, const QModelIndex& parent)
{
    emit model->dataChanged(model->index(0, first, parent),
                            model->index(model->rowCount(parent) - 1, first + count - 1, parent));
}

void resetModel(QAbstractItemModel* model)
{
    (model->*ModelAccess::beginResetModelOf())();
    (model->*ModelAccess::endResetModelOf())();
}
