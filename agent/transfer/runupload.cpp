#include "transfer/runupload.h"

#include "catalog/catalog.h"
#include "endpoints/acceptor.h"
#include "transfer/records.h"
#include "transfer/sitestatistics.h"
#include "transfer/storagepath.h"
#include "transfer/streamrecords.h"
#include "transfer/xman.h"
#include "transfer/xtask.h"

#include <vimu/log.h>
#include <vimu/outlog.h>

#include <limits>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

// The shortest tick period: a link that sends ticks again at once.
constexpr double sendingTick = 1e-6;

} // namespace

// ---- RunTaskUploadBody ----

RunTaskUploadBody::RunTaskUploadBody(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                                     std::int32_t granule, double timeSlice)
    : RunTaskBody(man, task, seq, siteIx), zTimeSlice(timeSlice), zGranule(granule)
{
    Catalog& catalog = man.catalog();
    const DBCatalog::Entry entry = catalog.resolveSingleDownloadFile(task.hash);
    if (entry.hash.isNull())
        throw Error(Error::codeFileNotFound, "File not found in local storage");
    zEntryUid = entry.uid;
    const Vimu::Path path = catalog.composePath(entry.path, false);
    const Vimu::File file(path, Vimu::File::omRead);
    zFileDef = FileDef(Vimu::File::fromFTime(file.ftWrite()), file.size(), entry.unid, *path);
    reportFileInfo(*path, zFileDef.size, false);
    labelFromFileName();
}

void RunTaskUploadBody::completeUpload(const String& storedPath, const tcrypt::Hash& stored)
{
    if (stored != hash())
        throw Error(Error::codeDefault, "Remote file hash does not equal with local");
    manager().acceptor().postTaskComplyMsg(&hash(), queueId(), 0, storedPath);
    const double seconds = std::max(startTime().elapsedSec(), 1e-6);
    const double speed =
        static_cast<double>(zFileDef.size - std::max<std::int64_t>(startOffset(), 0)) / (seconds * 1024.0);
    manager().statistics().siteStat(siteAddress(), speed, false);
    Vimu::printDebug(2, siteName(),
                     String("upMan: completed <%1>. Time %3 sec. Speed %2 KB/Sec")
                         .a(label())
                         .a(speed, ".6g")
                         .a(seconds, ".6g"));
    throw Error(0, "Upload completed");
}

// ---- UploadConnection ----

UploadConnection::UploadConnection(bool firstFlag, const Vimu::NetParams::Connection& params,
                                   std::int32_t bufferLength, double timeSlice)
    : RunTaskConnection(firstFlag, params), zPump(bufferLength, 1024), zTimeSlice(timeSlice), zAck(ackTime)
{
}

void UploadConnection::openFile(const String& path)
{
    zFile.open(Vimu::Path(path), Vimu::File::omRead | Vimu::File::omSequentialScan);
    clearReadOnly(Vimu::Path(path));
}

void UploadConnection::setState(State state)
{
    zState = state;
    switch (state) {
    case stSending:
        setTickTimer(sendingTick);
        break;
    case stWaitingAck:
        zAck.setTimer(ackTime);
        setTickTimer(0.5);
        break;
    default:
        setTickTimer(std::numeric_limits<double>::infinity());
    }
}

void UploadConnection::onTick()
{
    try {
        if (zState == stSending) {
            if (sendData()) {
                onDataEnd();
                setState(stWaitingAck);
            }
        } else if (zState == stWaitingAck && zAck.expired()) {
            throw Vimu::errTimeout("Server ACK reply timed out");
        }
    } catch (const Error& e) {
        failLink(e);
    }
}

bool UploadConnection::recvRecord(std::uint32_t type, Vimu::NetReceiver& in)
{
    switch (type) {
    case pc_startReply:
        recvGo(in);
        return true;
    case pc_uploadComplete:
        recvComplete(in);
        return true;
    case pc_segmentRequestUp:
        recvSegmentRequest(in);
        return true;
    default:
        return false;
    }
}

// ---- RunTaskUploadSingle ----

RunTaskUploadSingle::RunTaskUploadSingle(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                                         const Vimu::NetParams::Thread& threadParams,
                                         const Vimu::NetParams::Connection& params, std::int32_t granule,
                                         double timeSlice)
    : RunTaskUploadBody(man, task, seq, siteIx, granule, timeSlice),
      UploadConnection(false, params, granule, timeSlice),
      zThread(String("upl_") << task.shortName(), threadParams)
{
}

RunTaskUploadSingle::~RunTaskUploadSingle() = default;

void RunTaskUploadSingle::run()
{
    zThread.start(*this, siteAddress());
    signalInitComplete();
}

void RunTaskUploadSingle::onConnect(bool)
{
    try {
        waitInitComplete();
        openFile(zFileDef.name);
        sendHello(*this, akUpload, PROTO_UP_VERSION_minor_data2);
        zDigest = tcrypt::Hash::null();
        Vimu::printDebug(4, siteName(), String("upMan.Single: connected : %1").a(fileName()));
    } catch (const Error& e) {
        failLink(e);
    }
}

void RunTaskUploadSingle::onTaskError(const Error& error) { reportSiteError(error); }

void RunTaskUploadSingle::onHelloReply(int minor)
{
    if (minor != PROTO_UP_VERSION_minor_old && minor != PROTO_UP_VERSION_minor_data2)
        throw Vimu::errNetProtocolViolated(
            "minorVersion != PROTO_UP_VERSION_minor_old && minorVersion != PROTO_UP_VERSION_minor_data2");
    UploadRequest request;
    request.size = zFileDef.size;
    request.time = zFileDef.time;
    request.hash = hash();
    request.temporary = queueId() != 0;
    request.unid = uploadUniverseField(siteSkey(), zFileDef.attributes);
    RecordPacket out;
    putUploadRequest(out, request, zFileDef.name, taskUrl(), taskUser());
    sendRecords(out);
    Vimu::printDebug(4, siteName(), String("upMan: Send request. <%1>.").a(fileName()));
    setState(stRequested);
}

void RunTaskUploadSingle::recvGo(Vimu::NetReceiver& in)
{
    if (state() != stRequested)
        throw errProtocolStageOrder();
    const UploadStart start = readUploadStart(in);
    if (start.position < 0)
        throw Error(Error::codeDefault, "remote site return negative start position");
    if (start.position > zFileDef.size || zFile.seek(start.position) != start.position)
        throw Error(Error::codeDefault, "remote site asked for invalid start position");
    setStartOffset(start.position, false);
    zFileDef.setFlags(connectionSecurityFlags(*this), 0);
    zDigest = start.digest;
    Vimu::printDebug(start.position != 0 ? 1 : 3, siteName(),
                     String("upMan: Start <%3>. File size %1, start offset %2, proto=%4")
                         .a(Vimu::OutLog::formatFileSize(zFileDef.size))
                         .a(static_cast<long long>(start.position))
                         .a(fileName())
                         .a(minorVersion()));
    setState(stSending);
}

void RunTaskUploadSingle::recvSegmentRequest(Vimu::NetReceiver&) { throw errProtocolStageOrder(); }

void RunTaskUploadSingle::recvComplete(Vimu::NetReceiver& in)
{
    if (state() == stConnecting)
        throw errProtocolStageOrder();
    String stored;
    const tcrypt::Hash held = readUploadComplete(in, &stored);
    completeUpload(stored, held);
}

bool RunTaskUploadSingle::sendData()
{
    const bool withDigest = minorVersion() == PROTO_UP_VERSION_minor_data2;
    const bool done =
        zPump.send(*this, zFile, withDigest ? &zDigest : nullptr, nullptr, Vimu::Timer(RunTaskUploadBody::timeSlice()), -1);
    if (done && withDigest && zDigest != hash()) {
        // The file changed since it was catalogued: its entry goes, and the scanner will
        // hash it again. The bytes sent must not be taken for the task's file.
        Vimu::printWarning(String(""), String("Uploader alert: curHash != task.hash ") << fileName());
        try {
            manager().catalog().store().catalogDeleteEntry(entryUid());
        } catch (const Error& e) {
            Vimu::printWarning(siteName(), e, String("removing the changed file's catalog entry"));
        }
        throw Error(Error::codeDefault, "Uploader alert: curHash != task.hash");
    }
    reportProgress(zDigest, zFile.tell());
    return done;
}

void RunTaskUploadSingle::onDataEnd()
{
    RecordPacket out;
    putDataEnd(out);
    sendRecords(out);
}

// ---- Streams of a multi-stream upload ----

class HydraUploadConnection : public UploadConnection {
public:
    HydraUploadConnection(RunTaskUploadHydra& run, int index, const Vimu::NetParams::Connection& params)
        : UploadConnection(true, params, run.granule(), run.timeSlice()), zRun(run), zIndex(index)
    {
    }

    void onConnect(bool) override
    {
        try {
            zRun.waitInitComplete();
            openFile(zRun.fileDef().name);
            sendHello(zRun, akUpload, PROTO_UP_VERSION_minor_data3);
            Vimu::printDebug(4, zRun.siteName(), String("upMan.Hydra: connected : %1").a(zRun.fileName()));
        } catch (const Error& e) {
            failLink(e);
        }
    }

    void onTaskError(const Error& error) override { zRun.postError(error); }

    void onHelloReply(int minor) override
    {
        if (minor != PROTO_UP_VERSION_minor_data3)
            throw Vimu::errNetProtocolViolated(
                "HydraUploadConnection::recvHelloReply() minorVersion != PROTO_UP_VERSION_minor_data3");
        const RunTaskBody::FileDef& def = zRun.fileDef();
        UploadRequest request;
        request.size = def.size;
        request.time = def.time;
        request.hash = zRun.hash();
        request.temporary = zRun.queueId() != 0;
        request.unid = uploadUniverseField(zRun.siteSkey(), def.attributes);
        request.segmentSize = zRun.segmentSize();
        request.groupId = zRun.streamGroupId();
        request.streams = static_cast<std::uint8_t>(zRun.streamCount());
        RecordPacket out;
        putUploadRequest(out, request, def.name, zRun.taskUrl(), zRun.taskUser());
        sendRecords(out);
        Vimu::printDebug(4, zRun.siteName(), String("upMan: Send request. <%1>.").a(zRun.fileName()));
        setState(stRequested);
    }

protected:
    void recvGo(Vimu::NetReceiver&) override
    {
        throw Vimu::errNetProtocolViolated("HydraUploadConnection::recvGo");
    }

    void recvSegmentRequest(Vimu::NetReceiver& in) override
    {
        if (state() != stRequested && state() != stSending)
            throw errProtocolStageOrder();
        const SegmentRequest request = readSegmentRequest(in, zRun.segmentSize());
        if (request.offset < 0 || request.offset >= zRun.fileDef().size)
            throw Error(Error::codeDefault, "remote site asked for invalid start position");
        zAsked.push_back(request);
        if (zAsked.size() == 1)
            zFile.seek(request.offset);
        Vimu::Queue::Msg msg(RunTaskUploadHydra::msgSegmentAsked);
        msg.dataIn() << request.offset << connectionSecurityFlags(*this);
        zRun.post(msg);
        if (state() != stSending)
            setState(stSending);
    }

    void recvComplete(Vimu::NetReceiver& in) override
    {
        String stored;
        const tcrypt::Hash held = readUploadComplete(in, &stored);
        Vimu::Queue::Msg msg(RunTaskUploadHydra::msgStored);
        Vimu::BufIn<128> out = msg.dataIn();
        out << stored;
        out.zPutData(held.words, 32);
        zRun.post(msg);
    }

    bool sendData() override
    {
        if (zAsked.empty())
            return false;
        const SegmentRequest& front = zAsked.front();
        std::int64_t sent = 0;
        const bool done = zPump.send(*this, zFile, nullptr, &zCrc, Vimu::Timer(zTimeSlice),
                                     front.offset + static_cast<std::int64_t>(front.length), &sent);
        bool end = false;
        if (done) {
            zAsked.pop_front();
            if (!zAsked.empty()) {
                zFile.seek(zAsked.front().offset);
            } else if (zFile.tell() >= zRun.fileDef().size) {
                end = true;
            } else {
                setState(stRequested);
            }
        }
        if (sent > 0)
            zRun.addProgress(sent);
        return end;
    }

private:
    RunTaskUploadHydra& zRun;
    int zIndex;
    std::deque<SegmentRequest> zAsked;
    tcrypt::Crc32 zCrc;
};

// ---- RunTaskUploadHydra ----

RunTaskUploadHydra::RunTaskUploadHydra(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                                       const Vimu::NetParams::Thread& threadParams,
                                       const Vimu::NetParams::Connection& params, std::int32_t granule,
                                       double timeSlice, int streams, std::int32_t segmentSize, int ahead)
    : RunTaskUploadBody(man, task, seq, siteIx, granule, timeSlice),
      HydraBody(streams, segmentSize, ahead, task.longName(), threadParams, params)
{
}

RunTaskUploadHydra::~RunTaskUploadHydra() { HydraBody::stop(); }

void RunTaskUploadHydra::run()
{
    HydraBody::start(siteAddress());
    signalInitComplete();
}

Vimu::NetConnection* RunTaskUploadHydra::newConnection(int index)
{
    return new HydraUploadConnection(*this, index, streamParams());
}

void RunTaskUploadHydra::handleHydraMsg(const Vimu::Queue::Msg& msg)
{
    Vimu::BufOut<128> in = msg.dataOut();
    switch (msg.id()) {
    case msgSegmentAsked: {
        std::int64_t offset = 0;
        std::uint32_t flags = 0;
        in >> offset >> flags;
        if (startOffset() < 0)
            Vimu::printDebug(offset != 0 ? 1 : 3, siteName(),
                             String("upMan: Start in %4 streams <%3>. File size %1, start offset %2")
                                 .a(Vimu::OutLog::formatFileSize(zFileDef.size))
                                 .a(static_cast<long long>(offset))
                                 .a(fileName())
                                 .a(streamCount()));
        setStartOffset(offset, true);
        zFileDef.setFlags(flags, streamCount());
        break;
    }
    case msgStored: {
        const String stored = in.str();
        completeUpload(stored, tcrypt::Hash::fromBin(in.zGetData(32)));
    }
    default:
        throw Vimu::errLogicAlgorithm("RunTaskUploadHydra::handleHydraMsg unknown message");
    }
}

void RunTaskUploadHydra::onError(const Error& error)
{
    reportSiteError(error);
    throw error;
}

void RunTaskUploadHydra::onProgress()
{
    reportProgress(tcrypt::Hash::null(), std::max<std::int64_t>(startOffset(), 0) + bytesTransferred());
}

} // namespace Durnavel
