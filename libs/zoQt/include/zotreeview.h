// ZoQTreeViewPrivate: the tree view every tree-shaped viewer of the program derives from. It
// keeps the value of its current item (ZoVCurrentEnable), so the current item survives model
// resets and re-sorting; it reports a change of the current value once, and holds back
// keyboard browsing and selection changes for a quiet 400 ms before reporting them; it has a
// ZoQHeaderView that keeps the columns, and an optional find bar.
//
// A concrete viewer says what identifies an item and listens for the reports:
//
//     class TasksView : public ZoQTreeViewPrivate {
//         QVariant valueOf(const QModelIndex& i) const override { return i.data(257); }
//         QModelIndex indexOf(const QVariant& v) const override { return findById(v); }
//         void currentValueChanged(const QVariant& v, bool) override { panel->show(v); }
//     };
//     connect(view, SIGNAL(currentIndexChanged(QModelIndex)), ...);
//
// GUI thread.
#pragma once

#include "zotimer.h"
#include "zovcurrent.h"

#include <QItemSelection>
#include <QTreeView>

class ZoQHeaderView;
class ZoWFilter;

class ZoQTreeViewPrivate : public QTreeView, public ZoVCurrentEnable {
    Q_OBJECT
    Q_INTERFACES(ZoVCurrentEnable)
public:
    explicit ZoQTreeViewPrivate(QWidget* parent = nullptr);
    ~ZoQTreeViewPrivate() override;

    using QTreeView::setCurrentIndex;
    // Makes the index's item current: selects it (unless `keepSelection`), repaints the old
    // and the new row and reports the new value, at once or when browsing settles.
    void setCurrentIndex(const QModelIndex& index, bool keepSelection, bool notify);

    void clearCurrent(bool clearSelection) override;
    QModelIndex keyMove(int key, bool keepSelection) override;
    QList<QModelIndex> selectedRows() const override;
    void restoreRows(const QList<int>& rows) override;
    // The list view's; nothing here.
    void setCurrentRow(int row) override;
    bool isExpanded(const QModelIndex& index) const override;

    // The find bar over `target` (a QSortFilterProxyModel), made on first use.
    void attachFindBar(QObject* target);
    void hideFindBar();
    ZoWFilter* findBar() const { return zFindBar; }
    ZoQHeaderView* headerView() const { return zHeader; }
    // The number of expanded levels below the item.
    int expandedDepth(const QModelIndex& parent) const;
    // Stops anchoring a Shift-click at the kept current item, and stops reporting presses.
    void setNoPressTracking(bool off);

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void currentIndexChanged(const QModelIndex& index);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private slots:
    void restore(const QModelIndex& parent, int start, int end);
    void removeRows(const QModelIndex& parent, int start, int end);
    void pressIndex(const QModelIndex& index);

private:
    void repaintRow(const QModelIndex& index);
    void report();
    int depth(const QModelIndex& parent, int level) const;

    ZoWFilter* zFindBar = nullptr;
    ZoQHeaderView* zHeader;
    ZoQTimer zKeyTimer{this, ZoQTimer::SingleShot};
    ZoQTimer zSelectionTimer{this, ZoQTimer::SingleShot};
    bool zNoPressTracking = false;
};
