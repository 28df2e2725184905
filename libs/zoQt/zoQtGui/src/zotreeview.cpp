// The tree view base: the current item kept by value, and its reports held back while the
// user browses.
#include "zotreeview.h"

#include "zoheaderview.h"
#include "zowfilter.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QTimerEvent>

ZoQTreeViewPrivate::ZoQTreeViewPrivate(QWidget* parent) : QTreeView(parent)
{
    connect(this, SIGNAL(pressed(QModelIndex)), this, SLOT(pressIndex(QModelIndex)));
    zHeader = new ZoQHeaderView(this);
    setHeader(zHeader);
    zHeader->setFirstSectionMovable(true);
}

ZoQTreeViewPrivate::~ZoQTreeViewPrivate() { delete zFindBar; }

void ZoQTreeViewPrivate::repaintRow(const QModelIndex& index)
{
    if (!index.isValid() || !model())
        return;
    const QModelIndex first = index.siblingAtColumn(0);
    const QModelIndex last = index.siblingAtColumn(model()->columnCount(index.parent()) - 1);
    dataChanged(first, last.isValid() ? last : first, {});
}

void ZoQTreeViewPrivate::report()
{
    currentValueChanged(zCurrentValue, true);
    emit currentIndexChanged(indexOf(zCurrentValue));
}

void ZoQTreeViewPrivate::setCurrentIndex(const QModelIndex& index, bool keepSelection, bool notify)
{
    if (!takeCurrentIndex(this, index, keepSelection))
        return;
    const QVariant value = zCurrentValue;
    repaintRow(index);
    zSelectionTimer.stop();
    if (!zKeyTimer.isActive()) {
        currentValueChanged(value, notify);
        if (notify)
            emit currentIndexChanged(indexOf(value));
    }
}

void ZoQTreeViewPrivate::clearCurrent(bool clearSelection)
{
    if (zCurrentValue.isNull())
        return;
    const QModelIndex index = indexOf(zCurrentValue);
    zCurrentValue = QVariant();
    repaintRow(index);
    if (clearSelection) {
        QAbstractItemView::setCurrentIndex(QModelIndex());
        if (selectionModel())
            selectionModel()->clearSelection();
    }
}

QModelIndex ZoQTreeViewPrivate::keyMove(int key, bool keepSelection)
{
    const QModelIndex target = navigate(key, currentIndex(), model());
    if (!target.isValid())
        return target;
    zKeyTimer.start(zDelay, ZoQTimer::Restart);
    QAbstractItemView::setCurrentIndex(target);
    setCurrentIndex(target, keepSelection, true);
    scrollTo(target, EnsureVisible);
    return target;
}

QList<QModelIndex> ZoQTreeViewPrivate::selectedRows() const
{
    return selectedRowsOf(this);
}

void ZoQTreeViewPrivate::restoreRows(const QList<int>& rows)
{
    restoreRowsOf(this, rows);
}

void ZoQTreeViewPrivate::setCurrentRow(int) {}

bool ZoQTreeViewPrivate::isExpanded(const QModelIndex& index) const { return QTreeView::isExpanded(index); }

void ZoQTreeViewPrivate::attachFindBar(QObject* target)
{
    if (!zFindBar)
        zFindBar = new ZoWFilter(this);
    zFindBar->setTarget(this, qobject_cast<QSortFilterProxyModel*>(target));
}

void ZoQTreeViewPrivate::hideFindBar()
{
    if (zFindBar)
        zFindBar->end();
}

int ZoQTreeViewPrivate::expandedDepth(const QModelIndex& parent) const { return depth(parent, 0); }

int ZoQTreeViewPrivate::depth(const QModelIndex& parent, int level) const
{
    int result = level;
    if (!model())
        return result;
    int next = -1;
    for (int row = 0; row < model()->rowCount(parent); ++row) {
        const QModelIndex child = model()->index(row, 0, parent);
        if (!QTreeView::isExpanded(child) || !model()->hasChildren(child))
            continue;
        if (next < 0)
            next = level + 1;
        result = std::max(result, depth(child, next));
    }
    return result;
}

void ZoQTreeViewPrivate::setNoPressTracking(bool off)
{
    zNoPressTracking = off;
    disconnect(this, SIGNAL(pressed(QModelIndex)), this, SLOT(pressIndex(QModelIndex)));
}

void ZoQTreeViewPrivate::pressIndex(const QModelIndex& index)
{
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    setCurrentIndex(index, (mods & (Qt::ControlModifier | Qt::ShiftModifier)) != 0, true);
}

void ZoQTreeViewPrivate::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab)
        event->ignore();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool held = (mods & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    if (held && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        QTreeView::keyPressEvent(event);
        return;
    }
    if ((mods & Qt::ShiftModifier) && event->key() == Qt::Key_Underscore) {
        if (indexOf(zCurrentValue).isValid())
            collapseAll();
        else
            QTreeView::keyPressEvent(event);
        return;
    }
    if (keyMove(event->key(), held).isValid()) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ZoQTreeViewPrivate::mousePressEvent(QMouseEvent* event)
{
    if (!zNoPressTracking && !zCurrentValue.isNull() && (event->modifiers() & Qt::ShiftModifier)
        && selectionModel()) {
        const QSignalBlocker viewBlocker(this);
        const QSignalBlocker selectionBlocker(selectionModel());
        selectionModel()->setCurrentIndex(indexOf(zCurrentValue), QItemSelectionModel::NoUpdate);
    }
    QTreeView::mousePressEvent(event);
}

void ZoQTreeViewPrivate::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    zSelectionTimer.start(zDelay, ZoQTimer::Restart);
    QTreeView::selectionChanged(selected, deselected);
}

void ZoQTreeViewPrivate::timerEvent(QTimerEvent* event)
{
    // Only the view's own two timers report; Qt's and a subclass's pass on untouched.
    const bool own = zKeyTimer.checkTimerEvent(event) || zSelectionTimer.checkTimerEvent(event);
    if (own && !zCurrentValue.isNull())
        report();
    QTreeView::timerEvent(event);
}

void ZoQTreeViewPrivate::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    if (!model)
        return;
    connect(model, SIGNAL(rowsAboutToBeRemoved(QModelIndex, int, int)), this, SLOT(removeRows(QModelIndex, int, int)),
            Qt::UniqueConnection);
    if (zPendingRows.isEmpty())
        return;
    if (model->rowCount() > 0)
        restoreRows(zPendingRows);
    else
        connect(model, SIGNAL(rowsInserted(QModelIndex, int, int)), this, SLOT(restore(QModelIndex, int, int)),
                Qt::UniqueConnection);
}

void ZoQTreeViewPrivate::restore(const QModelIndex&, int, int)
{
    restoreRows(zPendingRows);
    if (model())
        disconnect(model(), SIGNAL(rowsInserted(QModelIndex, int, int)), this, SLOT(restore(QModelIndex, int, int)));
}

void ZoQTreeViewPrivate::removeRows(const QModelIndex& parent, int start, int end)
{
    if (zCurrentValue.isNull())
        return;
    const QModelIndex index = indexOf(zCurrentValue);
    if (!index.isValid())
        return;
    if (index.parent() != parent)
        return;
    if (start <= index.row() && index.row() <= end)
        clearCurrent(true);
}

void ZoQTreeViewPrivate::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || !model()) {
        QTreeView::scrollTo(index, hint);
        return;
    }
    QModelIndex target;
    if (index.column() == 0) {
        for (int visual = 0; visual < header()->count(); ++visual) {
            const int logical = header()->logicalIndex(visual);
            if (!header()->isSectionHidden(logical)) {
                target = index.siblingAtColumn(logical);
                break;
            }
        }
    } else if (isIndexHidden(index)) {
        for (int column = 0; column < model()->columnCount(rootIndex()); ++column) {
            const QModelIndex candidate = index.siblingAtColumn(column);
            if (candidate.isValid() && !isIndexHidden(candidate)) {
                target = candidate;
                break;
            }
        }
    } else {
        target = index;
    }
    if (target.isValid())
        QTreeView::scrollTo(target, hint);
}
