#include "transfer/iotable.h"

#include "endpoints/archivist.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/timer.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

IOTable::IO::IO(const tcrypt::Hash& hash_, const String& user_, const String& url_) : TaskDef(hash_, user_, url_) {}

IOTable::IOTable(Archivist* archivist) : zStamp(Vimu::Timer::tick()), zArchivist(archivist) {}

IOTable::~IOTable() = default;

void IOTable::addIO(std::int32_t id, const TaskKey& key, const String& path, std::int64_t size, const String& peer,
                    bool departure, bool visible) noexcept
{
    try {
        Vimu::WriteLocker hold(zLock, Vimu::Timer());
        const auto known = zEntries.find(id);
        if (known != zEntries.end()) {
            ++known->second.references;
            return;
        }
        IO entry(key.hash, key.user, key.url);
        entry.transferId = id;
        entry.departure = departure;
        entry.visible = visible;
        entry.setFile(path, size);
        entry.sites.emplace_back(peer, String(""), String(), 0);
        zEntries.emplace(id, std::move(entry));
        zStamp = Vimu::Timer::tick();
    } catch (const Error& e) {
        try {
            Vimu::printDebug(1, String("IOTable::addIO"), e.formatMsg());
        } catch (...) {
        }
    } catch (...) {
    }
}

void IOTable::releaseIO(std::int32_t id, std::int32_t endCode)
{
    Vimu::WriteLocker hold(zLock, Vimu::Timer());
    const auto found = zEntries.find(id);
    if (found == zEntries.end())
        return;
    IO& entry = found->second;
    --entry.references;
    if (endCode != 0)
        entry.endCode = endCode;
    if (entry.references >= 1)
        return;
    zStamp = Vimu::Timer::tick();
    if (entry.visible) {
        entry.setStatus(entry.endCode == 2 ? tsStopped : entry.endCode != 0 ? tsCompleted : tsError);
        if (zArchivist)
            zArchivist->add(entry.departure ? 8 : 4, entry);
    }
    zEntries.erase(found);
}

void IOTable::setProgress(std::int32_t id, std::int64_t bytes)
{
    Vimu::WriteLocker hold(zLock, Vimu::Timer());
    const auto found = zEntries.find(id);
    if (found == zEntries.end())
        return;
    if (bytes > found->second.transferred)
        found->second.transferred = bytes;
    found->second.touch(false);
}

void IOTable::writeTable(RecordPacket& packet, std::uint64_t since, bool arrivals, std::uint32_t rowFlags,
                         const PacketSink& send) const
{
    Vimu::ReadLocker hold(zLock, Vimu::Timer());
    packet.reset();
    putTableHead(packet, arrivals ? 4 : 8);
    bool changed = false;
    for (const auto& [id, entry] : zEntries)
        if (entry.visible && entry.departure != arrivals)
            changed = entry.writeRow(packet, since, rowFlags) || changed;
    if (changed || zStamp > since)
        send(packet);
}

bool IOTable::fillTable(Vimu::Table& table, std::uint64_t since, bool arrivals, std::uint32_t rowFlags) const
{
    Vimu::ReadLocker hold(zLock, Vimu::Timer());
    bool added = false;
    for (const auto& [id, entry] : zEntries)
        if (entry.visible && entry.departure != arrivals)
            added = entry.fillRow(table, arrivals ? 4 : 8, rowFlags) || added;
    return added || zStamp > since;
}

int IOTable::size() const
{
    Vimu::ReadLocker hold(zLock, Vimu::Timer());
    return static_cast<int>(zEntries.size());
}

} // namespace Durnavel
