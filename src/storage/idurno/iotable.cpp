#include "idurno/iotable.h"

#include "idurno/refcast.h"

#include "transfer/clientrecords.h"
#include "transfer/taskdef.h"

#include <vimu/log.h>
#include <vimu/timer.h>

#include <algorithm>

namespace IDurno {

using Vimu::Error;
using Vimu::String;

int taskClassOf(std::int32_t agentState)
{
    switch (agentState) {
    case Durnavel::tsReady:
        return tcReady;
    case Durnavel::tsFirstCheck:
    case Durnavel::tsSecondCheck:
    case Durnavel::tsConnecting:
    case Durnavel::tsRestarting:
        return tcPreparing;
    case Durnavel::tsInstantDown:
    case Durnavel::tsRun:
        return tcTransferring;
    case Durnavel::tsStopped:
        return tcStopped;
    case Durnavel::tsCompleted:
        return tcCompleted;
    default:
        return tcFailed;
    }
}

// ---- IOTaskInternal ----

IOTaskInternal::IOTaskInternal(const tcrypt::Hash& hash) : zHash(hash) {}

IOTaskInternal::IOTaskInternal(std::int32_t id, std::int32_t state, const String& text, std::int64_t size,
                               std::int64_t done, float speed, std::int64_t newestFileTime)
    : zId(id),
      zPath(text),
      zFolder(text),
      zSize(size),
      zState(state),
      zNewestFileTime(newestFileTime),
      zDone(done),
      zSpeed(speed)
{
}

float IOTaskInternal::percent() const
{
    if (zSize <= 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(zDone) * 100.0 / static_cast<double>(zSize));
}

void IOTaskInternal::readInfo(Vimu::BufOut<1024>& in)
{
    std::int64_t created = 0;
    std::int64_t size = 0;
    std::int32_t count = 0;
    std::int32_t state = 0;
    in >> created >> size >> count >> state;
    in.zGetData(28);
    const String owner = in.str();
    const String folder = in.str();
    const String name = in.str();
    in.str();

    zFolder = folder;
    zPath = folder;
    zPath << "/" << (name.isEmpty() ? String("<unknown yet>") : name);
    zOwner = owner;
    zName = name;
    zSize = size;
    zState = taskClassOf(state);
    // The agent never sends a negative count; read one as none. A count that the rest of
    // the record cannot hold (a file takes at least its block and three empty texts) is
    // refused before anything is set aside for it.
    constexpr int smallestFile = 24 + 3 * 5;
    if (count > in.remainSize() / smallestFile)
        throw Vimu::errNetProtocolViolated("Table entry with more files than it holds");
    zFiles.resize(static_cast<std::size_t>(std::max(count, 0)));
    zNewestFileTime = 0;
    for (IOTaskFile& file : zFiles) {
        std::int64_t time = 0;
        std::int32_t code = 0;
        in >> time >> code;
        in.zGetData(12);
        file.name = in.str();
        const String message = in.str();
        in.str();
        file.result = Error(code, message);
        file.time = time;
        zNewestFileTime = std::max(zNewestFileTime, time);
    }
}

std::int64_t IOTaskInternal::readProgress(Vimu::BufOut<1024>& in)
{
    std::int32_t notRead = 0;
    in >> zDone >> zConnectionFlags >> notRead;
    return zDone;
}

// ---- IOTableContainer ----

IOTableContainer::IOTableContainer(int count) : zTasks(static_cast<std::size_t>(std::max(count, 0))) {}

const IOTask* IOTableContainer::find(const tcrypt::Hash& hash) const
{
    if (zIndex.empty())
        for (const IOTaskInternal& task : zTasks)
            zIndex.emplace(task.hash(), &task);
    const auto found = zIndex.find(hash);
    return found == zIndex.end() ? nullptr : found->second;
}

void IOTableContainer::resize(std::int32_t count)
{
    zTasks.resize(static_cast<std::size_t>(std::max(count, 0)));
    zIndex.clear();
}

void IOTableContainer::setTask(std::int32_t index, const IOTaskInternal& task)
{
    zTasks[static_cast<std::size_t>(index)] = task;
    zIndex.clear();
}

void IOTableContainer::append(const IOTaskInternal& task)
{
    zTasks.push_back(task);
    zIndex.clear();
}

// ---- SpeedMeter ----

void SpeedMeter::feed(std::int64_t done, std::uint64_t tick)
{
    if (done <= 0) {
        zLast = 0;
        zSpeed = 0.0;
        zLastTick = tick;
        return;
    }
    if (zLastTick != 0 && tick - zLastTick < 3 * Vimu::Timer::ticksInSec())
        return;
    if (zLastTick != 0 && done != zLast) {
        const double rate = static_cast<double>(done - zLast) / Vimu::Timer::ticksToSec(tick - zLastTick);
        zSpeed = rate - 0.6 * (rate - zSpeed);
    }
    zLast = done;
    zLastTick = tick;
}

// ---- TableHolder ----

TableHolder::TableHolder(int kind) : zKind(kind), zPublished(new IOTableContainer()) {}

Vimu::Ref<IOTable> TableHolder::publishedTable() const
{
    Vimu::RecuLocker hold(zLock);
    return refAs<IOTable>(zPublished);
}

void TableHolder::readTable(std::uint64_t stamp, Vimu::BufOut<1024>& in)
{
    runPendingReset();
    try {
        zRead(stamp, in);
    } catch (const Error& e) {
        Vimu::printDebug(3, String("transfer table %1 dropped: ").a(zKind) << e.formatMsg());
        reset();
    }
}

void TableHolder::zRead(std::uint64_t stamp, Vimu::BufOut<1024>& in)
{
    zStamp.store(stamp);
    if (!zSpare)
        zSpare.set(new IOTableContainer(zPublished->size()));
    ++zGeneration;
    int position = 0;
    const std::uint64_t now = Vimu::Timer::tick();
    while (in.remainSize() > 0) {
        const tcrypt::Hash hash = tcrypt::Hash::fromBin(in.zGetData(32));
        std::uint32_t parts = 0;
        std::uint32_t reserved = 0;
        in >> parts >> reserved;
        const bool full = (parts & 3) == 3;

        const std::pair<tcrypt::Hash, int> key(hash, position);
        auto entry = zEntries.find(key);
        if (entry == zEntries.end()) {
            // The task moved in the queue: take the first entry of that hash, wherever it was.
            auto moved = zEntries.lower_bound(std::make_pair(hash, -2147483647 - 1));
            if (moved != zEntries.end() && moved->first.first == hash) {
                Entry copy = moved->second;
                zEntries.erase(moved);
                entry = zEntries.emplace(key, std::move(copy)).first;
            }
        }
        if (entry == zEntries.end()) {
            if (!full)
                throw Error(Error::codeNetProtocolViolated, "Table incomplete");
            entry = zEntries.emplace(key, Entry{IOTaskInternal(hash), SpeedMeter(), 0}).first;
        }
        Entry& current = entry->second;
        current.generation = zGeneration;
        if (parts & 1)
            current.task.readInfo(in);
        if (parts & 2) {
            current.meter.feed(current.task.readProgress(in), now);
            current.task.setSpeed(static_cast<float>(current.meter.speed()));
        }
        if (position < zSpare->size())
            zSpare->setTask(position, current.task);
        else
            zSpare->append(current.task);
        ++position;
    }
    for (auto it = zEntries.begin(); it != zEntries.end();)
        it = it->second.generation != zGeneration ? zEntries.erase(it) : std::next(it);
    zSpare->resize(position);
    zPublish();
}

void TableHolder::zPublish()
{
    Vimu::Ref<IOTableContainer> old;
    {
        Vimu::RecuLocker hold(zLock);
        old = zPublished;
        zPublished = zSpare;
        // Nobody else holds the old table: it is overwritten by the next record.
        if (old.refCounter() == 1)
            zSpare = old;
        else
            zSpare.drop();
    }
}

void TableHolder::reset()
{
    zResetWanted.store(false);
    zStamp.store(0);
    zSpare.set(new IOTableContainer());
    zPublish();
    zEntries.clear();
}

void TableHolder::runPendingReset()
{
    if (zResetWanted.load())
        reset();
}

void TableHolder::postTableRequest(Vimu::NetPoster& poster, bool firstOption, bool secondOption)
{
    try {
        const char zeros[32] = {};
        const std::uint16_t options = static_cast<std::uint16_t>((firstOption ? 1 : 0) | (secondOption ? 2 : 0));
        poster << std::uint32_t(Durnavel::pc_queryTable) << zStamp.load() << static_cast<std::uint16_t>(zKind)
               << options;
        poster.zPutData(zeros, sizeof zeros);
        poster.post();
    } catch (const Error& e) {
        Vimu::printDebug(3, String("transfer table %1 not requested: ").a(zKind) << e.formatMsg());
        poster.reset();
        requestReset();
    }
}

void TableHolder::postTaskAction(Vimu::NetPoster& poster, const tcrypt::Hash& hash, int action, int parameter) const
{
    const char zeros[32] = {};
    poster << std::uint32_t(Durnavel::pc_taskAction) << static_cast<std::uint32_t>(zKind)
           << static_cast<std::uint32_t>(action);
    poster.zPutData(hash.words, 32);
    poster << static_cast<std::uint32_t>(parameter);
    poster.zPutData(zeros, sizeof zeros);
    poster.post();
}

} // namespace IDurno
