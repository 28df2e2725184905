// Background copy jobs of the storage roots. Each copy gets a row in the IO store (its id
// is the row's) and a thread "io_<id>"; a client polls the status by id and may cancel
// it. A finished job stays in the dispatcher until the agent's loop reaps it
// (reapFinished), which writes its final status to the store.
//
//     std::int64_t id = mosaic.ioDispatcher().startCopy(source, destination);
//     Vimu::TableRef status = mosaic.ioDispatcher().queryStatus(id);   // id, error, created, status, progress
//
// Store status 0 running, 2 failed or cancelled, 3 done; the live state of a job still in
// the dispatcher (0 created, 1 running, 2 failed, 3 done) overlays the store's.
//
// When the agent ends, close() cancels every job and waits for its thread, before the live
// trees that the jobs ask for re-reads go; from then on every call fails with 6007.
#pragma once

#include "catalog/dbasyncio.h"
#include "mosaic/rpath.h"

#include <vimu/error.h>
#include <vimu/path.h>
#include <vimu/ref.h>
#include <vimu/sync.h>
#include <vimu/table.h>
#include <vimu/thread.h>

#include <atomic>
#include <cstdint>
#include <map>

namespace Durnavel {

class Mosaic;

class IODispatcher {
public:
    class IO : public Vimu::Thread {
    public:
        enum State : std::int32_t { created = 0, running = 1, failed = 2, done = 3 };

        IO(IODispatcher& owner, std::int64_t id);
        ~IO() override;
        virtual double progress() const { return 0.0; }
        std::int32_t state() const { return zState.load(); }
        // Read once the state says failed.
        const Vimu::Error& error() const { return zError; }
        std::int64_t id() const { return zId; }
        // True when the job was cancelled; the cancel check of its file work.
        static bool cancelAsked(void* io);

    protected:
        int main() override;
        virtual void execute() = 0;

        IODispatcher& zOwner;
        std::int64_t zId;
        Vimu::SyncEvent zCancel;

    private:
        friend class IODispatcher;
        std::atomic<std::int32_t> zState{created};
        Vimu::Error zError;
    };

    class IOCopy : public IO {
    public:
        IOCopy(IODispatcher& owner, std::int64_t id, const RPath& source, const RPath& destination);

    protected:
        void execute() override;

    private:
        RPath zSource;
        RPath zDestination;
    };

    // Opens the store; rows of an earlier run still in status 0 read "Interrupted".
    IODispatcher(Mosaic& owner, const Vimu::Path& storeFile);
    // Closes the dispatcher when that has not been done.
    ~IODispatcher();

    // Cancels every job, writes their final statuses and waits for their threads (outside
    // the lock, so that status queries racing with the end fail at once instead of
    // spinning). Later calls of the operations below fail with errObjectIsClosed.
    void close();
    bool isClosed() const { return zClosed.load(); }

    std::int64_t startCopy(const RPath& source, const RPath& destination);
    // errFileNotFound "IODispatcher::queryStatus() ID is not found: " + id.
    Vimu::TableRef queryStatus(std::int64_t id);
    // errFileNotFound "IODispatcher::cancel() id not found: " + id for a job not in the
    // dispatcher (whose store row, if still running, then reads failed).
    void cancel(std::int64_t id);
    // Does nothing once closed.
    void reapFinished();

    Mosaic& mosaic() const { return zOwner; }

private:
    // Final status in the store, cancel event set, out of the map; the job is returned so
    // that its thread can be waited for once the lock is released.
    Vimu::Ref<IO> zCancelLocked(std::map<std::int64_t, Vimu::Ref<IO>>::iterator at);
    // errObjectIsClosed once closed; called under the lock.
    void zCheckOpen() const;

    Mosaic& zOwner;
    DBAsyncIO zStore;
    Vimu::RecuSpin zLock;
    std::map<std::int64_t, Vimu::Ref<IO>> zJobs;
    std::atomic<bool> zClosed{false};
};

} // namespace Durnavel
