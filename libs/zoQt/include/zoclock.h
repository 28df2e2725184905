// The widget library's clock: the local date and time and the monotonic tick that the usage
// statistics, their stopwatches and the protocol registration read. It runs on the system's
// clocks; a test stops it at a chosen moment and moves it by hand, so that days, weeks and
// minutes pass at once:
//
//     ZoClock::freeze(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
//     watch.start();
//     ZoClock::advance(10.0);          // ten seconds later, for the date and the tick alike
//     ZoClock::release();
//
// Qt Core only; the reads may come from any thread, the test controls from one.
#pragma once

#include <QDate>
#include <QDateTime>

#include <cstdint>

namespace ZoClock {

QDateTime now();
QDate today();
// Vimu::Timer ticks.
std::uint64_t tick();
double ticksToSec(std::uint64_t ticks);

// Stops the clock at `at` (local time); the tick stops with it.
void freeze(const QDateTime& at);
// Moves a stopped clock on; a running clock ignores it.
void advance(double seconds);
// Back to the system's clocks.
void release();

} // namespace ZoClock
