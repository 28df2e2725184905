// What a counted widget writes into today's record when it is saved, kind by kind, on a
// stopped clock.
#include "support/coretest.h"

#include "zoclock.h"
#include "zostatistics.h"
#include "zowidgetaction.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using Statistics::WidgetAction;

class WidgetActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoCoreTest::app();
        // A fresh document for each test.
        saveUsageStatistics();
        QFile::remove(ZoCoreTest::configDir() + QStringLiteral("/statistics.personal.conf"));
        ZoClock::freeze(QDateTime(QDate(2024, 3, 13), QTime(10, 0)));
    }
    void TearDown() override
    {
        ZoClock::release();
        saveUsageStatistics();
        QFile::remove(ZoCoreTest::configDir() + QStringLiteral("/statistics.personal.conf"));
    }

    static Statistics::DayData& today() { return statisticsToday(*usageStatistics()); }
    static Statistics::Widget& widget(const char* name) { return statisticsWidget(today(), Vimu::String(name)); }
    static int widgetCount() { return today().widgetStatistics.xSize(); }
};

TEST_F(WidgetActionTest, PanelShownTwiceWritesItsTimesAndShows)
{
    WidgetAction panel;
    panel.setStatName(QStringLiteral("tasks"), WidgetAction::Window);
    panel.trackVisible(true);
    ZoClock::advance(10);
    panel.trackVisible(false);
    panel.trackHidden(true);
    ZoClock::advance(4);
    panel.trackHidden(false);
    panel.trackVisible(true);
    panel.trackFocus(true);
    ZoClock::advance(5);
    panel.trackFocus(false);
    panel.save();

    Statistics::Widget& record = widget("tasks");
    EXPECT_DOUBLE_EQ(record.showTimes.xGet(), 15.0);
    EXPECT_DOUBLE_EQ(record.hideTimes.xGet(), 4.0);
    EXPECT_DOUBLE_EQ(record.focusTimes.xGet(), 5.0);
    EXPECT_EQ(record.show.xGet(), 2);
    EXPECT_TRUE(record.writeDayInfo.xGet());

    // Saved again while still shown 3 s later: the time adds up, the shows do not.
    ZoClock::advance(3);
    panel.save();
    EXPECT_DOUBLE_EQ(record.showTimes.xGet(), 18.0);
    EXPECT_EQ(record.show.xGet(), 2);
    // Hidden and shown again: one more show.
    panel.trackVisible(false);
    panel.trackVisible(true);
    ZoClock::advance(2);
    panel.save();
    EXPECT_DOUBLE_EQ(record.showTimes.xGet(), 20.0);
    EXPECT_EQ(record.show.xGet(), 3);
}

TEST_F(WidgetActionTest, PanelVisibleBeforeCountingCountsOneShowOnce)
{
    WidgetAction panel;
    panel.setStatName(QStringLiteral("dock"), WidgetAction::Window);
    panel.trackVisible(true);
    // Counting begins with the switch on: the start was before it.
    setStatisticsEnabled(*usageStatistics(), false);
    panel.save();
    setStatisticsEnabled(*usageStatistics(), true);
    ZoClock::advance(6);
    panel.save();
    EXPECT_EQ(widget("dock").show.xGet(), 1);
    // Only what was measured since the last save, the time under the switch dropped.
    EXPECT_DOUBLE_EQ(widget("dock").showTimes.xGet(), 6.0);
    ZoClock::advance(6);
    panel.save();
    EXPECT_EQ(widget("dock").show.xGet(), 1);
}

TEST_F(WidgetActionTest, SwitchedOffWritesNothingAndDropsTheTime)
{
    WidgetAction panel;
    panel.setStatName(QStringLiteral("quiet"), WidgetAction::Window);
    panel.trackVisible(true);
    ZoClock::advance(10);
    setStatisticsEnabled(*usageStatistics(), false);
    panel.save();
    EXPECT_EQ(widgetCount(), 0);
    setStatisticsEnabled(*usageStatistics(), true);
    ZoClock::advance(1);
    panel.save();
    EXPECT_DOUBLE_EQ(widget("quiet").showTimes.xGet(), 1.0);
}

TEST_F(WidgetActionTest, InactiveApplicationPausesTheWatches)
{
    WidgetAction panel;
    panel.setStatName(QStringLiteral("away"), WidgetAction::Window);
    panel.trackVisible(true);
    ZoClock::advance(2);
    setAllStatWidgetsActive(false);
    ZoClock::advance(60);
    setAllStatWidgetsActive(true);
    ZoClock::advance(3);
    panel.save();
    EXPECT_DOUBLE_EQ(widget("away").showTimes.xGet(), 5.0);
    EXPECT_EQ(widget("away").show.xGet(), 2);
}

TEST_F(WidgetActionTest, SubPanelsWriteUnderTheirParent)
{
    WidgetAction orphan;
    orphan.setStatName(QStringLiteral("orphan"), WidgetAction::SubPanel);
    orphan.trackVisible(true);
    ZoClock::advance(3);
    orphan.save();
    EXPECT_EQ(widgetCount(), 0);

    WidgetAction filter;
    filter.setStatName(QStringLiteral("filter"), WidgetAction::SubPanel);
    filter.setParentStatName(QStringLiteral("tasks"));
    filter.trackVisible(true);
    filter.trackFocus(true);
    // Hidden and detached time belong to windows only.
    filter.trackHidden(true);
    ZoClock::advance(3);
    filter.save();
    Statistics::Widget& record = widget("tasks").subpanel(Vimu::String("filter"));
    EXPECT_DOUBLE_EQ(record.showTimes.xGet(), 3.0);
    EXPECT_DOUBLE_EQ(record.focusTimes.xGet(), 3.0);
    EXPECT_FALSE(filter.hiddenWatch().isRunning());
}

TEST_F(WidgetActionTest, ButtonsAndValueControls)
{
    WidgetAction button;
    button.setStatName(QStringLiteral("saveButton"), WidgetAction::Button);
    button.addUse(false);
    button.addUse(false);
    button.addUse(true);
    button.save();
    Statistics::Button& pressed = statisticsButton(today(), Vimu::String("saveButton"));
    EXPECT_EQ(pressed.triggered.xGet(), 3);
    EXPECT_TRUE(pressed.isCheck.xGet());
    button.save();
    EXPECT_EQ(pressed.triggered.xGet(), 3);
    // Focus and visible time are no button's.
    button.trackFocus(true);
    EXPECT_FALSE(button.focusWatch().isRunning());

    WidgetAction slider;
    slider.setStatName(QStringLiteral("thumbSize"), WidgetAction::ValueControl);
    slider.save();
    EXPECT_EQ(today().thumbhaleStatistics.xSize(), 0);
    slider.setStatValue(5);
    slider.addChange();
    slider.save();
    Statistics::Thumbhale& control = statisticsThumbnail(today(), Vimu::String("thumbSize"));
    EXPECT_EQ(control.value.xGet(), 5);
    EXPECT_EQ(control.changed.xGet(), 1);
    slider.save();
    EXPECT_EQ(control.changed.xGet(), 1);

    // A value is kept for value controls only.
    button.setStatValue(9);
    button.addUse(true);
    button.save();
    EXPECT_EQ(today().thumbhaleStatistics.xSize(), 1);
}

TEST_F(WidgetActionTest, UnnamedMeasuresNothingAndNamedWritesWhenDestroyed)
{
    {
        WidgetAction unnamed;
        unnamed.trackVisible(true);
        ZoClock::advance(5);
        EXPECT_FALSE(unnamed.visibleWatch().isRunning());
    }
    EXPECT_EQ(widgetCount(), 0);
    {
        WidgetAction panel;
        panel.setStatName(QStringLiteral("closing"), WidgetAction::Window);
        panel.trackVisible(true);
        ZoClock::advance(4);
    }
    EXPECT_DOUBLE_EQ(widget("closing").showTimes.xGet(), 4.0);
}

TEST_F(WidgetActionTest, SuspendedCountersComeBack)
{
    WidgetAction panel;
    panel.setStatName(QStringLiteral("main"), WidgetAction::Window);
    panel.trackVisible(true);
    ZoClock::advance(2);
    int states[2] = {0, 0};
    panel.suspendCounters(false, states);
    EXPECT_EQ(states[0], UsageStopwatch::Running);
    EXPECT_EQ(states[1], 0);
    EXPECT_FALSE(panel.visibleWatch().isRunning());
    ZoClock::advance(10);
    panel.suspendCounters(true, states);
    EXPECT_TRUE(panel.visibleWatch().isRunning());
    ZoClock::advance(1);
    panel.save();
    EXPECT_DOUBLE_EQ(widget("main").showTimes.xGet(), 3.0);
}

} // namespace
