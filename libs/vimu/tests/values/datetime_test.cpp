// Dates, times and time stamps: the Julian Day Number calendar, the numeric forms of a
// stamp (Unix time, FILETIME, Julian Date), the text forms and their parsers, and local
// readings across daylight-saving changes in fixed POSIX zones.
#include <vimu/datetime.h>
#include <vimu/error.h>

#include "support/expecterror.h"
#include "support/scopedtz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using Vimu::Date;
using Vimu::DateTime;
using Vimu::String;
using Vimu::Time;
using Vimu::TimeStamp;
using VimuTest::text;

namespace {

constexpr int kInvalidArgument = 6005;
constexpr int kObjectIsClosed = 6007;
constexpr int kFormatError = 6008;

DateTime reading(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return DateTime(Date(y, static_cast<Date::Month>(mo), d), Time(h, mi, s, us));
}

TimeStamp utcStamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return TimeStamp(reading(y, mo, d, h, mi, s, us), true);
}

std::string show(const DateTime& dt)
{
    return text(dt.asString(Vimu::IsoDateTime)) + "." + std::to_string(dt.microSec());
}

} // namespace

// ---- Calendar ----

TEST(Date, JulianDayNumbers)
{
    struct Case {
        int y, m, d;
        int jdn;
    };
    const Case cases[] = {
        {2000, 1, 1, 2451545},  {1970, 1, 1, 2440588},  {2024, 2, 29, 2460370}, {1582, 10, 15, 2299161},
        {1582, 10, 4, 2299160}, {1000, 1, 1, 2086308},  {1600, 3, 1, 2305508},  {9999, 12, 31, 5373484},
        {1900, 3, 1, 2415080},  {1582, 10, 5, 0},       {1582, 10, 14, 0},
    };
    for (const Case& c : cases) {
        const Date date(c.y, static_cast<Date::Month>(c.m), c.d);
        EXPECT_EQ(date.asJulianDay(), c.jdn) << c.y << "-" << c.m << "-" << c.d;
        if (c.jdn) {
            EXPECT_EQ(Date::fromJulianDay(c.jdn), date) << c.jdn;
        }
    }
    // The era has no year 0: the day before 1 January 1 AD is 31 December 1 BC.
    EXPECT_EQ(Date::fromJulianDay(1721424), Date(1, Date::January, 1));
    EXPECT_EQ(Date::fromJulianDay(1721423), Date(-1, Date::December, 31));
    // Every day of four centuries across the reform comes back from its number.
    for (int jdn = 2290000; jdn < 2450000; ++jdn) {
        const Date date = Date::fromJulianDay(jdn);
        ASSERT_EQ(date.asJulianDay(), jdn);
    }
}

TEST(Date, WeekDays)
{
    EXPECT_EQ(Date(2000, Date::January, 1).weekDay(), Date::Saturday);
    EXPECT_EQ(Date(2024, Date::February, 7).weekDay(), Date::Wednesday);
    EXPECT_EQ(Date(1582, Date::October, 15).weekDay(), Date::Friday);
    // Proleptic Gregorian before the reform: the Julian 4 October 1582 was a Thursday.
    EXPECT_EQ(Date(1582, Date::October, 4).weekDay(), Date::Monday);
    EXPECT_EQ(Date(2024, Date::March, 3).weekDay(), Date::Sunday);
}

TEST(Date, SettersAndOrder)
{
    Date d;
    EXPECT_EQ(d.setYear(100).setMonth(Date::December).setDay(31), Date(100, Date::December, 31));
    EXPECT_VIMU_ERROR(d.setYear(99), kInvalidArgument, "setYear");
    EXPECT_VIMU_ERROR(d.setMonth(static_cast<Date::Month>(13)), kInvalidArgument, "setMonth");
    EXPECT_VIMU_ERROR(d.setMonth(static_cast<Date::Month>(0)), kInvalidArgument, "setMonth");
    EXPECT_VIMU_ERROR(d.setDay(32), kInvalidArgument, "setDay");
    EXPECT_VIMU_ERROR(d.setDay(0), kInvalidArgument, "setDay");
    EXPECT_EQ(d, Date(100, Date::December, 31)); // failed setters change nothing

    const Date later(2021, Date::January, 5);
    const Date earlier(2020, Date::June, 1);
    EXPECT_TRUE(earlier < later);
    EXPECT_FALSE(later < earlier);
    EXPECT_TRUE(Date(2020, Date::June, 1) < Date(2020, Date::June, 2));
    EXPECT_NE(later, earlier);
    EXPECT_EQ(text(later.dateISOString()), "2021-01-05");
}

// ---- Times of day ----

TEST(Time, Construction)
{
    const Time end(24, 30, 0, 5);
    EXPECT_EQ(end, Time(Time::EndOfDay));
    EXPECT_EQ(end.minute(), 0);
    EXPECT_EQ(end.microSec(), 0);
    const char* bad = "Bad argument value for Time(int h, int m, int s, int microSec)";
    EXPECT_VIMU_ERROR(Time(24, 60, 0, 0), kInvalidArgument, bad);
    EXPECT_VIMU_ERROR(Time(25, 0, 0, 0), kInvalidArgument, bad);
    EXPECT_VIMU_ERROR(Time(-1, 0, 0, 0), kInvalidArgument, bad);
    EXPECT_VIMU_ERROR(Time(1, 0, 60, 0), kInvalidArgument, bad);
    EXPECT_VIMU_ERROR(Time(1, 0, 0, 1000000), kInvalidArgument, bad);
    EXPECT_NO_THROW(Time(24, 0, 0, 5000000)); // microseconds are not looked at for 24:00

    EXPECT_EQ(Time(Time::StartOfDay), Time());
    EXPECT_EQ(Time(Time::Noon), Time(12, 0, 0, 0));
    EXPECT_EQ(Time(Time::LastOfDay), Time(23, 59, 59, 999999));
    EXPECT_EQ(Time(static_cast<Time::SpecialTime>(9)), Time());

    Time t;
    EXPECT_VIMU_ERROR(t.setHour(24), kInvalidArgument, "setHour");
    EXPECT_VIMU_ERROR(t.setMinute(60), kInvalidArgument, "setMinute");
    EXPECT_VIMU_ERROR(t.setSecond(-1), kInvalidArgument, "setSecond");
    EXPECT_VIMU_ERROR(t.setMicroSec(1000000), kInvalidArgument, "setMicroSec");

    EXPECT_TRUE(Time(9, 5, 3, 1) < Time(9, 5, 3, 2));
    EXPECT_TRUE(Time(9, 5, 3, 2) <= Time(9, 5, 3, 2));
    EXPECT_TRUE(Time(10, 0, 0, 0) > Time(9, 59, 59, 999999));
    EXPECT_TRUE(Time(10, 0, 0, 0) >= Time(10, 0, 0, 0));
    EXPECT_FALSE(Time(9, 0, 0, 0) >= Time(10, 0, 0, 0));
}

TEST(Time, SecondsFromMidnight)
{
    struct Case {
        double seconds;
        Time expected;
    };
    const Case cases[] = {
        {0.0, Time()},
        {3661.5, Time(1, 1, 1, 500000)},
        {45296.789, Time(12, 34, 56, 789000)},
        {86399.9999999, Time(23, 59, 59, 999999)},
        {86400.0, Time(Time::EndOfDay)},
        {-0.5, Time()}, // less than an hour below midnight reads as midnight
    };
    for (const Case& c : cases)
        EXPECT_EQ(Time::fromSecFromMidnight(c.seconds), c.expected) << c.seconds;
    EXPECT_DOUBLE_EQ(Time(12, 34, 56, 789000).asSecFromMidnight(), 45296.789);
    EXPECT_VIMU_ERROR(Time::fromSecFromMidnight(-3601.0), kInvalidArgument, nullptr);
    EXPECT_VIMU_ERROR(Time::fromSecFromMidnight(90000.0), kInvalidArgument, nullptr);
    EXPECT_VIMU_ERROR(Time::fromSecFromMidnight(std::nan("")), kInvalidArgument, nullptr);
}

// ---- Parsing dates and times ----

TEST(Parse, Dates)
{
    const Date feb7(2024, Date::February, 7);
    EXPECT_EQ(Date::fromISOStr("2024-02-07"), feb7);
    EXPECT_EQ(Date::fromISOStr("20240207"), feb7);
    EXPECT_EQ(Date::fromISOStr("2024/02/07"), feb7);
    EXPECT_EQ(Date::fromISOStr("2024-02-31"), Date(2024, Date::February, 31));

    struct Bad {
        const char* text;
        int code;
        const char* msg;
    };
    const Bad cases[] = {
        {"2024-2-7", kInvalidArgument, "setMonth"}, // eight characters: month "-2"
        {"0099-01-01", kInvalidArgument, "setYear"},
        {"2024-13-01", kInvalidArgument, "setMonth"},
        {"2024-02-00", kInvalidArgument, "setDay"},
        {"20x4-02-07", kInvalidArgument, "setYear"},
        {"2024-02-xx", kInvalidArgument, "setDay"},
        {"2024-02-7", kFormatError, nullptr},
        {"", kFormatError, nullptr},
        {"2024-02-07T", kFormatError, nullptr},
    };
    for (const Bad& c : cases)
        EXPECT_VIMU_ERROR(Date::fromISOStr(c.text), c.code, c.msg);
    EXPECT_VIMU_ERROR(Date::fromISOStr(String()), kFormatError, nullptr);
}

TEST(Parse, Times)
{
    struct Case {
        const char* text;
        Time expected;
    };
    const Case cases[] = {
        {"10:20:30", Time(10, 20, 30, 0)},
        {"10:20:30.5+03:00", Time(10, 20, 30, 500000)},
        {"10:20:30.123", Time(10, 20, 30, 123000)},
        {"10:20:30.1234567", Time(10, 20, 30, 123456)},
        {"10:20:30-05:00", Time(10, 20, 30, 0)},
        {"10:20", Time(10, 20, 0, 0)},
        {"1020", Time(10, 20, 0, 0)},
        {"102030", Time(10, 20, 30, 0)},
        {"00:00:00", Time()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Time::fromISOStr(c.text), c.expected) << c.text;

    struct Bad {
        const char* text;
        int code;
        const char* msg;
    };
    const Bad bad[] = {
        {"24:00", kInvalidArgument, "setHour"},
        {"10:60", kInvalidArgument, "setMinute"},
        {"10:20:61", kInvalidArgument, "setSecond"},
        {"1x:20", kFormatError, nullptr},
        {"10:20:30.", kFormatError, nullptr},
        {"10:20:3x", kFormatError, nullptr},
        {"102", kFormatError, nullptr},
        {"10203", kFormatError, nullptr},
        {"+10:20", kFormatError, nullptr},
    };
    for (const Bad& c : bad)
        EXPECT_VIMU_ERROR(Time::fromISOStr(c.text), c.code, c.msg);
}

// ---- Numeric forms of a stamp ----

TEST(TimeStamp, NumericForms)
{
    const TimeStamp millennium = utcStamp(2000, 1, 1);
    EXPECT_EQ(millennium.asSecFromMillenium(), 0.0);
    EXPECT_EQ(millennium.asTime_t(), 946684800);
    EXPECT_EQ(millennium.asJuilianDate(), 2440587.5 + 10957);
    EXPECT_EQ(millennium.asFTime(), 125911584000000000LL);

    EXPECT_EQ(TimeStamp::fromTime_t(0).asSecFromMillenium(), -946684800.0);
    EXPECT_EQ(TimeStamp::fromTime_t(1707296703).utc(), reading(2024, 2, 7, 9, 5, 3));
    EXPECT_EQ(TimeStamp::fromDoubleTime_t(946684800.25).asSecFromMillenium(), 0.25);
    EXPECT_EQ(TimeStamp::fromMilleniumSec(-0.5).asTime_t(), 946684799); // floored
    EXPECT_EQ(TimeStamp::fromFTime(116444736000000000LL).asTime_t(), 0);
    EXPECT_DOUBLE_EQ(TimeStamp::fromFTime(125911584000000000LL + 5).asSecFromMillenium(), 5e-7);
    EXPECT_EQ(TimeStamp::fromFTime(125911584000000000LL + 5, true).asSecFromMillenium(), 0.0);
    EXPECT_EQ(TimeStamp::fromFTime(125911584000000000LL - 5, true).asSecFromMillenium(), -1.0);
    EXPECT_EQ(TimeStamp::fromMilleniumSec(1.5).asFTime(), 125911584015000000LL);
    EXPECT_EQ(TimeStamp::fromJuilianDate(2451545.0).asSecFromMillenium(), 43200.0); // noon
    EXPECT_EQ(TimeStamp::fromLocalDateTime(reading(2000, 1, 1, 2), 7200).asSecFromMillenium(), 0.0);

    // Whole seconds survive every form.
    for (long long t : {0LL, 946684800LL, 1707296703LL, -86400LL * 365 * 100, 32503680000LL}) {
        const TimeStamp s = TimeStamp::fromTime_t(t);
        EXPECT_EQ(s.asTime_t(), t);
        EXPECT_EQ(TimeStamp::fromFTime(s.asFTime()), s) << t;
        EXPECT_EQ(TimeStamp(s.utc(), true), s) << t;
    }
}

TEST(TimeStamp, NullAndComparison)
{
    const TimeStamp null;
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(TimeStamp::fromMilleniumSec(std::numeric_limits<double>::quiet_NaN()).isNull());
    EXPECT_TRUE(null == TimeStamp());
    EXPECT_FALSE(null == TimeStamp::fromMilleniumSec(0.0));
    EXPECT_TRUE(null != TimeStamp::fromMilleniumSec(0.0));

    const char* msg = "TimeStamp object is NULL";
    const TimeStamp zero = TimeStamp::fromMilleniumSec(0.0);
    EXPECT_VIMU_ERROR((void)(null < zero), kObjectIsClosed, msg);
    EXPECT_VIMU_ERROR((void)(zero >= null), kObjectIsClosed, msg);
    EXPECT_VIMU_ERROR(TimeStamp::cmp(zero, null, 1.0), kObjectIsClosed, msg);
    EXPECT_VIMU_ERROR(null.asTime_t(), kObjectIsClosed, msg);
    EXPECT_VIMU_ERROR(null.asFTime(), kObjectIsClosed, msg);
    EXPECT_VIMU_ERROR(null.local(), kObjectIsClosed, msg);
    EXPECT_VIMU_ERROR(null.utc(), kObjectIsClosed, msg);
    EXPECT_VIMU_ERROR(null.utcDeltaSec(), kObjectIsClosed, msg);

    const TimeStamp half = TimeStamp::fromMilleniumSec(0.5);
    EXPECT_EQ(TimeStamp::cmp(zero, half, 1.0), 0);
    EXPECT_EQ(TimeStamp::cmp(zero, half, 0.5), -1);
    EXPECT_EQ(TimeStamp::cmp(half, zero, 0.5), 1);
    EXPECT_TRUE(zero < half);
    EXPECT_TRUE(zero <= zero);
    EXPECT_TRUE(half > zero);
    EXPECT_EQ(half - zero, 0.5);
    TimeStamp moved = zero;
    moved += 90.0;
    moved -= 30.0;
    EXPECT_EQ(moved.asSecFromMillenium(), 60.0);

    EXPECT_TRUE(reading(2024, 2, 7, 9) < reading(2024, 2, 7, 10));
    EXPECT_TRUE(reading(2024, 2, 6, 23) < reading(2024, 2, 7, 0));
    EXPECT_FALSE(reading(2024, 2, 7, 10) < reading(2024, 2, 7, 10));
}

TEST(TimeStamp, UtcReadings)
{
    struct Case {
        double ms;
        DateTime expected;
    };
    const Case cases[] = {
        {0.0, reading(2000, 1, 1)},
        {-86400.0, reading(1999, 12, 31)},
        {-0.25, reading(1999, 12, 31, 23, 59, 59, 750000)},
        {86399.5, reading(2000, 1, 1, 23, 59, 59, 500000)},
        {760611903.25, reading(2024, 2, 7, 9, 5, 3, 250000)},
        {1.0000007, reading(2000, 1, 1, 0, 0, 1, 1)}, // rounded to the nearest microsecond
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(TimeStamp::fromMilleniumSec(c.ms).utc()), show(c.expected)) << c.ms;
    EXPECT_VIMU_ERROR(TimeStamp::fromMilleniumSec(1e300).utc(), kInvalidArgument, "Wrong time");
    EXPECT_VIMU_ERROR(TimeStamp::fromMilleniumSec(std::nan("")).local(), kInvalidArgument, "Wrong time");
}

TEST(TimeStamp, NowIsTheWallClock)
{
    const TimeStamp now = TimeStamp::now();
    EXPECT_FALSE(now.isNull());
    EXPECT_LT(std::fabs(now - TimeStamp::fromTime_t(static_cast<long long>(std::time(nullptr)))), 60.0);
    const long long delta = TimeStamp::utcDeltaSecNow();
    EXPECT_GE(delta, -14 * 3600);
    EXPECT_LE(delta, 14 * 3600);
}

// ---- Text forms ----

TEST(DateTime, TextForms)
{
    const DateTime dt = reading(2024, 2, 7, 9, 5, 3, 250999);
    struct Case {
        int form;
        const char* expected;
    };
    const Case cases[] = {
        {Vimu::TimeDate, "09:05:03 07.02.2024"},
        {Vimu::IsoDateTime, "2024-02-07T09:05:03"},
        {Vimu::IsoDateTimeMs, "2024-02-07T09:05:03.250"},
        {Vimu::IsoDate, "2024-02-07"},
        {Vimu::IsoTime, "09:05:03"},
        {Vimu::IsoTimeMs, "09:05:03.250"},
        {Vimu::FileStamp, "2024-02-07_09.05.03"},
        {Vimu::AscTime, "Wed Feb  7 09:05:03 2024"},
        {Vimu::InternetTime, "Wed, 7 Feb 2024 09:05:03 GMT"},
        {9, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(dt.asString(static_cast<Vimu::TimeFormat>(c.form))), c.expected) << c.form;

    // The word forms normalise the reading first: 31 February 24:00 is 3 March.
    const DateTime overflow(Date(2024, Date::February, 31), Time(Time::EndOfDay));
    EXPECT_EQ(text(overflow.asString(Vimu::InternetTime)), "Sun, 3 Mar 2024 00:00:00 GMT");
    EXPECT_EQ(text(overflow.asString(Vimu::AscTime)), "Sun Mar  3 00:00:00 2024");
    EXPECT_EQ(text(reading(999, 1, 1).asString(Vimu::IsoDate)), "0999-01-01");
}

TEST(DateTime, WordFormsIgnoreTheLocalZone)
{
    // An Internet time is a UTC reading: the hour that the local zone skips in spring must
    // print as it is.
    VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
    EXPECT_EQ(text(reading(2024, 3, 31, 2, 30).asString(Vimu::InternetTime)), "Sun, 31 Mar 2024 02:30:00 GMT");
    EXPECT_EQ(text(reading(2024, 3, 31, 2, 30).asString(Vimu::AscTime)), "Sun Mar 31 02:30:00 2024");
}

TEST(Parse, TimeStamps)
{
    VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
    const TimeStamp utc = utcStamp(2024, 2, 7, 9, 5, 3);
    const TimeStamp local(reading(2024, 2, 7, 9, 5, 3), false);
    EXPECT_EQ(local - utc, -3600.0);

    EXPECT_EQ(TimeStamp::fromISOStr("2024-02-07T09:05:03Z"), utc);
    EXPECT_EQ(TimeStamp::fromISOStr("20240207T090503Z"), utc);
    EXPECT_EQ(TimeStamp::fromISOStr("2024-02-07 09:05:03"), local);
    EXPECT_EQ(TimeStamp::fromISOStr("2024-02-07T09:05:03+01:00"), local); // the offset is dropped
    EXPECT_EQ(TimeStamp::fromISOStr("2024-02-07T09:05:03.25Z") - utc, 0.25);
    EXPECT_EQ(TimeStamp::fromISOStr("2024-02-07T09:05:03z"), local); // only "Z" names UTC
    EXPECT_VIMU_ERROR(TimeStamp::fromISOStr("2024-02-07"), kFormatError, nullptr);
    EXPECT_VIMU_ERROR(TimeStamp::fromISOStr("2024-02-07Tnoon"), kFormatError, nullptr);
    EXPECT_VIMU_ERROR(TimeStamp::fromISOStr("2024-2-7T09:05"), kInvalidArgument, "setMonth");

    EXPECT_EQ(TimeStamp::fromInternetStr("Wed, 07 Feb 2024 09:05:03 GMT"), utc);
    EXPECT_EQ(TimeStamp::fromInternetStr("07 Feb 2024 09:05:03 UT"), utc);
    EXPECT_EQ(TimeStamp::fromInternetStr("7 feb 2024 09:05:03 Z"), utc);
    EXPECT_EQ(TimeStamp::fromInternetStr(utc.utc().asString(Vimu::InternetTime)), utc);
    struct Bad {
        const char* text;
        int code;
        const char* msg;
    };
    const Bad bad[] = {
        {"Wed, 07 Feb 2024 09:05:03 +0000", kFormatError, nullptr},
        {"Wed, 07 Feb 2024 09:05:03 gmt", kFormatError, nullptr},
        {"Wed, 07 Feb 2024 09:05:03", kFormatError, nullptr},
        {"Wed, 07 Fbr 2024 09:05:03 GMT", kFormatError, nullptr},
        {"Wed, 32 Feb 2024 09:05:03 GMT", kInvalidArgument, "setDay"},
        {"Wed, x7 Feb 2024 09:05:03 GMT", kFormatError, nullptr},
        {"Wed, 07 Feb 99 09:05:03 GMT", kInvalidArgument, "setYear"},
        {"Wed, 07 Feb 2024 25:05:03 GMT", kInvalidArgument, "setHour"},
    };
    for (const Bad& c : bad)
        EXPECT_VIMU_ERROR(TimeStamp::fromInternetStr(c.text), c.code, c.msg);

    EXPECT_EQ(TimeStamp::fromAsciStr("Wed Feb  7 09:05:03 2024", true), utc);
    EXPECT_EQ(TimeStamp::fromAsciStr("Xxx FEB 7 09:05:03 2024", false), local); // the weekday is not read
    EXPECT_EQ(TimeStamp::fromAsciStr(utc.utc().asString(Vimu::AscTime), true), utc);
    EXPECT_VIMU_ERROR(TimeStamp::fromAsciStr("Wed Feb 7 09:05:03", true), kFormatError, nullptr);
    EXPECT_VIMU_ERROR(TimeStamp::fromAsciStr("Wed Feb 7 09:05:03 2024 x", true), kFormatError, nullptr);
    EXPECT_VIMU_ERROR(TimeStamp::fromAsciStr("Wed Feb 0 09:05:03 2024", true), kInvalidArgument, "setDay");
    EXPECT_VIMU_ERROR(TimeStamp::fromAsciStr("Wed Feb 7 09:05:03 20x4", true), kFormatError, nullptr);
}

// The fields are cut out where they stand, counted in characters: a separator that is not
// 7-bit is skipped like any other, blanks around a field's digits are allowed, and the
// fraction scales to microseconds from the digits read (six at most).
TEST(Parse, TimeStampFieldsAreCountedInCharacters)
{
    const TimeStamp utc = utcStamp(2024, 2, 7, 9, 5, 3);
    EXPECT_EQ(TimeStamp::fromISOStr("2024\xc3\xa9" "02\xc3\xa9" "07T09:05:03Z"), utc);
    EXPECT_EQ(TimeStamp::fromISOStr("2024-02-07T09:05\xc3\xa9" "03Z"), utc);
    EXPECT_EQ(TimeStamp::fromISOStr("2024-02-07T 9:05:03Z"), utc);
    EXPECT_EQ(TimeStamp::fromISOStr("2024-02-07T09:05:03.5Z") - utc, 0.5);
    EXPECT_NEAR(TimeStamp::fromISOStr("2024-02-07T09:05:03.1234567Z") - utc, 0.123456, 1e-6);
    EXPECT_VIMU_ERROR(TimeStamp::fromISOStr("2024-02-07T09:05:03.Z"), kFormatError, nullptr);
    EXPECT_VIMU_ERROR(TimeStamp::fromISOStr("2024-02-07T"), kFormatError, nullptr);
    EXPECT_VIMU_ERROR(TimeStamp::fromISOStr("\xc3\xa9" "024-02-07T09:05:03Z"), 6005, "setYear");
}

// ---- Local readings across daylight-saving changes ----

TEST(LocalTime, OffsetsAcrossChanges)
{
    VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
    struct Case {
        TimeStamp at;
        long long delta;
        DateTime local;
    };
    const Case cases[] = {
        {utcStamp(2024, 1, 15, 12), 3600, reading(2024, 1, 15, 13)},
        {utcStamp(2024, 7, 1, 12), 7200, reading(2024, 7, 1, 14)},
        {utcStamp(2024, 3, 31, 0, 59, 59), 3600, reading(2024, 3, 31, 1, 59, 59)},
        {utcStamp(2024, 3, 31, 1), 7200, reading(2024, 3, 31, 3)},
        {utcStamp(2024, 10, 27, 0, 59, 59), 7200, reading(2024, 10, 27, 2, 59, 59)},
        {utcStamp(2024, 10, 27, 1), 3600, reading(2024, 10, 27, 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.at.utcDeltaSec(), c.delta) << show(c.at.utc());
        EXPECT_EQ(show(c.at.local()), show(c.local)) << show(c.at.utc());
    }
}

TEST(LocalTime, LocalReadingsToStamps)
{
    VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
    struct Case {
        DateTime local;
        TimeStamp expected;
    };
    // The readings within an hour of a change are the ones that a single look at the offset
    // gets wrong: that look lands on the other side of the change.
    const Case cases[] = {
        {reading(2024, 1, 15, 12), utcStamp(2024, 1, 15, 11)},
        {reading(2024, 7, 1, 12), utcStamp(2024, 7, 1, 10)},
        {reading(2024, 3, 31, 1, 30), utcStamp(2024, 3, 31, 0, 30)},
        {reading(2024, 3, 31, 3, 30), utcStamp(2024, 3, 31, 1, 30)},
        {reading(2024, 10, 27, 1, 30), utcStamp(2024, 10, 26, 23, 30)},
        {reading(2024, 10, 27, 3, 30), utcStamp(2024, 10, 27, 2, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(TimeStamp(c.local, false).utc()), show(c.expected.utc())) << show(c.local);
}

TEST(LocalTime, ReadingsComeBackInBothHemispheresOfOffsets)
{
    // Every quarter hour of both change days, in a zone east and a zone west of Greenwich:
    // the stamp of a local reading reads back as that reading (in the repeated autumn hour
    // either instant will do).
    struct Zone {
        const char* tz;
        int springMonth, springDay, autumnMonth, autumnDay;
    };
    const Zone zones[] = {{VimuTest::kZoneCET, 3, 31, 10, 27}, {VimuTest::kZoneEST, 3, 10, 11, 3}};
    for (const Zone& z : zones) {
        VimuTest::ScopedTZ zone(z.tz);
        for (const TimeStamp& day : {utcStamp(2024, z.springMonth, z.springDay), utcStamp(2024, z.autumnMonth, z.autumnDay)}) {
            for (int quarter = -8; quarter < 4 * 30; ++quarter) {
                TimeStamp at = day;
                at += quarter * 900.0;
                const DateTime local = at.local();
                EXPECT_EQ(show(TimeStamp(local, false).local()), show(local)) << z.tz << " " << show(at.utc());
            }
        }
        // A reading inside the spring gap names no instant; it lands on one side of the gap.
        const DateTime gap = reading(2024, 3, z.springDay, 2, 30);
        const DateTime landed = TimeStamp(gap, false).local();
        EXPECT_TRUE(landed.hour() == 1 || landed.hour() == 3) << z.tz << " " << show(landed);
        EXPECT_EQ(landed.minute(), 30) << z.tz;
    }
}

TEST(LocalTime, MicrosecondsAreCutDown)
{
    VimuTest::ScopedTZ zone("UTC0");
    EXPECT_EQ(TimeStamp::fromMilleniumSec(1.0000007).local().microSec(), 0);
    EXPECT_EQ(TimeStamp::fromMilleniumSec(1.0000007).utc().microSec(), 1);
    EXPECT_EQ(show(TimeStamp::fromMilleniumSec(-0.25).local()), show(reading(1999, 12, 31, 23, 59, 59, 750000)));
    // Just before a whole second stays in the second before.
    EXPECT_EQ(show(TimeStamp::fromMilleniumSec(-1e-7).local()), show(reading(1999, 12, 31, 23, 59, 59, 999999)));
    EXPECT_VIMU_ERROR(TimeStamp::fromTime_t(-62167219200LL).local(), kInvalidArgument, "setYear"); // year 0
}
