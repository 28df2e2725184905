// The diagnostic profiler: counters sum, and the tables print as notes.
#include <vimu/profiler.h>

#include "support/fdcapture.h"

#include <gtest/gtest.h>

#include <thread>

using Vimu::Profiler;
using Vimu::Timer;

namespace {

std::uint64_t ms(double milliseconds)
{
    return Timer::secsToTicks(milliseconds / 1000.0);
}

// The process-wide profiler's counters back in their start state, unnamed.
void clearTheProfiler()
{
    Profiler& p = Vimu::theProfiler();
    for (int i = 0; i < Profiler::zMaxCounterNum; ++i) {
        p[i].reset();
        p.bind(i, nullptr);
    }
    p.setPrintEnable(true);
}

} // namespace

TEST(Profiler, CounterSumsHits)
{
    Profiler p;
    Profiler::Counter& c = p[5];
    EXPECT_EQ(c.total, 0u);
    EXPECT_EQ(c.min, ~std::uint64_t(0));
    EXPECT_EQ(c.max, 0u);
    EXPECT_EQ(c.hits, 0u);
    EXPECT_TRUE(c.name.isEmpty());

    // A timer started 5 ms ago: the hit lasts at least that long.
    const Timer fiveMsAgo(ms(5), false);
    c += fiveMsAgo;
    EXPECT_EQ(c.hits, 1u);
    EXPECT_GE(c.total, ms(5));
    EXPECT_EQ(c.min, c.total);
    EXPECT_EQ(c.max, c.total);
    const std::uint64_t first = c.total;

    const Timer longAgo(ms(50), false);
    c += longAgo;
    EXPECT_EQ(c.hits, 2u);
    EXPECT_EQ(c.min, first);
    EXPECT_GE(c.max, ms(50));
    EXPECT_EQ(c.total, first + c.max);

    p.bind(5, "parse");
    c.reset();
    EXPECT_EQ(c.total, 0u);
    EXPECT_EQ(c.min, ~std::uint64_t(0));
    EXPECT_EQ(c.hits, 0u);
    EXPECT_STREQ(c.name.utf8(), "parse");
}

TEST(Profiler, ScopeMarkerAddsToTheProcessWideProfiler)
{
    clearTheProfiler();
    {
        Vimu::ProMark mark(7);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        Vimu::ProMark mark(7);
    }
    const Profiler::Counter& c = Vimu::theProfiler()[7];
    EXPECT_EQ(c.hits, 2u);
    EXPECT_GE(c.max, ms(2));
    EXPECT_EQ(c.total, c.min + c.max);
    clearTheProfiler();
}

TEST(Profiler, PrintsTheTableAsNotes)
{
    clearTheProfiler();
    Profiler& p = Vimu::theProfiler();
    p.bind(2, "ab");
    p[2].total = ms(2);
    p[2].hits = 2;
    p[2].min = ms(0.5);
    p[2].max = ms(1.5);
    p.bind(9, "a longer name");
    p[9].total = ms(1);
    p[9].hits = 1;
    p[9].min = ms(1);
    p[9].max = ms(1);
    p.bind(11, "idle");
    p[12].total = ms(100); // unnamed: neither shown nor the largest

    FdCapture err(2);
    p.print();
    err.release();
    EXPECT_EQ(err.text(),
              "// \n---------------------- \n"
              "// p.ab  : 2.000 ms, 2 hits, average 1.000 ms (min 0.500, max 1.500), 100.00% \n"
              "// p.a longer name: 1.000 ms, 1 hits, average 1.000 ms (min 1.000, max 1.000), 50.00% \n"
              "// p.idle: 0.000 ms, 0 hits, average 0.000 ms (min 0.000, max 0.000), 0.00% \n");
    clearTheProfiler();
}

TEST(Profiler, PrintsOnlyWhatItShould)
{
    clearTheProfiler();
    Profiler& p = Vimu::theProfiler();
    {
        FdCapture err(2);
        p.print();
        err.release();
        EXPECT_EQ(err.text(), "// \n---------------------- \n");
    }
    p.bind(3, "x");
    p[3].total = ms(2);
    p[3].hits = 4;
    {
        FdCapture err(2);
        p[3].print();
        err.release();
        EXPECT_EQ(err.text(), "// p.x: 0.002 sec, Hit 4 times \n");
    }
    {
        // A counter of another profiler, or any print with printing disabled: nothing.
        Profiler other;
        other.bind(3, "y");
        FdCapture err(2);
        other[3].print();
        p.setPrintEnable(false);
        p.print();
        p[3].print();
        err.release();
        EXPECT_EQ(err.text(), "");
    }
    clearTheProfiler();
}

TEST(Profiler, StubDoesNothing)
{
    Vimu::ProfilerStub& stub = Vimu::theProfilerStub();
    stub.bind(1, "x");
    stub[1] += Vimu::ProTimerStub();
    stub[1] += Vimu::ProTimerStub(3.0, true);
    stub[1].reset();
    EXPECT_FALSE(stub.printEnable());
    FdCapture err(2);
    stub.print();
    stub[1].print();
    err.release();
    EXPECT_EQ(err.text(), "");
}
