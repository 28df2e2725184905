// The scroll-bar layout: its bars and the framed area follow each other both ways.
#include "support/zotest.h"

#include "zolayoutscrollbars.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

struct Framed {
    Framed()
    {
        area = new QScrollArea(&window);
        auto* content = new QLabel(QStringLiteral("content"));
        content->setFixedSize(1200, 1600);
        area->setWidget(content);
        grid = new ZoLayoutScrollBars(&window);
        grid->setArea(area, &handle, new QLabel(QStringLiteral("header")), new QLabel(QStringLiteral("side")));
        window.setLayout(grid);
        window.resize(400, 300);
        window.show();
    }

    QWidget window;
    QScrollArea* area;
    ZoLayoutScrollBars* grid;
    ZoLayoutScrollBars* handle = nullptr;
};

} // namespace

TEST(LayoutScrollBarsTest, BarsAndAreaFollowEachOtherBothWays)
{
    ZoTest::app();
    Framed f;
    ASSERT_EQ(f.handle, f.grid);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    EXPECT_EQ(f.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(f.area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    ASSERT_TRUE(hasVRange(f.handle));
    EXPECT_EQ(vMaximum(f.handle), f.area->verticalScrollBar()->maximum());
    EXPECT_EQ(vSingleStep(f.handle), f.area->verticalScrollBar()->singleStep());

    // The layout's bar scrolls the area.
    setVValue(f.handle, 100);
    EXPECT_EQ(f.area->verticalScrollBar()->value(), 100);

    // A wheel turn over the area moves the layout's bar along, once.
    const QPoint at = f.area->viewport()->rect().center();
    QWheelEvent wheel(at, f.area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.area->viewport(), &wheel);
    const int scrolled = f.area->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 100);
    EXPECT_EQ(vValue(f.handle), scrolled);

    // A value set on the area's bar by code leaves the layout's bar; the owner sets both.
    f.area->verticalScrollBar()->setValue(10);
    EXPECT_EQ(vValue(f.handle), scrolled);
    setValues(f.handle, 30, 40);
    EXPECT_EQ(f.area->horizontalScrollBar()->value(), 30);
    EXPECT_EQ(f.area->verticalScrollBar()->value(), 40);
}

TEST(LayoutScrollBarsTest, ARangeUnderFivePixelsLeavesNothingToScroll)
{
    ZoTest::app();
    Framed f;
    f.area->horizontalScrollBar()->setRange(0, 3);
    EXPECT_EQ(hMinimum(f.handle), 0);
    EXPECT_EQ(hMaximum(f.handle), 0);
    EXPECT_FALSE(hasHRange(f.handle));
    f.area->horizontalScrollBar()->setRange(2, 5);
    EXPECT_EQ(hMinimum(f.handle), 2);
    EXPECT_EQ(hMaximum(f.handle), 5);

    // A null handle answers zeros and takes nothing.
    ZoLayoutScrollBars* none = nullptr;
    EXPECT_EQ(hValue(none), 0);
    setHValue(none, 5);
    EXPECT_FALSE(hasVRange(none));
}
