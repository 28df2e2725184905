// The weeks of a work schedule.
#include "ifacescheduleweek.h"

#include <QDateTime>

#include <algorithm>

namespace {

QDate dayOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC().date();
    return value.toDate();
}

} // namespace

IFaceScheduleWeek::IFaceScheduleWeek(const QString& name, ServerConnection* connection, QObject* parent)
    : SqlTableModel(name, connection, parent)
{
}

void IFaceScheduleWeek::prepareRows(const SqlTableRef& incoming)
{
    SqlTableRef sorted = incoming;
    std::stable_sort(sorted->rows.begin(), sorted->rows.end(), [](const RowRef& a, const RowRef& b) {
        const QDate da = dayOf(a->value(4));
        const QDate db = dayOf(b->value(4));
        if (da != db)
            return da > db;
        return a->value(0).toDateTime() > b->value(0).toDateTime();
    });
}

ScheduleWeekDays IFaceScheduleWeek::weekFor(qint64 owner, const QDate& date) const
{
    if (!table)
        return ScheduleWeekDays();
    for (const RowRef& row : table->rows) {
        if (row->value(3).toLongLong() != owner)
            continue;
        const QDate first = dayOf(row->value(4));
        if (!first.isValid())
            continue;
        if (QDateTime(first, QTime(0, 0), Qt::UTC).toLocalTime().date() > date)
            continue;
        return localScheduleWeek(row);
    }
    return ScheduleWeekDays();
}

QDate scheduleWeekFirstDate(const RowRef& row)
{
    return ~row ? dayOf(row->value(4)) : QDate();
}

ScheduleWeekDays localScheduleWeek(const RowRef& row)
{
    const QDate first = scheduleWeekFirstDate(row);
    if (!first.isValid())
        return ScheduleWeekDays();
    // The server's masks are in UTC; the week shows in local time, with the offset of its own
    // first day.
    const QDateTime local = QDateTime(first, QTime(0, 0), Qt::UTC).toLocalTime();
    ScheduleWeekDays week(row->value(2).toLongLong(), first);
    for (int d = 0; d < 7; ++d) {
        week.days[d] = ScheduleDayMask(static_cast<uint32_t>(row->value(6 + 2 * d).toLongLong()),
                                       static_cast<uint64_t>(row->value(7 + 2 * d).toLongLong()));
    }
    return week.shifted(local.offsetFromUtc() / 3600.0);
}

ScheduleWeekIntervals IFaceScheduleWeek::intervalsFor(qint64 owner, const QDate& date) const
{
    return scheduleWeekIntervals(weekFor(owner, date));
}
