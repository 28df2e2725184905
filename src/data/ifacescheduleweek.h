// IFaceScheduleWeek: the table of a work schedule's weeks (catalogue query 10100), kept
// sorted latest first, that answers which week applies to an owner on a date. Column 2 holds
// the week id, 3 the owner, 4 the first date the week applies from, 6 to 19 the seven days
// as (low, high) mask pairs in UTC.
//
//     IFaceScheduleWeek weeks("db_model_project_tags_7", connection);
//     ScheduleWeekDays w = weeks.weekFor(7, QDate(2026, 3, 4));   // shifted to local time
//
// GUI thread only.
#pragma once

#include "ifacesqltable.h"
#include "scheduleweek.h"

class IFaceScheduleWeek : public SqlTableModel {
    Q_OBJECT
public:
    IFaceScheduleWeek(const QString& name, ServerConnection* connection, QObject* parent = nullptr);

    void prepareRows(const SqlTableRef& table) override;
    // The latest week of the owner whose first date is on or before the date; id -2 when none.
    ScheduleWeekDays weekFor(qint64 owner, const QDate& date) const;
    ScheduleWeekIntervals intervalsFor(qint64 owner, const QDate& date) const;
};

// The first date of a week row (column 4; a time stamp counts by its UTC date); invalid when
// the row has none.
QDate scheduleWeekFirstDate(const RowRef& row);
// The week of a week row in local time: its UTC masks shifted by the local offset of its
// first day (the offset in whole and fractional hours, offsetFromUtc() / 3600.0).
ScheduleWeekDays localScheduleWeek(const RowRef& row);
