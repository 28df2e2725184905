// Dates, times of day and time stamps.
#include <vimu/datetime.h>

#include <vimu/error.h>
#include <vimu/strcompare.h>
#include <vimu/stringreader.h>
#include <vimu/strnumber.h>

#include "text/numconv_p.h"
#include "text/strutil_p.h"
#include "platform/calendar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <list>

namespace Vimu {

namespace {

// Unix time of the millennium (2000-01-01 00:00:00 UTC).
constexpr long long kMillenniumUnix = 946684800;
// FILETIME of the millennium, and of the Unix epoch.
constexpr long long kMillenniumFTime = 125911584000000000LL;
constexpr long long kUnixFTime = 116444736000000000LL;
// Julian Day Number of 2000-01-01.
constexpr long long kMillenniumJdn = 2451545;
// The first day of the Gregorian calendar.
constexpr long long kGregorianStartJdn = 2299161;

const char* const kWeekDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

Error wrongTime()
{
    return Error(Error::codeInvalidArgument, "Wrong time");
}

Error badTimeArguments()
{
    return Error(Error::codeInvalidArgument, "Bad argument value for Time(int h, int m, int s, int microSec)");
}

// Floors a double into whole seconds that a 64-bit count can hold; false for NaN and for
// instants far outside any calendar (more than about 290 billion years away).
bool floorToSeconds(double ms, long long& out) noexcept
{
    const double f = std::floor(ms);
    if (!(f >= -9.0e18 && f <= 9.0e18))
        return false;
    out = static_cast<long long>(f);
    return true;
}

// The check of setDay, for the text forms that read the day before the other fields.
int checkedDay(int day)
{
    if (day < 1 || day > 31)
        throw errInvalidArgument("setDay");
    return day;
}

// A piece of a text, read in place: the readers below cut fields out of a time text by
// moving these bounds instead of copying each field into a string of its own. Positions
// and counts are in characters, as String::mid takes them.
struct TextPiece {
    const unsigned char* data;
    StrCur size;

    static TextPiece of(const String& text) { return {text.constData(), text.isNull() ? StrCur() : text.size()}; }

    int chars() const { return size.chars(); }
    // As String::mid: a start before 0 is 0, a count past the end or negative takes the rest.
    TextPiece mid(int from, int count = -1) const
    {
        StrCur start;
        StrCur length;
        if (!Internal::midRange(data, size, from, count, start, length))
            return {data, StrCur()};
        return {data + start.bytes(), length};
    }
    TextPiece left(int count) const { return mid(0, count); }
    // The character position of the first `c`, negative when there is none.
    StrCur indexOf(char c) const { return Internal::indexOf(data, size, Char(c), StrCur(), true); }
};

// Reads `count` characters from `from` as a decimal field. Text that is not wholly a number,
// or no text at all, reads as 0 and clears `allNumbers`.
int readField(const TextPiece& text, int from, int count, bool& allNumbers)
{
    const TextPiece field = text.mid(from, count);
    if (field.chars() <= 0) {
        allNumbers = false;
        return 0;
    }
    bool ok = false;
    const int value = Internal::toInt(field.data, field.size, 10, &ok, false);
    if (!ok)
        allNumbers = false;
    return ok ? value : 0;
}

// The date of "YYYY-MM-DD" or "YYYYMMDD".
Date readDate(const TextPiece& text)
{
    int monthAt = 0;
    int dayAt = 0;
    switch (text.chars()) {
    case 10:
        monthAt = 5;
        dayAt = 8;
        break;
    case 8:
        monthAt = 4;
        dayAt = 6;
        break;
    default:
        throw errFormatError();
    }
    // A field that is no number reads as 0, which its setter refuses.
    bool allNumbers = true;
    Date date;
    date.setYear(readField(text, 0, 4, allNumbers));
    date.setMonth(static_cast<Date::Month>(readField(text, monthAt, 2, allNumbers)));
    date.setDay(readField(text, dayAt, 2, allNumbers));
    return date;
}

// The time of "hh:mm[:ss[.ffffff]]", "hhmmss" or "hhmm"; a zone offset after it is cut off.
Time readTime(const TextPiece& text)
{
    if (text.chars() < 4)
        throw errFormatError();
    // A zone offset after the time is not ours to apply: the caller's reading stays local.
    TextPiece rest = text;
    StrCur cut = text.indexOf('+');
    if (!~cut)
        cut = text.indexOf('-');
    if (~cut)
        rest = text.left(cut.chars());
    const int length = rest.chars();

    bool allNumbers = true;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int fraction = 0;
    int fractionDigits = 6;
    if (~rest.indexOf(':')) {
        hour = readField(rest, 0, 2, allNumbers);
        minute = readField(rest, 3, 2, allNumbers);
        if (length >= 6)
            second = readField(rest, 6, 2, allNumbers);
        const StrCur dot = rest.indexOf('.');
        if (~dot) {
            const TextPiece digits = rest.mid(dot.chars() + 1, 6);
            fractionDigits = digits.chars();
            fraction = readField(digits, 0, 6, allNumbers);
        }
    } else if (length == 6) {
        hour = readField(rest, 0, 2, allNumbers);
        minute = readField(rest, 2, 2, allNumbers);
        second = readField(rest, 4, 2, allNumbers);
    } else if (length == 4) {
        hour = readField(rest, 0, 2, allNumbers);
        minute = readField(rest, 2, 2, allNumbers);
    } else {
        throw errFormatError();
    }

    // ".5" means half a second: the digits read scale up to microseconds. At most six
    // digits are read, so the scaled value stays below a second.
    for (int i = fractionDigits; i < 6; ++i)
        fraction *= 10;
    Time time;
    time.setHour(hour);
    time.setMinute(minute);
    time.setSecond(second);
    time.setMicroSec(fraction);
    if (!allNumbers)
        throw errFormatError();
    return time;
}

// The month of a three-letter name, in any case; 0 when it names none.
int monthOfName(const String& name)
{
    for (int i = 0; i < 12; ++i)
        if (name.compare(String(kMonthNames[i]), false) == 0)
            return i + 1;
    return 0;
}

// Both text forms that name a month and a day in words share the field rules: day and year
// must be whole numbers, the day 1..31, the year 100 or later.
DateTime readingOfWords(const String& dayText, const String& monthText, const String& yearText,
                        const String& timeText)
{
    const int month = monthOfName(monthText);
    if (!month)
        throw errFormatError();
    const int day = checkedDay(dayText.asInt());
    const Time time = Time::fromISOStr(timeText);
    const int year = yearText.asInt();
    Date date;
    date.setYear(year);
    date.setMonth(static_cast<Date::Month>(month));
    date.setDay(day);
    return DateTime(date, time);
}

// The text cut at blanks, empty parts dropped.
std::list<String> words(const String& text)
{
    return text.split(Char(' '), String::SkipEmptyParts);
}

// Gregorian Julian Day Number of the fields (Fliegel and Van Flandern), in 64 bits so that
// no field value can overflow it.
long long gregorianJdn(long long year, long long month, long long day) noexcept
{
    const long long a = (month - 14) / 12;
    return day - 32075 + 1461 * (year + 4800 + a) / 4 + 367 * (month - 2 - 12 * a) / 12
        - 3 * ((year + 4900 + a) / 100) / 4;
}

long long julianJdn(long long year, long long month, long long day) noexcept
{
    const long long a = (14 - month) / 12;
    const long long y = year + 4800 - a;
    const long long m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
}

// Seconds since the millennium of a reading taken as UTC.
double utcSecondsOf(const DateTime& dt) noexcept
{
    const long long days = static_cast<long long>(dt.asJulianDay()) - kMillenniumJdn;
    const long long whole = (static_cast<long long>(dt.minute()) * 60 + static_cast<long long>(dt.hour()) * 3600)
        + dt.second();
    return static_cast<double>(days * 86400) + (static_cast<double>(whole) + dt.microSec() * 1e-6);
}

// The reading of the platform as a broken-down time: fields through the checks of the
// setters.
DateTime readingOf(const std::tm& tm)
{
    Date date;
    date.setYear(tm.tm_year + 1900);
    date.setMonth(static_cast<Date::Month>(tm.tm_mon + 1));
    date.setDay(tm.tm_mday);
    Time time;
    time.setHour(tm.tm_hour);
    time.setMinute(tm.tm_min);
    time.setSecond(tm.tm_sec);
    return DateTime(date, time);
}

// The local offset of the zone (local minus UTC) at Unix time t.
long long offsetAt(long long t)
{
    std::tm local{};
    std::tm utc{};
    long long l = 0;
    long long u = 0;
    if (!Platform::localReading(t, local) || !Platform::utcReading(t, utc)
        || !Platform::secondsOfUtcReading(local, l) || !Platform::secondsOfUtcReading(utc, u))
        throw wrongTime();
    return l - u;
}

long long offsetAtMs(double ms)
{
    long long t = 0;
    if (!floorToSeconds(ms, t))
        throw wrongTime();
    return offsetAt(t + kMillenniumUnix);
}

} // namespace

// ---- Date ----

Date::Date(const DateTime& dt) noexcept : Date(static_cast<const Date&>(dt)) {}

Date& Date::setDay(int day)
{
    zDay = checkedDay(day);
    return *this;
}

Date& Date::setMonth(Month month)
{
    if (month < January || month > December)
        throw errInvalidArgument("setMonth");
    zMonth = month;
    return *this;
}

Date& Date::setYear(int year)
{
    if (year < 100)
        throw errInvalidArgument("setYear");
    zYear = year;
    return *this;
}

int Date::asJulianDay() const noexcept
{
    auto before = [this](int y, int m, int d) {
        return zYear != y ? zYear < y : zMonth != m ? zMonth < m : zDay < d;
    };
    if (!before(1582, 10, 15))
        return static_cast<int>(gregorianJdn(zYear, zMonth, zDay));
    if (before(1582, 10, 5))
        return static_cast<int>(julianJdn(zYear, zMonth, zDay));
    return 0;
}

Date Date::fromJulianDay(int jdn) noexcept
{
    const long long j = jdn;
    if (j >= kGregorianStartJdn) {
        long long l = j + 68569;
        const long long n = 4 * l / 146097;
        l = l - (146097 * n + 3) / 4;
        const long long i = 4000 * (l + 1) / 1461001;
        l = l - 1461 * i / 4 + 31;
        const long long k = 80 * l / 2447;
        const long long day = l - 2447 * k / 80;
        l = k / 11;
        const long long month = k + 2 - 12 * l;
        const long long year = 100 * (n - 49) + i + l;
        return Date(static_cast<int>(year), static_cast<Month>(month), static_cast<int>(day));
    }
    const long long c = j + 32082;
    const long long d = (4 * c + 3) / 1461;
    const long long e = c - 1461 * d / 4;
    const long long m = (5 * e + 2) / 153;
    const long long day = e - (153 * m + 2) / 5 + 1;
    const long long month = m + 3 - 12 * (m / 10);
    long long year = d - 4800 + m / 10;
    // The era has no year 0: 1 BC follows 1 AD.
    if (year <= 0)
        --year;
    return Date(static_cast<int>(year), static_cast<Month>(month), static_cast<int>(day));
}

Date::WeekDay Date::weekDay() const noexcept
{
    // JDN 0 was a Monday.
    const long long r = gregorianJdn(zYear, zMonth, zDay) % 7;
    return static_cast<WeekDay>(r < 0 ? r + 7 : r);
}

String Date::dateISOString() const
{
    return String("%1-%2-%3").a(zYear, "%04d").a(zMonth, "%02d").a(zDay, "%02d");
}

Date Date::fromISOStr(const String& text) { return readDate(TextPiece::of(text)); }

bool Date::operator<(const Date& o) const noexcept
{
    if (zYear != o.zYear)
        return zYear < o.zYear;
    if (zMonth != o.zMonth)
        return zMonth < o.zMonth;
    return zDay < o.zDay;
}

// ---- Time ----

Time::Time(int h, int m, int s, int microSec) : zHour(h), zMinute(m), zSecond(s), zMicroSec(microSec)
{
    if (h < 0 || h > 24 || m < 0 || m > 59 || s < 0 || s > 59 || (h < 24 && (microSec < 0 || microSec > 999999)))
        throw badTimeArguments();
    if (h == 24)
        zMinute = zSecond = zMicroSec = 0;
}

Time::Time(SpecialTime special) noexcept : Time()
{
    switch (special) {
    case Noon:
        zHour = 12;
        break;
    case LastOfDay:
        zHour = 23;
        zMinute = 59;
        zSecond = 59;
        zMicroSec = 999999;
        break;
    case EndOfDay:
        zHour = 24;
        break;
    default:
        break;
    }
}

Time::Time(const DateTime& dt) noexcept : Time(static_cast<const Time&>(dt)) {}

Time& Time::setHour(int hour)
{
    if (hour < 0 || hour > 23)
        throw errInvalidArgument("setHour");
    zHour = hour;
    return *this;
}

Time& Time::setMinute(int minute)
{
    if (minute < 0 || minute > 59)
        throw errInvalidArgument("setMinute");
    zMinute = minute;
    return *this;
}

Time& Time::setSecond(int second)
{
    if (second < 0 || second > 59)
        throw errInvalidArgument("setSecond");
    zSecond = second;
    return *this;
}

Time& Time::setMicroSec(int microSec)
{
    if (microSec < 0 || microSec > 999999)
        throw errInvalidArgument("setMicroSec");
    zMicroSec = microSec;
    return *this;
}

double Time::asSecFromMidnight() const noexcept
{
    const long long whole = (static_cast<long long>(zMinute) * 60 + static_cast<long long>(zHour) * 3600) + zSecond;
    return static_cast<double>(whole) + zMicroSec * 1e-6;
}

Time Time::fromSecFromMidnight(double x)
{
    // The small addends absorb the representation error of values meant to be whole.
    const double hours = std::trunc(x / 3600.0 + 1e-12);
    if (!(hours >= 0.0 && hours <= 24.0))
        throw badTimeArguments();
    const int hour = static_cast<int>(hours);
    double r = std::max(0.0, x) - hour * 3600.0;
    const int minute = std::min(59, static_cast<int>(std::max(0.0, std::trunc(r / 60.0 + 1e-10))));
    r = std::max(0.0, r - minute * 60.0);
    const int second = std::min(59, static_cast<int>(std::trunc(r + 1e-8)));
    const double fraction = std::max(0.0, r - second) * 1e6 + 0.5;
    const int microSec = fraction >= 999999.0 ? 999999 : static_cast<int>(fraction);
    return Time(hour, minute, second, microSec);
}

String Time::timeISOString(bool withMilliseconds) const
{
    String text = String(withMilliseconds ? "%1:%2:%3.%4" : "%1:%2:%3")
                      .a(zHour, "%02d")
                      .a(zMinute, "%02d")
                      .a(zSecond, "%02d");
    return withMilliseconds ? text.a(zMicroSec / 1000, "%03d") : text;
}

Time Time::fromISOStr(const String& text) { return readTime(TextPiece::of(text)); }

bool Time::operator<(const Time& o) const noexcept
{
    if (zHour != o.zHour)
        return zHour < o.zHour;
    if (zMinute != o.zMinute)
        return zMinute < o.zMinute;
    if (zSecond != o.zSecond)
        return zSecond < o.zSecond;
    return zMicroSec < o.zMicroSec;
}

// ---- DateTime ----

bool DateTime::operator<(const DateTime& o) const noexcept
{
    const Date& d = *this;
    const Date& od = o;
    if (d != od)
        return d < od;
    return static_cast<const Time&>(*this) < static_cast<const Time&>(o);
}

String DateTime::asString(TimeFormat form) const
{
    const auto dateTimeText = [this](const char* pattern, bool withMs) {
        String text = String(pattern)
                          .a(year(), "%04d")
                          .a(static_cast<int>(month()), "%02d")
                          .a(day(), "%02d")
                          .a(hour(), "%02d")
                          .a(minute(), "%02d")
                          .a(second(), "%02d");
        return withMs ? text.a(microSec() / 1000, "%03d") : text;
    };
    switch (form) {
    case TimeDate:
        return dateTimeText("%4:%5:%6 %3.%2.%1", false);
    case IsoDateTime:
        return dateTimeText("%1-%2-%3T%4:%5:%6", false);
    case IsoDateTimeMs:
        return dateTimeText("%1-%2-%3T%4:%5:%6.%7", true);
    case IsoDate:
        return dateISOString();
    case IsoTime:
        return timeISOString(false);
    case IsoTimeMs:
        return timeISOString(true);
    case FileStamp:
        return dateTimeText("%1-%2-%3_%4.%5.%6", false);
    case AscTime:
    case InternetTime:
        break;
    default:
        return String("");
    }

    // The word forms print the weekday, so the reading is normalised first (31 February
    // becomes March, 24:00 the next day). The normalisation takes the fields as UTC: a
    // local normalisation would move readings inside a daylight-saving gap by an hour.
    if (year() < INT_MIN + 1900 || month() < INT_MIN + 1)
        throw wrongTime();
    std::tm tm{};
    tm.tm_year = year() - 1900;
    tm.tm_mon = static_cast<int>(month()) - 1;
    tm.tm_mday = day();
    tm.tm_hour = hour();
    tm.tm_min = minute();
    tm.tm_sec = second();
    tm.tm_isdst = -1;
    long long t = 0;
    if (!Platform::secondsOfUtcReading(tm, t) || !Platform::utcReading(t, tm))
        throw wrongTime();

    if (form == AscTime) {
        char text[26];
        if (!Platform::ascTimeText(tm, text))
            throw errInvalidArgument();
        String result(text);
        return result.trimEOL();
    }
    // tm counts weekdays from Sunday.
    const int weekDay = (tm.tm_wday + 6) % 7;
    String text = String("%1, %2 %3 %4 ").a(String(kWeekDayNames[weekDay])).a(tm.tm_mday).a(String(kMonthNames[tm.tm_mon]))
                      .a(tm.tm_year + 1900);
    text << Time(tm.tm_hour, tm.tm_min, tm.tm_sec, 0).timeISOString(false) << " GMT";
    return text;
}

// ---- TimeStamp ----

TimeStamp::TimeStamp(const DateTime& dt, bool isUtc) : zMs(utcSecondsOf(dt))
{
    if (isUtc)
        return;
    // The offset in force where the local reading lies. A first guess takes the offset at
    // the reading read as UTC; near a daylight-saving change that instant lies on the other
    // side of the change, so the offset is taken again at the instant the guess gives.
    const double asUtc = zMs;
    const long long guess = offsetAtMs(asUtc);
    zMs = asUtc - static_cast<double>(offsetAtMs(asUtc - static_cast<double>(guess)));
}

TimeStamp TimeStamp::now()
{
    long long seconds = 0;
    int milliseconds = 0;
    Platform::wallClock(seconds, milliseconds);
    return TimeStamp(static_cast<double>(seconds - kMillenniumUnix) + milliseconds * 1e-3);
}

TimeStamp TimeStamp::fromTime_t(long long t) noexcept
{
    // In integers where that cannot overflow, so that whole seconds stay exact.
    if (t >= -9000000000000000000LL)
        return TimeStamp(static_cast<double>(t - kMillenniumUnix));
    return TimeStamp(static_cast<double>(t) - static_cast<double>(kMillenniumUnix));
}

long long TimeStamp::asTime_t() const
{
    xCheckNull();
    long long t = 0;
    if (!floorToSeconds(zMs, t))
        return Internal::truncToInt64(zMs);
    return t + kMillenniumUnix;
}

TimeStamp TimeStamp::fromFTime(long long ft, bool wholeSeconds) noexcept
{
    // The difference in 128 bits: every 64-bit FILETIME has one.
    const __int128 ticks = static_cast<__int128>(ft) - kMillenniumFTime;
    double seconds = static_cast<double>(ticks) * 1e-7;
    if (wholeSeconds)
        seconds = std::floor(seconds);
    return TimeStamp(seconds);
}

long long TimeStamp::asFTime() const
{
    xCheckNull();
    // The ticks since the Unix epoch first, the large constant added in integers: a double
    // holding the sum would lose the last digits.
    const long long ticks = Internal::truncToInt64((zMs + static_cast<double>(kMillenniumUnix)) * 1e7);
    if (ticks > 0x7FFFFFFFFFFFFFFFLL - kUnixFTime)
        return static_cast<long long>(0x8000000000000000ull);
    return kUnixFTime + ticks;
}

TimeStamp TimeStamp::fromLocalDateTime(const DateTime& dt, long long offsetSeconds)
{
    return TimeStamp(utcSecondsOf(dt) - static_cast<double>(offsetSeconds));
}

DateTime TimeStamp::local() const
{
    xCheckNull();
    long long t = 0;
    if (!floorToSeconds(zMs, t))
        throw wrongTime();
    std::tm tm{};
    if (!Platform::localReading(t + kMillenniumUnix, tm))
        throw wrongTime();
    DateTime dt = readingOf(tm);
    // The part of the second past the floored second: cut down, so that an instant just
    // before a whole second never reads as that second.
    const double fraction = (zMs - std::floor(zMs)) * 1e6;
    dt.setMicroSec(fraction >= 999999.0 ? 999999 : static_cast<int>(fraction));
    return dt;
}

DateTime TimeStamp::utc() const
{
    xCheckNull();
    const double days = std::floor(zMs / 86400.0);
    // Beyond this the Julian Day Number leaves 32 bits.
    if (!(days >= -2000000000.0 && days <= 2000000000.0))
        throw wrongTime();
    const Date date = Date::fromJulianDay(static_cast<int>(days) + static_cast<int>(kMillenniumJdn));
    const Time time = Time::fromSecFromMidnight(zMs - days * 86400.0);
    return DateTime(date, time);
}

long long TimeStamp::utcDeltaSec() const
{
    xCheckNull();
    return offsetAtMs(zMs);
}

long long TimeStamp::utcDeltaSecNow()
{
    return offsetAt(Platform::wallClockSeconds());
}

TimeStamp TimeStamp::fromISOStr(const String& text)
{
    const TextPiece whole = TextPiece::of(text);
    StrCur sep = whole.indexOf('T');
    if (!~sep)
        sep = whole.indexOf(' ');
    if (!~sep)
        throw errFormatError();
    const TextPiece datePart = whole.left(sep.chars());
    TextPiece timePart = whole.mid(sep.chars() + 1);
    bool isUtc = false;
    if (timePart.size.bytes() > 0 && timePart.data[timePart.size.bytes() - 1] == 'Z') {
        timePart.size -= StrCur(1);
        isUtc = true;
    }
    const Time time = readTime(timePart);
    const Date date = readDate(datePart);
    return TimeStamp(DateTime(date, time), isUtc);
}

TimeStamp TimeStamp::fromAsciStr(const String& text, bool isUtc)
{
    const std::list<String> parts = words(text);
    if (parts.size() != 5)
        throw errFormatError();
    auto it = parts.begin();
    ++it; // the weekday follows from the date
    const String& monthText = *it++;
    const String& dayText = *it++;
    const String& timeText = *it++;
    const String& yearText = *it;
    return TimeStamp(readingOfWords(dayText, monthText, yearText, timeText), isUtc);
}

TimeStamp TimeStamp::fromInternetStr(const String& text)
{
    String rest = text;
    const StringReader comma = text.indexOf(Char(','));
    if (comma.is())
        rest = text.mid(comma.chars() + 1);
    const std::list<String> parts = words(rest);
    if (parts.size() != 5)
        throw errFormatError();
    auto it = parts.begin();
    const String& dayText = *it++;
    const String& monthText = *it++;
    const String& yearText = *it++;
    const String& timeText = *it++;
    const String& zone = *it;
    if (zone != String("UT") && zone != String("GMT") && zone != String("Z"))
        throw errFormatError();
    return TimeStamp(readingOfWords(dayText, monthText, yearText, timeText), true);
}

bool TimeStamp::operator==(const TimeStamp& o) const noexcept
{
    if (isNull() || o.isNull())
        return isNull() && o.isNull();
    return zMs == o.zMs;
}

bool TimeStamp::operator<(const TimeStamp& o) const
{
    xCheckNull();
    o.xCheckNull();
    return zMs < o.zMs;
}

bool TimeStamp::operator<=(const TimeStamp& o) const
{
    xCheckNull();
    o.xCheckNull();
    return zMs <= o.zMs;
}

bool TimeStamp::operator>(const TimeStamp& o) const
{
    xCheckNull();
    o.xCheckNull();
    return zMs > o.zMs;
}

bool TimeStamp::operator>=(const TimeStamp& o) const
{
    xCheckNull();
    o.xCheckNull();
    return zMs >= o.zMs;
}

int TimeStamp::cmp(const TimeStamp& a, const TimeStamp& b, double tolerance)
{
    a.xCheckNull();
    b.xCheckNull();
    const double d = a.zMs - b.zMs;
    if (tolerance * tolerance > d * d)
        return 0;
    return d < 0 ? -1 : 1;
}

void TimeStamp::xCheckNull() const
{
    if (isNull())
        throw errObjectIsClosed("TimeStamp object is NULL");
}

} // namespace Vimu
