// Upload runs: one attempt to send a catalog file to one site, over one connection
// (RunTaskUploadSingle) or over several streams, each sending the segments the receiving
// site asks it for (RunTaskUploadHydra). The receiving site confirms what it stored with
// pc_uploadComplete; the run compares its hash with the task's and ends with the success
// marker, an error of code 0.
//
// A single stream sends with a running digest: when the bytes read no longer give the
// catalog's hash, the file changed on disk since it was catalogued. The run then fails,
// and the catalog entry it read goes so that the scanner hashes the file again; the other
// entries of the hash are not touched.
#pragma once

#include "transfer/datapump.h"
#include "transfer/hydra.h"
#include "transfer/runtask.h"

#include <vimu/file.h>
#include <vimu/netthread.h>

#include <deque>
#include <memory>

namespace Durnavel {

class RunTaskUploadBody : public RunTaskBody {
public:
    // Code 2 "File not found in local storage" when the catalog lacks the hash.
    RunTaskUploadBody(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx, std::int32_t granule,
                      double timeSlice);
    // Only the concrete runs start something.
    void run() override {}

    double timeSlice() const { return zTimeSlice; }
    std::int32_t granule() const { return zGranule; }
    // The catalog entry the file came from.
    std::int64_t entryUid() const { return zEntryUid; }

protected:
    // Checks the stored hash, tells the clients and raises the success marker.
    [[noreturn]] void completeUpload(const Vimu::String& storedPath, const tcrypt::Hash& stored);

private:
    double zTimeSlice;
    std::int32_t zGranule;
    std::int64_t zEntryUid = 0;
};

// The link of an upload, single or one stream: its tick drives the sending.
class UploadConnection : public RunTaskConnection {
public:
    // Link states.
    enum State : int { stConnecting = 0, stRequested = 1, stSending = 2, stWaitingAck = 3 };

    void onTick() override;
    State state() const { return zState; }

    // How long a link waits for pc_uploadComplete after its last byte.
    static constexpr double ackTime = 60.0;

protected:
    UploadConnection(bool firstFlag, const Vimu::NetParams::Connection& params, std::int32_t bufferLength,
                     double timeSlice);

    bool recvRecord(std::uint32_t type, Vimu::NetReceiver& in) override;
    const char* unknownRecordText() const override { return "RunTaskUpload::RunningTask::onRecv : Unknown packet type"; }
    virtual void recvGo(Vimu::NetReceiver& in) = 0;
    virtual void recvSegmentRequest(Vimu::NetReceiver& in) = 0;
    virtual void recvComplete(Vimu::NetReceiver& in) = 0;
    // One time slice of sending; true once the last byte is sent.
    virtual bool sendData() = 0;
    // What follows the last byte (pc_dataEnd on a single stream).
    virtual void onDataEnd() {}

    void openFile(const Vimu::String& path);
    void setState(State state);

    DataPump zPump;
    Vimu::File zFile;
    double zTimeSlice;

private:
    State zState = stConnecting;
    Vimu::Timer zAck;
};

class RunTaskUploadSingle : public RunTaskUploadBody, public UploadConnection {
public:
    RunTaskUploadSingle(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                        const Vimu::NetParams::Thread& threadParams, const Vimu::NetParams::Connection& params,
                        std::int32_t granule, double timeSlice);
    ~RunTaskUploadSingle() override;
    void run() override;

    void onConnect(bool accepted) override;
    void onTaskError(const Vimu::Error& error) override;
    void onHelloReply(int minor) override;

protected:
    void recvGo(Vimu::NetReceiver& in) override;
    void recvSegmentRequest(Vimu::NetReceiver& in) override;
    void recvComplete(Vimu::NetReceiver& in) override;
    bool sendData() override;
    void onDataEnd() override;

private:
    tcrypt::Hash zDigest;
    // Last: the link leaves its thread before the rest of the run goes.
    RunLinkThread zThread;
};

class RunTaskUploadHydra : public RunTaskUploadBody, public HydraBody {
public:
    RunTaskUploadHydra(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                       const Vimu::NetParams::Thread& threadParams, const Vimu::NetParams::Connection& params,
                       std::int32_t granule, double timeSlice, int streams, std::int32_t segmentSize, int ahead);
    ~RunTaskUploadHydra() override;
    void run() override;

    // Message kinds of the streams.
    enum : int { msgSegmentAsked = 6, msgStored = 7 };

protected:
    Vimu::NetConnection* newConnection(int index) override;
    void handleHydraMsg(const Vimu::Queue::Msg& msg) override;
    void onError(const Vimu::Error& error) override;
    void onProgress() override;
};

} // namespace Durnavel
