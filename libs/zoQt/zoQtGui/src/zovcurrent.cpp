// The current-item mix-in: navigation, the drop mark and the saved state.
#include "zovcurrent.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QtEndian>

#include <cstring>

ZoVCurrentEnable::~ZoVCurrentEnable() = default;

bool ZoVCurrentEnable::isExpanded(const QModelIndex&) const { return false; }

QModelIndex ZoVCurrentEnable::navigate(int key, const QModelIndex& current, const QAbstractItemModel* model) const
{
    if (!model || model->rowCount() == 0)
        return QModelIndex();
    QModelIndex start = indexOf(zCurrentValue);
    if (!start.isValid()) {
        bool ok = false;
        const int value = current.isValid() ? valueOf(current).toInt(&ok) : 0;
        if (!current.isValid() || !ok || value >= 0)
            return model->index(0, 0);
        start = current;
    }
    const QModelIndex parent = start.parent();
    const int last = model->rowCount(parent) - 1;
    switch (key) {
    case Qt::Key_Home: return model->index(0, 0);
    case Qt::Key_End: return model->index(last, 0);
    case Qt::Key_Left:
        return !isExpanded(start) && parent.isValid() ? parent.siblingAtColumn(0) : start.siblingAtColumn(0);
    case Qt::Key_Up:
        if (start.row() > 0)
            return model->index(start.row() - 1, 0, parent);
        return parent.isValid() ? parent.siblingAtColumn(0) : start.siblingAtColumn(0);
    case Qt::Key_Right: return childOrSelf(start.siblingAtColumn(0));
    case Qt::Key_Down: return nextIndex(start.siblingAtColumn(0));
    case Qt::Key_PageUp: return model->index(0, 0, parent);
    case Qt::Key_PageDown: return model->index(last, 0, parent);
    default: return QModelIndex();
    }
}

QModelIndex ZoVCurrentEnable::nextIndex(const QModelIndex& index) const
{
    const QModelIndex next = index.sibling(index.row() + 1, index.column());
    if (next.isValid())
        return next;
    if (index.parent().isValid())
        return nextIndex(index.parent());
    return index;
}

QModelIndex ZoVCurrentEnable::previousIndex(const QModelIndex& index) const
{
    if (index.row() > 0)
        return index.sibling(index.row() - 1, index.column());
    if (index.parent().isValid())
        return index.parent();
    return index;
}

QModelIndex ZoVCurrentEnable::childOrSelf(const QModelIndex& index) const
{
    if (isExpanded(index) && index.model() && index.model()->hasChildren(index))
        return index.model()->index(0, 0, index);
    return index;
}

void ZoVCurrentEnable::setDropTarget(const QVariant& value, int position)
{
    zDropValue = value;
    zDropPosition = position;
}

int ZoVCurrentEnable::dropPosition(const QModelIndex& index) const
{
    if (zDropValue.isNull())
        return -1;
    return valueOf(index) == zDropValue ? zDropPosition : -1;
}

namespace {

void appendInt(QByteArray& out, qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

qint32 readInt(const QByteArray& in, qsizetype at)
{
    qint32 value = 0;
    std::memcpy(&value, in.constData() + at, sizeof value);
    return qFromLittleEndian(value);
}

} // namespace

QByteArray ZoVCurrentEnable::saveState() const
{
    const QList<QModelIndex> rows = selectedRows();
    QByteArray out;
    out.reserve(4 * rows.size() + 8);
    appendInt(out, static_cast<qint32>(rows.size()));
    for (const QModelIndex& row : rows)
        appendInt(out, row.row());
    const QModelIndex current = indexOf(zCurrentValue);
    appendInt(out, current.isValid() ? current.row() : -1);
    return out;
}

bool ZoVCurrentEnable::restoreState(const QByteArray& state)
{
    if (state.size() < 4)
        return false;
    const qint32 count = readInt(state, 0);
    // A short array gives what it holds: never more rows than its bytes carry.
    const qsizetype available = (state.size() - 4) / 4;
    const qsizetype n = count > 0 ? std::min<qsizetype>(count, available) : 0;
    QList<int> rows;
    rows.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        rows.append(readInt(state, 4 + 4 * i));
    if (!rows.isEmpty())
        restoreRows(rows);
    const qsizetype currentAt = 4 + 4 * n;
    setCurrentRow(currentAt + 4 <= state.size() ? readInt(state, currentAt) : -1);
    return true;
}

QList<QModelIndex> ZoVCurrentEnable::selectedRowsOf(const QAbstractItemView* view)
{
    return view->selectionModel() ? view->selectionModel()->selectedRows(0) : QList<QModelIndex>();
}

void ZoVCurrentEnable::restoreRowsOf(QAbstractItemView* view, const QList<int>& rows)
{
    QAbstractItemModel* model = view->model();
    if (model && model->rowCount() > 0) {
        for (int row : rows) {
            const QModelIndex index = model->index(row, 0);
            if (index.isValid())
                view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        zPendingRows.clear();
    } else {
        zPendingRows = rows;
    }
}

bool ZoVCurrentEnable::takeCurrentIndex(QAbstractItemView* view, const QModelIndex& index, bool keepSelection)
{
    if (!index.isValid()) {
        zCurrentValue = QVariant();
        return false;
    }
    QItemSelectionModel* selection = view->selectionModel();
    if (selection && view->selectionMode() != QAbstractItemView::NoSelection && !selection->isSelected(index)
        && !keepSelection)
        selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current
                                     | QItemSelectionModel::Rows);
    const QVariant value = valueOf(index);
    if (value == zCurrentValue)
        return false;
    clearCurrent(false);
    zCurrentValue = value;
    return true;
}
