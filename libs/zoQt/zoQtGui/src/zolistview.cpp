// The list view base and the one-column list over a proxy.
#include "zolistview.h"

#include "mvc/proxy.h"
#include "zowfilter.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QTimerEvent>

ZoQListView::ZoQListView(QWidget* parent) : QListView(parent)
{
    connect(this, SIGNAL(pressed(QModelIndex)), this, SLOT(pressIndex(QModelIndex)));
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setIconSize(QSize(16, 16));
}

ZoQListView::~ZoQListView() = default;

QVariant ZoQListView::valueOf(const QModelIndex& index) const
{
    return index.isValid() ? QVariant(index.row()) : QVariant();
}

QModelIndex ZoQListView::indexOf(const QVariant& value) const
{
    if (value.isNull() || !model())
        return QModelIndex();
    return model()->index(value.toInt(), 0);
}

void ZoQListView::repaintRow(const QModelIndex& index)
{
    if (!index.isValid() || !model())
        return;
    const QModelIndex last = index.siblingAtColumn(model()->columnCount(index.parent()) - 1);
    dataChanged(index.siblingAtColumn(0), last.isValid() ? last : index, {});
}

void ZoQListView::clearCurrent(bool clearSelection)
{
    zPendingCurrentRow = -1;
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

void ZoQListView::setCurrentIndex(const QModelIndex& index, bool keepSelection)
{
    if (!takeCurrentIndex(this, index, keepSelection))
        return;
    const QVariant value = zCurrentValue;
    repaintRow(index);
    if (!zKeyTimer.isActive()) {
        currentValueChanged(value, true);
        emit currentIndexChanged(indexOf(value));
    }
}

QModelIndex ZoQListView::keyMove(int key, bool keepSelection)
{
    const QModelIndex target = navigate(key, currentIndex(), model());
    if (!target.isValid())
        return target;
    zKeyTimer.start(zDelay, ZoQTimer::Restart);
    QAbstractItemView::setCurrentIndex(target);
    setCurrentIndex(target, keepSelection);
    scrollTo(target, EnsureVisible);
    return target;
}

void ZoQListView::currentValueChanged(const QVariant&, bool) {}

QList<QModelIndex> ZoQListView::selectedRows() const
{
    return selectedRowsOf(this);
}

void ZoQListView::restoreRows(const QList<int>& rows)
{
    restoreRowsOf(this, rows);
}

void ZoQListView::setCurrentRow(int row)
{
    if (model() && model()->rowCount() > 0 && row >= 0) {
        setCurrentIndex(model()->index(row, 0), false);
        zPendingCurrentRow = -1;
    } else {
        zPendingCurrentRow = row;
    }
}

void ZoQListView::resetCurrent()
{
    clearCurrent(true);
    if (selectionModel() && !selectionModel()->selectedRows().isEmpty())
        QAbstractItemView::clearSelection();
    zPendingRows.clear();
}

void ZoQListView::attachFindBar(QObject* target)
{
    if (!zFindBar)
        zFindBar = new ZoWFilter(this);
    zFindBar->setTarget(this, qobject_cast<QSortFilterProxyModel*>(target));
    if (zFindBarOff)
        zFindBar->hideBar();
}

void ZoQListView::setModelWithFindBar(QSortFilterProxyModel* model)
{
    setModel(model);
    attachFindBar(model);
}

void ZoQListView::hideFindBar()
{
    if (zFindBar)
        zFindBar->hideBar();
    zFindBarOff = true;
}

void ZoQListView::setEmptyText(const QString& text)
{
    zEmptyText = text;
    viewport()->update();
}

void ZoQListView::pressIndex(const QModelIndex& index)
{
    setCurrentIndex(index, (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0);
}

void ZoQListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab)
        event->ignore();
    const bool held = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    if (keyMove(event->key(), held).isValid()) {
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void ZoQListView::mousePressEvent(QMouseEvent* event)
{
    if (!zCurrentValue.isNull() && (event->modifiers() & Qt::ShiftModifier) && selectionModel()) {
        const QSignalBlocker viewBlocker(this);
        const QSignalBlocker selectionBlocker(selectionModel());
        selectionModel()->setCurrentIndex(indexOf(zCurrentValue), QItemSelectionModel::NoUpdate);
    }
    QAbstractItemView::mousePressEvent(event);
}

void ZoQListView::timerEvent(QTimerEvent* event)
{
    if (zKeyTimer.checkTimerEvent(event) && !zCurrentValue.isNull()) {
        currentValueChanged(zCurrentValue, true);
        emit currentIndexChanged(indexOf(zCurrentValue));
    }
    QListView::timerEvent(event);
}

void ZoQListView::setModel(QAbstractItemModel* model)
{
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    connect(model, SIGNAL(rowsAboutToBeRemoved(QModelIndex, int, int)), this, SLOT(removeRows(QModelIndex, int, int)),
            Qt::UniqueConnection);
    if (model->rowCount() == 0 || (zPendingRows.isEmpty() && zPendingCurrentRow < 0)) {
        connect(model, SIGNAL(rowsInserted(QModelIndex, int, int)), this, SLOT(restore()), Qt::UniqueConnection);
    } else {
        restoreRows(zPendingRows);
        setCurrentRow(zPendingCurrentRow);
    }
}

void ZoQListView::restore()
{
    if (zPendingRows.isEmpty() && zPendingCurrentRow < 0)
        return;
    restoreRows(zPendingRows);
    setCurrentRow(zPendingCurrentRow);
    if (model())
        disconnect(model(), SIGNAL(rowsInserted(QModelIndex, int, int)), this, SLOT(restore()));
}

void ZoQListView::removeRows(const QModelIndex&, int start, int end)
{
    if (zCurrentValue.isNull())
        return;
    const QModelIndex index = indexOf(zCurrentValue);
    if (start <= index.row() && index.row() <= end)
        clearCurrent(true);
}

void ZoQListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || !model()) {
        QListView::scrollTo(index, hint);
        return;
    }
    QModelIndex target = index.siblingAtColumn(modelColumn());
    if (!target.isValid() || isIndexHidden(target)) {
        target = QModelIndex();
        for (int column = 0; column < model()->columnCount(rootIndex()); ++column) {
            const QModelIndex candidate = index.siblingAtColumn(column);
            if (candidate.isValid() && !isIndexHidden(candidate)) {
                target = candidate;
                break;
            }
        }
    }
    if (target.isValid())
        QListView::scrollTo(target, hint);
}

void ZoQListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (zEmptyText.isEmpty() || !model() || model()->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.save();
    QColor color = palette().color(QPalette::Text);
    color.setAlpha(100);
    painter.setPen(color);
    QFont font = painter.font();
    font.setItalic(true);
    painter.setFont(font);
    painter.drawText(QRectF(viewport()->rect()), zEmptyText, QTextOption());
    painter.restore();
}

// ---- VList ----

VList::VList(QWidget* parent) : ZoQListView(parent) {}

VList::~VList() = default;

int VList::listColumn() const
{
    if (!model() || model()->columnCount() == 0)
        return -1;
    bool ok = false;
    const int column = model()->headerData(0, Qt::Horizontal, ListColumnRole).toInt(&ok);
    return ok ? column : -1;
}

void VList::setModel(QAbstractItemModel* model)
{
    if (model == this->model())
        return;
    ZoQListView::setModel(model);
    if (!model)
        return;
    auto* proxy = qobject_cast<ProxyObject*>(model);
    const int column = listColumn();
    if (column >= 0) {
        setModelColumn(column);
        if (proxy) {
            proxy->setFilterKeyColumn(column);
            proxy->sortColumn = column;
            proxy->sort(column, Qt::AscendingOrder);
        }
    }
    connect(model, SIGNAL(modelReset()), this, SLOT(changeColumns()), Qt::UniqueConnection);
    connect(model, SIGNAL(columnsInserted(QModelIndex, int, int)), this, SLOT(changeColumns()), Qt::UniqueConnection);
}

void VList::changeColumns()
{
    const int column = listColumn();
    if (column < 0)
        return;
    if (modelColumn() != column)
        setModelColumn(column);
    auto* proxy = qobject_cast<ProxyObject*>(model());
    if (!proxy)
        return;
    if (proxy->filterKeyColumn() != column)
        proxy->setFilterKeyColumn(column);
    if (proxy->QSortFilterProxyModel::sortColumn() != column) {
        proxy->sortColumn = column;
        proxy->sort(column, Qt::AscendingOrder);
    }
}

void VList::copyToClipboard()
{
    const QList<QModelIndex> rows = selectedRows();
    const int column = modelColumn();
    if (rows.isEmpty() || column < 0)
        return;
    QString text;
    for (const QModelIndex& row : rows) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += row.sibling(row.row(), column).data(Qt::DisplayRole).toString();
    }
    if (text.isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setText(text);
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}
