// Work schedules: a day as 96 quarter-hour bits (ScheduleDayMask), a week of seven such days
// (ScheduleWeekDays) and the same week as working intervals in fractional days from its
// first date (ScheduleWeekIntervals).
//
//     ScheduleWeekDays week(7, QDate(2026, 3, 2));
//     for (ScheduleDayMask& d : week.days)
//         d = ScheduleDayMask::fromRange(9.0 / 24, 18.0 / 24);
//     ScheduleWeekIntervals w = scheduleWeekIntervals(week.shifted(-1));   // 08:00-17:00 each day
//
// Masks from the server are in UTC; a week is shifted by the local offset before it is
// shown. Plain values, any thread.
#pragma once

#include <QDate>
#include <QList>

#include <array>
#include <cstdint>

struct ScheduleDayMask {
    // Quarters 0-31 (00:00-08:00), bit i = quarter i.
    uint32_t low = ~uint32_t(0);
    // Quarters 32-95 (08:00-24:00), bit i - 32 = quarter i.
    uint64_t high = ~uint64_t(0);

    ScheduleDayMask() = default;
    ScheduleDayMask(uint32_t low, uint64_t high) : low(low), high(high) {}

    static ScheduleDayMask empty() { return ScheduleDayMask(0, 0); }
    // Quarters 0 to n - 1.
    static ScheduleDayMask fromQuarters(int n);
    // The quarters from a to b (fractions of a day), rounded to whole quarters.
    static ScheduleDayMask fromRange(double a, double b);

    bool quarter(int i) const { return i < 32 ? (low >> i) & 1u : (high >> (i - 32)) & 1u; }
    // The mask moved n quarters later; quarters past 95 drop out.
    ScheduleDayMask later(int n) const;
    ScheduleDayMask operator~() const { return ScheduleDayMask(~low, ~high); }
    ScheduleDayMask& operator|=(const ScheduleDayMask& o)
    {
        low |= o.low;
        high |= o.high;
        return *this;
    }
    ScheduleDayMask& operator&=(const ScheduleDayMask& o)
    {
        low &= o.low;
        high &= o.high;
        return *this;
    }
    bool operator==(const ScheduleDayMask& o) const { return low == o.low && high == o.high; }
};

struct ScheduleWeekDays {
    qint64 id = -2;
    QDate firstDate;
    std::array<ScheduleDayMask, 7> days{};

    ScheduleWeekDays() = default;
    // With an invalid date the days stay full; with a valid one the builder fills them.
    ScheduleWeekDays(qint64 id, const QDate& firstDate) : id(id), firstDate(firstDate) {}

    // Sets (or clears) the quarters that the pairs of boundaries cover, in fractional days
    // from the first date.
    void applyIntervals(const QList<double>& boundaries, bool set);
    // The week rotated by that many hours (later when positive); whole quarters only.
    ScheduleWeekDays shifted(double hours) const;
};

struct ScheduleWeekIntervals {
    qint64 id = -2;
    QDate firstDate;
    // Start, end, start, end... in fractional days from the first date, ascending.
    QList<double> boundaries;
};

// Half a quarter rounds down: floor, plus one when the fraction exceeds one half.
int scheduleRound(double value);
QList<double> scheduleDayIntervals(const ScheduleDayMask& mask, double day);
ScheduleWeekIntervals scheduleWeekIntervals(const ScheduleWeekDays& week);
