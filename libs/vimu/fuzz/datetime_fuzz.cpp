// Date, time and time-stamp parsing of arbitrary text: no input may crash, fail with an
// error other than the parsers' own, or parse into a value that does not read back.
//
// Input: the text, as UTF-8 (other bytes are refused by the String constructor).
#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/string.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

using Vimu::Date;
using Vimu::DateTime;
using Vimu::Time;
using Vimu::TimeStamp;

namespace {

// The failures a parser may report: a field out of range or an instant the platform cannot
// convert (6005), text of the wrong shape or a number that does not read (6008).
template <typename F> void parse(F&& f)
{
    try {
        f();
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeInvalidArgument && e.code() != Vimu::Error::codeFormatError)
            std::abort();
    }
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every text form of a reading, and its stamp back from the UTC reading.
void readBack(const TimeStamp& stamp)
{
    const DateTime utc = stamp.utc();
    for (int form = 0; form <= 9; ++form)
        parse([&] { utc.asString(static_cast<Vimu::TimeFormat>(form)); });
    parse([&] { stamp.local().asString(Vimu::IsoDateTimeMs); });
    // The parsers take years of any size; the readings must agree within the calendar's
    // four-digit years (where a stamp still holds its microseconds to some 30 us).
    if (!(std::fabs(stamp.asSecFromMillenium()) < 2.6e11))
        return;
    check(std::fabs(TimeStamp(utc, true) - stamp) < 1e-4);
    parse([&] {
        const TimeStamp back = TimeStamp::fromISOStr(utc.asString(Vimu::IsoDateTimeMs) + Vimu::String("Z"));
        check(std::fabs(back - stamp) < 2e-3);
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A zone with daylight saving, so that local readings cross its changes.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;
    // A copy of exactly the text, so that any read past it is caught by the sanitizer.
    std::vector<unsigned char> bytes(data, data + size);
    Vimu::String text;
    try {
        text = Vimu::String(bytes.data(), static_cast<int>(bytes.size()));
    } catch (const Vimu::Error&) {
        return 0;
    }

    parse([&] {
        const Date date = Date::fromISOStr(text);
        check(Date::fromISOStr(date.dateISOString()) == date);
        const int jdn = date.asJulianDay();
        check(jdn == 0 || Date::fromJulianDay(jdn).asJulianDay() == jdn);
    });
    parse([&] {
        const Time time = Time::fromISOStr(text);
        const Time back = Time::fromISOStr(time.timeISOString(true));
        check(back.hour() == time.hour() && back.minute() == time.minute() && back.second() == time.second()
              && back.microSec() == time.microSec() / 1000 * 1000);
    });
    parse([&] { readBack(TimeStamp::fromISOStr(text)); });
    parse([&] { readBack(TimeStamp::fromAsciStr(text, true)); });
    parse([&] { readBack(TimeStamp::fromAsciStr(text, false)); });
    parse([&] { readBack(TimeStamp::fromInternetStr(text)); });
    return 0;
}
