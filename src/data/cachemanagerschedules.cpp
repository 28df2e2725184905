// The cache manager's weeks of work schedules, read from the registry's week-list models.
#include "cachemanager.h"

#include "cachedbmodels.h"
#include "ifacescheduleweek.h"

ScheduleWeekIntervals CacheManager::scheduleWeek(qint64 schedule, int julianDay)
{
    if (const auto weeks = scheduleEntries.constFind(schedule); weeks != scheduleEntries.constEnd()) {
        if (const auto day = weeks->constFind(julianDay); day != weeks->constEnd())
            return day.value();
    }
    CSql::QueryRef query(new CSql::Query(CSql::WaitAnimation(), QStringLiteral("ScheduleWeeks")));
    IFaceScheduleWeek* model = cacheDbModels->scheduleWeeksModel(schedule, query, false);
    ScheduleWeekIntervals out;
    if (model && model->columnCount() > 0) {
        out = model->intervalsFor(schedule, QDate::fromJulianDay(julianDay));
        auto weeks = scheduleEntries.find(schedule);
        if (weeks == scheduleEntries.end()) {
            weeks = scheduleEntries.insert(schedule, {});
            weeks->reserve(200);
        }
        weeks->insert(julianDay, out);
    }
    if (model && model->connection() && !query->procedures.isEmpty())
        model->send(query, 3, false);
    return out;
}
