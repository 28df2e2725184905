// The tree view base: the current item kept by value across resets and re-sorting, reports
// held back while browsing, removal of the current row, pending rows and scrolling.
#include "support/zotest.h"

#include "zoheaderview.h"
#include "zotreeview.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>

namespace {

constexpr int IdRole = Qt::UserRole + 1;

// Items identified by the id under role 257.
class IdView : public ZoQTreeViewPrivate {
public:
    QVariant valueOf(const QModelIndex& index) const override
    {
        return index.isValid() ? index.siblingAtColumn(0).data(IdRole) : QVariant();
    }
    QModelIndex indexOf(const QVariant& value) const override
    {
        if (value.isNull() || !model() || model()->rowCount() == 0)
            return QModelIndex();
        const QModelIndexList hits =
            model()->match(model()->index(0, 0), IdRole, value, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return hits.isEmpty() ? QModelIndex() : hits.first();
    }
    void currentValueChanged(const QVariant& value, bool) override { reported.append(value); }

    // A foreign timer, as a subclass might run.
    int startForeignTimer(int ms) { return startTimer(ms); }

    QVariantList reported;
};

void fill(QStandardItemModel& model, int rows)
{
    model.clear();
    model.setColumnCount(2);
    for (int r = 0; r < rows; ++r) {
        auto* item = new QStandardItem(QStringLiteral("item %1").arg(r, 2, 10, QLatin1Char('0')));
        item->setData(100 + r, IdRole);
        model.appendRow({item, new QStandardItem(QString::number(r))});
    }
}

class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        fill(model, 10);
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
    }

    // The application before the view.
    bool appReady = (ZoTest::app(), true);
    QStandardItemModel model;
    IdView view;
};

TEST_F(TreeViewTest, BrowsingIsReportedOnceWhenItSettles)
{
    view.setCurrentIndex(model.index(0, 0), false, true);
    QSignalSpy changed(&view, SIGNAL(currentIndexChanged(QModelIndex)));
    view.reported.clear();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&view, Qt::Key_Down);
    const qint64 lastKey = clock.elapsed();
    EXPECT_EQ(view.currentValue(), 105) << "the current item moves at once";
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(changed.wait(3000));
    EXPECT_GE(clock.elapsed() - lastKey, 350) << "about 400 ms after the last key";
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 5);
    EXPECT_EQ(view.reported, QVariantList({105}));
    QTest::qWait(500);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TreeViewTest, ForeignTimersReportNothing)
{
    view.setCurrentIndex(model.index(2, 0), false, true);
    QSignalSpy changed(&view, SIGNAL(currentIndexChanged(QModelIndex)));
    const int id = view.startForeignTimer(20);
    QTest::qWait(150);
    view.killTimer(id);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(TreeViewTest, PressesAndInvalidIndexes)
{
    QSignalSpy changed(&view, SIGNAL(currentIndexChanged(QModelIndex)));
    view.setCurrentIndex(model.index(3, 0), false, true);
    EXPECT_EQ(changed.count(), 1) << "a new current item reports at once";
    EXPECT_TRUE(view.selectionModel()->isRowSelected(3, QModelIndex()));
    view.setCurrentIndex(model.index(3, 1), false, true);
    EXPECT_EQ(changed.count(), 1) << "the same value";
    view.setCurrentIndex(QModelIndex(), false, true);
    EXPECT_TRUE(view.currentValue().isNull());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TreeViewTest, CurrentItemSurvivesResetAndResortButNotItsRemoval)
{
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    view.setModel(&proxy);
    view.setCurrentIndex(proxy.index(4, 0), false, true);
    ASSERT_EQ(view.currentValue(), 104);

    proxy.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(view.indexOf(view.currentValue()).row(), 5) << "found by value after the re-sort";
    fill(model, 10);
    EXPECT_EQ(view.currentValue(), 104) << "kept over a reset";
    EXPECT_EQ(view.indexOf(view.currentValue()).data().toString(), "item 04");

    model.removeRow(0);
    EXPECT_EQ(view.currentValue(), 104) << "another row";
    model.removeRow(3);
    EXPECT_TRUE(view.currentValue().isNull()) << "the current row went";
    EXPECT_FALSE(view.currentIndex().isValid());
    EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
}

TEST_F(TreeViewTest, KeysWithoutCurrentItemAndTreeKeys)
{
    QStandardItemModel tree;
    fill(tree, 3);
    QStandardItem* parent = tree.item(2);
    for (int i = 0; i < 2; ++i) {
        auto* child = new QStandardItem(QStringLiteral("child %1").arg(i));
        child->setData(200 + i, IdRole);
        parent->appendRow(child);
    }
    view.setModel(&tree);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentValue(), 100) << "with no current item any key gives the first row";

    view.expandAll();
    view.setCurrentIndex(tree.index(2, 0), false, true);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.currentValue(), 200);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.currentValue(), 102) << "past the last child: the last item of the upward walk";
    EXPECT_EQ(view.expandedDepth(QModelIndex()), 1);
    QTest::keyClick(&view, Qt::Key_Underscore, Qt::ShiftModifier);
    EXPECT_FALSE(view.isExpanded(tree.index(2, 0))) << "Shift+_ collapses the tree";
}

TEST_F(TreeViewTest, PendingRowsWaitForTheFirstRows)
{
    QStandardItemModel later(0, 1);
    IdView fresh;
    fresh.restoreRows({1, 2});
    fresh.setModel(&later);
    EXPECT_EQ(fresh.pendingRows(), QList<int>({1, 2}));
    later.insertRows(0, 4);
    EXPECT_TRUE(fresh.pendingRows().isEmpty()) << "applied at the first insertion";
    EXPECT_EQ(fresh.selectionModel()->selectedRows().size(), 2);
    later.insertRows(4, 1);
    EXPECT_EQ(fresh.selectionModel()->selectedRows().size(), 2) << "once only";

    IdView filled;
    filled.restoreRows({0});
    filled.setModel(&later);
    EXPECT_TRUE(filled.selectionModel()->isRowSelected(0, QModelIndex())) << "a model with rows takes them at once";
}

TEST_F(TreeViewTest, ScrollingColumnZeroUsesTheFirstVisibleColumn)
{
    view.header()->moveSection(1, 0);
    view.scrollTo(model.index(9, 0));
    EXPECT_TRUE(view.visualRect(model.index(9, 1)).intersects(view.viewport()->rect()));
    view.header()->hideSection(0);
    view.header()->hideSection(1);
    view.scrollTo(model.index(0, 0));  // nothing to scroll to, and no failure
}

} // namespace
