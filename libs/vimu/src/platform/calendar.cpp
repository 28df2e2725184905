// Calendar time through the POSIX reentrant calls.
#include "platform/calendar.h"

#include <cerrno>
#include <climits>

namespace Vimu::Platform {

namespace {

// time_t is 64-bit on every target of ours; the check keeps a narrower one from wrapping.
bool fitsTimeT(long long t) noexcept
{
    return static_cast<long long>(static_cast<time_t>(t)) == t;
}

} // namespace

void wallClock(long long& seconds, int& milliseconds) noexcept
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seconds = static_cast<long long>(now.tv_sec);
    milliseconds = static_cast<int>(now.tv_nsec / 1000000);
}

long long wallClockSeconds() noexcept
{
    return static_cast<long long>(::time(nullptr));
}

bool localReading(long long t, std::tm& out) noexcept
{
    if (!fitsTimeT(t))
        return false;
    const time_t value = static_cast<time_t>(t);
    return localtime_r(&value, &out) != nullptr;
}

bool utcReading(long long t, std::tm& out) noexcept
{
    if (!fitsTimeT(t))
        return false;
    const time_t value = static_cast<time_t>(t);
    return gmtime_r(&value, &out) != nullptr;
}

bool secondsOfUtcReading(const std::tm& reading, long long& t) noexcept
{
    std::tm copy = reading;
    copy.tm_isdst = 0;
    // -1 is both a valid second (1969-12-31 23:59:59) and the failure value: errno tells.
    errno = 0;
    const time_t value = timegm(&copy);
    if (value == static_cast<time_t>(-1) && errno != 0)
        return false;
    t = static_cast<long long>(value);
    return true;
}

bool ascTimeText(const std::tm& reading, char (&out)[26]) noexcept
{
    return asctime_r(&reading, out) != nullptr;
}

} // namespace Vimu::Platform
