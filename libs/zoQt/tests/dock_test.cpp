// The dock base: the delayed shown state and the bound widgets, the mirror action, the custom
// title bar and its collapsed form.
#include "support/zotest.h"

#include "zodock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

// A dockable page that records what its dock tells it.
struct Page : WidgetOnDock<QWidget> {
    using WidgetOnDock<QWidget>::WidgetOnDock;
    void dockShown(bool shown) override
    {
        events->push_back(name + (shown ? " shown" : " hidden"));
    }
    void dockFocus() override
    {
        events->push_back(name + " focus");
        WidgetOnDock<QWidget>::dockFocus();
    }
    QString name;
    std::vector<QString>* events = nullptr;
};

class DockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::useTheme("Dark");
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        window->resize(800, 600);
        window->show();
    }
    void TearDown() override { window.reset(); }

    ZoQDockWidgetPrivate* addDock(const QString& title)
    {
        auto* dock = new ZoQDockWidgetPrivate(title, window.get());
        auto* content = new QWidget;
        content->setMinimumSize(300, 200);
        dock->setWidget(content);
        window->addDockWidget(Qt::LeftDockWidgetArea, dock);
        return dock;
    }
    // The floating state changes the title bar 10 ms later.
    static void settle() { QTest::qWait(60); }

    std::unique_ptr<QMainWindow> window;
};

TEST_F(DockTest, HiddenWithin300msIsNeverShown)
{
    ZoQDockWidgetPrivate* dock = addDock("Tasks");
    std::vector<QString> events;
    Page page;
    page.name = "page";
    page.events = &events;
    page.attach(dock);
    dock->hide();
    ZoTest::waitFor([] { return false; }, 50);

    dock->show();
    // No events are delivered while the test sleeps: the 300 ms cannot end early.
    QThread::msleep(200);
    dock->hide();
    ZoTest::waitFor([] { return false; }, 400);
    EXPECT_FALSE(dock->isShown());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(page.isPDockVisible());
}

TEST_F(DockTest, ShownAfter300msTellsTheBoundWidgetsInOrder)
{
    ZoQDockWidgetPrivate* dock = addDock("Tasks");
    dock->hide();
    std::vector<QString> events;
    Page first, second;
    first.name = "first";
    second.name = "second";
    first.events = second.events = &events;
    first.setParent(dock->widget());
    second.setParent(dock->widget());
    first.attach(dock);
    second.attach(dock);

    QElapsedTimer clock;
    dock->show();
    clock.start();
    ASSERT_TRUE(ZoTest::waitFor([dock] { return dock->isShown(); }, 5000));
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_EQ(events, (std::vector<QString>{"first shown", "first focus", "second shown", "second focus"}));
    EXPECT_TRUE(first.isPDockVisible());
    // Hidden again: no longer shown.
    dock->hide();
    EXPECT_FALSE(dock->isShown());
}

TEST_F(DockTest, FloatingCountsAtOnce)
{
    ZoQDockWidgetPrivate* dock = addDock("Files");
    Page page;
    page.attach(dock);
    dock->hide();
    dock->setFloating(true);
    EXPECT_TRUE(page.isPDockVisible());
    Page free;
    EXPECT_TRUE(free.isPDockVisible()) << "a widget without a dock is visible";
}

TEST_F(DockTest, TwiceAttachedIsToldTwiceAndLeavesCompletely)
{
    ZoQDockWidgetPrivate* dock = addDock("Twice");
    dock->hide();
    std::vector<QString> events;
    auto page = std::make_unique<Page>();
    page->name = "page";
    page->events = &events;
    page->attach(dock);
    page->attach(dock);
    EXPECT_EQ(dock->boundWidgets().size(), 2);
    dock->show();
    ASSERT_TRUE(ZoTest::waitFor([dock] { return dock->isShown(); }));
    EXPECT_EQ(std::count(events.begin(), events.end(), QString("page shown")), 2);

    // Its end takes every entry: no later tick reaches a freed binding.
    page.reset();
    EXPECT_TRUE(dock->boundWidgets().isEmpty());
    dock->hide();
    dock->show();
    ZoTest::waitFor([dock] { return dock->isShown(); });
}

TEST_F(DockTest, DockGoneBeforeItsBinding)
{
    ZoQDockWidgetPrivate* dock = addDock("Short");
    Page page;
    page.attach(dock);
    delete dock;
    EXPECT_EQ(page.dock(), nullptr);
    EXPECT_TRUE(page.isPDockVisible());
}

TEST_F(DockTest, MirrorActionAndCloseButton)
{
    ZoQDockWidgetPrivate* dock = addDock("Messages");
    QAction* mirror = dock->toggleViewAction();
    EXPECT_TRUE(mirror->isCheckable());
    EXPECT_EQ(mirror->isChecked(), static_cast<QDockWidget*>(dock)->toggleViewAction()->isChecked());
    EXPECT_EQ(mirror->text(), "Messages");

    // The custom title bar comes with the first return from floating.
    dock->setFloating(true);
    settle();
    EXPECT_EQ(dynamic_cast<ZoDockTitle*>(dock->titleBarWidget()), nullptr);
    dock->setFloating(false);
    settle();
    auto* bar = dynamic_cast<ZoDockTitle*>(dock->titleBarWidget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(dock->windowTitle(), "Messages");

    QSignalSpy mirrorTriggered(mirror, SIGNAL(triggered(bool)));
    bar->closeButton()->click();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(mirror->isChecked());
    EXPECT_EQ(mirrorTriggered.count(), 1);
    // Shown by another route: the mirror follows quietly.
    static_cast<QDockWidget*>(dock)->toggleViewAction()->trigger();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(mirror->isChecked());
    EXPECT_EQ(mirrorTriggered.count(), 1);

    // Floating again: back to the system frame with the stored title.
    dock->setTitle("Messages of the task", false);
    bar->pinButton()->click();
    EXPECT_TRUE(dock->isFloating());
    settle();
    EXPECT_EQ(dock->titleBarWidget(), nullptr);
    EXPECT_EQ(dock->windowTitle(), "Messages of the task");
}

TEST_F(DockTest, TitleCollapsesWhileTabified)
{
    ZoQDockWidgetPrivate* one = addDock("One");
    ZoQDockWidgetPrivate* two = addDock("Two");
    for (ZoQDockWidgetPrivate* dock : {one, two}) {
        dock->setFloating(true);
        settle();
        dock->setFloating(false);
        settle();
    }
    one->setTitle("The first dock", false);
    auto* bar = dynamic_cast<ZoDockTitle*>(one->titleBarWidget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->label()->toolTip(), "The first dock");
    EXPECT_EQ(bar->label()->font().pointSize(), 10);
    EXPECT_EQ(bar->closeButton()->maximumSize(), QSize(16, 16));

    window->tabifyDockWidget(one, two);
    one->setTitle("The first dock", false);
    EXPECT_TRUE(bar->label()->text().isEmpty());
    EXPECT_EQ(bar->label()->font().pointSize(), 1);
    EXPECT_EQ(bar->closeButton()->maximumSize(), QSize(14, 14));
    // Kept whole, the title stays while tabified.
    one->setTitle("The first dock", true);
    EXPECT_EQ(bar->label()->font().pointSize(), 10);
    EXPECT_FALSE(bar->label()->text().isEmpty());
    one->setTitle("The first dock", false);

    window->removeDockWidget(two);
    one->setTitle("The first dock", false);
    EXPECT_EQ(bar->label()->font().pointSize(), 10);
    EXPECT_EQ(bar->pinButton()->maximumSize(), QSize(16, 16));
}

TEST_F(DockTest, WithoutFloatingNoPinAndNoDoubleClick)
{
    ZoQDockWidgetPrivate* dock = addDock("Fixed");
    dock->setFloating(true);
    settle();
    dock->setFloating(false);
    settle();
    auto* bar = dynamic_cast<ZoDockTitle*>(dock->titleBarWidget());
    ASSERT_NE(bar, nullptr);
    dock->setFeatures(QDockWidget::DockWidgetClosable);
    EXPECT_TRUE(bar->pinButton()->isHidden());
    EXPECT_FALSE(bar->closeButton()->isHidden());
    dock->setDockFloating();
    EXPECT_FALSE(dock->isFloating());
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &twice);
    EXPECT_FALSE(dock->isFloating());

    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
    EXPECT_FALSE(bar->pinButton()->isHidden());
    QCoreApplication::sendEvent(bar, &twice);
    EXPECT_TRUE(dock->isFloating());
}

} // namespace
