// Calendar dates, times of day and time stamps.
//
// A TimeStamp is what the system stores and compares: seconds since 2000-01-01 00:00:00
// UTC as a double, with a null value. Date, Time and DateTime are broken-down readings for
// parsing and printing; a DateTime says nothing of its zone, so every conversion names
// whether it reads or writes local time or UTC.
//
//     Vimu::TimeStamp t = Vimu::TimeStamp::fromISOStr("2024-02-07T09:05:03Z");
//     t.utc().asString(Vimu::IsoDateTime);          // "2024-02-07T09:05:03"
//     t.local().asString(Vimu::TimeDate);           // the reading in the process zone
//     Vimu::TimeStamp::fromTime_t(st.st_mtime);     // file times
//
// The calendar runs through the Julian Day Number (Julian calendar up to 1582-10-04,
// Gregorian from 1582-10-15); time zones come from the platform (the TZ of the process).
// Failures are Vimu::Error values: errInvalidArgument named after the setter for a field out
// of range, errFormatError for text of the wrong shape, errObjectIsClosed for a null
// TimeStamp where a value is needed, and code 6005 "Wrong time" when the platform cannot
// convert an instant.
#pragma once

#include <vimu/global.h>
#include <vimu/string.h>

#include <bit>
#include <cstdint>

namespace Vimu {

class DateTime;

// The text forms of DateTime::asString.
enum TimeFormat : int {
    TimeDate = 0,      // 09:05:03 07.02.2024
    IsoDateTime = 1,   // 2024-02-07T09:05:03
    IsoDateTimeMs = 2, // 2024-02-07T09:05:03.250
    IsoDate = 3,       // 2024-02-07
    IsoTime = 4,       // 09:05:03
    IsoTimeMs = 5,     // 09:05:03.250
    FileStamp = 6,     // 2024-02-07_09.05.03
    AscTime = 7,       // Wed Feb  7 09:05:03 2024
    InternetTime = 8   // Wed, 7 Feb 2024 09:05:03 GMT (give it a UTC reading)
};

class VIMU_EXPORT Date {
public:
    enum Month : int {
        January = 1,
        February,
        March,
        April,
        May,
        June,
        July,
        August,
        September,
        October,
        November,
        December
    };
    enum WeekDay : int { Monday = 0, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday };

    // No date: all fields 0.
    constexpr Date() noexcept : zDay(0), zMonth(0), zYear(0) {}
    // Stored as given, without checks.
    constexpr Date(int year, Month month, int day) noexcept : zDay(day), zMonth(month), zYear(year) {}
    Date(const DateTime& dt) noexcept;

    int day() const noexcept { return zDay; }
    Month month() const noexcept { return static_cast<Month>(zMonth); }
    int year() const noexcept { return zYear; }
    // 1..31 (whatever the month), 1..12 and 100 or later; else errInvalidArgument named
    // after the setter.
    Date& setDay(int day);
    Date& setMonth(Month month);
    Date& setYear(int year);

    // The ten days that the Gregorian reform skipped (1582-10-05 to 1582-10-14) give 0.
    int asJulianDay() const noexcept;
    static Date fromJulianDay(int jdn) noexcept;
    // In the Gregorian calendar, also before 1582.
    WeekDay weekDay() const noexcept;

    // "2024-02-07"
    String dateISOString() const;
    // "2024-02-07" or "20240207" (the separators are not examined).
    static Date fromISOStr(const String& text);

    bool operator==(const Date& o) const noexcept
    {
        return zDay == o.zDay && zMonth == o.zMonth && zYear == o.zYear;
    }
    bool operator!=(const Date& o) const noexcept { return !(*this == o); }
    bool operator<(const Date& o) const noexcept;

private:
    int zDay;
    int zMonth;
    int zYear;
};

class VIMU_EXPORT Time {
public:
    enum SpecialTime : int { StartOfDay = 0, Noon = 1, LastOfDay = 2, EndOfDay = 3 };

    constexpr Time() noexcept : zHour(0), zMinute(0), zSecond(0), zMicroSec(0) {}
    // Hour 24 is the end of the day and forces the rest to 0; out-of-range values throw
    // code 6005 "Bad argument value for Time(int h, int m, int s, int microSec)".
    Time(int h, int m, int s, int microSec = 0);
    // An unknown value gives 00:00:00.
    explicit Time(SpecialTime special) noexcept;
    Time(const DateTime& dt) noexcept;

    int hour() const noexcept { return zHour; }
    int minute() const noexcept { return zMinute; }
    int second() const noexcept { return zSecond; }
    int microSec() const noexcept { return zMicroSec; }
    // 0..23 (24 only through the constructor), 0..59, 0..59, 0..999999.
    Time& setHour(int hour);
    Time& setMinute(int minute);
    Time& setSecond(int second);
    Time& setMicroSec(int microSec);

    double asSecFromMidnight() const noexcept;
    static Time fromSecFromMidnight(double seconds);

    // "09:05:03", or "09:05:03.250" with milliseconds.
    String timeISOString(bool withMilliseconds) const;
    // "09:05:03", "09:05", "090503", "0905", with an optional fraction ("09:05:03.25"); a
    // zone offset behind "+" or "-" is dropped.
    static Time fromISOStr(const String& text);

    bool operator==(const Time& o) const noexcept
    {
        return zHour == o.zHour && zMinute == o.zMinute && zSecond == o.zSecond && zMicroSec == o.zMicroSec;
    }
    bool operator!=(const Time& o) const noexcept { return !(*this == o); }
    bool operator<(const Time& o) const noexcept;
    bool operator<=(const Time& o) const noexcept { return *this < o || *this == o; }
    bool operator>(const Time& o) const noexcept { return !(*this <= o); }
    bool operator>=(const Time& o) const noexcept { return !(*this < o) || *this == o; }

private:
    int zHour;
    int zMinute;
    int zSecond;
    int zMicroSec;
};

// A reading of the calendar and the clock in some zone: a Date followed by a Time.
class VIMU_EXPORT DateTime : public Date, public Time {
public:
    // All seven fields 0.
    constexpr DateTime() noexcept : Date(), Time() {}
    constexpr DateTime(const Date& date, const Time& time) noexcept : Date(date), Time(time) {}

    bool operator==(const DateTime& o) const noexcept
    {
        return static_cast<const Date&>(*this) == o && static_cast<const Time&>(*this) == o;
    }
    bool operator!=(const DateTime& o) const noexcept { return !(*this == o); }
    bool operator<(const DateTime& o) const noexcept;

    // The reading as text; an unknown form gives the empty text.
    String asString(TimeFormat form) const;
};

class VIMU_EXPORT TimeStamp {
public:
    // The null stamp.
    constexpr TimeStamp() noexcept : zMs(nullValue()) {}
    // The reading taken as UTC, or as local time in the process zone.
    TimeStamp(const DateTime& dt, bool isUtc);

    // Only the one null bit pattern is null; other NaNs are values.
    bool isNull() const noexcept { return std::bit_cast<std::uint64_t>(zMs) == nullBits; }

    // The wall clock, to the millisecond.
    static TimeStamp now();

    // Seconds since 2000-01-01 00:00:00 UTC, in and out unchanged.
    static TimeStamp fromMilleniumSec(double seconds) noexcept { return TimeStamp(seconds); }
    double asSecFromMillenium() const noexcept { return zMs; }
    // Unix time.
    static TimeStamp fromTime_t(long long t) noexcept;
    static TimeStamp fromDoubleTime_t(double t) noexcept { return TimeStamp(t - 946684800.0); }
    long long asTime_t() const;
    // FILETIME: 100-nanosecond ticks since 1601-01-01 UTC.
    static TimeStamp fromFTime(long long ft, bool wholeSeconds = false) noexcept;
    long long asFTime() const;
    // Julian Date (days since noon of 4713 BC, 1 January, Julian calendar, as a double).
    double asJuilianDate() const noexcept { return (zMs + 946684800.0) / 86400.0 + 2440587.5; }
    static TimeStamp fromJuilianDate(double jd) noexcept
    {
        return TimeStamp((jd - 2440587.5) * 86400.0 - 946684800.0);
    }
    // The reading taken as UTC, minus the zone offset that the caller knows.
    static TimeStamp fromLocalDateTime(const DateTime& dt, long long offsetSeconds);

    // The reading in the process zone, microseconds cut down.
    DateTime local() const;
    // The reading in UTC, microseconds rounded.
    DateTime utc() const;
    // Local time minus UTC at this instant, daylight saving included.
    long long utcDeltaSec() const;
    static long long utcDeltaSecNow();

    // "2024-02-07T09:05:03Z" (UTC), "2024-02-07 09:05:03" (local), a fraction and a zone
    // offset allowed after the time (the offset is dropped: the reading counts as local).
    static TimeStamp fromISOStr(const String& text);
    // The asctime form: "Wed Feb  7 09:05:03 2024".
    static TimeStamp fromAsciStr(const String& text, bool isUtc);
    // The HTTP form: "Wed, 07 Feb 2024 09:05:03 GMT" (the weekday optional).
    static TimeStamp fromInternetStr(const String& text);

    // Seconds between the two stamps.
    double operator-(const TimeStamp& o) const noexcept { return zMs - o.zMs; }
    TimeStamp& operator+=(double seconds) noexcept
    {
        zMs += seconds;
        return *this;
    }
    TimeStamp& operator-=(double seconds) noexcept
    {
        zMs -= seconds;
        return *this;
    }

    // Two nulls are equal, a null equals no value.
    bool operator==(const TimeStamp& o) const noexcept;
    bool operator!=(const TimeStamp& o) const noexcept { return !(*this == o); }
    // Both must be values.
    bool operator<(const TimeStamp& o) const;
    bool operator<=(const TimeStamp& o) const;
    bool operator>(const TimeStamp& o) const;
    bool operator>=(const TimeStamp& o) const;
    // 0 when a and b lie closer than `tolerance` seconds, else -1 (a earlier) or 1.
    static int cmp(const TimeStamp& a, const TimeStamp& b, double tolerance);

private:
    static constexpr std::uint64_t nullBits = 0xFFF8000000000000ull;
    static constexpr double nullValue() noexcept { return std::bit_cast<double>(nullBits); }

    explicit constexpr TimeStamp(double ms) noexcept : zMs(ms) {}
    // errObjectIsClosed "TimeStamp object is NULL".
    void xCheckNull() const;

    double zMs;
};

} // namespace Vimu
