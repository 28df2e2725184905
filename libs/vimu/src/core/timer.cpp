#include <vimu/timer.h>

#include <cmath>
#include <ctime>

namespace Vimu {

namespace {

// The monotonic clock counts nanoseconds, so the rate is fixed and needs no query.
constexpr uint64_t kTicksInSec = 1000000000ull;
constexpr double kSecsPerTick = 1.0 / double(kTicksInSec);
// 2^64 as a double: the first product that no longer fits the tick range.
constexpr double kTickRange = 18446744073709551616.0;

} // namespace

uint64_t Timer::tick()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * kTicksInSec + uint64_t(ts.tv_nsec);
}

uint64_t Timer::ticksInSec()
{
    return kTicksInSec;
}

uint64_t Timer::secsToTicks(double seconds)
{
    if (seconds == Infinity)
        return zTickInfinity;
    // Converting a negative, NaN or too large double to an unsigned integer is undefined;
    // pin those to the nearest meaningful duration instead.
    if (!(seconds > 0.0))
        return 0;
    const double ticks = double(kTicksInSec) * seconds;
    if (ticks >= kTickRange)
        return zTickInfinity - 1;
    return uint64_t(ticks);
}

double Timer::ticksToSec(uint64_t ticks)
{
    if (ticks == zTickInfinity)
        return Infinity;
    return double(ticks) * kSecsPerTick;
}

uint32_t Timer::msecs(double seconds)
{
    if (seconds == Infinity)
        return zMsInfinite;
    if (!(seconds > 0.0))
        return 0;
    const double ms = seconds * 1000.0;
    // A finite time-out of 2^32 - 1 ms or more would read as INFINITE or wrap into a short
    // wait; the longest finite wait is the honest answer.
    if (ms >= double(zMsMaxFinite))
        return zMsMaxFinite;
    return uint32_t(ms);
}

Timer::Timer() : zDuration(zTickInfinity), zStart(tick())
{
}

Timer::Timer(double seconds, bool started)
{
    if (std::isnan(seconds) || seconds < 0.0 || seconds == Infinity)
        zDuration = zTickInfinity;
    else
        zDuration = secsToTicks(seconds);
    zStart = started ? tick() : tick() - zDuration;
}

Timer::Timer(uint64_t ticks, bool started) : zDuration(ticks)
{
    zStart = started ? tick() : tick() - zDuration;
}

Timer Timer::infinity()
{
    return Timer();
}

double Timer::timer() const
{
    return ticksToSec(zDuration);
}

Timer& Timer::setTimer(double seconds)
{
    zDuration = secsToTicks(seconds);
    return *this;
}

void Timer::mark()
{
    zStart = tick();
}

void Timer::now()
{
    zStart = tick() - zDuration;
}

uint64_t Timer::restTicks() const
{
    if (zDuration == zTickInfinity)
        return zTickInfinity;
    const uint64_t elapsed = tick() - zStart;
    return elapsed >= zDuration ? 0 : zDuration - elapsed;
}

double Timer::restSec() const
{
    return ticksToSec(restTicks());
}

uint32_t Timer::restMiliSecs() const
{
    return msecs(restSec());
}

uint64_t Timer::elapsedTicks() const
{
    return tick() - zStart;
}

double Timer::elapsedSec() const
{
    return ticksToSec(elapsedTicks());
}

uint32_t Timer::elapsedMiliSec() const
{
    return msecs(elapsedSec());
}

bool Timer::isTime(uint64_t periodTicks)
{
    if (periodTicks == zTickInfinity)
        return false;
    const uint64_t t = tick();
    if (t - zStart < periodTicks)
        return false;
    zStart = t;
    return true;
}

bool Timer::isTime(double periodSeconds)
{
    return isTime(secsToTicks(periodSeconds));
}

bool Timer::isTime()
{
    return isTime(zDuration);
}

} // namespace Vimu
