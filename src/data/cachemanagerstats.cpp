// Rows derived from tasks and kept in step with them: the user-statistics rows, the values of
// task checks after the user changed them, and the tray's index of new events.
#include "cachemanager.h"

#include "taskrow.h"
#include "traytasks.h"

namespace {

// Statistics columns written from the task row.
enum StatsColumn : int {
    StatsBudget = 7,
    StatsPlanned = 9,
    StatsProgress = 10,
    StatsCount = 11,
    StatsFinish = 15,
};

} // namespace

void CacheManager::refreshUserStatistics()
{
    ParentListCache* tree = listCache(17, QString());
    RowCache* stats = userReportRows;
    // Each refresh sums from the rows' own values: a row that already holds its descendants
    // (from an earlier refresh) would add them into its ancestors a second time, and every
    // refresh would add them again.
    QSet<int> before;
    for (auto it = stats->rows.hash().constBegin(); it != stats->rows.hash().constEnd(); ++it) {
        const RowRef& row = it->row;
        before.insert(it.key());
        if (!row)
            continue;
        const auto own = userStatsOwn.constFind(it.key());
        if (own != userStatsOwn.constEnd() && own->first.obj() == row.obj())
            *row = own->second;   // in place: the models share the row
        else if (tree->contains(it.key()))
            userStatsOwn.insert(it.key(), {row, *row});
        else
            userStatsOwn.remove(it.key());
    }
    const auto& rows = stats->rows.hash();
    RowCache copies(2 * static_cast<int>(rows.size()));
    QHash<int, RowRef> taskOf;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        const int key = it.key();
        const RowRef& row = it->row;
        if (tree->contains(key) && ~row) {
            const RowRef task = taskRowCache->row(reportPairs->value(key, 0));
            taskOf.insert(key, task);
            if (~task) {
                SqlTable::Row& cells = widened(row, StatsFinish + 1);
                cells[StatsBudget] = cellOf(task, TaskCol::Budget);
                cells[StatsPlanned] = cellOf(task, TaskCol::Planned);
                cells[StatsProgress] =
                    taskFlag(task, TaskFlag::SummedProgress) ? cellOf(task, TaskCol::Progress) : QVariant(0);
                cells[StatsCount] = QVariant(1);
                cells[StatsFinish] = taskFinishTime(task);
            }
        }
        copies.store(key, RowRef(new SqlTable::Row(~row ? *row : SqlTable::Row())));
    }
    const SqlTable::Row noTask;
    const auto& copied = copies.rows.hash();
    for (auto it = copied.constBegin(); it != copied.constEnd(); ++it) {
        if (!tree->contains(it.key()))
            continue;
        const RowRef task = taskOf.value(it.key());
        rollUpUserStats(tree, stats, it.key(), *it->row, ~task ? *task : noTask);
    }
    // Rows the roll-up made hold nothing of their own.
    for (auto it = stats->rows.hash().constBegin(); it != stats->rows.hash().constEnd(); ++it) {
        if (~it->row && !before.contains(it.key()))
            userStatsOwn.insert(it.key(), {it->row, SqlTable::Row(18)});
    }
}

QSet<int> CacheManager::relatedLocalIds(const QList<int>& ids)
{
    QSet<int> related;
    for (int id : ids) {
        related.insert(id);
        if (const qint64* target = references.find(idMap->serverId(id)))
            related.insert(localId(*target));
    }
    return related;
}

void CacheManager::setTaskChecksValue(const QList<int>& taskIds, const QList<int>& checkIds, int value)
{
    for (int key : relatedLocalIds(taskIds)) {
        for (int check : checkIds) {
            CachedRow* cached = checkRows->rows.findForWrite({key, check});
            if (!cached || !cached->row)
                continue;
            widened(cached->row, 6)[5] = QVariant(value);
        }
    }
}

void CacheManager::addNewEvent(int event, int task)
{
    newEventIndex.add(event, task);
}

void CacheManager::updateNewEvents(const QSet<int>& added, const QSet<int>& gone)
{
    if (!gone.isEmpty()) {
        pendingNewEvents.subtract(gone);
        newEventIndex.forget(gone, tray);
    }
    pendingNewEvents.unite(added);
}
