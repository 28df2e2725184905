#include "catalog/scanroot.h"

#include "catalog/eventwait.h"
#include "catalog/hashcalculator.h"
#include "config/durnaconfig.h"
#include "transfer/storagepath.h"

#include <vimu/dirscan.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/sysinfo.h>
#include <vimu/vimu.h>

#include <ctime>
#include <limits>
#include <random>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

// Paces every walk of the process: its exact value only spaces the pauses.
std::atomic<std::uint32_t> gThrottleCount{0};

bool stopAsked(void* stop) { return static_cast<const Vimu::SyncEvent*>(stop)->wait(Vimu::Timer(0.0)); }

std::uint32_t freshRandom()
{
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine();
}

String joinRelative(const String& folder, const String& name)
{
    if (folder.isEmpty())
        return name;
    String path(folder);
    path << "/" << name;
    return path;
}

} // namespace

ScanRootThread::ScanRootThread(const xCatalog& conf, Catalog& catalog, const Vimu::SyncEvent& greenLight,
                               int hashWorkers, bool netMap, const Vimu::SyncEvent& stop)
    : Vimu::Thread(String("scanThread"), 262144),
      zRoot(catalog.root()),
      zRescanInterval(conf.root_scanner.loop_time.xGet()),
      zDupCheckInterval(conf.allow_duplicates.xGet() ? Vimu::Infinity : conf.root_scanner.look_for_dups.xGet()),
      zDeletedExpiry(conf.root_scanner.del_expire_time.xGet()),
      zBatchSize(conf.newFileBatchSize.xGet()),
      zBatchPause(conf.waitForScanProceedFileBatch.xGet()),
      zCatalog(catalog),
      zNetMap(netMap),
      zStop(stop)
{
    // A catalog served over a net map is large and slow to walk: its intervals are minutes.
    if (zNetMap) {
        zRescanInterval *= 60;
        if (zDupCheckInterval < Vimu::Infinity)
            zDupCheckInterval *= 60;
        zDeletedExpiry *= 60;
    }
    if (zBatchSize < 1)
        zBatchSize = 1;
    zBatch.reserve(static_cast<std::size_t>(zBatchSize));
    const int count = hashWorkers > 0 ? hashWorkers : Vimu::SysInfo::cpuNumber();
    for (int i = 0; i < count; ++i)
        zWorkers.push_back(std::make_unique<HashCalculator>(String("hashCalculator_%1").a(i), catalog, zRoot,
                                                            zHashQueue, greenLight, zPending, zHashedBytes, zStop));
    setPriority(priorityIdle);
    run();
}

ScanRootThread::~ScanRootThread()
{
    zStop.set();
    zWorkers.clear();
    while (isRunning()) {
        try {
            waitExit(Vimu::Timer(10.0));
        } catch (const Error& e) {
            Vimu::printWarning(threadName(), e, String("still scanning"));
        }
    }
}

Error ScanRootThread::scanError() const
{
    const std::lock_guard<std::mutex> hold(zErrorLock);
    return zScanError;
}

int ScanRootThread::main()
{
    while (!zStopped()) {
        try {
            zScanLoop();
        } catch (const Error& e) {
            if (zStopped() && e.code() == Error::codeInterrupted)
                break;
            Vimu::printError(threadName(), e, String("Scan NOT COMPLITED! Restarting in 60 sec..."));
            {
                const std::lock_guard<std::mutex> hold(zErrorLock);
                zScanError = Error(e.code(), e.msg());
            }
            zStop.wait(Vimu::Timer(60.0));
        }
    }
    return 0;
}

void ScanRootThread::zScanLoop()
{
    Vimu::Timer dupCheck(zDupCheckInterval);
    ScanDeletedCache deleted;
    for (;;) {
        const Vimu::Timer rescan(zRescanInterval);
        const String scanning = String("%1 : Scanning %2. InsCache=%3, DelCache=%4")
                                    .a(threadName())
                                    .a(*zRoot)
                                    .a(static_cast<long long>(zInsCache.size()))
                                    .a(static_cast<long long>(deleted.size()));
        Vimu::printDebug(zInsCache.empty() && deleted.empty() ? 1 : 4, scanning);
        const std::uint32_t n = zCatalog.nextScanNumber();

        WalkState state;
        try {
            zWalk(zRoot, String(""), n, state);
        } catch (const Error& e) {
            Vimu::printDebug(0, String("scanning dir error"), e.msg());
            // What was not walked is not gone.
            state.unwalked.push_back(String(""));
        }
        if (zStopped())
            return;

        if (!zBatch.empty())
            zCatalog.scanProceedFileBatch(zBatch, zInsCache, n);
        zCatalog.scanEnd(deleted, state.unwalked);
        const std::size_t busy = zInsCache.size() + deleted.size();

        // New files that are deleted records seen elsewhere: moved, not new.
        for (auto it = zInsCache.begin(); it != zInsCache.end() && !zStopped();) {
            ScanFileRecord& record = it->second;
            ScanKey key{record.mtm.asSecFromMillenium(), record.size, std::string()};
            const String fileName = Path(record.path).fileName(true);
            key.name.assign(reinterpret_cast<const char*>(fileName.constData()),
                            static_cast<std::size_t>(fileName.size().bytes()));
            const auto moved = deleted.find(key);
            if (moved != deleted.end()) {
                Vimu::printDebug(2, String("%1 : Record updated '%2' -> '%3'")
                                        .a(threadName())
                                        .a(moved->second.path)
                                        .a(record.path));
                DBCatalog::Entry entry = record;
                entry.uid = 0;
                entry.hash = moved->second.hash;
                entry.unid = moved->second.unid;
                zCatalog.scanInsertNewFile(entry);
                deleted.erase(moved);
                it = zInsCache.erase(it);
            } else if (record.lastSeen == n) {
                ++it;
            } else {
                Vimu::printDebug(2, String("%1 : Phantom New File dropped '%2'").a(threadName()).a(record.path));
                it = zInsCache.erase(it);
            }
        }

        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        for (auto it = deleted.begin(); it != deleted.end();) {
            if (n - it->second.scanNo >= 2 && it->second.removedAt < now - zDeletedExpiry) {
                Vimu::printDebug(2, String("%1 : Record was deleted '%2'").a(threadName()).a(it->second.path));
                it = deleted.erase(it);
            } else {
                ++it;
            }
        }

        if (!zHashStableFiles(n))
            return;
        // Files first seen in this pass are hashed in the next one: until then the scanner
        // is not idle.
        zCatalog.noteScanPassEnd(zInsCache.empty());

        if (dupCheck.isTime())
            zCatalog.scanForDups();

        const double delay = busy != 0 ? 60.0 : rescan.restSec() + static_cast<double>(freshRandom() & 0xFF) / 1000.0;
        Vimu::printDebug(3, String("scan stop. Next scan in %1 sec").a(delay, ".6g"));
        zScansDone.fetch_add(1);
        const int woken = waitEither(zStop, Vimu::hupEvent(), Vimu::Timer(delay));
        if (woken == 1)
            return;
        if (woken == 2) {
            Vimu::printInfo(String("Rescan catalog due to HUP-signal"));
            Vimu::hupEvent().reset();
        }
    }
}

bool ScanRootThread::zHashStableFiles(std::uint32_t n)
{
    std::vector<ScanFileRecord*> stable;
    for (auto& [key, record] : zInsCache)
        if (record.firstSeen != n)
            stable.push_back(&record);
    if (stable.empty())
        return true;

    Vimu::printDebug(3, String("%1 : Found %2 new files. Hashing..").a(threadName()).a(static_cast<long long>(stable.size())));
    const Vimu::Timer started;
    zHashedBytes.store(0);
    zPending.store(0);
    for (ScanFileRecord* record : stable) {
        for (;;) {
            try {
                zHashQueue.postMsg(Vimu::Queue::Msg().setPtr(record), Vimu::Timer(0.5));
                zPending.fetch_add(1);
                break;
            } catch (const Error& e) {
                if (zStopped())
                    return false;
                Vimu::printDebug(3, String("Hashing post message failed: %1").a(e.msg()));
            }
        }
    }
    // The workers still point into the cache: nothing leaves it before they are done.
    while (zPending.load() != 0) {
        if (zStop.wait(Vimu::Timer(0.5)))
            return false;
    }
    for (auto it = zInsCache.begin(); it != zInsCache.end();) {
        if (it->second.firstSeen != n)
            it = zInsCache.erase(it);
        else
            ++it;
    }
    const double seconds = started.elapsedSec();
    const double bytes = static_cast<double>(zHashedBytes.load());
    Vimu::printDebug(3, String("%1 : Hashing complete. Total %2, Time=%3 sec. Avg speed = %4 MB/sec")
                            .a(threadName())
                            .a(Vimu::OutLog::formatFileSize(static_cast<std::int64_t>(bytes)))
                            .a(seconds, "%.2f")
                            .a(seconds > 0.1 ? bytes / 1048576.0 / seconds : 0.0, "%.2f"));
    return true;
}

void ScanRootThread::zFlushBatch(std::uint32_t n)
{
    zCatalog.scanProceedFileBatch(zBatch, zInsCache, n);
    if (zBatchPause > 0 && zStop.wait(Vimu::Timer(zBatchPause)))
        throw Vimu::errInterrupted();
}

void ScanRootThread::zWalk(const Path& folder, const String& relative, std::uint32_t n, WalkState& state)
{
    std::vector<String> subfolders;
    {
        Vimu::ScanDir listing(folder);
        try {
            // Links are neither entered nor listed as folders; file links are left out below.
            listing.scan(false, String(), &stopAsked, false, false, &zStop);
            for (const Vimu::ScanFile& file : listing.files) {
                try {
                    if ((gThrottleCount.fetch_add(1) & 0xFF) == 0 && state.throttle.expired()) {
                        if (zStop.wait(Vimu::Timer(0.08)))
                            throw Vimu::errInterrupted();
                        state.throttle.mark();
                    }
                    if (file.size() == 0)
                        continue;
                    // A link may lead out of the catalog: the catalog holds files, not links.
                    if (file.attributes() & Vimu::ScanFile::AttrReparsePoint) {
                        Vimu::printDebug(3, String("ScanRootThread::scanDir"),
                                         String("Symbolic link skipped: %1").a(joinRelative(relative, file.name())));
                        continue;
                    }
                    if (static_cast<std::int32_t>(zBatch.size()) >= zBatchSize) {
                        // Records of any folder may be in a failed batch: it ends the walk.
                        state.batchFailed = true;
                        zFlushBatch(n);
                        state.batchFailed = false;
                    }
                    ScanFileRecord record;
                    record.path = joinRelative(relative, file.name());
                    checkStorageName(record.path);
                    record.size = file.size();
                    record.mtm = Vimu::TimeStamp::fromFTime(file.ftWrite());
                    record.ctm = Vimu::TimeStamp::now();
                    record.firstSeen = n;
                    record.lastSeen = n;
                    zBatch.push_back(std::move(record));
                } catch (const Error& e) {
                    if (e.code() == Error::codeInterrupted || state.batchFailed)
                        throw;
                    Vimu::printWarning(e, String("ScanRootThread::scanDir"));
                    state.unwalked.push_back(relative);
                }
            }
            for (const Vimu::ScanDir& child : listing.subDirs())
                if (!child.name().startsWith(String(".")))
                    subfolders.push_back(child.name());
        } catch (const Error& e) {
            if (e.code() == Error::codeInterrupted || state.batchFailed)
                throw;
            Vimu::printWarning(e, String("ScanRootThread::scanDir() : ") << *folder);
            state.unwalked.push_back(relative);
            return;
        }
    }
    for (const String& name : subfolders)
        zWalk(folder / name, joinRelative(relative, name), n, state);
}

} // namespace Durnavel
