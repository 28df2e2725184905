#include "media/cmdqueue.h"

#include "catalog/eventwait.h"
#include "config/durnaconfig.h"

#include <vimu/itstringwords.h>
#include <vimu/log.h>

#include <cstdlib>
#include <string>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

std::string utf8(const String& text)
{
    return std::string(reinterpret_cast<const char*>(text.constData()), static_cast<std::size_t>(text.size().bytes()));
}

String fromUtf8(const std::string& text) { return String::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Replaces the known placeholders of one text in a single pass, so that a value holding
// "$(...)" is never read as a placeholder itself. Unknown placeholders stay.
String substitute(const String& text, const ToolValues& values, bool guardPaths, bool quotePaths)
{
    const std::string in = utf8(text);
    std::string out;
    out.reserve(in.size());
    std::size_t at = 0;
    while (at < in.size()) {
        const std::size_t open = in.find("$(", at);
        if (open == std::string::npos) {
            out.append(in, at, std::string::npos);
            break;
        }
        out.append(in, at, open - at);
        const std::size_t close = in.find(')', open + 2);
        if (close == std::string::npos) {
            out.append(in, open, std::string::npos);
            break;
        }
        const String key = fromUtf8(in.substr(open, close + 1 - open));
        if (auto path = values.paths.find(key); path != values.paths.end()) {
            String value = path->second;
            // The text form only keys the store; what runs never passes through a shell.
            if (quotePaths)
                value.replace(String("'"), String("\\'"));
            // A path a tool could read as one of its options names the same file this way.
            if (guardPaths && value.startsWith(String("-")))
                value = String("./") + value;
            out += utf8(value);
        } else if (auto plain = values.values.find(key); plain != values.values.end()) {
            out += utf8(plain->second);
        } else {
            out.append(in, open, close + 1 - open);
        }
        at = close + 1;
    }
    return fromUtf8(out);
}

} // namespace

Vimu::Process::Args toolArgs(const String& cmdTemplate, const ToolValues& values)
{
    Vimu::Process::Args args;
    for (const String& word : Vimu::ItStringWords::splitToWords(cmdTemplate, "\"'"))
        args.push_back(substitute(word, values, true, false));
    if (args.empty())
        throw Vimu::errInvalidArgument("Command template is empty");
    return args;
}

String toolText(const String& cmdTemplate, const ToolValues& values)
{
    const bool quote = !cmdTemplate.indexOf(Vimu::Char('\'')).is();
    return substitute(cmdTemplate, values, false, quote);
}

std::int32_t CmdQueue::CmdTask::historyStatus() const
{
    if (error.code() != 0)
        return -error.code();
    return exitCode < 0 ? -exitCode : exitCode;
}

// ---- Worker ----

class CmdQueue::Worker : public Vimu::Thread {
public:
    Worker(CmdQueue& queue, int index)
        : Vimu::Thread(String("%1_%2").a(queue.name()).a(index), 262144),
          zQueue(queue)
    {
    }
    ~Worker() override
    {
        if (isRunning())
            waitExit(Vimu::Timer());
    }

private:
    int main() override
    {
        try {
            zQueue.zWorkerLoop();
            return 0;
        } catch (const Error& e) {
            if (e.code() == 0)
                return 0;
            Vimu::printError(threadName(), e, String("worker ended"));
            return e.code();
        }
    }

    CmdQueue& zQueue;
};

// ---- CmdQueue ----

CmdQueue::CmdQueue(const String& name, const xCmdQueue& config, const String& cmdTemplate,
                   const Vimu::Path& storeFile, const Vimu::Path& binDir, const Vimu::SyncEvent& stopEvent)
    : zName(name),
      zTemplate(cmdTemplate),
      zStop(stopEvent),
      zConfig(config),
      zBinDir(binDir),
      zWorkSignal(false),
      zStore(std::make_unique<DBQueueTasks>(storeFile)),
      zCleanupTimer(config.cleanupInterval.xGet(), false)
{
}

CmdQueue::~CmdQueue() { shutdown(); }

void CmdQueue::startWorkers(int count)
{
    try {
        for (int i = 0; i < count; ++i) {
            auto worker = std::make_unique<Worker>(*this, i);
            worker->run();
            worker->setPriority(Vimu::Thread::TPriorityShift(-2));
            zWorkers.push_back(std::move(worker));
        }
        if (zStore->fetchTask(false).id != 0)
            zWorkSignal.set();
    } catch (...) {
        shutdown();
        throw;
    }
}

void CmdQueue::shutdown()
{
    zStop.set();
    zWorkers.clear();
}

bool CmdQueue::queueCmdTask(const String& cmd, std::int32_t priority, const Params& params)
{
    const std::int32_t hs = zStore->historyStatus(cmd);
    if (priority == 0 && hs >= 0) {
        Vimu::printDebug(3, zName, String("CmdQueue: Skip IDLE command (WAS executed before status:%1) : ").a(hs) + cmd);
        return false;
    }
    if (zStore->isQueued(cmd)) {
        Vimu::printDebug(5, zName, String("CmdQueue: command already in queue : ") + cmd);
        return false;
    }
    Vimu::printDebug(3, zName, String("queueCmdTask: Command queued (histoStatus %1): ").a(hs) + cmd);
    zStore->addTask(cmd, priority, params);
    zWorkSignal.set();
    return true;
}

bool CmdQueue::isQueued(const String& cmd) { return zStore->isQueued(cmd); }

CmdQueue::CmdTask CmdQueue::runTaskNow(const String& cmd, const Params& params)
{
    CmdTask task;
    task.cmd = cmd;
    task.params = params;
    runTask(task);
    return task;
}

void CmdQueue::zWorkerLoop()
{
    for (;;) {
        // A time-out looks at the store as well: a task is never left waiting for a signal.
        if (waitEither(zStop, zWorkSignal, Vimu::Timer(10.0)) == 1)
            return;
        // Cleared before the store is asked, so that a task queued meanwhile sets it again.
        zWorkSignal.reset();
        for (;;) {
            if (zStop.wait(Vimu::Timer(0.0)))
                return;
            const DBQueueTasks::Task row = zStore->fetchTask(true);
            if (row.id == 0)
                break;
            // More may wait: the idle workers look too.
            zWorkSignal.set();
            CmdTask task;
            task.id = row.id;
            task.cmd = row.cmd;
            task.params = row.params;
            runTask(task);
        }
    }
}

void CmdQueue::runTask(CmdTask& task)
{
    try {
        beforeRun(task);
        const Vimu::Timer limit(zConfig.runLimit.xGet());
        const Vimu::Process::ExecuteCommand result = Vimu::Process::executeCommand(taskArgs(task), zStop, limit);
        task.exitCode = result.exitCode;
        task.output = result.output;
    } catch (const Error& e) {
        task.error = e;
    }
    task.finish = Vimu::TimeStamp::now();
    try {
        onTaskDone(task);
    } catch (const Error& e) {
        if (task.error.code() == 0)
            task.error = Error(e.code(), task.error.msg() + e.msg());
        else
            task.error << e.msg();
    }
    archiveCmdTask(task);
}

void CmdQueue::archiveCmdTask(CmdTask& task)
{
    try {
        String report("cmd");
        if (task.error.code() != 0)
            report << String(" failed! XCPT: {code:%1, ").a(task.error.code()) << task.error.formatMsg() << "}\n";
        else if (task.exitCode != 0)
            report << String(" bad exit code: %1\n").a(task.exitCode);
        else
            report << " done\n";
        report << String(". Duration: %1 sec\n")
                      .a(String::number(task.finish.asSecFromMillenium() - task.start.asSecFromMillenium(), "%.1f"));
        report << "> " << task.cmd << "\n";

        bool outputAdded = false;
        if (task.failed() || zConfig.verboseRun.xGet()) {
            if (zConfig.verboseOut.xGet()) {
                report << "stdout:\n" << task.output << "\n";
                outputAdded = true;
            }
            report.replace(String("\n"), String(" "));
            if (task.error.code() != 0)
                Vimu::printWarning(zName, report);
            else
                Vimu::printDebug(2, zName, report);
        }
        if (!outputAdded)
            report << "stdout:\n" << task.output << "\n";
        if (task.id != 0)
            zStore->archiveTask(task.id, task.start, task.finish, task.historyStatus(), report);
    } catch (const Error& e) {
        Vimu::printDebug(0, String("archiveCmdTask failed"), e.msg());
    }
}

void CmdQueue::maintanance()
{
    if (zTemplate.isEmpty())
        return;
    try {
        bool due = false;
        {
            std::lock_guard<std::mutex> hold(zCleanupLock);
            due = zCleanupTimer.isTime();
        }
        if (due)
            zStore->pruneHistory(zConfig.cleanupAge.xGet());
    } catch (const Error& e) {
        Vimu::printWarning(String("VideoProxyQueue::maintanance()"), e, String(""));
    }
}

} // namespace Durnavel
