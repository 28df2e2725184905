// The upload-entry table: per content hash, the receiving state of a file that outlives one
// incoming connection, so that an interrupted upload is resumed by the next connection
// that brings the same file.
//
//     Durnavel::UploadEntry* entry = entries.acquire(hash, 0);   // null: someone else has it
//     {
//         Vimu::RecuLocker hold(entries.lock());
//         entry->confirmedSize = ...;
//     }
//     entries.release(entry, finished);
//
// Connections with the same non-zero stream key share an entry; any other second
// connection waits up to a second for it and is refused after that. A free entry keeps its
// temporary file for 12 hours after its last release; the table's sweeps (at every
// release, and everything at its end) delete what has run out.
#pragma once

#include "transfer/hydra.h"

#include <vimu/path.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <map>
#include <memory>

namespace Durnavel {

struct UploadEntry {
    tcrypt::Hash contentHash;
    // The multi-stream upload holding the entry; 0 for one stream.
    std::int32_t streamKey = 0;
    // The hash state after the confirmed bytes.
    tcrypt::Hash savedHash;
    std::int64_t confirmedSize = 0;
    Vimu::Path tempPath;
    Vimu::Path destPath;
    // File-time units; 0: none.
    std::int64_t fileTime = 0;
    // The running hash state of the receiving connections.
    tcrypt::Hash hashState;
    // The segments of a multi-stream upload; they go with the last user, so the next
    // connections resume at the confirmed size.
    std::shared_ptr<HydraSegTable> segments;
    Vimu::Timer keepTimer{43200.0};
    std::int32_t users = 0;
    // A connection was refused the entry since it was last granted.
    bool concurrentRequest = false;
    bool removeWhenFree = false;
};

class UploadEntries {
public:
    UploadEntries() = default;
    // Deletes every temporary file left.
    ~UploadEntries();
    UploadEntries(const UploadEntries&) = delete;
    UploadEntries& operator=(const UploadEntries&) = delete;

    // The entry of the hash (made when missing), held once more; null after a second of
    // tries while others hold it. Never raises.
    UploadEntry* acquire(const tcrypt::Hash& hash, std::int32_t key);
    // Every acquired entry is released exactly once. The last user gives the final file its
    // time and, with removeWhenFree set by anyone, removes the entry (its files stay).
    void release(UploadEntry* entry, bool removeWhenFree);
    // Removes every entry (force), or the free ones whose keeping time has run out, with
    // their temporary files.
    void sweep(bool force);
    // Taken around every change of an entry's members.
    const Vimu::RecuSpin& lock() const { return zLock; }
    std::size_t size() const;

private:
    Vimu::RecuSpin zLock;
    std::map<tcrypt::Hash, UploadEntry> zEntries;
};

} // namespace Durnavel
