// The tasks archive: the agent's finished transfer tasks, kept for a while so that the
// task tables can list recent downloads, uploads and served transfers after they ended,
// also across a restart. Four lists, newest first: kind 1 downloads, 2 uploads, 4 arrivals
// and 8 departures, asked for by the table kinds 0x10, 0x20, 0x40 and 0x80.
//
//     Durnavel::Archivist archive(catalog.systemFolder(), conf.archivist);   // loads the file
//     archive.add(1, task);          // a download manager's task that left its queue
//     archive.maintance();           // the agent's loop: expiry and the periodic save
//
// The file ("tasks.archive" in the system folder): u32 magic 0x3D870303 (0x3D87A602, the
// older record version 2, is read too), then per list in ascending kind a u32 count and
// the task records. It is saved as every file of the transfer engine (taskfile.h); a file
// that cannot be read is set aside as "<file>.bad" and what was read of it stays.
#pragma once

#include "transfer/iotable.h"
#include "transfer/taskdef.h"

#include <vimu/path.h>
#include <vimu/sync.h>
#include <vimu/table.h>
#include <vimu/timer.h>

#include <cstdint>
#include <list>
#include <map>

namespace Durnavel {

class xArchivist;

class Archivist {
public:
    static constexpr std::uint32_t magic = 0x3D870303;
    static constexpr std::uint32_t magicVersion2 = 0x3D87A602;

    Archivist(const Vimu::Path& folder, const xArchivist& conf);
    // Saves; a failure is logged.
    ~Archivist();
    Archivist(const Archivist&) = delete;
    Archivist& operator=(const Archivist&) = delete;

    // Files a finished task: an unfinished one as failed, with the time of archiving as its
    // creation time and without certificates; it replaces an earlier one of its hash.
    void add(std::int32_t kind, const TaskDef& task);
    void save();
    // When the save period has passed: drops what is older than the keeping age, saves.
    void maintance();
    // One table record per list whose table kind is in `mask`, each sent when a row changed
    // or the list changed since `since`. A send failure is raised.
    void writeTables(std::uint32_t mask, RecordPacket& packet, std::uint64_t since, std::uint32_t rowFlags,
                     const PacketSink& send) const;
    void fillTables(std::uint32_t mask, Vimu::Table& table, std::uint32_t rowFlags) const;

    const Vimu::Path& path() const { return zPath; }
    // The number of tasks in the list of a kind.
    int size(std::int32_t kind) const;

private:
    struct Bucket {
        std::int32_t tableKind = 0;
        std::list<TaskDef> tasks;
        std::uint64_t stamp = 0;
    };

    void zLoad();
    void zExpire(Bucket& bucket, std::int64_t now);

    std::map<std::int32_t, Bucket> zBuckets;
    mutable Vimu::RWLock zLock;
    Vimu::Path zPath;
    Vimu::Timer zSaveTimer;
    std::int64_t zMaxAge;
};

} // namespace Durnavel
