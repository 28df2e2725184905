// A small diagnostic profiler: 64 named counters that sum measured durations and report
// them through the debug report channel (vimuDbgReport notes, see <vimu/log.h>).
//
//     Vimu::theProfiler().bind(3, "parse");
//     {
//         Vimu::ProMark mark(3);            // measures until the end of the scope
//         parse();
//     }
//     Vimu::Timer t;
//     render();
//     Vimu::theProfiler()[4] += t;          // the time since t started
//     Vimu::theProfiler().print();          // p.parse: 12.345 ms, 10 hits, average ...
//
// ProfilerStub and ProTimerStub have the same operations and do nothing, so instrumented
// code is switched off by choosing the type, not by editing the calls:
//
//     using Prof = Vimu::ProfilerStub;      // or Vimu::Profiler
//
// The profiler takes no lock: a counter must be updated by one thread at a time.
#pragma once

#include <vimu/global.h>
#include <vimu/string.h>
#include <vimu/timer.h>

#include <cstdint>

namespace Vimu {

class VIMU_EXPORT Profiler {
public:
    static constexpr int zMaxCounterNum = 64;

    class VIMU_EXPORT Counter {
    public:
        // Sums in ticks of Vimu::Timer.
        std::uint64_t total = 0;
        // All ones until the first hit.
        std::uint64_t min = ~std::uint64_t(0);
        std::uint64_t max = 0;
        std::uint64_t hits = 0;
        String name;

        // One hit lasting from the start of `timer` until now.
        Counter& operator+=(const Timer& timer);
        // Back to no hits; the name stays.
        void reset();
        // "p.<name>: <total> sec, Hit <hits> times", for counters of theProfiler() only.
        void print() const;
    };

    Profiler();

    // Names counter `index` (0..63); a null text gives a null name.
    void bind(int index, const char* name);
    Counter& operator[](int index) { return zCounters[index]; }
    const Counter& operator[](int index) const { return zCounters[index]; }
    bool printEnable() const { return zPrintEnable; }
    void setPrintEnable(bool enable) { zPrintEnable = enable; }
    // A header line, then one line for every named counter with its share of the largest.
    void print() const;

private:
    Counter zCounters[zMaxCounterNum];
    bool zPrintEnable = true;
};

// Measures its own lifetime into counter `index` of theProfiler().
class VIMU_EXPORT ProMark {
public:
    explicit ProMark(int index) : zTimer(), zIndex(index) {}
    ~ProMark();
    ProMark(const ProMark&) = delete;
    ProMark& operator=(const ProMark&) = delete;

private:
    Timer zTimer;
    int zIndex;
};

// The do-nothing twin of Timer as counters take it.
class ProTimerStub {
public:
    ProTimerStub() = default;
    template <class... Args> explicit ProTimerStub(Args&&...) {}
};

// The do-nothing twin of Profiler.
class ProfilerStub {
public:
    static constexpr int zMaxCounterNum = Profiler::zMaxCounterNum;

    class Counter {
    public:
        Counter& operator+=(const ProTimerStub&) { return *this; }
        Counter& operator+=(const Timer&) { return *this; }
        void reset() {}
        void print() const {}
    };

    void bind(int, const char*) {}
    Counter& operator[](int) { return zCounter; }
    bool printEnable() const { return false; }
    void setPrintEnable(bool) {}
    void print() const {}

private:
    Counter zCounter;
};

// The process-wide profiler, made on first use.
VIMU_EXPORT Profiler& theProfiler();
VIMU_EXPORT ProfilerStub& theProfilerStub();

} // namespace Vimu
