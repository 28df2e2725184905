// Transfer tables: the client's mirror of the agent's transfer queues.
//
// The agent keeps downloads (kind 1), uploads (2), arrivals (4), departures (8) and their
// archives (16 to 128); the client keeps one TableHolder per kind, asks for its table
// (pc_queryTable) and turns each table record (pc_taskTable) into a published IOTable.
// Kind 256 is built by the client from its own exports. Readers take the published table
// by counted reference and read it without a lock: a table once published never changes.
//
//     Vimu::Ref<IDurno::IOTable> uploads = client->ioTable(IDurno::ioUploads);
//     for (int i = 0; i < uploads->size(); ++i)
//         show(uploads->task(i)->path(), uploads->task(i)->percent());
//
// A record names every task of the queue in queue order, by its hash; the info and progress
// parts come only when they changed after the stamp the client sent. The holder keeps each
// task by (hash, position) to fill in what a record leaves out.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/error.h>
#include <vimu/netsend.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace IDurno {

// Table kinds: single bits, OR-ed into masks; -1 selects all.
enum IoType : int {
    ioDownloads = 1,
    ioUploads = 2,
    ioArrivals = 4,
    ioDepartures = 8,
    ioDownloadsArchive = 16,
    ioUploadsArchive = 32,
    ioArrivalsArchive = 64,
    ioDeparturesArchive = 128,
    ioExports = 256
};

// State classes of a task.
enum TaskClass : int {
    tcNone = 0,
    tcReady = 1,
    tcPreparing = 2,
    tcTransferring = 3,
    tcStopped = 4,
    tcCompleted = 5,
    tcFailed = 6
};

// The class of one of the agent's task states.
int taskClassOf(std::int32_t agentState);

// One file of a task.
struct IOTaskFile {
    Vimu::String name;
    // The agent's result for it; code 0 is success.
    Vimu::Error result;
    // Seconds since 1970.
    std::int64_t time = 0;
};

class IOTask {
public:
    virtual ~IOTask() = default;
    virtual const tcrypt::Hash& hash() const = 0;
    // The folder, "/" and the name ("<unknown yet>" while the agent has none).
    virtual const Vimu::String& path() const = 0;
    virtual const Vimu::String& folder() const { return path(); }
    // The client that asked for the transfer.
    virtual const Vimu::String& owner() const = 0;
    virtual const Vimu::String& name() const = 0;
    virtual std::int64_t size() const = 0;
    virtual std::int32_t state() const = 0;
    virtual std::int64_t newestFileTime() const = 0;
    virtual int fileCount() const = 0;
    // No range check.
    virtual const IOTaskFile* file(std::int32_t index) const = 0;
    virtual std::int64_t done() const = 0;
    // done * 100 / size; 0 for a size of 0 or less.
    virtual float percent() const = 0;
    // Bytes per second.
    virtual float speed() const = 0;
    // The export id in the exports table; 0 elsewhere.
    virtual std::int32_t id() const = 0;
    // As the agent reports them; not interpreted here.
    virtual std::int32_t connectionFlags() const = 0;
};

class IOTaskInternal : public IOTask {
public:
    IOTaskInternal() = default;
    explicit IOTaskInternal(const tcrypt::Hash& hash);
    // A row of the exports table: the text is both path and folder.
    IOTaskInternal(std::int32_t id, std::int32_t state, const Vimu::String& text, std::int64_t size,
                   std::int64_t done, float speed, std::int64_t newestFileTime);
    IOTaskInternal(const IOTaskInternal&) = default;
    IOTaskInternal(IOTaskInternal&&) noexcept = default;
    IOTaskInternal& operator=(const IOTaskInternal&) = default;
    IOTaskInternal& operator=(IOTaskInternal&&) noexcept = default;

    const tcrypt::Hash& hash() const override { return zHash; }
    const Vimu::String& path() const override { return zPath; }
    const Vimu::String& folder() const override { return zFolder; }
    const Vimu::String& owner() const override { return zOwner; }
    const Vimu::String& name() const override { return zName; }
    std::int64_t size() const override { return zSize; }
    std::int32_t state() const override { return zState; }
    std::int64_t newestFileTime() const override { return zNewestFileTime; }
    int fileCount() const override { return static_cast<int>(zFiles.size()); }
    const IOTaskFile* file(std::int32_t index) const override { return &zFiles[static_cast<std::size_t>(index)]; }
    std::int64_t done() const override { return zDone; }
    float percent() const override;
    float speed() const override { return zSpeed; }
    std::int32_t id() const override { return zId; }
    std::int32_t connectionFlags() const override { return zConnectionFlags; }

    // Reads the info part of a table row (the 52-byte block, four texts, the files).
    void readInfo(Vimu::BufOut<1024>& in);
    // Reads the progress part (16 bytes); returns the bytes done.
    std::int64_t readProgress(Vimu::BufOut<1024>& in);
    void setSpeed(float speed) { zSpeed = speed; }

private:
    tcrypt::Hash zHash;
    std::int32_t zId = 0;
    Vimu::String zPath;
    Vimu::String zFolder;
    Vimu::String zOwner;
    Vimu::String zName;
    std::int64_t zSize = 0;
    std::int32_t zState = 0;
    std::int64_t zNewestFileTime = 0;
    std::vector<IOTaskFile> zFiles;
    std::int64_t zDone = 0;
    float zSpeed = 0.0f;
    std::int32_t zConnectionFlags = 0;
};

class IOTable {
public:
    virtual ~IOTable() = default;
    virtual int size() const = 0;
    // No range check.
    virtual const IOTask* task(std::int32_t index) const = 0;
    // The first task (in table order) with that hash, or null.
    virtual const IOTask* find(const tcrypt::Hash& hash) const = 0;
};

class IOTableContainer : public IOTable {
public:
    explicit IOTableContainer(int count = 0);

    int size() const override { return static_cast<int>(zTasks.size()); }
    const IOTask* task(std::int32_t index) const override { return &zTasks[static_cast<std::size_t>(index)]; }
    // Builds the hash index on first use: call it from one thread at a time.
    const IOTask* find(const tcrypt::Hash& hash) const override;
    virtual void resize(std::int32_t count);

    void setTask(std::int32_t index, const IOTaskInternal& task);
    void append(const IOTaskInternal& task);

private:
    struct HashLess {
        bool operator()(const tcrypt::Hash& a, const tcrypt::Hash& b) const { return a.cmp(b) < 0; }
    };
    std::vector<IOTaskInternal> zTasks;
    mutable std::map<tcrypt::Hash, const IOTaskInternal*, HashLess> zIndex;
};

// The speed of one task from the bytes done that successive records report: measured over
// at least 3 seconds and smoothed, kept while nothing moves.
class SpeedMeter {
public:
    // `tick` in the base library's timer ticks.
    void feed(std::int64_t done, std::uint64_t tick);
    double speed() const { return zSpeed; }

private:
    std::int64_t zLast = 0;
    std::uint64_t zLastTick = 0;
    double zSpeed = 0.0;
};

// One kind of the agent's tables as the client mirrors it.
class TableHolder {
public:
    explicit TableHolder(int kind);

    int kind() const { return zKind; }
    std::uint64_t lastStamp() const { return zStamp.load(); }

    // The entries of one table record (the reader just after its head), published as the
    // new table. A broken record resets the holder; no error leaves. Network thread only.
    void readTable(std::uint64_t stamp, Vimu::BufOut<1024>& in);
    Vimu::Ref<IOTable> publishedTable() const;

    // pc_queryTable with the last stamp, posted without waiting. When posting fails the
    // holder asks for a reset (below). Any thread.
    void postTableRequest(Vimu::NetPoster& poster, bool firstOption, bool secondOption);
    // pc_taskAction for a task of this table, posted without waiting.
    void postTaskAction(Vimu::NetPoster& poster, const tcrypt::Hash& hash, int action, int parameter) const;

    // Empty table, stamp 0, no entries. Network thread only.
    void reset();
    // From any thread: the network thread resets the holder before it reads the next
    // record (runPendingReset), so a reset never runs beside readTable.
    void requestReset() { zResetWanted.store(true); }
    void runPendingReset();

private:
    struct Entry {
        IOTaskInternal task;
        SpeedMeter meter;
        std::int32_t generation = 0;
    };
    struct KeyLess {
        bool operator()(const std::pair<tcrypt::Hash, int>& a, const std::pair<tcrypt::Hash, int>& b) const
        {
            const int c = a.first.cmp(b.first);
            return c != 0 ? c < 0 : a.second < b.second;
        }
    };
    using Entries = std::map<std::pair<tcrypt::Hash, int>, Entry, KeyLess>;

    void zRead(std::uint64_t stamp, Vimu::BufOut<1024>& in);
    void zPublish();

    const int zKind;
    Vimu::Ref<IOTableContainer> zPublished;
    Vimu::Ref<IOTableContainer> zSpare;
    Vimu::RecuSpin zLock;
    Entries zEntries;
    std::atomic<std::uint64_t> zStamp{0};
    std::int32_t zGeneration = 0;
    std::atomic<bool> zResetWanted{false};
};

} // namespace IDurno
