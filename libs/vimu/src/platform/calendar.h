// Calendar time of the platform: the wall clock, broken-down readings in local time and in
// UTC, and the C library's asctime text.
//
// Time values are Unix seconds (64-bit). Local readings follow the process time zone (TZ);
// the C library reads TZ once, so code that changes it calls tzset() itself. Every function
// is safe to call from several threads at once: the results land in the caller's tm.
#pragma once

#include <ctime>

namespace Vimu::Platform {

// The current UTC time: whole Unix seconds and the milliseconds of the running second.
void wallClock(long long& seconds, int& milliseconds) noexcept;
// The current time in whole Unix seconds.
long long wallClockSeconds() noexcept;

// The reading of t in the local zone or in UTC; false when the platform cannot convert it.
bool localReading(long long t, std::tm& out) noexcept;
bool utcReading(long long t, std::tm& out) noexcept;

// The Unix time of a reading taken as UTC, whatever its daylight-saving field says; fields
// out of range carry into the next ones (31 February is 2 or 3 March). False when the
// result does not fit.
bool secondsOfUtcReading(const std::tm& reading, long long& t) noexcept;

// The asctime text ("Wed Feb  7 09:05:03 2024\n") into 26 bytes of room; false when the
// reading does not fit that form.
bool ascTimeText(const std::tm& reading, char (&out)[26]) noexcept;

} // namespace Vimu::Platform
