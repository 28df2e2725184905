// Download runs: one attempt to fetch a task's file from one site, over one connection
// (RunTaskDownloadSingle) or over several streams that carry fixed-size segments at once
// (RunTaskDownloadHydra). Both receive into a temporary file of the manager's temporary
// folder named after the file and its hash, which outlives failed attempts: the task's
// stored offset and running digest let the next single-stream attempt resume, and a
// multi-stream one when the offset lies on a segment boundary.
//
// At the declared size the running digest must be the task's hash; the file then moves
// into the catalog under the income template ("proj/<date>/name"; the thumbnail template
// for a client's temporary task), the control clients hear of it (record 207), and the run
// ends with the success marker, an error of code 0.
#pragma once

#include "transfer/hydra.h"
#include "transfer/runtask.h"

#include <vimu/asyncfile.h>
#include <vimu/netthread.h>
#include <vimu/path.h>

#include <memory>
#include <mutex>

namespace Durnavel {

class RunTaskDownloadBody : public RunTaskBody {
public:
    ~RunTaskDownloadBody() override;

protected:
    RunTaskDownloadBody(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                        const Vimu::Path& tempDir);

    // The stored progress decides where the attempt starts; sets the start offset.
    void prepareResume();
    void dropFileCache(std::int64_t size);
    // Creates the temporary file of `name` empty, when none is open.
    void createTempFile(const Vimu::String& name);
    // The file is defined: creates the file when starting at 0 and tells the manager.
    void announceFile();
    // Appends a block at the file's end and checks it; at the declared size the file is
    // catalogued and the success marker raised.
    void acceptBlock(const char* data, std::uint32_t length, const tcrypt::Hash& digest);
    const tcrypt::Hash& runningDigest() const { return zDigest; }
    std::int64_t fileSize() const { return zFile ? zFile->size() : 0; }
    bool fileOpen() const { return zFile != nullptr; }

    Vimu::String zUrl;
    Vimu::String zUser;
    Vimu::String zLabel;
    std::int32_t zQueueId = 0;

private:
    [[noreturn]] void zFailResetting(const Vimu::String& text);
    void zComplete();

    Vimu::Path zTempDir;
    Vimu::String zTaskFileName;
    std::shared_ptr<Vimu::AioFile> zFile;
    tcrypt::Hash zDigest;
    tcrypt::Hash zStoredDigest;
    std::int64_t zStoredOffset = 0;
    std::int64_t zWritten = 0;
};

// The link of a download, single or one stream.
class DownloadConnection : public RunTaskConnection {
public:
    void onTick() override {}

protected:
    using RunTaskConnection::RunTaskConnection;
    bool recvRecord(std::uint32_t type, Vimu::NetReceiver& in) override;
    const char* unknownRecordText() const override { return "DownMan::RunningTask::onRecv : Unknown packet type"; }
    virtual void recvStartReply(Vimu::NetReceiver& in) = 0;
    virtual void recvData12(Vimu::NetReceiver& in, std::uint32_t type) = 0;
    virtual void recvData3(Vimu::NetReceiver& in) = 0;
};

class RunTaskDownloadSingle : public RunTaskDownloadBody, public DownloadConnection {
public:
    RunTaskDownloadSingle(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                          const Vimu::NetParams::Thread& threadParams, const Vimu::NetParams::Connection& params,
                          const Vimu::Path& tempDir);
    ~RunTaskDownloadSingle() override;
    void run() override;

    void onConnect(bool accepted) override;
    void onTaskError(const Vimu::Error& error) override;
    void onHelloReply(int minor) override;

protected:
    void recvStartReply(Vimu::NetReceiver& in) override;
    void recvData12(Vimu::NetReceiver& in, std::uint32_t type) override;
    void recvData3(Vimu::NetReceiver& in) override;

private:
    // Last: the link leaves its thread before the rest of the run goes.
    bool zDefined = false;
    RunLinkThread zThread;
};

class RunTaskDownloadHydra : public RunTaskDownloadBody, public HydraBody {
public:
    RunTaskDownloadHydra(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                         const Vimu::NetParams::Thread& threadParams, const Vimu::NetParams::Connection& params,
                         const Vimu::Path& tempDir, int streams, std::int32_t segmentSize, int ahead);
    ~RunTaskDownloadHydra() override;
    void run() override;

    // errObjectIsClosed "RunTaskDownloadHydra::hydraSegs()" before the first stream started.
    std::shared_ptr<HydraSegTable> hydraSegs() const;

    // Message kinds of the streams.
    enum : int { msgSegmentDone = 5, msgStreamStart = 6 };

protected:
    Vimu::NetConnection* newConnection(int index) override;
    void handleHydraMsg(const Vimu::Queue::Msg& msg) override;
    void onError(const Vimu::Error& error) override;
    void onProgress() override {}

private:
    friend class HydraDownloadConnection;
    void zStreamStart(const Vimu::Queue::Msg& msg);
    void zWriteSegments();

    mutable std::mutex zSegsLock;
    std::shared_ptr<HydraSegTable> zSegs;
    bool zStreamsStarted = false;
};

} // namespace Durnavel
