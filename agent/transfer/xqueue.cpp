#include "transfer/xqueue.h"

#include "endpoints/archivist.h"
#include "transfer/storagepath.h"
#include "transfer/taskfile.h"
#include "transfer/xman.h"

#include <vimu/log.h>

#include <ctime>
#include <vector>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

int savedQueueVersion(std::uint32_t word)
{
    if ((word & 0xFFFFFF00u) != (FiledQueue::magic & 0xFFFFFF00u))
        return -1;
    const int low = static_cast<int>(word & 0xFF);
    return low == 0xB3 ? 1 : low;
}

// ---- XQueue ----

XQueue::XQueue(std::int32_t id, XMan& owner, std::int64_t expirySeconds)
    : zId(id), zOwner(owner), zExpiry(expirySeconds), zLastChange(Vimu::Timer::tick()), zDispatchTimer(Vimu::Infinity)
{
}

XQueue::~XQueue() { zClear(); }

void XQueue::zClear()
{
    zIndex.clear();
    // Each task's back pointer goes first: its run may still report while it is destroyed.
    for (const TaskRef& task : zTasks)
        task->setQueue(nullptr);
    zTasks.clear();
}

void XQueue::touch()
{
    zLastChange = Vimu::Timer::tick();
    zDirty = true;
}

void XQueue::addTask(const TaskRef& task, bool toTop)
{
    Vimu::printDebug(4, String("Queue id:%1, toTop:%2 add task %3")
                            .a(zId)
                            .a(String(toTop ? "true" : "false"))
                            .a(task->shortName()));
    touch();
    zIndex.emplace(task->hash, task.obj());
    if (toTop)
        zTasks.push_front(task);
    else
        zTasks.push_back(task);
    task->setQueue(this);
}

XTask* XQueue::findTask(const tcrypt::Hash& hash) const
{
    const auto found = zIndex.find(hash);
    return found == zIndex.end() ? nullptr : found->second;
}

int XQueue::offerMessage(const Vimu::Queue::Msg& msg)
{
    // A task that takes the message may change the list: the walk holds its own references.
    const std::vector<TaskRef> tasks(zTasks.begin(), zTasks.end());
    for (const TaskRef& task : tasks)
        if (const int taken = task->replyMsg(msg))
            return taken;
    return 0;
}

std::list<XQueue::TaskRef>::iterator XQueue::zRemove(std::list<TaskRef>::iterator at)
{
    XTask* task = at->obj();
    for (auto it = zIndex.lower_bound(task->hash); it != zIndex.end() && it->first == task->hash;) {
        if (it->second == task)
            it = zIndex.erase(it);
        else
            ++it;
    }
    if (zId == 0)
        zOwner.archivist().add(zOwner.tableKind(), *task);
    task->setQueue(nullptr);
    const auto next = zTasks.erase(at);
    touch();
    return next;
}

void XQueue::taskAction(const tcrypt::Hash& hash, std::int32_t action, const String& requester, std::int32_t argument,
                        bool checked)
{
    auto at = zTasks.begin();
    while (at != zTasks.end() && (*at)->hash != hash)
        ++at;
    if (at == zTasks.end())
        return;
    TaskRef task = *at;
    if (checked && requester != task->user) {
        Vimu::printDebug(1, task->shortName(),
                         String("task action %1 of client <%2> refused: the task belongs to <%3>")
                             .a(action)
                             .a(requester)
                             .a(task->user));
        return;
    }
    switch (action) {
    case taToTop:
        if (at != zTasks.begin())
            zTasks.splice(zTasks.begin(), zTasks, at);
        break;
    case taToBottom:
        if (std::next(at) != zTasks.end())
            zTasks.splice(zTasks.end(), zTasks, at);
        break;
    case taStop:
        task->actionStop(false);
        break;
    case taForceRestart:
        task->actionForceRestart(argument);
        break;
    case taErase:
        if (argument >= 0) {
            task->actionEraseSite(argument);
        } else {
            task->actionStop(false);
            zRemove(at);
        }
        break;
    default:
        break;
    }
    touch();
}

int XQueue::activeCount() const
{
    int running = 0;
    for (const TaskRef& task : zTasks)
        running += task->isActive() ? 1 : 0;
    return running;
}

void XQueue::dispatch(int runLimit) { dispatch(runLimit, static_cast<std::int64_t>(std::time(nullptr))); }

void XQueue::dispatch(int runLimit, std::int64_t now)
{
    int running = activeCount();
    {
        // A step may end a task's run, whose end may reach the queue: the walk holds its own
        // references.
        const std::vector<TaskRef> tasks(zTasks.begin(), zTasks.end());
        for (const TaskRef& task : tasks) {
            const bool before = task->isActive();
            const bool after = task->step(running < runLimit);
            running += (after ? 1 : 0) - (before ? 1 : 0);
        }
    }
    const int depth = size();
    if (depth > 0 && running < runLimit)
        Vimu::printDebug(6, String("Dispatch id %1: %2/%3 (running/queue depth)").a(zId).a(running).a(depth));
    else if (zId == 0)
        Vimu::printDebug(7, String("Dispatch main queue activity ping %1/%2 (run/length)").a(running).a(depth));
    if (!zDispatchTimer.isInfinity() && zDispatchTimer.elapsedSec() > 3.0)
        Vimu::printDebug(3, String("Dispatch IRREGULAR! last call was %3 sec ago. %1/%2")
                                .a(running)
                                .a(depth)
                                .a(zDispatchTimer.elapsedSec(), ".6g"));
    zDispatchTimer = Vimu::Timer(0.0);

    for (auto at = zTasks.begin(); at != zTasks.end();) {
        XTask& task = **at;
        const bool expired = now - task.creationTime > zExpiry;
        if (!expired && task.status != tsCompleted) {
            ++at;
            continue;
        }
        if (expired)
            Vimu::printDebug(3, task.url, String("Task expired and is going to be removed"));
        task.actionStop(true);
        at = zRemove(at);
    }
}

bool XQueue::writeTaskRows(Vimu::NetSendBuffer& out, std::uint64_t since, std::uint32_t rowFlags) const
{
    bool changed = false;
    for (const TaskRef& task : zTasks)
        changed = task->writeRow(out, since, rowFlags) || changed;
    return changed || zLastChange >= since;
}

bool XQueue::fillTaskTable(Vimu::Table& table, std::int32_t tableKind, std::uint64_t since, std::uint32_t rowFlags) const
{
    bool added = false;
    for (const TaskRef& task : zTasks)
        added = task->fillRow(table, tableKind, rowFlags) || added;
    return added || zLastChange >= since;
}

// ---- FiledQueue ----

FiledQueue::FiledQueue(const Vimu::Path& path, XMan& owner)
    : XQueue(0, owner, owner.persistentTaskExpireTime()), zPath(path)
{
    zLoad();
}

FiledQueue::~FiledQueue()
{
    const Error saved = save();
    if (saved.code() != 0)
        Vimu::printWarning(owner().name(), saved, String("save queue failed"));
    zClear();
}

void FiledQueue::zLoad()
{
    TaskFileBytes bytes;
    try {
        if (!readTaskFile(zPath, bytes))
            return;
        clearReadOnly(zPath);
        TaskFileReader in(bytes);
        std::uint32_t word = 0;
        in >> word;
        const int version = savedQueueVersion(word);
        if (version < 0)
            throw Error(Error::codeDefault, "File unfinished or corrupted");
        std::uint32_t count = 0;
        in >> count;
        // All or nothing: a file that ends inside a record gives no tasks at all.
        std::vector<TaskRef> loaded;
        for (std::uint32_t i = 0; i < count; ++i) {
            TaskRef task(new XTask(owner()));
            task->readRecord(in, version);
            task->readTail(in);
            loaded.push_back(task);
        }
        for (const TaskRef& task : loaded)
            addTask(task, false);
    } catch (const Error& e) {
        zClear();
        setRefusedFileAside(zPath, e, owner().name());
    }
}

Error FiledQueue::save()
{
    try {
        TaskFileWriter out;
        out << static_cast<std::uint32_t>(size());
        for (const TaskRef& task : tasks()) {
            task->writeRecord(out);
            task->writeTail(out);
        }
        saveTaskFile(zPath, out, magic);
        zMarkSaved();
        return Error();
    } catch (const Error& e) {
        return e;
    }
}

} // namespace Durnavel
