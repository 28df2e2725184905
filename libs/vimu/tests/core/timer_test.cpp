#include <vimu/timer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Vimu::Timer;

TEST(TimerConversions, FixedValues)
{
    EXPECT_EQ(Timer::msecs(0.0019), 1u);
    EXPECT_EQ(Timer::msecs(2.5), 2500u);
    EXPECT_EQ(Timer::msecs(Vimu::Infinity), 0xFFFFFFFFu);
    EXPECT_EQ(Timer::msecs(0.0), 0u);
    EXPECT_DOUBLE_EQ(Timer::fromMiliSec(250), 0.25);
    EXPECT_EQ(Timer::ticksToSec(Timer::secsToTicks(Vimu::Infinity)), Vimu::Infinity);
    EXPECT_EQ(Timer::secsToTicks(Vimu::Infinity), Timer::zTickInfinity);
    EXPECT_EQ(Timer::secsToTicks(1.0), Timer::ticksInSec());
    EXPECT_EQ(Timer::ticksInSec(), 1000000000u);
    EXPECT_DOUBLE_EQ(Timer::ticksToSec(Timer::ticksInSec() / 4), 0.25);
}

// Values that would be undefined as a plain double-to-integer cast, or would wrap into a
// short wait, land on the nearest meaningful duration.
TEST(TimerConversions, OutOfRangeValuesAreClamped)
{
    EXPECT_EQ(Timer::msecs(-3.0), 0u);
    EXPECT_EQ(Timer::msecs(std::nan("")), 0u);
    EXPECT_EQ(Timer::msecs(4294967.295), 0xFFFFFFFEu); // exactly 2^32 - 1 ms is not INFINITE
    EXPECT_EQ(Timer::msecs(4294967.301), 0xFFFFFFFEu); // 2^32 + 5 ms is not 5 ms
    EXPECT_EQ(Timer::msecs(1e300), 0xFFFFFFFEu);
    EXPECT_EQ(Timer::secsToTicks(-1.0), 0u);
    EXPECT_EQ(Timer::secsToTicks(1e300), Timer::zTickInfinity - 1);
    // 2^63 ticks and more still convert as unsigned.
    EXPECT_EQ(Timer::secsToTicks(1.5e10), 15000000000000000000ull);
}

TEST(Timer, LongFiniteTimeoutClampsInsteadOfWrapping)
{
    const Timer longWait(4294967.301);
    EXPECT_FALSE(longWait.isInfinity());
    EXPECT_EQ(longWait.restMiliSecs(), 0xFFFFFFFEu);
    EXPECT_EQ(Timer(1e7).restMiliSecs(), 0xFFFFFFFEu);
    EXPECT_GT(longWait.restSec(), 4294967.0);
}

TEST(Timer, ZeroSecondsIsExpiredAtOnce)
{
    const Timer t(0.0);
    EXPECT_FALSE(t.isInfinity());
    EXPECT_TRUE(t.expired());
    EXPECT_EQ(t.restMiliSecs(), 0u);
    EXPECT_EQ(t.restTicks(), 0u);
}

TEST(Timer, InfiniteForms)
{
    const Timer forms[] = {Timer(), Timer(Vimu::Infinity), Timer(-1.0), Timer(std::nan("")),
                           Timer::infinity(), Timer(Timer::zTickInfinity, false)};
    for (const Timer& t : forms) {
        EXPECT_TRUE(t.isInfinity());
        EXPECT_EQ(t.restTicks(), Timer::zTickInfinity);
        EXPECT_EQ(t.restMiliSecs(), 0xFFFFFFFFu);
        EXPECT_EQ(t.restSec(), Vimu::Infinity);
        EXPECT_EQ(t.timer(), Vimu::Infinity);
        EXPECT_FALSE(t.expired());
        Timer copy = t;
        EXPECT_FALSE(copy.isTime());
        EXPECT_FALSE(copy.isTime(Vimu::Infinity));
    }
}

TEST(Timer, RunningTimerCountsDown)
{
    const Timer t(100.0);
    EXPECT_FALSE(t.expired());
    EXPECT_LE(t.restMiliSecs(), 100000u);
    EXPECT_GT(t.restMiliSecs(), 50000u); // generous: the machine may be slow
    EXPECT_LE(t.restSec(), 100.0);
    EXPECT_NEAR(t.timer(), 100.0, 1e-6);
    EXPECT_LT(t.elapsedSec(), 50.0);
    EXPECT_LT(t.elapsedMiliSec(), 50000u);
}

TEST(Timer, NotStartedIsDueAndIsTimeRestartsThePeriod)
{
    Timer t(5.0, false);
    EXPECT_TRUE(t.expired());
    EXPECT_TRUE(t.isTime());
    // The period now counts from that call.
    EXPECT_FALSE(t.isTime());
    EXPECT_FALSE(t.expired());
    EXPECT_FALSE(t.isTime(5.0));
    // A zero period is always due, and each firing marks the timer again.
    EXPECT_TRUE(t.isTime(0.0));
    EXPECT_TRUE(t.isTime(uint64_t(0)));
    EXPECT_FALSE(t.isTime(Timer::zTickInfinity));
}

TEST(Timer, SetTimerMarkAndNow)
{
    Timer t(0.0);
    EXPECT_TRUE(t.expired());
    // setTimer keeps the start, so a longer duration makes the same timer run again.
    const uint64_t start = t.started();
    t.setTimer(100.0);
    EXPECT_EQ(t.started(), start);
    EXPECT_FALSE(t.expired());
    t.now();
    EXPECT_TRUE(t.expired());
    t.mark();
    EXPECT_FALSE(t.expired());
    EXPECT_EQ(t.duration(), Timer::secsToTicks(100.0));
}

TEST(Timer, TickConstructorAndCopies)
{
    const Timer t(Timer::ticksInSec() * 30, true);
    EXPECT_NEAR(t.timer(), 30.0, 1e-9);
    EXPECT_FALSE(t.expired());
    const Timer due(Timer::ticksInSec() * 30, false);
    EXPECT_TRUE(due.expired());
    Timer copy(0.0);
    copy = t;
    EXPECT_EQ(copy.duration(), t.duration());
    EXPECT_EQ(copy.started(), t.started());
}

TEST(Timer, ClockIsMonotonic)
{
    const uint64_t a = Timer::tick();
    const uint64_t b = Timer::tick();
    EXPECT_LE(a, b);
}
