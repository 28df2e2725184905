// Usage stopwatches on a stopped clock, and the registry of counted widgets.
#include "support/coretest.h"

#include "zoclock.h"
#include "zostopwatch.h"
#include "zowidgetaction.h"

#include <gtest/gtest.h>

namespace {

class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoCoreTest::app();
        ZoClock::freeze(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
    }
    void TearDown() override { ZoClock::release(); }
};

TEST_F(StopwatchTest, StartWhileRunningAddsTimeWithoutANewStart)
{
    UsageStopwatch watch;
    watch.start();
    ZoClock::advance(1);
    watch.start();
    ZoClock::advance(1);
    watch.stop();
    EXPECT_DOUBLE_EQ(watch.total(), 2.0);
    EXPECT_EQ(watch.starts(), 1);
    // A stopped watch adds nothing more.
    ZoClock::advance(5);
    EXPECT_DOUBLE_EQ(watch.total(), 2.0);
    watch.reset();
    EXPECT_DOUBLE_EQ(watch.total(), 0.0);
    EXPECT_EQ(watch.starts(), 0);
}

TEST_F(StopwatchTest, ReadingARunningWatchMovesItsMark)
{
    UsageStopwatch watch;
    watch.start();
    ZoClock::advance(3);
    EXPECT_DOUBLE_EQ(watch.total(), 3.0);
    watch.reset();
    ZoClock::advance(2);
    watch.stop();
    // Only the seconds since the reading.
    EXPECT_DOUBLE_EQ(watch.total(), 2.0);
}

TEST_F(StopwatchTest, PauseDropsTheInactiveTimeAndResumeCountsAStart)
{
    UsageStopwatch watch;
    watch.start();
    ZoClock::advance(4);
    watch.setActive(false);
    EXPECT_TRUE(watch.isPaused());
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(watch.state(), UsageStopwatch::Paused | UsageStopwatch::ResumePending);
    ZoClock::advance(60);
    watch.setActive(true);
    EXPECT_TRUE(watch.isRunning());
    EXPECT_FALSE(watch.isPaused());
    ZoClock::advance(1);
    EXPECT_DOUBLE_EQ(watch.total(), 5.0);
    EXPECT_EQ(watch.starts(), 2);
}

TEST_F(StopwatchTest, PausingAStoppedWatchLeavesItStopped)
{
    UsageStopwatch watch;
    watch.setActive(false);
    ZoClock::advance(10);
    watch.setActive(true);
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(watch.starts(), 0);
    EXPECT_DOUBLE_EQ(watch.total(), 0.0);
}

TEST_F(StopwatchTest, StateRestoresTheBits)
{
    UsageStopwatch watch;
    watch.start();
    ZoClock::advance(2);
    const int state = watch.state();
    EXPECT_EQ(state, UsageStopwatch::Running);
    watch.stop();
    ZoClock::advance(7);
    watch.setState(state);
    ZoClock::advance(1);
    // Running again from the restore, not from the old mark.
    EXPECT_DOUBLE_EQ(watch.total(), 3.0);
    watch.setState(UsageStopwatch::Paused | UsageStopwatch::ResumePending);
    EXPECT_FALSE(watch.isRunning());
    EXPECT_TRUE(watch.isPaused());
}

TEST_F(StopwatchTest, RegistryHoldsNamedParticipantsOnly)
{
    auto* named = new Statistics::WidgetAction;
    auto* unnamed = new Statistics::WidgetAction;
    named->setStatName(QStringLiteral("registryPanel"), Statistics::WidgetAction::Window);
    unnamed->setStatName(QString(), Statistics::WidgetAction::Window);
    EXPECT_TRUE(statRegistry().contains(named));
    EXPECT_FALSE(statRegistry().contains(unnamed));

    named->trackVisible(true);
    setAllStatWidgetsActive(false);
    EXPECT_TRUE(named->visibleWatch().isPaused());
    setAllStatWidgetsActive(true);
    EXPECT_TRUE(named->visibleWatch().isRunning());

    EXPECT_FALSE(removeStatWidget(unnamed));
    delete named;
    EXPECT_FALSE(statRegistry().contains(named));
    delete unnamed;

    releaseStatRegistry();
    // A later participant finds a new registry.
    Statistics::WidgetAction later;
    later.setStatName(QStringLiteral("later"), Statistics::WidgetAction::Button);
    EXPECT_TRUE(statRegistry().contains(&later));
}

} // namespace
