// Quarter-hour masks of work schedules and their intervals.
#include "scheduleweek.h"

#include <bitset>
#include <cmath>

namespace {

constexpr double tiny = 1e-16;
constexpr int quartersPerDay = 96;
constexpr int weekBits = 7 * quartersPerDay;

bool near(double a, double b)
{
    return (a - b) * (a - b) < tiny;
}

} // namespace

int scheduleRound(double value)
{
    const double base = std::floor(value);
    return static_cast<int>(base) + (value - base > 0.5 ? 1 : 0);
}

ScheduleDayMask ScheduleDayMask::fromQuarters(int n)
{
    if (n <= 0)
        return empty();
    ScheduleDayMask m = empty();
    m.low = n >= 32 ? ~uint32_t(0) : (uint32_t(1) << n) - 1;
    const int rest = n - 32;
    if (rest > 0)
        m.high = rest >= 64 ? ~uint64_t(0) : (uint64_t(1) << rest) - 1;
    return m;
}

ScheduleDayMask ScheduleDayMask::later(int n) const
{
    if (n <= 0)
        return *this;
    if (n >= quartersPerDay)
        return empty();
    using Bits = unsigned __int128;
    const Bits all = (Bits(1) << quartersPerDay) - 1;
    const Bits value = ((Bits(low) | (Bits(high) << 32)) << n) & all;
    return ScheduleDayMask(static_cast<uint32_t>(value), static_cast<uint64_t>(value >> 32));
}

ScheduleDayMask ScheduleDayMask::fromRange(double a, double b)
{
    if (near(a, b))
        return empty();
    const int length = scheduleRound((b - a) * quartersPerDay);
    const int start = scheduleRound(a * quartersPerDay);
    const ScheduleDayMask m = fromQuarters(std::min(length, quartersPerDay));
    return start > 0 ? m.later(start) : m;
}

QList<double> scheduleDayIntervals(const ScheduleDayMask& mask, double day)
{
    QList<double> out;
    int open = -1;
    for (int i = 0; i < quartersPerDay; ++i) {
        if (mask.quarter(i)) {
            if (open < 0)
                open = i;
        } else if (open >= 0) {
            out << day + open * 0.25 / 24 << day + i * 0.25 / 24;
            open = -1;
        }
    }
    if (open >= 0)
        out << day + open * 0.25 / 24 << day + 1;
    return out;
}

ScheduleWeekIntervals scheduleWeekIntervals(const ScheduleWeekDays& week)
{
    ScheduleWeekIntervals out;
    out.id = week.id;
    out.firstDate = week.firstDate;
    if (!week.firstDate.isValid())
        return out;
    for (int i = 0; i < 7; ++i) {
        QList<double> day = scheduleDayIntervals(week.days[i], i);
        // A run that ends at midnight and one that starts there are one interval.
        if (!out.boundaries.isEmpty() && !day.isEmpty() && near(out.boundaries.last(), day.first())) {
            out.boundaries.removeLast();
            day.removeFirst();
        }
        out.boundaries.append(day);
    }
    return out;
}

void ScheduleWeekDays::applyIntervals(const QList<double>& boundaries, bool set)
{
    if (boundaries.isEmpty())
        return;
    if (set && !firstDate.isValid())
        days.fill(ScheduleDayMask::empty());
    const auto apply = [&](int k, const ScheduleDayMask& m) {
        if (k < 0 || k > 6)
            return;
        if (set)
            days[k] |= m;
        else
            days[k] &= ~m;
    };
    for (int i = 0; i + 1 < boundaries.size(); i += 2) {
        const double f = boundaries[i];
        const double g = boundaries[i + 1];
        const int j = static_cast<int>(std::floor(f));
        int e = static_cast<int>(std::floor(g));
        if (near(std::floor(g), g))
            --e;
        if (e <= j) {
            apply(j, ScheduleDayMask::fromRange(f - j, g - j));
            continue;
        }
        for (int k = j; k <= e; ++k)
            apply(k, ScheduleDayMask::fromRange(f - k, 1));
    }
}

ScheduleWeekDays ScheduleWeekDays::shifted(double hours) const
{
    ScheduleWeekDays out(id, firstDate);
    out.days = days;
    if (hours * hours < tiny)
        return out;
    const int n = scheduleRound(std::fabs(hours) * 4) % weekBits;
    if (n == 0)
        return out;
    std::bitset<weekBits> bits;
    for (int d = 0; d < 7; ++d) {
        for (int q = 0; q < quartersPerDay; ++q)
            bits[d * quartersPerDay + q] = days[d].quarter(q);
    }
    const int step = hours > 0 ? n : weekBits - n;
    std::bitset<weekBits> moved = (bits << step) | (bits >> (weekBits - step));
    for (int d = 0; d < 7; ++d) {
        ScheduleDayMask m = ScheduleDayMask::empty();
        for (int q = 0; q < quartersPerDay; ++q) {
            if (!moved[d * quartersPerDay + q])
                continue;
            if (q < 32)
                m.low |= uint32_t(1) << q;
            else
                m.high |= uint64_t(1) << (q - 32);
        }
        out.days[d] = m;
    }
    return out;
}
