#include "transfer/rundownload.h"

#include "catalog/catalog.h"
#include "endpoints/acceptor.h"
#include "transfer/records.h"
#include "transfer/sitestatistics.h"
#include "transfer/storagepath.h"
#include "transfer/streamrecords.h"
#include "transfer/xman.h"
#include "transfer/xtask.h"

#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/outlog.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

// ---- RunTaskDownloadBody ----

RunTaskDownloadBody::RunTaskDownloadBody(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                                         const Path& tempDir)
    : RunTaskBody(man, task, seq, siteIx), zTempDir(tempDir), zTaskFileName(task.fileName)
{
    std::uint32_t flags = 0;
    task.progress(zStoredOffset, zStoredDigest, flags);
}

RunTaskDownloadBody::~RunTaskDownloadBody()
{
    // The temporary file stays for the next attempt.
    try {
        zFile.reset();
    } catch (const Error& e) {
        Vimu::printWarning(siteName(), e, String("closing the temporary file"));
    }
}

void RunTaskDownloadBody::prepareResume()
{
    zDigest = zStoredDigest;
    std::int64_t offset = zStoredOffset > 0 ? zStoredOffset : 0;
    if (offset > 0) {
        zFile = std::make_shared<Vimu::AioFile>(makeTempFilePath(zTempDir, zTaskFileName, hash()), true, false);
        zFile->create(false);
        const std::int64_t size = zFile->size();
        if (size > offset) {
            dropFileCache(offset);
        } else if (size < offset) {
            // The bytes the progress speaks of are gone: start again.
            zFile->resize(0);
            offset = 0;
            zDigest = tcrypt::Hash::null();
        }
    }
    if (offset == 0)
        zDigest = tcrypt::Hash::null();
    setStartOffset(offset, false);
    zWritten = offset;
}

void RunTaskDownloadBody::dropFileCache(std::int64_t size)
{
    if (!zFile)
        throw Vimu::errObjectIsClosed("dropFileCache()");
    zFile->resize(size);
    Vimu::printDebug(1, siteName(),
                     String("downMan: File was truncated. New Size =") << String::number(static_cast<long long>(size))
                                                                       << " " << fileName());
}

void RunTaskDownloadBody::createTempFile(const String& name)
{
    if (zFile)
        return;
    zFile = std::make_shared<Vimu::AioFile>(makeTempFilePath(zTempDir, name, hash()), true, false);
    zFile->create(true);
}

void RunTaskDownloadBody::announceFile()
{
    if (!zFile) {
        if (startOffset() != 0)
            throw Vimu::errObjectIsClosed("RunTaskDownloadBody: resumed without its file");
        createTempFile(zFileDef.name);
    }
    reportFileInfo(zFileDef.name, zFileDef.size, true);
    reportProgress(zDigest, startOffset());
    Vimu::printDebug(startOffset() > 0 ? 1 : 3, siteName(),
                     String("downMan: Start <%3>. File size %1, start offset %2")
                         .a(Vimu::OutLog::formatFileSize(zFileDef.size))
                         .a(static_cast<long long>(startOffset()))
                         .a(fileName()));
}

void RunTaskDownloadBody::zFailResetting(const String& text)
{
    // The next attempt starts from the beginning.
    reportProgress(tcrypt::Hash::null(), 0);
    Error error = Vimu::errNetProtocolViolated(text);
    error << fileName();
    throw error;
}

void RunTaskDownloadBody::acceptBlock(const char* data, std::uint32_t length, const tcrypt::Hash& digest)
{
    if (!zFile)
        throw Vimu::errNetProtocolViolated("File is not defined");
    // Nothing beyond the declared size reaches the disk.
    if (zWritten + static_cast<std::int64_t>(length) > zFileDef.size)
        zFailResetting("Transmitted File size greater than declared");
    const bool aligned = appendReceivedBlock(*zFile, data, length, zDigest, zWritten);
    if (!aligned && zWritten < zFileDef.size)
        zFailResetting("Data padding violated");
    if (!digest.isNull() && digest != zDigest)
        throw Error(Error::codeDefault, "Checksum incorrect. Transfer is aborted.");
    reportProgress(zDigest, zWritten);
    if (zWritten == zFileDef.size)
        zComplete();
}

void RunTaskDownloadBody::zComplete()
{
    if (zDigest != hash())
        zFailResetting("Received zIncomeFile have different Hash than requested");
    Catalog& catalog = manager().catalog();
    const String target =
        makeTemplatedPath(zFileDef.name, catalog.root(), taskUrl(), queueId() != 0, catalog.incomeUrlFormat());
    const Path temp = zFile->name();
    zFile->close();
    zFile.reset();
    temp.setTime(0, Vimu::File::toFTime(zFileDef.time));
    const Path stored = catalog.ingestReceivedFile(temp, target, hash(), zFileDef.attributes, false);
    // Without duplicates a file the catalog holds already stays the one served.
    const String path = !stored ? *catalog.composePath(catalog.resolveSingleDownloadFile(hash()).path, true)
                                : *catalog.composePath(catalog.relativePath(*stored), true);
    manager().acceptor().postTaskComplyMsg(&hash(), queueId(), 1, path);
    const double seconds = std::max(startTime().elapsedSec(), 1e-6);
    const double speed = static_cast<double>(zFileDef.size - startOffset()) / (seconds * 1024.0);
    manager().statistics().siteStat(siteAddress(), speed, true);
    Vimu::printDebug(2, siteName(),
                     String("downMan: completed <%1>. Time %3 sec. Speed %2 KB/Sec")
                         .a(fileName())
                         .a(speed, ".6g")
                         .a(seconds, ".6g"));
    throw Error(0, "Download completed");
}

// ---- DownloadConnection ----

bool DownloadConnection::recvRecord(std::uint32_t type, Vimu::NetReceiver& in)
{
    switch (type) {
    case pc_startReply:
        recvStartReply(in);
        return true;
    case pc_data:
    case pc_data2:
        recvData12(in, type);
        return true;
    case pc_data3:
        recvData3(in);
        return true;
    default:
        return false;
    }
}

// ---- RunTaskDownloadSingle ----

RunTaskDownloadSingle::RunTaskDownloadSingle(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                                             const Vimu::NetParams::Thread& threadParams,
                                             const Vimu::NetParams::Connection& params, const Path& tempDir)
    : RunTaskDownloadBody(man, task, seq, siteIx, tempDir),
      DownloadConnection(false, params),
      zThread(String("dwn_") << task.shortName(), threadParams)
{
}

RunTaskDownloadSingle::~RunTaskDownloadSingle() = default;

void RunTaskDownloadSingle::run()
{
    prepareResume();
    zThread.start(*this, siteAddress());
    signalInitComplete();
}

void RunTaskDownloadSingle::onConnect(bool)
{
    try {
        sendHello(*this, akDownload, PROTO_DOWN_VERSION_minor_data2);
        Vimu::printDebug(5, siteName(), String("downMan.Single: Send request. <%1>").a(label()));
    } catch (const Error& e) {
        failLink(e);
    }
}

void RunTaskDownloadSingle::onTaskError(const Error& error) { reportSiteError(error); }

void RunTaskDownloadSingle::onHelloReply(int minor)
{
    if (minor != PROTO_DOWN_VERSION_minor_old && minor != PROTO_DOWN_VERSION_minor_data2)
        throw Vimu::errNetProtocolViolated(
            "minorVersion != PROTO_DOWN_VERSION_minor_old && minorVersion != PROTO_DOWN_VERSION_minor_old");
    DownloadRequestRecord request;
    request.hash = hash();
    request.offset = startOffset();
    request.digest = runningDigest();
    request.temporary = queueId() != 0;
    RecordPacket out;
    putDownloadRequest(out, request, taskUrl(), taskUser());
    sendRecords(out);
}

void RunTaskDownloadSingle::recvStartReply(Vimu::NetReceiver& in)
{
    if (zDefined)
        throw errProtocolStageOrder();
    const StartReply reply = readStartReply(in);
    if (reply.size < 0)
        throw Vimu::errNetProtocolViolated("Negative file size");
    zFileDef = FileDef(reply.time, reply.size, reply.unid, reply.name);
    zFileDef.flags = connectionSecurityFlags(*this);
    zDefined = true;
    announceFile();
    if (zFileDef.size == startOffset())
        acceptBlock(nullptr, 0, tcrypt::Hash::null());
}

void RunTaskDownloadSingle::recvData12(Vimu::NetReceiver& in, std::uint32_t type)
{
    if (!zDefined)
        throw Vimu::errNetProtocolViolated("File is not defined");
    DataHead head;
    const char* block = readData(in, type, head);
    acceptBlock(block, head.length, type == pc_data2 ? head.digest : tcrypt::Hash::null());
}

void RunTaskDownloadSingle::recvData3(Vimu::NetReceiver&)
{
    throw Vimu::errNetProtocolViolated("RunTaskDownloadSingle::recvData3");
}

// ---- Streams of a multi-stream download ----

class HydraDownloadConnection : public DownloadConnection {
public:
    HydraDownloadConnection(RunTaskDownloadHydra& run, int index, const Vimu::NetParams::Connection& params)
        : DownloadConnection(true, params), zRun(run), zIndex(index)
    {
    }

    void onConnect(bool) override
    {
        try {
            sendHello(zRun, akDownload, PROTO_DOWN_VERSION_minor_data3);
        } catch (const Error& e) {
            failLink(e);
        }
    }

    void onTaskError(const Error& error) override { zRun.postError(error); }

    void onHelloReply(int minor) override
    {
        if (minor != PROTO_DOWN_VERSION_minor_data3)
            throw Vimu::errNetProtocolViolated(
                "HydraDownloadConnection::onHelloReply() minorVersion != PROTO_DOWN_VERSION_minor_data3");
        DownloadRequestRecord request;
        request.hash = zRun.hash();
        request.temporary = zRun.queueId() != 0;
        request.groupId = zRun.streamGroupId();
        RecordPacket out;
        putDownloadRequest(out, request, zRun.taskUrl(), zRun.taskUser());
        sendRecords(out);
        Vimu::printDebug(5, zRun.siteName(),
                         String("downMan.Hydra: Send request. <%1>. head: %2").a(zRun.label()).a(zIndex));
    }

protected:
    void recvStartReply(Vimu::NetReceiver& in) override
    {
        if (zConnected)
            throw errProtocolStageOrder();
        const char* head = in.zGetData(startReplySize);
        const String name = in.str();
        in.str();
        in.str();
        zConnected = true;
        Vimu::Queue::Msg msg(RunTaskDownloadHydra::msgStreamStart);
        Vimu::BufIn<128> out = msg.dataIn();
        out.zPutData(head, startReplySize);
        out << name << connectionSecurityFlags(*this);
        zRun.post(msg);
    }

    void recvData12(Vimu::NetReceiver&, std::uint32_t) override
    {
        throw Vimu::errNetProtocolViolated("HydraDownloadConnection::recvData12");
    }

    void recvData3(Vimu::NetReceiver& in) override
    {
        if (!zCurrent)
            throw Vimu::errLogicAlgorithm("!curSegment");
        const std::shared_ptr<HydraSegTable> segs = zRun.hydraSegs();
        std::uint32_t length = 0;
        if (segs->recvData(*zCurrent, in, zBuffer, zCrc, &length)) {
            segs->complete(*zCurrent, zBuffer);
            zCurrent = nullptr;
            zRun.post(Vimu::Queue::Msg(RunTaskDownloadHydra::msgSegmentDone));
            zBuffer.clear();
            zBuffer.reserve(static_cast<std::size_t>(segs->segmentSize()) + 1);
            if (zNext) {
                zCurrent = zNext;
                zNext = nullptr;
            } else {
                zTake(*segs, zCurrent);
            }
        } else if (!zNext && static_cast<std::size_t>(segs->segmentSize()) < 2 * zBuffer.size()) {
            // The sender never idles between segments: the next one is asked for half way.
            zTake(*segs, zNext);
        }
        zRun.addProgress(length);
    }

    void onRunMessage(const Vimu::Queue::Msg& msg) override
    {
        if (msg.id() != hm_newSegment)
            return;
        try {
            if (zConnected && !zCurrent)
                zTake(*zRun.hydraSegs(), zCurrent);
        } catch (const Error& e) {
            failLink(e);
        }
    }

private:
    void zTake(HydraSegTable& segs, HydraSegTable::Seg*& slot)
    {
        HydraSegTable::Seg* seg = HydraSegment(segs).considerNewSegment(zIndex);
        if (!seg)
            return;
        slot = seg;
        RecordPacket out;
        putSegmentRequest(out, pc_segmentRequestDown, segs.offsetOf(*seg),
                          static_cast<std::uint32_t>(segs.segmentSize()));
        sendRecords(out);
    }

    RunTaskDownloadHydra& zRun;
    int zIndex;
    HydraSegTable::Seg* zCurrent = nullptr;
    HydraSegTable::Seg* zNext = nullptr;
    tcrypt::Crc32 zCrc;
    std::vector<char> zBuffer;
    bool zConnected = false;
};

// ---- RunTaskDownloadHydra ----

RunTaskDownloadHydra::RunTaskDownloadHydra(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx,
                                           const Vimu::NetParams::Thread& threadParams,
                                           const Vimu::NetParams::Connection& params, const Path& tempDir,
                                           int streams, std::int32_t segmentSize, int ahead)
    : RunTaskDownloadBody(man, task, seq, siteIx, tempDir),
      HydraBody(streams, segmentSize, ahead, task.longName(), threadParams, params)
{
}

RunTaskDownloadHydra::~RunTaskDownloadHydra()
{
    // The streams and the thread call into this object: they end before its parts go.
    HydraBody::stop();
}

void RunTaskDownloadHydra::run()
{
    prepareResume();
    if (startOffset() % segmentSize() != 0) {
        dropFileCache(0);
        reportProgress(tcrypt::Hash::null(), 0);
        throw Error(Error::codeDefault, "downMan: Write cache unaligned to segment size. Restart download");
    }
    HydraBody::start(siteAddress());
    signalInitComplete();
}

std::shared_ptr<HydraSegTable> RunTaskDownloadHydra::hydraSegs() const
{
    std::lock_guard<std::mutex> hold(zSegsLock);
    if (!zSegs)
        throw Vimu::errObjectIsClosed("RunTaskDownloadHydra::hydraSegs()");
    return zSegs;
}

Vimu::NetConnection* RunTaskDownloadHydra::newConnection(int index)
{
    return new HydraDownloadConnection(*this, index, streamParams());
}

void RunTaskDownloadHydra::handleHydraMsg(const Vimu::Queue::Msg& msg)
{
    switch (msg.id()) {
    case msgSegmentDone:
        zWriteSegments();
        break;
    case msgStreamStart:
        zStreamStart(msg);
        break;
    default:
        throw Vimu::errLogicAlgorithm("RunTaskDownloadHydra::handleHydraMsg unknown message");
    }
}

void RunTaskDownloadHydra::zStreamStart(const Vimu::Queue::Msg& msg)
{
    Vimu::BufOut<128> in = msg.dataOut();
    const char* head = in.zGetData(startReplySize);
    const String name = in.str();
    std::uint32_t flags = 0;
    in >> flags;
    const FileDef def(head, name, flags);
    if (!zStreamsStarted) {
        if (def.size < 0)
            throw Vimu::errNetProtocolViolated("Negative file size");
        zFileDef = def;
        zFileDef.flags = 0;
    } else {
        zFileDef.merge(def);
    }
    zFileDef.setFlags(flags, streamCount());
    if (!zStreamsStarted) {
        announceFile();
        Vimu::printDebug(startOffset() > 0 ? 1 : 3, siteName(),
                         String("downMan: Start in %4 streams <%3>. File size %1, start offset %2")
                             .a(Vimu::OutLog::formatFileSize(zFileDef.size))
                             .a(static_cast<long long>(startOffset()))
                             .a(fileName())
                             .a(streamCount()));
        {
            std::lock_guard<std::mutex> hold(zSegsLock);
            zSegs = std::make_shared<HydraSegTable>(segmentSize(), window(), startOffset(), zFileDef.size);
        }
        zStreamsStarted = true;
        if (zFileDef.size == startOffset())
            acceptBlock(nullptr, 0, tcrypt::Hash::null());
    }
    broadcast(Vimu::Queue::Msg(hm_newSegment));
}

void RunTaskDownloadHydra::zWriteSegments()
{
    const std::vector<std::vector<char>> blocks = hydraSegs()->takeCompleted();
    for (const std::vector<char>& block : blocks)
        acceptBlock(block.data(), static_cast<std::uint32_t>(block.size()), tcrypt::Hash::null());
    if (!blocks.empty())
        broadcast(Vimu::Queue::Msg(hm_newSegment));
}

void RunTaskDownloadHydra::onError(const Error& error)
{
    reportSiteError(error);
    throw error;
}

} // namespace Durnavel
