// The diagnostic profiler.
#include <vimu/profiler.h>

#include <vimu/log.h>

#include <cstdint>

namespace Vimu {

namespace {

constexpr std::uint64_t kNoMin = ~std::uint64_t(0);

double ticksToMs(std::uint64_t ticks)
{
    return Timer::ticksToSec(ticks) * 1000.0;
}

} // namespace

Profiler::Counter& Profiler::Counter::operator+=(const Timer& timer)
{
    const std::uint64_t d = Timer::tick() - timer.started();
    if (d < min)
        min = d;
    if (d > max)
        max = d;
    total += d;
    ++hits;
    return *this;
}

void Profiler::Counter::reset()
{
    total = 0;
    min = kNoMin;
    max = 0;
    hits = 0;
}

void Profiler::Counter::print() const
{
    const Profiler& owner = theProfiler();
    const auto self = reinterpret_cast<std::uintptr_t>(this);
    const auto first = reinterpret_cast<std::uintptr_t>(owner.zCounters);
    if (!owner.zPrintEnable || self < first || self >= first + sizeof owner.zCounters)
        return;
    const int index = int((self - first) / sizeof(Counter));
    String label("p.");
    label << name;
    const String text = String("%3: %1 sec, Hit %2 times")
                            .a(Timer::ticksToSec(total), "%.3f")
                            .a(static_cast<unsigned long long>(hits), "d")
                            .a(label);
    vimuDbgReport(true, "", index, text, nullptr);
}

Profiler::Profiler() = default;

void Profiler::bind(int index, const char* name)
{
    zCounters[index].name = name ? String::fromUtf8(name) : String();
}

void Profiler::print() const
{
    if (!zPrintEnable)
        return;
    vimuDbgReport(true, "profiler", 0, "\n----------------------", nullptr);
    std::uint64_t largest = 0;
    for (const Counter& c : zCounters)
        if (!c.name.isEmpty() && c.total > largest)
            largest = c.total;
    for (int i = 0; i < zMaxCounterNum; ++i) {
        const Counter& c = zCounters[i];
        if (c.name.isEmpty())
            continue;
        String label("p.");
        label << c.name;
        // A counter without hits shows 0 for its average and minimum, and every counter 0%
        // when no counter has any time yet.
        const double average = c.hits ? ticksToMs(c.total) / double(c.hits) : 0.0;
        const double minimum = c.min == kNoMin ? 0.0 : ticksToMs(c.min);
        const double share = largest ? double(c.total) * 100.0 / double(largest) : 0.0;
        const String text = String("%7: %1 ms, %2 hits, average %3 ms (min %4, max %5), %6%")
                                .a(ticksToMs(c.total), "%.3f")
                                .a(static_cast<unsigned long long>(c.hits), "d")
                                .a(average, "%.3f")
                                .a(minimum, "%.3f")
                                .a(ticksToMs(c.max), "%.3f")
                                .a(share, "%.2f")
                                .a(label, -6, Char::Space);
        vimuDbgReport(true, "", i, text, nullptr);
    }
}

ProMark::~ProMark()
{
    theProfiler()[zIndex] += zTimer;
}

Profiler& theProfiler()
{
    static Profiler profiler;
    return profiler;
}

ProfilerStub& theProfilerStub()
{
    static ProfilerStub stub;
    return stub;
}

} // namespace Vimu
