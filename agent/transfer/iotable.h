// The transfers that other agents run with this one: files they upload into the catalog
// (arrivals, table kind 4) and files this agent serves them (departures, kind 8). Each
// connection registers under a transfer id; connections of one multi-stream transfer share
// it. When the last connection lets go, a visible entry goes to the tasks archive as
// completed, stopped or failed.
//
//     ioTable.addIO(id, {hash, origin, url}, catalogName, size, peer, false, true);
//     ioTable.setProgress(id, written);
//     ioTable.releaseIO(id, 1);                   // 1 completed, 2 stopped, 0 broken
//
// Writers are the network threads of the transfers, readers the control connections; one
// reader/writer lock guards the table, and archiving happens under it (table first, then
// archive, never the other way).
#pragma once

#include "transfer/taskdef.h"

#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/table.h>

#include <cstdint>
#include <functional>
#include <map>

namespace Durnavel {

class Archivist;

// How a table record leaves: the control connection's send.
using PacketSink = std::function<void(const RecordPacket&)>;

class IOTable {
public:
    class IO : public TaskDef {
    public:
        IO(const tcrypt::Hash& hash, const Vimu::String& user, const Vimu::String& url);
        std::int64_t fileOfs() const override { return transferred; }

        std::int32_t transferId = 0;
        std::int64_t transferred = 0;
        std::int32_t references = 1;
        bool departure = false;
        bool visible = true;
        std::int32_t endCode = 0;
    };

    struct TaskKey {
        tcrypt::Hash hash;
        Vimu::String user;
        Vimu::String url;
    };

    // Without an archive the ended transfers leave no trace.
    explicit IOTable(Archivist* archivist);
    ~IOTable();
    IOTable(const IOTable&) = delete;
    IOTable& operator=(const IOTable&) = delete;

    // A connection of another agent joins transfer `id`. Never raises.
    void addIO(std::int32_t id, const TaskKey& key, const Vimu::String& path, std::int64_t size,
               const Vimu::String& peer, bool departure, bool visible) noexcept;
    // A connection lets go; the last one ends the entry (end code 1 completed, 2 stopped,
    // 0 failed, the last nonzero one counting).
    void releaseIO(std::int32_t id, std::int32_t endCode);
    // Bytes only grow.
    void setProgress(std::int32_t id, std::int64_t bytes);
    // The table record of the arrivals or departures; sent only when a row changed or an
    // entry came or went since `since`. A send failure is raised.
    void writeTable(RecordPacket& packet, std::uint64_t since, bool arrivals, std::uint32_t rowFlags,
                    const PacketSink& send) const;
    bool fillTable(Vimu::Table& table, std::uint64_t since, bool arrivals, std::uint32_t rowFlags) const;
    int size() const;

private:
    std::map<std::int32_t, IO> zEntries;
    mutable Vimu::RWLock zLock;
    std::uint64_t zStamp;
    Archivist* zArchivist;
};

} // namespace Durnavel
