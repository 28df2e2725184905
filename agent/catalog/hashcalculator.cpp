#include "catalog/hashcalculator.h"

#include "catalog/catalog.h"
#include "transfer/storagepath.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/timer.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

HashCalculator::HashCalculator(const String& name, Catalog& catalog, const Vimu::Path& root, Vimu::Queue& queue,
                               const Vimu::SyncEvent& greenLight, std::atomic<std::uint32_t>& pending,
                               std::atomic<std::uint64_t>& hashedBytes, const Vimu::SyncEvent& stop)
    : Vimu::Thread(name, 262144),
      zQueue(queue),
      zGreenLight(greenLight),
      zRoot(root),
      zCatalog(catalog),
      zPending(pending),
      zHashedBytes(hashedBytes),
      zStop(stop)
{
    setPriority(priorityIdle);
    run();
}

HashCalculator::~HashCalculator()
{
    zStop.set();
    // A file being hashed ends at its next chunk once the stop event is set.
    while (isRunning()) {
        try {
            waitExit(Vimu::Timer(10.0));
        } catch (const Error& e) {
            Vimu::printWarning(threadName(), e, String("still hashing"));
        }
    }
}

int HashCalculator::main()
{
    try {
        for (;;) {
            if (zStop.wait(Vimu::Timer(0.0)))
                return 0;
            Vimu::Queue::Msg msg;
            // A waiting message wins over the stop event; the stop test above ends the body.
            if (zQueue.waitMsg(msg, zStop, Vimu::Timer(1.0)) != 1)
                continue;
            zHash(msg.ptr());
        }
    } catch (const Error& e) {
        Vimu::printError(threadName(), e, String("HashCalculator"));
        return e.code();
    }
}

void HashCalculator::zHash(void* pointer)
{
    auto* record = static_cast<ScanFileRecord*>(pointer);
    try {
        const Vimu::Path full = storagePathUnder(zRoot, record->path);
        const Vimu::Timer started;
        HashedBytes bytes;
        // The stop event ends a long file early: the scan that posted it is abandoned anyway.
        const tcrypt::Hash hash = hashFile(full, &zStop, &bytes);
        zHashedBytes.fetch_add(static_cast<std::uint64_t>(bytes.read));
        if (bytes.read != bytes.sizeAtOpen)
            throw Error(Error::codeDefault, "Hashed Length not equal File Size. Strange...") << *full;
        record->hash = hash;
        const double seconds = started.elapsedSec();
        const double speed = seconds > 0.1 ? static_cast<double>(bytes.read) / 1048576.0 / seconds : 0.0;
        Vimu::printDebug(2, String("%1. Insert record. Time=%2 sec (%3 MB/sec)'%4'\t=%5")
                                .a(threadName())
                                .a(seconds, "%.2f")
                                .a(speed, "%.2f")
                                .a(*full)
                                .a(hash.asStr(Vimu::Base16)));
        zCatalog.scanInsertNewFile(*record);
        zCatalog.noteScannedFile(*record);
    } catch (const Error& e) {
        Vimu::printDebug(1, threadName(), e.formatMsg());
    }
    zPending.fetch_sub(1);
}

} // namespace Durnavel
