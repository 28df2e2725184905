// The store of an external-command queue: the commands waiting or running (one row per
// command text, lowest priority first), and the history of finished runs.
//
//     Durnavel::DBQueueTasks store(folder / "video_queue.sqlite");
//     store.addTask(cmd, 0, params);
//     Durnavel::DBQueueTasks::Task t = store.fetchTask(true);    // id 0: nothing waits
//     ... run it ...
//     store.archiveTask(t.id, start, finish, status, report);
//
// Opening the store makes every task that an earlier run had taken wait again. Fetches of
// one store never take the same task twice.
#pragma once

#include "catalog/dbstore.h"

#include <vimu/datetime.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/sync.h>

#include <array>
#include <cstdint>

namespace Durnavel {

class DBQueueTasks : public DBStore {
public:
    static constexpr int version = 1;

    struct Task {
        // 0: no task.
        std::int64_t id = 0;
        Vimu::String cmd;
        std::array<Vimu::String, 5> params;
    };
    using Params = std::array<Vimu::String, 5>;

    // WAL, no synchronous writes; every failure of the open carries the path.
    DBQueueTasks(const Vimu::Path& path, double busyTimeout = 30.0);
    ~DBQueueTasks();

    // A new command waits; a queued one takes the new priority, time and parameters and
    // keeps its id and state. errInvalidArgument "Queue task must have valid Command" for
    // an empty command.
    void addTask(const Vimu::String& cmd, std::int32_t priority, const Params& params);
    // The waiting task of the lowest priority (then the lowest id), marked taken when
    // `take` is set; the empty task when none waits.
    Task fetchTask(bool take);
    bool isQueued(const Vimu::String& cmd);
    // The status of the command's first history row; -1 when it never ran.
    std::int32_t historyStatus(const Vimu::String& cmd);
    // Moves the task into the history with the run's times, status and report.
    void archiveTask(std::int64_t id, const Vimu::TimeStamp& start, const Vimu::TimeStamp& finish, std::int32_t status,
                     const Vimu::String& report);
    // Successful runs queued more than maxAge seconds ago go; older failures lose their
    // report.
    void pruneHistory(double maxAge);

private:
    Vimu::RecuSpin zFetchLock;
    Vimu::StatementVectorRef zReset;
    Vimu::StatementVectorRef zPrune;
    Vimu::StatementVectorRef zAdd;
    Vimu::StatementVectorRef zNext;
    Vimu::StatementVectorRef zArchive;
    Vimu::StatementVectorRef zLookup;
};

} // namespace Durnavel
