// The queues of a transfer manager: an ordered list of tasks with an index by content hash.
// The main queue (id 0, FiledQueue) holds the persistent tasks and lives in a file across
// restarts; each control client that hands in temporary tasks gets a queue of its own (its
// connection id), which goes with the client.
//
//     queue.addTask(task, false);            // at the back
//     queue.dispatch(5);                     // starts up to 5 active tasks, steps all,
//                                            // drops the completed and the expired ones
//     queue.taskAction(hash, 2, client, 0, true);   // to the front
//
// Leaving the main queue, a task goes to the tasks archive. All of it runs on the manager's
// thread.
//
// Saved queue file: u32 magic 0xED739203 (the low byte is the record version; 0xB3 stands
// for version 1, 2 has no site keys, 1 no certificates either), u32 count, then each task's
// definition and its saved tail (taskdef.h, xtask.h).
#pragma once

#include "transfer/xtask.h"

#include <vimu/error.h>
#include <vimu/netsend.h>
#include <vimu/path.h>
#include <vimu/ref.h>
#include <vimu/table.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <list>
#include <map>

namespace Durnavel {

class XMan;

// Queue actions of a client or the XML-RPC service.
enum TaskAction : std::int32_t {
    taToTop = 2,
    taToBottom = 3,
    taStop = 4,
    taForceRestart = 6,
    // With a site index of 0 or more erases that site, with a negative one the task.
    taErase = 7
};

class XQueue {
public:
    using TaskRef = Vimu::Ref<XTask>;

    XQueue(std::int32_t id, XMan& owner, std::int64_t expirySeconds);
    // Releases the tasks, which ends their runs.
    virtual ~XQueue();
    XQueue(const XQueue&) = delete;
    XQueue& operator=(const XQueue&) = delete;

    void addTask(const TaskRef& task, bool toTop);
    XTask* findTask(const tcrypt::Hash& hash) const;
    // Offers mk_siteState or mk_instantReply to the tasks in order; 1 when one took it.
    int offerMessage(const Vimu::Queue::Msg& msg);
    // Applies to the first task of the hash in list order; a checked requester that is not
    // the task's user is refused with a log line.
    void taskAction(const tcrypt::Hash& hash, std::int32_t action, const Vimu::String& requester,
                    std::int32_t argument, bool checked);
    void dispatch(int runLimit);
    // The same at the given moment (seconds since 1970).
    void dispatch(int runLimit, std::int64_t now);
    bool writeTaskRows(Vimu::NetSendBuffer& out, std::uint64_t since, std::uint32_t rowFlags) const;
    bool fillTaskTable(Vimu::Table& table, std::int32_t tableKind, std::uint64_t since, std::uint32_t rowFlags) const;
    void touch();

    std::int32_t id() const { return zId; }
    XMan& owner() const { return zOwner; }
    int size() const { return static_cast<int>(zTasks.size()); }
    bool isDirty() const { return zDirty; }
    std::uint64_t lastChange() const { return zLastChange; }
    const std::list<TaskRef>& tasks() const { return zTasks; }
    int activeCount() const;

protected:
    void zClear();
    void zMarkSaved() { zDirty = false; }

private:
    // Takes the task out: index, archive (main queue), list.
    std::list<TaskRef>::iterator zRemove(std::list<TaskRef>::iterator at);

    std::int32_t zId;
    XMan& zOwner;
    std::int64_t zExpiry;
    // Every task, also two of one hash.
    std::multimap<tcrypt::Hash, XTask*> zIndex;
    std::list<TaskRef> zTasks;
    bool zDirty = false;
    std::uint64_t zLastChange;
    Vimu::Timer zDispatchTimer;
};

class FiledQueue : public XQueue {
public:
    static constexpr std::uint32_t magic = 0xED739203;

    // Loads the file; a missing one gives an empty queue, one that cannot be read is set
    // aside as "<file>.bad" and gives an empty queue too.
    FiledQueue(const Vimu::Path& path, XMan& owner);
    // Saves, whatever came of the last save.
    ~FiledQueue() override;

    // Code 0, or the failure (the queue then stays dirty).
    Vimu::Error save();
    const Vimu::Path& path() const { return zPath; }

private:
    void zLoad();

    Vimu::Path zPath;
};

// The record version of a saved-queue magic word; -1 when the word is not one.
int savedQueueVersion(std::uint32_t word);

} // namespace Durnavel
