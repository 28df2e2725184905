// Managed timers: one timer at a time, restart, the three modes, the own receiver, and the
// periodic refresh object with its slow pace.
#include "support/coretest.h"

#include "zotimer.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

#include <memory>

namespace {

// Counts the ticks its timer accepts.
class Owner : public QObject {
public:
    explicit Owner(int mode) : timer(this, mode) {}
    ZoQTimer timer;
    int ticks = 0;

protected:
    void timerEvent(QTimerEvent* e) override
    {
        if (timer.checkTimerEvent(e))
            ++ticks;
    }
};

class Target : public ZoQTimer::TimerObject {
public:
    int ticks = 0;
    void timerEvent(QTimerEvent*) override { ++ticks; }
};

class Refresher : public ZoQObjectRefresh {
public:
    int normal = 0;
    int slow = 0;

protected:
    void refresh() override { ++normal; }
    void slowRefresh() override { ++slow; }
};

// The interval and kind Qt keeps for an object's timer; -1 when it has none.
int intervalOf(QObject* object, int timerId, Qt::TimerType* type = nullptr)
{
    for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(object)) {
        if (info.timerId == timerId) {
            if (type)
                *type = info.timerType;
            return info.interval;
        }
    }
    return -1;
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { ZoCoreTest::app(); }
};

TEST_F(TimerTest, SecondStartOfARunningTimerStartsNothing)
{
    Owner owner(ZoQTimer::Repeating);
    const int first = owner.timer.start(100);
    EXPECT_GT(first, 0);
    Qt::TimerType type = Qt::PreciseTimer;
    EXPECT_EQ(intervalOf(&owner, first, &type), 100);
    EXPECT_EQ(type, Qt::CoarseTimer);
    EXPECT_EQ(owner.timer.start(100), 0);
    EXPECT_EQ(owner.timer.timerId(), first);
    EXPECT_TRUE(owner.timer.isActive());
}

TEST_F(TimerTest, RestartGivesANewTimer)
{
    Owner owner(ZoQTimer::Repeating);
    const int first = owner.timer.start(100);
    const int second = owner.timer.start(100, ZoQTimer::Restart);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(owner.timer.timerId(), second);
}

TEST_F(TimerTest, OnceOnlyTimerRefusesAfterFiring)
{
    Owner owner(ZoQTimer::OnceOnly);
    ASSERT_GT(owner.timer.start(5), 0);
    ASSERT_TRUE(ZoCoreTest::waitFor([&] { return owner.ticks > 0; }, 5000));
    ZoCoreTest::spin(30);
    EXPECT_EQ(owner.ticks, 1);
    EXPECT_TRUE(owner.timer.hasFired());
    EXPECT_EQ(owner.timer.start(5), 0);
    EXPECT_EQ(owner.timer.start(5, ZoQTimer::Restart), 0);
    owner.timer.stop();
    EXPECT_EQ(owner.timer.timerId(), ZoQTimer::Fired);
}

TEST_F(TimerTest, SingleShotStopsAfterItsTickAndStartsAgain)
{
    Owner owner(ZoQTimer::SingleShot);
    ASSERT_GT(owner.timer.start(5), 0);
    ASSERT_TRUE(ZoCoreTest::waitFor([&] { return owner.ticks > 0; }, 5000));
    EXPECT_FALSE(owner.timer.isActive());
    EXPECT_EQ(owner.timer.timerId(), ZoQTimer::Stopped);
    EXPECT_GT(owner.timer.start(5), 0);
    ASSERT_TRUE(ZoCoreTest::waitFor([&] { return owner.ticks > 1; }, 5000));
}

TEST_F(TimerTest, ForeignEventLeavesASingleShotTimerRunning)
{
    Owner owner(ZoQTimer::SingleShot);
    const int id = owner.timer.start(10000);
    QTimerEvent foreign(id + 1000);
    EXPECT_FALSE(owner.timer.checkTimerEvent(&foreign));
    EXPECT_TRUE(owner.timer.isActive());
    QTimerEvent own(id);
    EXPECT_TRUE(owner.timer.checkTimerEvent(&own));
    EXPECT_FALSE(owner.timer.isActive());
}

TEST_F(TimerTest, FinishEndsATimerOfAnyMode)
{
    Owner owner(ZoQTimer::Repeating);
    owner.timer.start(10000);
    owner.timer.finish();
    EXPECT_TRUE(owner.timer.hasFired());
    EXPECT_FALSE(owner.timer.isActive());
    // A repeating timer may start again after finish.
    EXPECT_GT(owner.timer.start(10000), 0);
}

TEST_F(TimerTest, TargetThatIsNoQObjectGetsItsEvents)
{
    Target target;
    {
        ZoQTimer timer(&target, ZoQTimer::Repeating);
        ASSERT_GT(timer.start(5), 0);
        ASSERT_TRUE(ZoCoreTest::waitFor([&] { return target.ticks >= 2; }, 5000));
    }
    // The timer and its receiver are gone: nothing more arrives.
    const int ticks = target.ticks;
    ZoCoreTest::spin(30);
    EXPECT_EQ(target.ticks, ticks);
}

TEST_F(TimerTest, RefreshIntervalAndSlowPace)
{
    Refresher refresher;
    refresher.setIntervalSeconds(10);
    EXPECT_EQ(refresher.intervalMs(), 10000);
    const int first = refresher.timer().timerId();
    EXPECT_GE(first, 0);

    EXPECT_EQ(intervalOf(&refresher, first), 10000);

    refresher.setSlow(true);
    EXPECT_NE(refresher.timer().timerId(), first);
    EXPECT_EQ(intervalOf(&refresher, refresher.timer().timerId()), 30000);
    refresher.setSlow(false);
    EXPECT_EQ(intervalOf(&refresher, refresher.timer().timerId()), 10000);
    // A new interval does not take the slow pace until the next restart.
    refresher.setSlow(true);
    refresher.setIntervalSeconds(10);
    EXPECT_EQ(intervalOf(&refresher, refresher.timer().timerId()), 10000);
    refresher.restart();
    EXPECT_EQ(intervalOf(&refresher, refresher.timer().timerId()), 30000);
    refresher.setSlow(false);

    // Each tick calls the hook of the current pace.
    QTimerEvent tick(refresher.timer().timerId());
    QCoreApplication::sendEvent(&refresher, &tick);
    refresher.setSlow(true);
    QTimerEvent slowTick(refresher.timer().timerId());
    QCoreApplication::sendEvent(&refresher, &slowTick);
    EXPECT_EQ(refresher.normal, 1);
    EXPECT_EQ(refresher.slow, 1);

    refresher.setIntervalSeconds(0);
    EXPECT_FALSE(refresher.timer().isActive());
    refresher.restart();
    EXPECT_FALSE(refresher.timer().isActive());
    refresher.setSlow(true);
    EXPECT_FALSE(refresher.timer().isActive());
}

TEST_F(TimerTest, RefreshTicksOnItsOwn)
{
    auto refresher = std::make_unique<Refresher>();
    refresher->setIntervalSeconds(1);
    ASSERT_TRUE(ZoCoreTest::waitFor([&] { return refresher->normal > 0; }, 10000));
    refresher->stop();
    EXPECT_FALSE(refresher->timer().isActive());
}

} // namespace
