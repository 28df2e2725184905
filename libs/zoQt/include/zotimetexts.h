// Dates, work time and time codes as the program shows them.
//
// Work time is held in minutes throughout the program; it is shown in hours and minutes, or
// in days of a given length:
//
//     hoursToText(90, 1, -1);              // "1 h 30 min"
//     hoursToText(90, 3, 8);               // "0.19 d"
//     hoursFromText("1 h 30 min", 1, -1);  // 90
//
// Formats: 0 (or less) decimal hours; 1 hours and minutes, a zero part left out; 2 both parts
// always; 3 days with two decimals when the length of a day is given (-1: none), else as 1.
//
// Relative dates (relativeDateText) are written in the system locale's short formats: mode 0
// the date and time with the relative text in parentheses; 1 relative up to 3 days away, else
// the date and time; 2 the same with the date alone; 3 never relative.
//
// Qt Core only; the functions that read the system locale or the clock belong to the GUI
// thread, the others to any thread. No function throws: unusable input gives an empty text,
// "0:00:00:00", -1 or 0.
#pragma once

#include <vimu/datetime.h>

#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

// ---- Dates and times ----

// Midnight of the Julian day (local unless `utc`) plus the hours.
Vimu::TimeStamp timeStampFromDayHours(int julianDay, double hours, bool utc);
// Midnight of the date-time's date plus its whole seconds since midnight.
Vimu::TimeStamp timeStampFromQDateTime(const QDateTime& dateTime, bool utc);
// The stamp's local date and time, rounded to the nearest whole minute.
QDateTime dateTimeFromTimeStamp(const Vimu::TimeStamp& stamp);
// Now, rounded up to the next whole minute.
QDateTime nowRoundedToMinute();
int firstDayOfWeek();
// The start of the day of the system locale's first day of the week, on or before the date.
QDateTime startOfWeek(const QDateTime& dateTime);
QDateTime startOfWeekFromEpoch(double seconds);
// The Monday of the same week, at the same time of day.
QDateTime mondayOf(const QDateTime& dateTime);
// 00:00 plus the hours, rounded to the minute; 24 and a little less give 23:59:59.
QTime timeFromHours(double hours);
// The date of the moment at the start of its day.
QDateTime dateFromEpoch(double seconds);
double dayStartToEpoch(const QDate& date);
double dateTimeToEpoch(const QDateTime& dateTime);
// Whole seconds; an invalid date-time for a number that is no moment.
QDateTime dateTimeFromEpoch(double seconds);

// ---- Texts ----

QString relativeDateText(const QDateTime& dateTime, int mode);
QString hoursToText(const QVariant& minutes, int format, double hoursPerDay);
// Whole minutes; 0 when the text is no amount.
QVariant hoursFromText(const QString& text, int format, double hoursPerDay);

// "H:MM:SS:FFf"; "0:00:00:00" for a negative count or no frame rate.
QString framesToTimecode(const QVariant& frames, const QVariant& fps);
// "H:MM:S,hh" with hundredths of a second.
QString framesToClockText(const QVariant& frames, const QVariant& fps);
// "2s", or a fraction of a second in lowest terms: 40 gives "1/25s".
QString durationFraction(int milliseconds);
// The frame of "H:M:S:F" (the frames may end in "f", as framesToTimecode writes them); -1 for
// a text of another shape.
int timecodeToFrames(const QString& timecode, const QVariant& fps);
