#include "endpoints/archivist.h"

#include "config/durnaconfig.h"
#include "transfer/storagepath.h"
#include "transfer/taskfile.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <ctime>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

} // namespace

Archivist::Archivist(const Vimu::Path& folder, const xArchivist& conf)
    : zPath(folder / conf.tasksArchiveFileName.xGet()),
      zSaveTimer(conf.saveArchiveTime.xGet()),
      zMaxAge(conf.taskAddleTime.xGet())
{
    const std::uint64_t now = Vimu::Timer::tick();
    for (const std::int32_t kind : {1, 2, 4, 8})
        zBuckets[kind] = Bucket{kind * 16, {}, now};
    zLoad();
}

Archivist::~Archivist()
{
    try {
        save();
    } catch (const Error& e) {
        Vimu::printWarning(e, String("Archivist::~Archivist"));
    }
}

void Archivist::zLoad()
{
    TaskFileBytes bytes;
    try {
        if (!readTaskFile(zPath, bytes))
            return;
        clearReadOnly(zPath);
    } catch (const Error& e) {
        Vimu::printWarning(e, String("Loading tasks archive failed"));
        return;
    }
    try {
        TaskFileReader in(bytes);
        std::uint32_t word = 0;
        in >> word;
        if (word != magic && word != magicVersion2)
            throw Error(Error::codeInvalidArgument, "File was unfinished or corrupted") << *zPath;
        const int version = static_cast<int>(word & 0xFF);
        for (auto& [kind, bucket] : zBuckets) {
            std::uint32_t count = 0;
            in >> count;
            for (std::uint32_t i = 0; i < count; ++i) {
                TaskDef task;
                task.readRecord(in, version);
                bucket.tasks.push_back(std::move(task));
            }
        }
    } catch (const Error& e) {
        Vimu::printWarning(e, String("Loading tasks archive failed"));
        // What was read stays; the bytes wait beside it for whoever wants the rest.
        setRefusedFileAside(zPath, e, String("Archivist"));
    }
}

void Archivist::add(std::int32_t kind, const TaskDef& task)
{
    TaskDef copy(task);
    if (copy.status != tsCompleted && copy.status != tsStopped && copy.status != tsError)
        copy.setStatus(tsError);
    copy.creationTime = nowSeconds();
    copy.forgetCertificates();
    Vimu::WriteLocker hold(zLock, Vimu::Timer());
    const auto found = zBuckets.find(kind);
    if (found == zBuckets.end())
        return;
    Bucket& bucket = found->second;
    for (auto it = bucket.tasks.begin(); it != bucket.tasks.end(); ++it) {
        if (it->hash == copy.hash) {
            bucket.tasks.erase(it);
            break;
        }
    }
    bucket.tasks.push_front(std::move(copy));
    bucket.stamp = Vimu::Timer::tick();
}

void Archivist::save()
{
    TaskFileWriter out;
    {
        Vimu::ReadLocker hold(zLock, Vimu::Timer());
        for (const auto& [kind, bucket] : zBuckets) {
            out << static_cast<std::uint32_t>(bucket.tasks.size());
            for (const TaskDef& task : bucket.tasks)
                task.writeRecord(out);
        }
    }
    saveTaskFile(zPath, out, magic);
}

void Archivist::zExpire(Bucket& bucket, std::int64_t now)
{
    for (auto it = bucket.tasks.begin(); it != bucket.tasks.end();) {
        if (now - it->creationTime > zMaxAge)
            it = bucket.tasks.erase(it);
        else
            ++it;
    }
}

void Archivist::maintance()
{
    if (!zSaveTimer.isTime())
        return;
    {
        Vimu::WriteLocker hold(zLock, Vimu::Timer());
        const std::int64_t now = nowSeconds();
        for (auto& [kind, bucket] : zBuckets)
            zExpire(bucket, now);
    }
    try {
        save();
    } catch (const Error& e) {
        Vimu::printWarning(String("Archivist::maintance()"), e.formatMsg());
    }
}

void Archivist::writeTables(std::uint32_t mask, RecordPacket& packet, std::uint64_t since, std::uint32_t rowFlags,
                            const PacketSink& send) const
{
    Vimu::ReadLocker hold(zLock, Vimu::Timer());
    for (const auto& [kind, bucket] : zBuckets) {
        if ((static_cast<std::uint32_t>(bucket.tableKind) & mask) == 0)
            continue;
        packet.reset();
        putTableHead(packet, static_cast<std::uint32_t>(bucket.tableKind));
        bool changed = false;
        for (const TaskDef& task : bucket.tasks)
            changed = task.writeRow(packet, since, rowFlags) || changed;
        if (changed || bucket.stamp >= since)
            send(packet);
    }
}

void Archivist::fillTables(std::uint32_t mask, Vimu::Table& table, std::uint32_t rowFlags) const
{
    Vimu::ReadLocker hold(zLock, Vimu::Timer());
    for (const auto& [kind, bucket] : zBuckets) {
        if ((static_cast<std::uint32_t>(bucket.tableKind) & mask) == 0)
            continue;
        for (const TaskDef& task : bucket.tasks)
            task.fillRow(table, bucket.tableKind, rowFlags);
    }
}

int Archivist::size(std::int32_t kind) const
{
    Vimu::ReadLocker hold(zLock, Vimu::Timer());
    const auto found = zBuckets.find(kind);
    return found == zBuckets.end() ? 0 : static_cast<int>(found->second.tasks.size());
}

} // namespace Durnavel
