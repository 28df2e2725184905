// ZoVCurrentEnable: the mix-in through which the library's list and tree views keep the
// *value* of their current item (a task id, a row number) instead of its model index, so the
// current item outlives model resets, re-sorting and row removals. It holds the value, the
// quiet period after which browsing is reported (400 ms), the rows to select once the model
// has rows, and the drop-target mark that the delegates draw.
//
// It is the second base of the views (ZoQTreeViewPrivate, ZoQListView); delegates reach it
// with a dynamic cast or qobject_cast<ZoVCurrentEnable*>(view).
//
//     QByteArray state = view->saveState();     // n, the n selected rows, the current row
//     ...
//     view->restoreState(state);                // selects them again once the model has rows
//
// GUI thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QVariant>

class QAbstractItemModel;
class QAbstractItemView;

class ZoVCurrentEnable {
public:
    ZoVCurrentEnable() = default;
    ZoVCurrentEnable(const ZoVCurrentEnable&) = delete;
    ZoVCurrentEnable& operator=(const ZoVCurrentEnable&) = delete;
    virtual ~ZoVCurrentEnable();

    // The value that identifies the item at an index; null for none.
    virtual QVariant valueOf(const QModelIndex& index) const = 0;
    // The index that shows the value; invalid when none does.
    virtual QModelIndex indexOf(const QVariant& value) const = 0;
    // Forgets the current value (repainting its row); with `clearSelection` also Qt's current
    // index and the selection.
    virtual void clearCurrent(bool clearSelection) = 0;
    // Moves the current item by a navigation key; the target, invalid when the key moved
    // nothing.
    virtual QModelIndex keyMove(int key, bool keepSelection) = 0;
    // A new current value is reported.
    virtual void currentValueChanged(const QVariant& value, bool notify) = 0;
    virtual QList<QModelIndex> selectedRows() const = 0;
    // Selects the top-level rows, or keeps them until the model has rows.
    virtual void restoreRows(const QList<int>& rows) = 0;
    virtual void setCurrentRow(int row) = 0;
    virtual bool isExpanded(const QModelIndex& index) const;

    // Where a navigation key leads from the kept current item (or, while there is none, from
    // `current` when it holds an extra row with a negative value, else to the first row):
    // Home and End the first and last top-level rows, Up and Down the neighbours (Down never
    // descends), Left the parent of a collapsed item, Right the first child of an expanded
    // one, PageUp and PageDown the first and last siblings. Invalid for other keys, without a
    // model or rows.
    QModelIndex navigate(int key, const QModelIndex& current, const QAbstractItemModel* model) const;
    // The next sibling, else the parent's next, else the index itself.
    QModelIndex nextIndex(const QModelIndex& index) const;
    QModelIndex previousIndex(const QModelIndex& index) const;
    // The first child of an expanded item with children, else the item.
    QModelIndex childOrSelf(const QModelIndex& index) const;

    // The item a drag hovers over and the drop indicator position there; a null value and -1
    // clear it.
    void setDropTarget(const QVariant& value, int position);
    // The position to draw the drop line at on this row; -1 for none.
    int dropPosition(const QModelIndex& index) const;

    // Little-endian 32-bit integers: the count n, the n selected rows, the current row (-1
    // when the current item is not shown): 4n + 8 bytes.
    QByteArray saveState() const;
    // False for fewer than four bytes; rows beyond the end of the data are not read.
    bool restoreState(const QByteArray& state);

    const QVariant& currentValue() const { return zCurrentValue; }
    int notificationDelay() const { return zDelay; }
    const QList<int>& pendingRows() const { return zPendingRows; }

protected:
    // The selected rows of a view (column 0), and their selection again or, while the view's
    // model has no rows yet, kept as pending: the one body of both views' overrides.
    static QList<QModelIndex> selectedRowsOf(const QAbstractItemView* view);
    void restoreRowsOf(QAbstractItemView* view, const QList<int>& rows);
    // The shared start of both views' setCurrentIndex: selects the row of `index` (unless it is
    // selected already or `keepSelection` holds) and takes its value as the current one. True
    // when the value changed, the old one forgotten through clearCurrent; the view then
    // repaints the row and reports the value. An invalid index only drops the value.
    bool takeCurrentIndex(QAbstractItemView* view, const QModelIndex& index, bool keepSelection);

    QVariant zCurrentValue;
    int zDelay = 400;
    QList<int> zPendingRows;
    QVariant zDropValue;
    int zDropPosition = -1;
};

#define ZoVCurrentEnableIid "ZoVCurrentEnable"
Q_DECLARE_INTERFACE(ZoVCurrentEnable, ZoVCurrentEnableIid)
