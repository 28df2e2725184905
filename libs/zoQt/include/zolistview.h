// ZoQListView: the list view the program's list widgets derive from. It keeps the value of
// its current item (by default the row number, ZoVCurrentEnable), takes a current row before
// the model has rows, paints a placeholder text while the model is empty, and can have a find
// bar, which can also be switched off for good. Keyboard browsing is reported once, 400 ms
// after the last key.
//
// VList shows one column of a multi-column model through a ProxyObject (<mvc/proxy.h>): the
// column the model names as header data of role 259 (section 0). It sorts and filters by that
// column and copies the selected texts to the clipboard.
//
//     auto* list = new VList(parent);
//     list->setModel(proxy);                  // shows, sorts and filters the named column
//     list->setEmptyText(tr("No tags"));
//     list->setCurrentRow(5);                 // now or as soon as rows come
//
// GUI thread.
#pragma once

#include "zotimer.h"
#include "zovcurrent.h"

#include <QListView>

class QSortFilterProxyModel;
class ZoWFilter;

class ZoQListView : public QListView, public ZoVCurrentEnable {
    Q_OBJECT
    Q_INTERFACES(ZoVCurrentEnable)
public:
    explicit ZoQListView(QWidget* parent = nullptr);
    ~ZoQListView() override;

    QVariant valueOf(const QModelIndex& index) const override;
    QModelIndex indexOf(const QVariant& value) const override;
    void clearCurrent(bool clearSelection) override;
    QModelIndex keyMove(int key, bool keepSelection) override;
    void currentValueChanged(const QVariant& value, bool notify) override;
    QList<QModelIndex> selectedRows() const override;
    void restoreRows(const QList<int>& rows) override;
    // Now when the model has rows and the row is not negative; otherwise kept for later.
    void setCurrentRow(int row) override;

    using QListView::setCurrentIndex;
    void setCurrentIndex(const QModelIndex& index, bool keepSelection);
    // Forgets the current item, the selection and the pending rows.
    virtual void resetCurrent();

    void attachFindBar(QObject* target);
    void setModelWithFindBar(QSortFilterProxyModel* model);
    // Hides the Find action of the bar there is and of every bar attached later.
    void hideFindBar();
    ZoWFilter* findBar() const { return zFindBar; }
    void setEmptyText(const QString& text);
    const QString& emptyText() const { return zEmptyText; }
    int pendingCurrentRow() const { return zPendingCurrentRow; }

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void currentIndexChanged(const QModelIndex& index);

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

protected slots:
    void restore();

private slots:
    void removeRows(const QModelIndex& parent, int start, int end);
    void pressIndex(const QModelIndex& index);

private:
    void repaintRow(const QModelIndex& index);

    ZoWFilter* zFindBar = nullptr;
    bool zFindBarOff = false;
    int zPendingCurrentRow = -1;
    ZoQTimer zKeyTimer{this, ZoQTimer::SingleShot};
    QString zEmptyText;
};

class VList : public ZoQListView {
    Q_OBJECT
public:
    explicit VList(QWidget* parent = nullptr);
    ~VList() override;

    // The model is a ProxyObject; the list follows the column the model names.
    void setModel(QAbstractItemModel* model) override;

    static constexpr int ListColumnRole = Qt::UserRole + 3;

public slots:
    // The display texts of the selected rows in the list's column, one per line.
    void copyToClipboard();

private slots:
    void changeColumns();

private:
    int listColumn() const;
};
