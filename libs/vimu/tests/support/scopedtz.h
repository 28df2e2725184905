// Runs a test in a given time zone (a POSIX TZ text such as "CET-1CEST,M3.5.0,M10.5.0/3")
// and restores the process zone afterwards, so no time-zone database is needed.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace VimuTest {

class ScopedTZ {
public:
    explicit ScopedTZ(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            zOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTZ()
    {
        if (zOld)
            setenv("TZ", zOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTZ(const ScopedTZ&) = delete;
    ScopedTZ& operator=(const ScopedTZ&) = delete;

private:
    std::optional<std::string> zOld;
};

// Central Europe: CET (UTC+1), CEST (UTC+2) from the last Sunday of March 01:00 UTC to the
// last Sunday of October 01:00 UTC.
inline constexpr const char* kZoneCET = "CET-1CEST,M3.5.0,M10.5.0/3";
// US Eastern: EST (UTC-5), EDT (UTC-4) from the second Sunday of March to the first Sunday
// of November, 02:00 local.
inline constexpr const char* kZoneEST = "EST5EDT,M3.2.0,M11.1.0";

} // namespace VimuTest
