// Work-time texts, time codes, relative dates and the date helpers. The program runs this
// test also under LANG=C and under a locale with a decimal comma: the texts must not change.
#include "support/coretest.h"

#include "zoclock.h"
#include "zotimetexts.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

#include <time.h>

namespace {

class TimeTextsTest : public ::testing::Test {
protected:
    void SetUp() override { ZoCoreTest::app(); }
    void TearDown() override { ZoClock::release(); }
};

TEST_F(TimeTextsTest, HoursToTextInEachFormat)
{
    const struct {
        QVariant minutes;
        int format;
        double hoursPerDay;
        const char* text;
    } cases[] = {
        {90, 0, -1, "1.5"},           {90, 1, -1, "1 h 30 min"},  {90, 2, -1, "1 h 30 min"},
        {90, 3, 8, "0.19 d"},         {90, 3, -1, "1 h 30 min"},  {60, 1, -1, "1 h"},
        {60, 2, -1, "1 h 0 min"},     {1, 1, -1, "0 h"},          {1, 0, -1, "0"},
        {1.02, 2, -1, "0 h 0 min"},   {-30, 1, -1, "- 30 min"},   {-90, 0, -1, "- 1.5"},
        {480, 3, 8, "1.00 d"},        {45, -3, -1, "0.75"},       {100000, 0, -1, "1666.67"},
        {119.8, 1, -1, "2 h"},        {QVariant(), 1, -1, ""},    {QVariant(QMetaType(QMetaType::Int)), 1, -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hoursToText(c.minutes, c.format, c.hoursPerDay), QString::fromUtf8(c.text))
            << c.minutes.toString().toStdString() << " format " << c.format;
}

TEST_F(TimeTextsTest, HoursFromTextInEachFormat)
{
    const struct {
        const char* text;
        int format;
        double hoursPerDay;
        int minutes;
    } cases[] = {
        {"2 h", 1, -1, 120},     {"30 min", 1, -1, 30},  {"1.5", 1, -1, 90},     {"1 h 30 min", 1, -1, 90},
        {"1 h 30", 2, -1, 90},   {"abc", 1, -1, 0},      {"2", 3, 8, 960},       {"0.5 d", 3, 8, 240},
        {"  1.5 ", 0, -1, 90},   {"2 h", 3, -1, 120},    {"2", 3, -1, 120},      {"", 1, -1, 0},
        {"1e300", 1, -1, 0},     {"1 2 3 4 5", 1, -1, 0}, {"2 H", 1, -1, 2},
    };
    for (const auto& c : cases) {
        const QVariant value = hoursFromText(QString::fromUtf8(c.text), c.format, c.hoursPerDay);
        EXPECT_EQ(value.typeId(), QMetaType::Int) << c.text;
        EXPECT_EQ(value.toInt(), c.minutes) << c.text << " format " << c.format;
    }
}

TEST_F(TimeTextsTest, TimeFromHoursRoundsToTheMinute)
{
    EXPECT_EQ(timeFromHours(23.9), QTime(23, 54));
    EXPECT_EQ(timeFromHours(23.999), QTime(23, 59, 59));
    EXPECT_EQ(timeFromHours(24.0), QTime(23, 59, 59));
    EXPECT_EQ(timeFromHours(25.5), QTime(1, 30));
    EXPECT_EQ(timeFromHours(0), QTime(0, 0));
    EXPECT_EQ(timeFromHours(10.5 + 30.5 / 3600), QTime(10, 31));
    EXPECT_EQ(timeFromHours(10.5 + 29.5 / 3600), QTime(10, 30));
    EXPECT_FALSE(timeFromHours(std::numeric_limits<double>::quiet_NaN()).isValid());
}

TEST_F(TimeTextsTest, TimeCodes)
{
    EXPECT_EQ(framesToTimecode(100, 25), QStringLiteral("0:00:04:00f"));
    EXPECT_EQ(framesToTimecode((25 * 3600 + 61) * 25 + 3, 25), QStringLiteral("25:01:01:03f"));
    EXPECT_EQ(framesToTimecode(-1, 25), QStringLiteral("0:00:00:00"));
    EXPECT_EQ(framesToTimecode(5, 0), QStringLiteral("0:00:00:00"));
    EXPECT_EQ(framesToTimecode(1e300, 1e-300), QStringLiteral("0:00:00:00"));
    EXPECT_EQ(framesToClockText(30, 25), QStringLiteral("0:00:1,20"));
    EXPECT_EQ(framesToClockText(25 * 75, 25), QStringLiteral("0:01:15,0"));
    EXPECT_EQ(framesToClockText(-3, 25), QStringLiteral("0:00:00:00"));

    EXPECT_EQ(timecodeToFrames(QStringLiteral("0:00:04:01"), 25), 100);
    EXPECT_EQ(timecodeToFrames(QStringLiteral("1:00:00:01f"), 25), 90000);
    EXPECT_EQ(timecodeToFrames(QStringLiteral("0:00:04"), 25), -1);
    EXPECT_EQ(timecodeToFrames(QStringLiteral("0:0:0:0:0"), 25), -1);
    EXPECT_EQ(timecodeToFrames(QStringLiteral("99999999:0:0:0"), 1e9), -1);

    EXPECT_EQ(durationFraction(1500), QStringLiteral("3/2s"));
    EXPECT_EQ(durationFraction(2000), QStringLiteral("2s"));
    EXPECT_EQ(durationFraction(40), QStringLiteral("1/25s"));
    EXPECT_EQ(durationFraction(0), QStringLiteral("0s"));
    EXPECT_EQ(durationFraction(333), QStringLiteral("333/1000s"));
}

TEST_F(TimeTextsTest, RelativeDates)
{
    // A Wednesday noon.
    ZoClock::freeze(QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
    const QLocale locale = QLocale::system();
    const auto time = [&](const QDateTime& d) { return locale.toString(d.time(), QLocale::ShortFormat); };
    const auto date = [&](const QDateTime& d) { return locale.toString(d.date(), QLocale::ShortFormat); };
    const auto full = [&](const QDateTime& d) { return locale.toString(d, QLocale::ShortFormat); };

    const QDateTime yesterday(QDate(2024, 3, 12), QTime(14, 5));
    EXPECT_EQ(relativeDateText(yesterday, 1), QStringLiteral("yesterday ") + time(yesterday));
    const QDateTime today(QDate(2024, 3, 13), QTime(8, 0));
    EXPECT_EQ(relativeDateText(today, 2), QStringLiteral("today ") + time(today));
    const QDateTime tomorrow(QDate(2024, 3, 14), QTime(9, 0));
    EXPECT_EQ(relativeDateText(tomorrow, 1), QStringLiteral("tomorrow ") + time(tomorrow));
    const QDateTime later(QDate(2024, 3, 16), QTime(9, 0));
    EXPECT_EQ(relativeDateText(later, 2), QStringLiteral("3 days later ") + time(later));

    const QDateTime fourAgo(QDate(2024, 3, 9), QTime(14, 5));
    EXPECT_EQ(relativeDateText(fourAgo, 2), date(fourAgo));
    EXPECT_EQ(relativeDateText(fourAgo, 1), date(fourAgo) + QLatin1Char(' ') + time(fourAgo));
    EXPECT_EQ(relativeDateText(fourAgo, 0), full(fourAgo) + QStringLiteral(" (4 days ago ") + time(fourAgo) + ')');
    EXPECT_EQ(relativeDateText(fourAgo, 3), date(fourAgo) + QLatin1Char(' ') + time(fourAgo));
    const QDateTime farLater(QDate(2024, 4, 3), QTime(9, 0));
    EXPECT_EQ(relativeDateText(farLater, 0), full(farLater) + QStringLiteral(" (21 days later ") + time(farLater) + ')');
    EXPECT_EQ(relativeDateText(yesterday, 0), full(yesterday) + QStringLiteral(" (yesterday ") + time(yesterday) + ')');
    EXPECT_TRUE(relativeDateText(QDateTime(), 0).isEmpty());
}

TEST_F(TimeTextsTest, DatesAndStamps)
{
    const QDate day(2024, 3, 13);
    const Vimu::TimeStamp utcStamp = timeStampFromDayHours(static_cast<int>(day.toJulianDay()), 1.5, true);
    EXPECT_EQ(utcStamp.asTime_t(), QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + 5400);
    const Vimu::TimeStamp localStamp = timeStampFromDayHours(static_cast<int>(day.toJulianDay()), 2, false);
    EXPECT_EQ(localStamp.asTime_t(), day.startOfDay().toSecsSinceEpoch() + 7200);
    EXPECT_EQ(timeStampFromQDateTime(QDateTime(day, QTime(10, 20, 30, 999)), true).asTime_t(),
              QDateTime(day, QTime(10, 20, 30), Qt::UTC).toSecsSinceEpoch());

    const auto stampAt = [&](const QTime& time) {
        return Vimu::TimeStamp::fromTime_t(QDateTime(day, time).toSecsSinceEpoch());
    };
    EXPECT_EQ(dateTimeFromTimeStamp(stampAt(QTime(10, 20, 29))), QDateTime(day, QTime(10, 20)));
    EXPECT_EQ(dateTimeFromTimeStamp(stampAt(QTime(10, 20, 30))), QDateTime(day, QTime(10, 21)));
    EXPECT_FALSE(dateTimeFromTimeStamp(Vimu::TimeStamp()).isValid());

    const QDateTime wednesday(day, QTime(10, 0));
    EXPECT_EQ(mondayOf(wednesday), QDateTime(QDate(2024, 3, 11), QTime(10, 0)));
    const QDateTime week = startOfWeek(wednesday);
    EXPECT_EQ(week.time(), QTime(0, 0));
    EXPECT_EQ(week.date().dayOfWeek(), firstDayOfWeek());
    EXPECT_LE(week.date(), day);
    EXPECT_GT(week.date().addDays(7), day);
    EXPECT_EQ(startOfWeek(week), week);
    EXPECT_EQ(startOfWeekFromEpoch(static_cast<double>(wednesday.toSecsSinceEpoch())), week);

    EXPECT_EQ(dateFromEpoch(static_cast<double>(wednesday.toSecsSinceEpoch())), day.startOfDay());
    EXPECT_EQ(dayStartToEpoch(day), static_cast<double>(day.startOfDay().toSecsSinceEpoch()));
    EXPECT_EQ(dateTimeToEpoch(wednesday), static_cast<double>(wednesday.toSecsSinceEpoch()));
    EXPECT_EQ(dateTimeFromEpoch(1000.9).toSecsSinceEpoch(), 1000);
    EXPECT_FALSE(dateTimeFromEpoch(std::numeric_limits<double>::infinity()).isValid());
    EXPECT_FALSE(dateFromEpoch(std::nan("")).isValid());
}

// Around daylight-saving changes the rounding works on the instant: the wall time after the
// spring change and both passes through the repeated autumn hour keep their instants.
TEST_F(TimeTextsTest, StampsAcrossDaylightSavingChanges)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    const auto utc = [](int month, int day, const QTime& time) {
        return QDateTime(QDate(2026, month, day), time, Qt::UTC).toSecsSinceEpoch();
    };
    const struct {
        qint64 instant;
        qint64 rounded;
        const char* wall;
    } cases[] = {
        // 10:20:29 CEST on the day the clocks went forward.
        {utc(3, 29, QTime(8, 20, 29)), utc(3, 29, QTime(8, 20)), "2026-03-29 10:20"},
        {utc(3, 29, QTime(0, 59, 30)), utc(3, 29, QTime(1, 0)), "2026-03-29 03:00"},
        // 02:30 CEST and 02:30 CET, an hour apart, on the day the clocks went back.
        {utc(10, 25, QTime(0, 30, 10)), utc(10, 25, QTime(0, 30)), "2026-10-25 02:30"},
        {utc(10, 25, QTime(1, 30, 10)), utc(10, 25, QTime(1, 30)), "2026-10-25 02:30"},
        {utc(10, 25, QTime(23, 59, 45)), utc(10, 26, QTime(0, 0)), "2026-10-26 01:00"},
    };
    for (const auto& c : cases) {
        const QDateTime got = dateTimeFromTimeStamp(Vimu::TimeStamp::fromTime_t(c.instant));
        EXPECT_EQ(got.toSecsSinceEpoch(), c.rounded) << c.wall;
        EXPECT_EQ(got.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QString::fromLatin1(c.wall));
    }
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST_F(TimeTextsTest, NowRoundedUpToTheMinute)
{
    ZoClock::freeze(QDateTime(QDate(2024, 3, 13), QTime(12, 0, 30, 250)));
    EXPECT_EQ(nowRoundedToMinute(), QDateTime(QDate(2024, 3, 13), QTime(12, 1)));
    ZoClock::freeze(QDateTime(QDate(2024, 3, 13), QTime(23, 59, 30)));
    EXPECT_EQ(nowRoundedToMinute(), QDateTime(QDate(2024, 3, 14), QTime(0, 0)));
    ZoClock::freeze(QDateTime(QDate(2024, 3, 13), QTime(12, 0, 0, 400)));
    EXPECT_EQ(nowRoundedToMinute(), QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
}

} // namespace
