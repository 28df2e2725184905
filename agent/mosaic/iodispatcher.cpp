#include "mosaic/iodispatcher.h"

#include "livetree/movebatch.h"
#include "livetree/seqnames.h"
#include "mosaic/mosaic.h"

#include <vimu/dirscan.h>
#include <vimu/log.h>
#include <vimu/timer.h>
#include <vimu/variant.h>

#include <vector>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;
using Vimu::Variant;

// ---- IO ----

IODispatcher::IO::IO(IODispatcher& owner, std::int64_t id)
    : Vimu::Thread(String("io_%1").a(static_cast<long long>(id))), zOwner(owner), zId(id)
{
}

IODispatcher::IO::~IO()
{
    zCancel.set();
    if (isRunning())
        waitExit(Vimu::Timer());
}

bool IODispatcher::IO::cancelAsked(void* io) { return static_cast<IO*>(io)->zCancel.wait(Vimu::Timer(0.0)); }

int IODispatcher::IO::main()
{
    zState.store(running);
    try {
        execute();
        zState.store(done);
    } catch (const Error& e) {
        zError = e;
        zState.store(failed);
    }
    return 0;
}

// ---- IOCopy ----

IODispatcher::IOCopy::IOCopy(IODispatcher& owner, std::int64_t id, const RPath& source, const RPath& destination)
    : IO(owner, id), zSource(source), zDestination(destination)
{
}

void IODispatcher::IOCopy::execute()
{
    Mosaic& mosaic = zOwner.mosaic();
    MosaicRoot& sourceRoot = mosaic.rootOf(zSource.root);
    MosaicRoot& targetRoot = mosaic.rootOf(zDestination.root);
    const Path source = sourceRoot.absPath(zSource.path);
    Path target = targetRoot.absPath(zDestination.path);
    bool sequence = false;
    try {
        if (target.exists()) {
            if (target.isDir())
                target = target / source.fileName();
            if (target.exists())
                throw Vimu::errObjectIsOpened(String("Path to copy already exists")) << zDestination.text();
        }
        if (source.isDir()) {
            Vimu::ScanDir tree(source);
            tree.scan(true, String(), &IO::cancelAsked, false, false, this);
            tree.copy(target, true, &IO::cancelAsked, this);
        } else if (source.isFile()) {
            source.copyFile(target, false, &IO::cancelAsked, this);
        } else {
            SubTreeReply reply = mosaic.subTree(zSource, Mosaic::stPlain);
            if (reply->target && reply->target->kind == 2) {
                sequence = true;
                MoveBatch batch;
                fillSnapshotSequenceMoves(batch, *reply->target, target.parentDir(), target.fileName());
                if (batch.entries.empty())
                    throw Vimu::errFileNotFound();
                batch.doMoveBatch(MoveBatch::opCopy, &Mosaic::stopAsked, &mosaic);
            } else {
                throw Vimu::errFileNotFound(zSource.text());
            }
        }
        targetRoot.refresh(zDestination.path);
    } catch (const Error& e) {
        // A failed folder copy takes its partial tree away; a cancelled one keeps what it
        // copied, and a destination that was there already is never touched.
        if (e.code() != Error::codeInterrupted && e.code() != Error::codeObjectIsOpened && !sequence && target.isDir()) {
            try {
                Vimu::ScanDir partial(target);
                partial.scan(true, String(), &IO::cancelAsked, false, false, this);
                partial.remove(true);
            } catch (const Error& cleanup) {
                Vimu::printDebug(1, String("IOCopy"), cleanup.formatMsg());
            }
        }
        throw;
    }
}

// ---- IODispatcher ----

IODispatcher::IODispatcher(Mosaic& owner, const Path& storeFile) : zOwner(owner), zStore(storeFile)
{
    zStore.interruptPending();
}

IODispatcher::~IODispatcher() { close(); }

void IODispatcher::zCheckOpen() const
{
    if (zClosed.load())
        throw Vimu::errObjectIsClosed(String("IODispatcher is closed"));
}

void IODispatcher::close()
{
    std::vector<Vimu::Ref<IO>> ended;
    {
        Vimu::RecuLocker lock(zLock);
        if (zClosed.exchange(true))
            return;
        for (auto& [id, job] : zJobs)
            job->zCancel.set();
        while (!zJobs.empty())
            ended.push_back(zCancelLocked(zJobs.begin()));
    }
    // The last references: each waits for its job's thread.
    ended.clear();
}

std::int64_t IODispatcher::startCopy(const RPath& source, const RPath& destination)
{
    zCheckOpen();
    const std::int64_t id = zStore.ioNew();
    try {
        Vimu::Ref<IO> job(new IOCopy(*this, id, source, destination));
        // Inserted and started in one step: close() either sees the running job or has
        // refused it, never a job that starts after the live trees have gone.
        Vimu::RecuLocker lock(zLock);
        zCheckOpen();
        zJobs.emplace(id, job);
        job->run();
    } catch (const Error& e) {
        try {
            zStore.ioSetStatus(id, 2, e.formatMsg(String()));
        } catch (const Error& status) {
            Vimu::printWarning(status, String("IODispatcher::startCopy"));
        }
        Vimu::Ref<IO> failed;
        {
            Vimu::RecuLocker lock(zLock);
            const auto at = zJobs.find(id);
            if (at != zJobs.end()) {
                failed = at->second;
                zJobs.erase(at);
            }
        }
        throw;
    }
    return id;
}

Vimu::TableRef IODispatcher::queryStatus(std::int64_t id)
{
    zCheckOpen();
    Vimu::TableRef table = zStore.ioRecord(id);
    if (!table || table->size() != 1)
        throw Vimu::errFileNotFound(String("IODispatcher::queryStatus() ID is not found: "))
            << String::number(static_cast<long long>(id));
    Vimu::RecuLocker lock(zLock);
    const auto at = zJobs.find(id);
    if (at != zJobs.end()) {
        table[0][3] = Variant(static_cast<long long>(at->second->state()));
        table[0][4] = Variant(at->second->progress());
    }
    return table;
}

Vimu::Ref<IODispatcher::IO> IODispatcher::zCancelLocked(std::map<std::int64_t, Vimu::Ref<IO>>::iterator at)
{
    Vimu::Ref<IO> job = at->second;
    try {
        switch (job->state()) {
        case IO::failed:
            zStore.ioSetStatus(at->first, 2, job->error().formatMsg(String()));
            break;
        case IO::done:
            zStore.ioSetStatus(at->first, 3, String(""));
            break;
        default:
            zStore.ioSetStatus(at->first, 2, Vimu::errInterrupted().formatMsg(String()));
            break;
        }
    } catch (const Error& e) {
        Vimu::printWarning(e, String("IODispatcher::cancel"));
    }
    job->zCancel.set();
    zJobs.erase(at);
    return job;
}

void IODispatcher::cancel(std::int64_t id)
{
    Vimu::Ref<IO> ended;
    {
        Vimu::RecuLocker lock(zLock);
        zCheckOpen();
        const auto at = zJobs.find(id);
        if (at == zJobs.end()) {
            // Only a row that still reads running is marked; a finished copy keeps its outcome.
            zStore.ioSetStatusIfRunning(id, 2, String("id was not found in cancel()"));
            throw Vimu::errFileNotFound(String("IODispatcher::cancel() id not found: "))
                << String::number(static_cast<long long>(id));
        }
        ended = zCancelLocked(at);
    }
    // The job's thread is waited for here, with the lock free for the other callers.
}

void IODispatcher::reapFinished()
{
    std::vector<Vimu::Ref<IO>> ended;
    Vimu::RecuLocker lock(zLock);
    if (zClosed.load())
        return;
    for (auto at = zJobs.begin(); at != zJobs.end();) {
        const std::int32_t state = at->second->state();
        if (state == IO::failed || state == IO::done) {
            ended.push_back(zCancelLocked(at));
            at = zJobs.begin();
        } else {
            ++at;
        }
    }
}

} // namespace Durnavel
