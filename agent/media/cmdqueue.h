// A persistent queue of external media commands (media information, movie proxies): the
// waiting commands and the history of finished runs live in the queue's own SQLite store, a
// few worker threads run them one at a time each, under a time limit, and every run is
// logged and archived with its output and exit code.
//
// A queued command has two forms. Its text (`cmd`) is the template with the values written
// in as plain text: it keys the store's duplicate and history rules and is what the logs
// and the history show. What runs is never that text: the subclass builds the argument
// vector from the template and the task's parameters (toolArgs), so a stored name that
// holds quotes, "$(...)", ";" or a line feed reaches the tool as one unchanged argument.
//
//     class Probe : public Durnavel::CmdQueue {
//         Probe(...) : CmdQueue("probe", conf, tmpl, folder / "probe.sqlite", owner) { startWorkers(2); }
//         ~Probe() override { shutdown(); }
//         Vimu::Process::Args taskArgs(const CmdTask& t) const override { ... }
//         void onTaskDone(CmdTask& t) override { ... }
//     };
//     probe.queueCmdTask(text, 0, {"catalog_queue", path, hash, "", ""});
//
// Subclasses start the workers at the end of their constructor and stop them (shutdown) at
// the start of their destructor: a worker calls the subclass's operations.
#pragma once

#include "catalog/dbqueuetasks.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/path.h>
#include <vimu/process.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Durnavel {

class xCmdQueue;

// The values of a command template's placeholders ("$(src)" -> "/a/b.mov"). Path values
// are the ones a tool must never read as an option.
struct ToolValues {
    std::map<Vimu::String, Vimu::String> values;
    std::map<Vimu::String, Vimu::String> paths;
};

// The template cut into words once (double and single quotes group a word), each
// placeholder replaced inside its own word. A path value that begins with "-" is given as
// "./-…". errInvalidArgument "Command template is empty" for a template without words.
Vimu::Process::Args toolArgs(const Vimu::String& cmdTemplate, const ToolValues& values);

// The text form of a command: the template with the values written in as plain text, a
// single quote in a path written as backslash and quote unless the template holds one.
Vimu::String toolText(const Vimu::String& cmdTemplate, const ToolValues& values);

class CmdQueue {
public:
    using Params = DBQueueTasks::Params;

    struct CmdTask {
        // 0: a task run outside the store, which leaves no history.
        std::int64_t id = 0;
        Vimu::String cmd;
        Params params;
        Vimu::TimeStamp start = Vimu::TimeStamp::now();
        Vimu::TimeStamp finish;
        Vimu::Error error{0};
        Vimu::String output;
        std::int32_t exitCode = 0;

        bool failed() const { return error.code() != 0 || exitCode != 0; }
        // What the history keeps: minus the error code, else the exit code's magnitude.
        std::int32_t historyStatus() const;
    };

    virtual ~CmdQueue();
    CmdQueue(const CmdQueue&) = delete;
    CmdQueue& operator=(const CmdQueue&) = delete;

    // True when a new task row was written. A priority-0 command that ran before, or a
    // command already waiting or running, is not queued again.
    bool queueCmdTask(const Vimu::String& cmd, std::int32_t priority, const Params& params);
    // Runs a command on the calling thread, outside the store.
    CmdTask runTaskNow(const Vimu::String& cmd, const Params& params);
    // Whether the command waits or runs.
    bool isQueued(const Vimu::String& cmd);
    // The periodic clean-up of the history; never raises.
    virtual void maintanance();
    // Sets the stop event and waits for every worker; the store stays open, and tasks
    // queued later wait for the next run. Called from one thread at a time.
    void shutdown();

    const Vimu::String& name() const { return zName; }
    const Vimu::String& cmdTemplate() const { return zTemplate; }
    const Vimu::Path& binDir() const { return zBinDir; }
    std::size_t workerCount() const { return zWorkers.size(); }
    DBQueueTasks& store() { return *zStore; }

protected:
    // Opens the store; no worker runs yet.
    CmdQueue(const Vimu::String& name, const xCmdQueue& config, const Vimu::String& cmdTemplate,
             const Vimu::Path& storeFile, const Vimu::Path& binDir, const Vimu::SyncEvent& stopEvent);
    // Starts the workers ("<name>_0", ...), below normal priority, and wakes them when the
    // store holds tasks left from an earlier run.
    void startWorkers(int count);

    virtual void beforeRun(CmdTask&) {}
    virtual void onTaskDone(CmdTask& task) = 0;
    // The argument vector of a task (toolArgs of the template and the task's values).
    virtual Vimu::Process::Args taskArgs(const CmdTask& task) const = 0;
    virtual void runTask(CmdTask& task);
    void archiveCmdTask(CmdTask& task);

    const Vimu::SyncEvent& stopEvent() const { return zStop; }

private:
    class Worker;
    void zWorkerLoop();

    Vimu::String zName;
    Vimu::String zTemplate;
    Vimu::SyncEvent zStop;
    const xCmdQueue& zConfig;
    Vimu::Path zBinDir;
    Vimu::SyncEvent zWorkSignal;
    std::unique_ptr<DBQueueTasks> zStore;
    std::mutex zCleanupLock;
    Vimu::Timer zCleanupTimer;
    std::vector<std::unique_ptr<Worker>> zWorkers;
};

} // namespace Durnavel
