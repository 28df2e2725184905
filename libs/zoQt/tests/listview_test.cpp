// The list view base and VList: the row kept by value, pending rows, the placeholder, the
// navigation keys and the saved state of the current-item mix-in, the followed column and
// copying to the clipboard.
#include "support/zotest.h"

#include "mvc/proxy.h"
#include "zolistview.h"
#include "zowfilter.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QtEndian>

namespace {

QStringList rowsOf(int n)
{
    QStringList rows;
    for (int i = 0; i < n; ++i)
        rows.append(QStringLiteral("row %1").arg(i));
    return rows;
}

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::app(); }
};

TEST_F(ListViewTest, NavigateFromTheKeptRow)
{
    QStringListModel model(rowsOf(10));
    ZoQListView view;
    view.setModel(&model);
    view.setCurrentRow(3);
    struct Case {
        int key;
        int row;
    } cases[] = {{Qt::Key_Down, 4},     {Qt::Key_Up, 2},  {Qt::Key_PageUp, 0}, {Qt::Key_PageDown, 9},
                 {Qt::Key_End, 9},      {Qt::Key_Home, 0}, {Qt::Key_Left, 3},  {Qt::Key_Right, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(view.navigate(c.key, view.currentIndex(), &model).row(), c.row) << c.key;
    EXPECT_FALSE(view.navigate(Qt::Key_A, view.currentIndex(), &model).isValid());

    view.clearCurrent(false);
    EXPECT_EQ(view.navigate(Qt::Key_End, model.index(5, 0), &model).row(), 0)
        << "no kept item and a current row with a value of 0 or more: the first row";
    QStringListModel empty;
    EXPECT_FALSE(view.navigate(Qt::Key_Down, QModelIndex(), &empty).isValid());
}

TEST_F(ListViewTest, StateSavesSelectionAndCurrentRow)
{
    QStringListModel model(rowsOf(10));
    ZoQListView view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setModel(&model);
    view.setCurrentRow(4);
    view.selectionModel()->clearSelection();
    for (int row : {1, 4, 5})
        view.selectionModel()->select(model.index(row, 0), QItemSelectionModel::Select);
    const QByteArray state = view.saveState();
    ASSERT_EQ(state.size(), 20);
    QList<qint32> ints;
    for (int i = 0; i < 5; ++i)
        ints.append(qFromLittleEndian<qint32>(state.constData() + 4 * i));
    EXPECT_EQ(ints, QList<qint32>({3, 1, 4, 5, 4}));

    ZoQListView other;
    other.setSelectionMode(QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(other.restoreState(state));
    other.setModel(&model);
    EXPECT_EQ(other.currentValue(), 4);
    QList<int> selected;
    for (const QModelIndex& i : other.selectionModel()->selectedRows())
        selected.append(i.row());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, QList<int>({1, 4, 5}));

    EXPECT_FALSE(other.restoreState(QByteArray())) << "an empty state restores nothing";
    QByteArray shortState = state.left(9);  // says three rows, holds one
    ZoQListView third;
    EXPECT_TRUE(third.restoreState(shortState));
    EXPECT_EQ(third.pendingRows(), QList<int>({1}));
    EXPECT_EQ(third.pendingCurrentRow(), -1);
}

TEST_F(ListViewTest, PendingCurrentRowRemovalAndKeys)
{
    ZoQListView view;
    view.setCurrentRow(5);
    QSignalSpy changed(&view, SIGNAL(currentIndexChanged(QModelIndex)));
    QStringListModel model;
    view.setModel(&model);
    model.setStringList(rowsOf(10));  // a reset: no rowsInserted
    model.insertRows(10, 1);
    EXPECT_EQ(view.currentValue(), 5) << "applied when the first rows came";
    EXPECT_EQ(changed.count(), 1);

    view.setCurrentRow(-1);
    EXPECT_EQ(view.currentValue(), 5) << "-1 changes nothing";
    model.removeRows(3, 3);
    EXPECT_TRUE(view.currentValue().isNull());
    EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());

    view.show();
    QTest::keyClick(&view, Qt::Key_X);
    EXPECT_EQ(view.currentValue(), 0) << "with no current item any key gives row 0";
}

TEST_F(ListViewTest, PlaceholderWhileEmpty)
{
    QStringListModel model;
    ZoQListView view;
    view.setModel(&model);
    view.setEmptyText("Nothing here");
    view.resize(200, 100);
    view.show();
    auto inked = [&] {
        const QImage image = view.viewport()->grab().toImage();
        const QColor base = view.palette().color(QPalette::Base);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != base)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked());
    model.setStringList({""});
    EXPECT_FALSE(inked()) << "a row hides it";
}

TEST_F(ListViewTest, FindBarCanBeSwitchedOffBeforeItExists)
{
    QStringListModel source(rowsOf(3));
    ProxyObject proxy;
    proxy.setSourceModel(&source);
    ZoQListView view;
    view.hideFindBar();
    view.setModelWithFindBar(&proxy);
    ASSERT_NE(view.findBar(), nullptr);
    EXPECT_FALSE(view.findBar()->findAction()->isVisible());
}

// A model whose header names the column the list shows under role 259.
class NamedColumnModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    int listColumn = 2;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == VList::ListColumnRole && section == 0 && orientation == Qt::Horizontal)
            return listColumn;
        return QStandardItemModel::headerData(section, orientation, role);
    }
    void resetTo(int column)
    {
        beginResetModel();
        listColumn = column;
        endResetModel();
    }
};

TEST_F(ListViewTest, VListFollowsTheNamedColumnAndCopies)
{
    NamedColumnModel model(0, 3);
    for (const char* text : {"b", "", "a"}) {
        QList<QStandardItem*> row;
        for (int c = 0; c < 3; ++c)
            row.append(new QStandardItem(QStringLiteral("%1%2").arg(text).arg(c)));
        if (!*text)
            row[2]->setText(QString());
        model.appendRow(row);
    }
    ProxyObject proxy;
    proxy.setSourceModel(&model);
    VList list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setModel(&proxy);
    EXPECT_EQ(list.modelColumn(), 2);
    EXPECT_EQ(proxy.filterKeyColumn(), 2);
    EXPECT_EQ(proxy.sortColumn, 2);
    EXPECT_EQ(proxy.index(0, 2).data().toString(), "") << "sorted ascending by the column";
    EXPECT_EQ(proxy.index(1, 2).data().toString(), "a2");

    model.resetTo(1);
    EXPECT_EQ(list.modelColumn(), 1);
    EXPECT_EQ(proxy.filterKeyColumn(), 1);
    EXPECT_EQ(proxy.sortColumn, 1);

    QApplication::clipboard()->setText("before");
    list.copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "nothing selected";
    for (int row = 0; row < 3; ++row)
        list.selectionModel()->select(proxy.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "1\na1\nb1");
}

} // namespace
