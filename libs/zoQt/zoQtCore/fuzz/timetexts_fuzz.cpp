// The readers of the value texts: work time typed by users, time codes, and moments given as
// seconds. The first byte picks the format, the next eight are a number of seconds, the rest
// is the text.
#include "zotimetexts.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    const int format = data[0] % 5 - 1;
    double seconds = 0;
    std::memcpy(&seconds, data + 1, sizeof seconds);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 9), static_cast<qsizetype>(size - 9));

    const QVariant minutes = hoursFromText(text, format, format == 3 ? 8.0 : -1.0);
    // What is read can always be written again.
    (void)hoursToText(minutes, format, 8.0);
    (void)hoursToText(seconds, format, seconds);
    (void)timecodeToFrames(text, seconds);
    (void)framesToTimecode(seconds, minutes);
    (void)framesToClockText(minutes, seconds);
    (void)timeFromHours(seconds);
    // A day read from a moment is that day's start.
    const QDateTime day = dateFromEpoch(seconds);
    if (day.isValid() && day != day.date().startOfDay())
        std::abort();
    (void)dateTimeFromEpoch(seconds);
    (void)startOfWeekFromEpoch(seconds);
    (void)durationFraction(static_cast<int>(data[1] | data[2] << 8));
    return 0;
}
