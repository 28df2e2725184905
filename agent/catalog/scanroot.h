// The root scanner: keeps the catalog store in step with the folder tree under the catalog
// root, which people and other programs change behind the agent's back.
//
// It walks the whole tree again and again. An unchanged file costs one indexed look-up by
// path, modification time and size; a new file is hashed only after it stayed unchanged for
// a whole scan (by the hash workers); a file that left one folder and appeared in another
// with the same name, time and size keeps its hash and universe without being read again;
// records of files that are gone are removed, and between scans younger copies of one
// content go to the duplicates folder.
//
//     Durnavel::ScanRootThread scanner(conf.catalog, catalog, sentry.greenLight(), 1, false, stop);
//     ...                       // scans until the stop event; the hang-up event rescans at once
//     stop.set();
//     Vimu::Error e = scanner.scanError();   // the last failed scan, code 0 when none
//
// Folders whose names begin with "." (the system folder among them), empty files and
// symbolic links never reach the store. When the walk cannot read a folder, the records
// below it are kept for that scan instead of being swept.
#pragma once

#include "catalog/catalog.h"

#include <vimu/error.h>
#include <vimu/path.h>
#include <vimu/queue.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Durnavel {

class HashCalculator;
class xCatalog;

class ScanRootThread : public Vimu::Thread {
public:
    // Reads the "catalog" section (its intervals are minutes when the agent serves a net
    // map), starts the hash workers ("hashCalculator_0"...; 0 or less: one per processor)
    // and the scan thread, both at the lowest priority.
    ScanRootThread(const xCatalog& conf, Catalog& catalog, const Vimu::SyncEvent& greenLight, int hashWorkers,
                   bool netMap, const Vimu::SyncEvent& stop);
    // Sets the stop event, then waits for the workers and the scan thread.
    ~ScanRootThread() override;

    // The last scan that failed ("Scan NOT COMPLITED"), code 0 while none did.
    Vimu::Error scanError() const;
    // Scans finished since the start, for whoever watches the scanner's pace.
    std::uint32_t scansDone() const { return zScansDone.load(); }

private:
    // What one walk could not read.
    struct WalkState {
        Vimu::Timer throttle{0.01};
        // Catalog-relative folders whose records the sweep must keep; "" for the root.
        std::vector<Vimu::String> unwalked;
        bool batchFailed = false;
    };

    int main() override;
    void zScanLoop();
    void zWalk(const Vimu::Path& folder, const Vimu::String& relative, std::uint32_t n, WalkState& state);
    void zFlushBatch(std::uint32_t n);
    // False when the stop event ended the hashing.
    bool zHashStableFiles(std::uint32_t n);
    bool zStopped() const { return zStop.wait(Vimu::Timer(0.0)); }

    Vimu::Path zRoot;
    double zRescanInterval;
    double zDupCheckInterval;
    std::int64_t zDeletedExpiry;
    std::int32_t zBatchSize;
    double zBatchPause;
    Catalog& zCatalog;
    std::vector<std::unique_ptr<HashCalculator>> zWorkers;
    ScanInsertCache zInsCache;
    std::vector<ScanFileRecord> zBatch;
    Vimu::Queue zHashQueue{64};
    bool zNetMap;
    Vimu::SyncEvent zStop;
    mutable std::mutex zErrorLock;
    Vimu::Error zScanError;
    std::atomic<std::uint32_t> zPending{0};
    std::atomic<std::uint64_t> zHashedBytes{0};
    std::atomic<std::uint32_t> zScansDone{0};
};

} // namespace Durnavel
