// TrayTasks: what the tray knows of tasks that the caches and the task filters read: its task
// sets, its table of unwatched tasks and its own per-task list cache, and the call that tells
// it a task has nothing unwatched left.
//
//     TrayTasks* tray = new TrayTasks;           // the tray's, for the whole session
//     cache->tray = tray;                        // the cache manager and the filters read it
//     tray->resetTaskUnwatched = [&](int task) { ... };
//
// GUI thread only.
#pragma once

#include "parentlist.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

struct TrayUnwatched {
    bool flag = false;
    QDateTime time;
    QList<int> ids;
    int count = 0;
};

class TrayTasks {
public:
    enum TaskSet : int { Subscriptions = 0, Favorites = 1 };

    bool inSet(int set, int task) const { return set >= 0 && set < taskSets.size() && taskSets[set].contains(task); }
    // Whether the task has something unwatched: its flag, or a count of one or more.
    bool hasUnwatched(int task) const;
    // 0 without an entry; else the flag, plus the count and 1 when the count is positive.
    int unwatchedScore(int task) const;

    QList<QSet<int>> taskSets{QSet<int>(), QSet<int>()};
    QHash<int, TrayUnwatched> unwatched;
    ParentListCache tasks{1000, false};
    // Sends the task's "unwatchReset"; the tray's own, not set in tests.
    std::function<void(int)> resetTaskUnwatched;
};

// The new events of tasks as the tray lists them: which task each new event belongs to and
// which new events each task has.
class NewEventIndex {
public:
    void add(int event, int task);
    // The events are no longer new. A task whose tray list is not stale loses its whole set; one
    // whose list is stale loses the events one by one, and the tray is told when the last goes.
    void forget(const QSet<int>& events, TrayTasks* tray);
    void clear();

    QHash<int, int> eventTask;
    QHash<int, QSet<int>> taskEvents;
};
