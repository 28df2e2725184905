// The queued, living task of a transfer manager: a task definition plus the queue that
// holds it, the current attempt (its `seq` and its run), the timers of its phases and the
// progress a resumed transfer starts from.
//
// An attempt asks the sites through the hub whether they hold the file: first the site
// that served the task's project best, then every site still waiting. A fitting answer
// starts a run with that site (or takes the file at once, when the site sends a small one
// inside its answer); every result is recorded against its site, and when no site is left
// the task restarts after a short delay or fails and restarts much later:
//
//     tsReady -> tsFirstCheck / tsSecondCheck -> tsConnecting -> tsRun -> tsCompleted
//                        \-> tsInstantDown -> tsCompleted
//     failures: tsRestarting (5 s) or tsError (cold restart after persistentErrorRestartTime)
//
// Everything here runs on the thread of the manager that owns the task's queue; answers of
// the sites and ends of runs come as manager messages carrying the attempt's `seq`, and a
// message of another attempt is not for the task.
#pragma once

#include "transfer/runtask.h"
#include "transfer/taskdef.h"
#include "transfer/taskfile.h"
#include "transfer/taskrequest.h"

#include <vimu/error.h>
#include <vimu/queue.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Durnavel {

class XMan;
class XQueue;

// The next attempt number of the agent; both managers draw from it. The first is 1.
std::int32_t nextSeq();

class XTask : public TaskDef {
public:
    // A new task from a request: a persistent one takes the request's error limit and
    // cold-restarts after the manager's persistentErrorRestartTime, a temporary one has
    // error limit 1 and never restarts by itself.
    XTask(XMan& man, const TaskRequest& request);
    // A task to be read from a saved queue (readRecord, then readTail).
    explicit XTask(XMan& man);
    // Ends the run first.
    ~XTask() override;

    std::int64_t fileOfs() const override { return zFileOfs; }
    std::uint32_t transferFlags() const override { return zTransferFlags; }
    // Also marks the queue as changed.
    void touch(bool definitionChanged) override;

    XQueue* queue() const { return zQueue; }
    void setQueue(XQueue* queue) { zQueue = queue; }
    // 0 for the main queue, else the client's connection id.
    std::int32_t queueId() const;
    XMan& manager() const { return zMan; }

    // Arms the phase timer of `newStatus`, then applies TaskDef::setStatus and logs.
    void setStatus(std::int32_t newStatus, std::int32_t seq);
    void actionStop(bool quiet);
    // Resets every site and restarts at once; `siteIx` >= 0 is the only site to ask, also
    // in the restarts after it.
    void actionForceRestart(std::int32_t siteIx);
    void actionEraseSite(std::int32_t siteIx);
    // A newer request's sites replace the list; the site indices the task keeps follow
    // their addresses.
    void replaceSites(const std::vector<SiteEntry>& newSites);

    void setProgress(std::int64_t fileOfs, const tcrypt::Hash& digest, std::uint32_t flags);
    void progress(std::int64_t& fileOfs, tcrypt::Hash& digest, std::uint32_t& flags) const;
    // The saved tail after the definition: the running digest, fileOfs and errorLimit.
    void writeTail(TaskFileWriter& out) const;
    void readTail(TaskFileReader& in);

    // ---- The site search ----
    void startAttempt();
    // The dispatch's periodic step; true when the task is active after it.
    bool step(bool mayStart);
    // 0: the message belongs to another attempt; 1: taken.
    int replyMsg(const Vimu::Queue::Msg& msg);
    void handleSiteError(std::int32_t siteIx, const Vimu::Error& error, bool fatal);
    void handleTaskError(const Vimu::Error& error);

    std::int32_t seq() const { return zSeq; }
    std::int32_t errorLimit() const { return zErrorLimit; }
    std::int32_t prefferedSite() const { return zPrefferedSite; }
    std::int32_t instantSite() const { return zInstantSite; }
    RunTaskBody* runSession() const { return zRunSession.get(); }
    const tcrypt::Hash& resumeDigest() const { return zResumeDigest; }
    // Tests and the archive's view of a finished attempt.
    Vimu::Timer& restartTimer() { return zRestartTimer; }
    Vimu::Timer& errorRestartTimer() { return zErrorRestartTimer; }

private:
    // A task's lines go to the log only from the main queue, unless `always`.
    void zLog(int level, const Vimu::String& text, bool always = false) const;
    Vimu::String zSeqText(std::int32_t seq) const;
    void zStopRunSession(const Vimu::Error& error);
    void zResetSites();
    void zReplySiteState(const Vimu::Queue::Msg& msg);
    void zReplyInstant(const Vimu::Queue::Msg& msg);
    void zStoreInstantFile(Vimu::BufOut<128>& in);
    bool zValidSite(std::int32_t index) const { return index >= 0 && index < static_cast<std::int32_t>(sites.size()); }

    XMan& zMan;
    XQueue* zQueue = nullptr;
    std::unique_ptr<RunTaskBody> zRunSession;
    Vimu::Timer zRestartTimer;
    Vimu::Timer zErrorRestartTimer;
    Vimu::Timer zFirstCheckTimer;
    Vimu::Timer zSecondCheckTimer;
    Vimu::Timer zInstantTimer;
    tcrypt::Hash zResumeDigest;
    std::int64_t zFileOfs = 0;
    std::int32_t zSeq = 0;
    std::int32_t zErrorLimit = 1;
    std::int32_t zPrefferedSite = -1;
    std::int32_t zInstantSite = -1;
    // The size the instant site announced with its answer.
    std::int64_t zInstantSize = 0;
    std::uint32_t zTransferFlags = 0;
};

} // namespace Durnavel
