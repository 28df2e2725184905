// The find bar: opened by its keys along the view's bottom edge, filtering every column
// without regard to case, and closed with its view's window.
#include "support/zotest.h"

#include "zotreeview.h"
#include "zowfilter.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

namespace {

class RowView : public ZoQTreeViewPrivate {
public:
    QVariant valueOf(const QModelIndex& index) const override { return index.isValid() ? index.row() : QVariant(); }
    QModelIndex indexOf(const QVariant& value) const override
    {
        return value.isNull() || !model() ? QModelIndex() : model()->index(value.toInt(), 0);
    }
    void currentValueChanged(const QVariant&, bool) override {}
};

TEST(WFilterTest, OpensFiltersAndClosesWithItsWindow)
{
    ZoTest::app();
    QStandardItemModel model(0, 2);
    model.appendRow({new QStandardItem("alpha"), new QStandardItem("One ABC")});
    model.appendRow({new QStandardItem("abcde"), new QStandardItem("two")});
    model.appendRow({new QStandardItem("gamma"), new QStandardItem("three")});
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new RowView;
    layout->addWidget(view);
    view->setModel(&proxy);
    view->attachFindBar(&proxy);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    ZoWFilter* bar = view->findBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->form().label_2->text(), "   Find ");
    EXPECT_EQ(bar->form().close->toolTip(), "Close find tool, Esc");

    for (Qt::Key key : {Qt::Key_F, Qt::Key_F3}) {
        QTest::keyClick(view, key, key == Qt::Key_F ? Qt::ControlModifier : Qt::NoModifier);
        ASSERT_TRUE(bar->isVisible()) << key;
        const QPoint bottomLeft = view->mapToGlobal(view->rect().bottomLeft());
        EXPECT_EQ(bar->geometry().left(), bottomLeft.x());
        EXPECT_EQ(bar->geometry().top(), bottomLeft.y() - bar->height());
        EXPECT_EQ(bar->width(), view->width());

        bar->form().filter->setText("abc");
        EXPECT_EQ(proxy.rowCount(), 2) << "any column, any case";
        bar->end();
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(proxy.rowCount(), 3);
        view->setFocus();
    }

    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    bar->form().filter->setText("gam");
    window.resize(500, 350);
    EXPECT_EQ(bar->width(), view->width()) << "the bar follows the view";
    window.hide();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->form().filter->text().isEmpty());
    EXPECT_EQ(proxy.rowCount(), 3);
}

} // namespace
