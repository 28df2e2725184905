// Readers of the task row's dates, flags and texts.
#include "taskrow.h"

#include "cachemanager.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/log.h>

#include "zotimetexts.h"

#include <cmath>
#include <limits>

namespace {

QVariant at(const RowRef& row, int column)
{
    return taskRowHas(row, column) ? row->at(column) : QVariant();
}

double daysAt(const RowRef& row, int column)
{
    return at(row, column).toDouble();
}

} // namespace

quint64 taskFlags(const RowRef& row)
{
    return static_cast<quint64>(at(row, TaskCol::Flags).toLongLong());
}

double taskStartDays(const RowRef& row)
{
    const QVariant pinned = at(row, TaskCol::PinnedStart);
    return pinned.isNull() ? daysAt(row, TaskCol::Start) : pinned.toDouble();
}

double taskFinishDays(const RowRef& row)
{
    const QVariant pinned = at(row, TaskCol::PinnedFinish);
    if (!pinned.isNull())
        return pinned.toDouble();
    return daysAt(row, TaskCol::Duration) + daysAt(row, TaskCol::Start);
}

QDateTime dateTimeFromDays(double days)
{
    const double seconds = days * 86400.0;
    if (!std::isfinite(seconds))
        return QDateTime();
    try {
        return dateTimeFromTimeStamp(Vimu::TimeStamp::fromMilleniumSec(seconds));
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(3, e.formatMsg());
        return QDateTime();
    }
}

QDateTime taskStartTime(const RowRef& row)
{
    const bool known = !at(row, TaskCol::PinnedStart).isNull() || taskRowHas(row, TaskCol::Start);
    return known ? dateTimeFromDays(taskStartDays(row)) : QDateTime();
}

QDateTime taskFinishTime(const RowRef& row)
{
    const bool known = !at(row, TaskCol::PinnedFinish).isNull() || taskRowHas(row, TaskCol::Duration);
    return known ? dateTimeFromDays(taskFinishDays(row)) : QDateTime();
}

qint64 taskFinishMinute(const RowRef& row)
{
    const bool known = !at(row, TaskCol::PinnedFinish).isNull() || taskRowHas(row, TaskCol::Duration);
    const double seconds = known ? taskFinishDays(row) * 86400.0 : 0.0;
    if (!known || !std::isfinite(seconds) || std::fabs(seconds) > 9.0e15)
        return std::numeric_limits<qint64>::min();
    const qint64 whole = static_cast<qint64>(std::floor(seconds)) + 946684800;
    const qint64 rest = (whole % 60 + 60) % 60;
    return whole - rest + (rest < 30 ? 0 : 60);
}

QStringList splitAssignees(const QString& text)
{
    QStringList ids;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString id = part.trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

bool statusReferenceOf(const QString& states, qint64* statusId)
{
    if (states.isEmpty())
        return false;
    QRegularExpressionMatchIterator it = taskReferencePattern().globalMatch(states);
    if (!it.hasNext())
        return false;
    const QRegularExpressionMatch first = it.next();
    if (it.hasNext())
        return false;
    bool ok = false;
    const qint64 id = first.captured(1).toLongLong(&ok, 16);
    *statusId = ok ? id : 0;
    return true;
}
