// The model base and the proxy base.
#include "qmodelabstract.h"

#include <zomodels.h>

#include <QRegularExpression>

// ---- QModelAbstract ----

QModelAbstract::QModelAbstract(QObject* parent) : QAbstractItemModel(parent) {}

bool QModelAbstract::insertRows(int row, int count, const QModelIndex& parent)
{
    if (columnCount(parent) > 0) {
        startInsertRows(row, count, parent);
        endInsertRows();
    }
    return false;
}

bool QModelAbstract::insertColumns(int column, int count, const QModelIndex& parent)
{
    startInsertColumns(column, count, parent);
    endInsertColumns();
    return false;
}

bool QModelAbstract::removeRows(int row, int count, const QModelIndex& parent)
{
    if (count > 0 && columnCount(parent) > 0) {
        startRemoveRows(row, count, parent);
        endRemoveRows();
    }
    return false;
}

bool QModelAbstract::removeColumns(int column, int count, const QModelIndex& parent)
{
    if (count > 0) {
        startRemoveColumns(column, count, parent);
        endRemoveColumns();
    }
    return false;
}

Qt::ItemFlags QModelAbstract::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

void QModelAbstract::startInsertColumns(int column, int count, const QModelIndex& parent)
{
    beginInsertColumns(parent, column, column + count - 1);
    const int rows = rowCount(parent);
    for (int i = 0; i < rows; ++i) {
        const QModelIndex child = index(i, 0, parent);
        if (child.isValid() && hasChildren(child)) {
            startInsertColumns(column, count, child);
            endInsertColumns();
        }
    }
}

void QModelAbstract::startRemoveColumns(int column, int count, const QModelIndex& parent)
{
    beginRemoveColumns(parent, column, column + count - 1);
}

void QModelAbstract::startInsertRows(int row, int count, const QModelIndex& parent)
{
    beginInsertRows(parent, row, row + count - 1);
}

void QModelAbstract::startRemoveRows(int row, int count, const QModelIndex& parent)
{
    beginRemoveRows(parent, row, row + count - 1);
}

void QModelAbstract::finishInsertRows()
{
    endInsertRows();
}

QModelIndexList QModelAbstract::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                      Qt::MatchFlags flags) const
{
    QModelIndexList result;
    const int type = int(flags & 0x0F);
    const Qt::CaseSensitivity cs = (flags & Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool wrap = flags & Qt::MatchWrap;
    const bool recursive = flags & Qt::MatchRecursive;
    const bool all = hits == -1;
    QString text;
    const QModelIndex p = parent(start);
    const int column = start.column();
    int from = start.row();
    int to = rowCount(p);

    for (int pass = 0; pass < (wrap ? 2 : 1); ++pass) {
        for (int r = from; r < to && (all || result.size() < hits); ++r) {
            const QModelIndex idx = index(r, column, p);
            if (!idx.isValid())
                continue;
            const QVariant v = data(idx, role);
            if (type == Qt::MatchExactly) {
                if (value == v)
                    result.append(idx);
            } else {
                if (text.isEmpty())
                    text = value.toString();
                const QString t = v.toString();
                bool hit = false;
                switch (type) {
                case Qt::MatchStartsWith:
                    hit = t.startsWith(text, cs);
                    break;
                case Qt::MatchEndsWith:
                    hit = t.endsWith(text, cs);
                    break;
                case Qt::MatchRegularExpression: {
                    const QRegularExpression rx(QRegularExpression::anchoredPattern(text),
                                                cs == Qt::CaseSensitive ? QRegularExpression::NoPatternOption
                                                                        : QRegularExpression::CaseInsensitiveOption);
                    hit = rx.match(t).hasMatch();
                    break;
                }
                case Qt::MatchWildcard: {
                    const QRegularExpression rx(QRegularExpression::wildcardToRegularExpression(text),
                                                cs == Qt::CaseSensitive ? QRegularExpression::NoPatternOption
                                                                        : QRegularExpression::CaseInsensitiveOption);
                    hit = rx.match(t).hasMatch();
                    break;
                }
                case Qt::MatchFixedString:
                    hit = t.compare(text, cs) == 0;
                    break;
                default:
                    hit = t.contains(text, cs);
                    break;
                }
                if (hit)
                    result.append(idx);
            }
            if (recursive) {
                const QModelIndex q = index(r, 0, p);
                if (hasChildren(q)) {
                    result += match(index(0, column, q), role, text.isEmpty() ? value : QVariant(text),
                                    all ? -1 : hits - int(result.size()), flags);
                }
            }
        }
        from = 0;
        to = start.row();
    }
    return result;
}

// ---- QModelProxy ----

namespace {

// The order in which QSortFilterProxyModel puts two sort values: by the left value's type, and
// as texts for every type without an order of its own.
bool sortsBefore(const QVariant& left, const QVariant& right, Qt::CaseSensitivity cs, bool localeAware)
{
    if (left.userType() == QMetaType::UnknownType)
        return false;
    if (right.userType() == QMetaType::UnknownType)
        return true;
    switch (left.userType()) {
    case QMetaType::Int:
        return left.toInt() < right.toInt();
    case QMetaType::UInt:
        return left.toUInt() < right.toUInt();
    case QMetaType::LongLong:
        return left.toLongLong() < right.toLongLong();
    case QMetaType::ULongLong:
        return left.toULongLong() < right.toULongLong();
    case QMetaType::Float:
        return left.toFloat() < right.toFloat();
    case QMetaType::Double:
        return left.toDouble() < right.toDouble();
    case QMetaType::QChar:
        return left.toChar() < right.toChar();
    case QMetaType::QDate:
        return left.toDate() < right.toDate();
    case QMetaType::QTime:
        return left.toTime() < right.toTime();
    case QMetaType::QDateTime:
        return left.toDateTime() < right.toDateTime();
    default:
        break;
    }
    // A text value is compared where it lies: a copy of it would touch its shared count twice.
    QString leftSpare;
    QString rightSpare;
    const auto textOf = [](const QVariant& value, QString& spare) -> const QString& {
        if (value.userType() == QMetaType::QString)
            return *static_cast<const QString*>(value.constData());
        spare = value.toString();
        return spare;
    };
    const QString& l = textOf(left, leftSpare);
    const QString& r = textOf(right, rightSpare);
    return localeAware ? l.localeAwareCompare(r) < 0 : l.compare(r, cs) < 0;
}

} // namespace

QModelProxy::QModelProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
    // Every full sort opens with one of these: it reads the values afresh, so an owner that
    // re-sorts after changing cells silently sees the new ones.
    const auto forget = [this] { zForgetKeys(); };
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(this, &QAbstractItemModel::modelReset, this, forget);
}

void QModelProxy::setSourceModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& link : std::as_const(zSourceLinks))
        disconnect(link);
    zSourceLinks.clear();
    zForgetKeys();
    zKeysSource = model;
    if (model) {
        // Connected before the base class connects its own handlers, so the values are
        // forgotten before it compares rows after the change.
        const auto forget = [this] { zForgetKeys(); };
        zSourceLinks = {
            connect(model, &QAbstractItemModel::dataChanged, this, forget),
            connect(model, &QAbstractItemModel::layoutChanged, this, forget),
            connect(model, &QAbstractItemModel::modelReset, this, forget),
            connect(model, &QAbstractItemModel::rowsInserted, this, forget),
            connect(model, &QAbstractItemModel::rowsRemoved, this, forget),
            connect(model, &QAbstractItemModel::rowsMoved, this, forget),
            connect(model, &QAbstractItemModel::columnsInserted, this, forget),
            connect(model, &QAbstractItemModel::columnsRemoved, this, forget),
            connect(model, &QAbstractItemModel::columnsMoved, this, forget),
        };
    }
    QSortFilterProxyModel::setSourceModel(model);
}

void QModelProxy::zForgetKeys() const
{
    // Past the last round number the slots could claim a round they were not read in.
    if (++zRound == 0) {
        zKeys.clear();
        zRound = 1;
    }
}

const QVariant& QModelProxy::zSortValue(const QModelIndex& index, int role) const
{
    SortKey& key = zKeys[index.row()];
    if (key.round != zRound || key.id != index.internalId() || key.column != index.column()) {
        key.value = zKeysSource->data(index, role);
        key.id = index.internalId();
        key.column = index.column();
        key.round = zRound;
    }
    return key.value;
}

bool QModelProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // A model set past setSourceModel (or gone) is not followed; two rows of one number under
    // different parents would share a slot.
    const QAbstractItemModel* source = zKeysSource.data();
    if (!source || left.model() != source || right.model() != source || left.row() < 0 || right.row() < 0 ||
        (left.row() == right.row() && left.internalId() != right.internalId()))
        return QSortFilterProxyModel::lessThan(left, right);
    const int role = sortRole();
    if (role != zKeysRole) {
        zKeysRole = role;
        zForgetKeys();
    }
    const qsizetype needed = qMax(left.row(), right.row()) + 1;
    if (zKeys.size() < needed) {
        if (zKeys.capacity() < needed)
            zKeys.reserve(qMax(needed, 2 * zKeys.capacity()));
        zKeys.resize(needed);
    }
    // Both slots exist now, so neither read moves the other's value.
    const QVariant& l = zSortValue(left, role);
    const QVariant& r = zSortValue(right, role);
    return sortsBefore(l, r, sortCaseSensitivity(), isSortLocaleAware());
}

bool QModelProxy::hasChildren(const QModelIndex& parent) const
{
    if (!sourceModel())
        return false;
    return sourceModel()->hasChildren(mapToSource(parent));
}

void QModelProxy::setFilterText(const QString& text)
{
    setFilterFixedString(text);
}

void QModelProxy::resetFilter()
{
    invalidateFilter();
    emit resetedFilter();
}

void QModelProxy::changeSortFilter()
{
    if (dynamicSortFilter())
        return;
    const int column = sortColumn();
    if (column < 0) {
        invalidateFilter();
        emit resetedFilter();
        return;
    }
    if (refilterOnly)
        invalidateFilter();
    else
        invalidate();
    sort(column, sortOrder());
}

void QModelProxy::changeSortFilter(int col, int order)
{
    if (dynamicSortFilter() || col < 0)
        return;
    if (refilterOnly)
        invalidateFilter();
    else
        invalidate();
    sort(col, static_cast<Qt::SortOrder>(order));
}

// ---- Change notices ----

void emitLayoutChanged(QAbstractItemModel* model)
{
    emit model->layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    emit model->layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

void emitCellChanged(QAbstractItemModel* model, int row, int column, const QModelIndex& parent)
{
    const QModelIndex cell = model->index(row, column, parent);
    emit model->dataChanged(cell, cell, {});
}

void emitColumnsChanged(QAbstractItemModel* model, int first, int count, const QModelIndex& parent)
{
    if (first + count > model->columnCount(parent))
        return;
    modelColumnsChanged(model, first, count, parent);
}

void emitRowChanged(QAbstractItemModel* model, const QModelIndex& index)
{
    const QModelIndex parent = index.model() ? index.parent() : QModelIndex();
    emit model->dataChanged(model->index(index.row(), 0, parent),
                            model->index(index.row(), model->columnCount(parent) - 1, parent), {});
}

void emitRowsChanged(QAbstractItemModel* model, int first, int count, const QModelIndex& parent)
{
    modelRowsChanged(model, first, count, parent);
}
