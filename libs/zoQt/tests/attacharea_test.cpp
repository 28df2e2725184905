// Attachment areas: buttons from the record, hidden panels coming back at their place, the
// keeper's stores, moving a button between areas, and the multi-area records.
#include "support/zotest.h"

#include "zoattacharea.h"
#include "zovalues.h"

#include <vimu/xmlroot.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

namespace {

struct AreaConf : Vimu::xmlRoot {
    AreaConf() : area(this, "area"), multi(this, "multi") {}
    ZoConf::XmlAttachArea area;
    ZoConf::XmlMultiAttachArea multi;
};

using Keeper = ZoConf::AttachAreaKeeper;

class AttachAreaTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTest::styleWithPages(); }

    static QString flags(const AreaConf& conf) { return toQString(conf.area.buttons.xGet()); }

    // A keeper with a bar at the bottom and three panels, the third created off.
    static Keeper* makeArea(AreaConf& conf, QWidget* parent = nullptr)
    {
        auto* area = new Keeper(&conf.area, parent);
        area->setToolBarVisible(true);
        area->addWidget(new QLabel("one"), "One", true, true);
        area->addWidget(new QLabel("two"), "Two", true, true);
        area->addWidget(new QLabel("three"), "Three", false, false);
        area->resize(640, 300);
        return area;
    }
};

} // namespace

TEST_F(AttachAreaTest, ButtonsComeFromTheRecordAndTheRecordNeverShrinks)
{
    AreaConf conf;
    conf.area.buttons.xSet(Vimu::String("10"));
    std::unique_ptr<Keeper> area(makeArea(conf));
    EXPECT_TRUE(area->isChecked("One"));
    EXPECT_FALSE(area->isChecked("Two"));
    EXPECT_FALSE(area->isChecked("Three")) << "as it was created";
    EXPECT_FALSE(area->panel("One")->isHidden());
    EXPECT_TRUE(area->panel("Two")->isHidden());
    EXPECT_EQ(area->titles(), QSet<QString>({"One", "Two", "Three"}));

    // Never shown: the stores leave the record alone.
    area->saveState();
    EXPECT_EQ(flags(conf), "10");
    area.reset();
    EXPECT_EQ(flags(conf), "10");
    EXPECT_EQ(conf.area.splitter.xGet().size(), 0);

    area.reset(makeArea(conf));
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    area->saveState();
    EXPECT_EQ(flags(conf), "100");

    conf.area.buttons.xSet(Vimu::String("10110"));
    area.reset(makeArea(conf));
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    area->setChecked("Three", false);
    area->saveState();
    EXPECT_EQ(flags(conf), "10010") << "the characters past the panels stay";
    EXPECT_GT(conf.area.splitter.xGet().size(), 0);
    area.reset();
}

TEST_F(AttachAreaTest, APanelComesBackAtItsPlaceNeverUnderFifty)
{
    AreaConf conf;
    std::unique_ptr<Keeper> area(makeArea(conf));
    area->setChecked("Three", true);
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    QSplitter* splitter = area->splitter();
    // The first show with no stored splitter gives every panel the same length.
    const QList<int> equal = splitter->sizes();
    EXPECT_LE(qAbs(equal[0] - equal[2]), 2);

    splitter->setSizes({300, 200, 140});
    QTest::qWait(20);
    const QList<int> before = splitter->sizes();
    area->setChecked("Three", false);
    QTest::qWait(20);
    const QList<int> hidden = splitter->sizes();
    EXPECT_EQ(hidden[2], 0);
    // Give or take the hidden panel's handle.
    EXPECT_NEAR(hidden[1], before[1] + before[2], splitter->handleWidth() + 1)
        << "the last visible panel gives its space to the previous";
    EXPECT_NEAR(conf.area.sizesHidden[2].xGet() * splitter->width(), before[2], 2.0);
    area->setChecked("Three", true);
    QTest::qWait(20);
    EXPECT_NEAR(splitter->sizes()[2], before[2], 3);

    // A tiny remembered share still gives 50 pixels.
    area->setChecked("Three", false);
    conf.area.sizesHidden[2].xSet(0.01);
    area->setChecked("Three", true);
    QTest::qWait(20);
    EXPECT_GE(splitter->sizes()[2], 50);

    // Hiding the first visible panel gives its space to the next one.
    const QList<int> now = splitter->sizes();
    area->setChecked("One", false);
    QTest::qWait(20);
    EXPECT_NEAR(splitter->sizes()[1], now[0] + now[1], splitter->handleWidth() + 1);
}

TEST_F(AttachAreaTest, ASinglePanelTakesTheWholeLength)
{
    AreaConf conf;
    Keeper area(&conf.area);
    area.setToolBarVisible(true);
    area.addWidget(new QLabel("only"), "Only", true, true);
    area.resize(500, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.setChecked("Only", false);
    area.setChecked("Only", true);
    QTest::qWait(20);
    EXPECT_EQ(area.splitter()->sizes().value(0), area.splitter()->width());
}

TEST_F(AttachAreaTest, AButtonMovesToAnotherAreasBar)
{
    AreaConf conf;
    AreaConf otherConf;
    QWidget window;
    Keeper* first = makeArea(conf, &window);
    auto* second = new Keeper(&otherConf.area, &window);
    second->setToolBarVisible(true);
    second->addWidget(new QLabel("x"), "X", false, true);

    QAction* moved = first->setButtonVisible("Two", false, false, -1);
    ASSERT_NE(moved, nullptr);
    EXPECT_FALSE(first->isButtonVisible("Two"));
    ZoAttachArea::Button* button = first->buttonOfPanel(first->panel("Two"));
    QToolButton* shown = second->addBarAction(moved);
    EXPECT_EQ(shown, button) << "the same button shows in the other bar";
    EXPECT_EQ(button->parentWidget(), second->bar());

    // Shown again in the first area, it is built anew there and the other bar loses it.
    EXPECT_EQ(first->setButtonVisible("Two", true, false, -1), nullptr);
    QTest::qWait(0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first->isButtonVisible("Two"));
    EXPECT_FALSE(second->bar()->actions().contains(moved));
    EXPECT_NE(first->buttonOfPanel(first->panel("Two")), nullptr);
    EXPECT_EQ(first->bar()->actions().size(), 3);

    // A button hidden by its text is turned off first and comes back at the end.
    first->setBarButtonVisible("One", false);
    EXPECT_FALSE(first->isChecked("One"));
    EXPECT_EQ(first->bar()->actions().size(), 2);
    first->setBarButtonVisible("One", true);
    auto* last = qobject_cast<QToolButton*>(first->bar()->widgetForAction(first->bar()->actions().last()));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), "One");

    // Menus show a carried action as an ordinary item; the widget stays with its bar.
    auto* carrier = new ZoCustomAction(&window);
    auto* carried = new QToolButton;
    carrier->setWidget(carried);
    second->bar()->addAction(carrier);
    QMenu menu;
    menu.addAction(carrier);
    EXPECT_EQ(carried->parentWidget(), second->bar());
    second->bar()->removeAction(carrier);
    EXPECT_EQ(carried->parentWidget(), nullptr) << "taken off, not deleted";
    QPointer<QToolButton> watch(carried);
    delete carrier;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "the action takes its widget along, later";
}

TEST_F(AttachAreaTest, MultiAreaRecordsAndNesting)
{
    AreaConf conf;
    ZoMultiAttachArea multi(&conf.multi);
    ZoAttachArea* main = multi.addArea(5, 1, 64, -1, -1);
    ZoAttachArea* inner = multi.addArea(7, 2, 1, 5, -1);
    ASSERT_EQ(conf.multi.areas.xSize(), 2);
    EXPECT_EQ(conf.multi.areas[0].id.xGet(), 5);
    EXPECT_EQ(conf.multi.areas[1].id.xGet(), 7);
    EXPECT_EQ(multi.area(7), inner);
    EXPECT_EQ(inner->parentWidget()->parentWidget(), main->splitter()) << "an untitled panel of the main area";
    EXPECT_TRUE(main->titles().isEmpty());
    EXPECT_EQ(inner->barOrientation(), 2);
    EXPECT_EQ(inner->splitter()->orientation(), Qt::Vertical);
    ZoConf::XmlMultiAttachAreaItem* appended = &multi.areaRecord(9);
    EXPECT_EQ(appended, &conf.multi.areas[2]);
    EXPECT_EQ(conf.multi.areas[2].id.xGet(), 9);
    EXPECT_EQ(multi.area(9), nullptr);
}
