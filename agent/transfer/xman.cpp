#include "transfer/xman.h"

#include "catalog/catalog.h"
#include "config/durnaconfig.h"
#include "endpoints/acceptor.h"
#include "endpoints/srvcontrol.h"
#include "transfer/hub.h"
#include "transfer/rundownload.h"
#include "transfer/runupload.h"

#include <vimu/log.h>
#include <vimu/netacceptor.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>

#include <algorithm>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

// ---- SiteState ----

Vimu::Queue::Msg SiteState::message(std::int32_t seq) const
{
    Vimu::Queue::Msg msg(mk_siteState);
    msg.setParam(seq);
    msg.dataIn() << std::int32_t(error.code()) << error.msg() << address << instant << streamsDown << streamsUp << size;
    return msg;
}

SiteState SiteState::read(const Vimu::Queue::Msg& msg)
{
    SiteState state;
    Vimu::BufOut<128> in = msg.dataOut();
    std::int32_t code = 0;
    in >> code;
    const String text = in.str();
    state.error = Error(code, text);
    state.address = in.str();
    in >> state.instant >> state.streamsDown >> state.streamsUp >> state.size;
    return state;
}

int streamsForSize(const xMan& conf, std::int64_t size)
{
    if (conf.streams.xSize() == 0)
        return size > 26214400 ? 4 : size > 5242880 ? 2 : 1;
    std::map<std::int64_t, int> table;
    for (int i = 0; i < conf.streams.xSize(); ++i)
        table[conf.streams[i].fileSize.xGet()] = conf.streams[i].streamNumber.xGet();
    const auto above = table.lower_bound(size);
    if (above == table.begin())
        return 0;
    return std::prev(above)->second;
}

// ---- XMan ----

XMan::XMan(const xMan& conf, Acceptor& acceptor, Hub& hub, Catalog& catalog, SiteStatistics& statistics,
           Archivist& archivist, const Vimu::Path& queueFile, const Vimu::NetParams::Proxy* proxy,
           const Vimu::SyncEvent& stop, std::int32_t tableKind)
    : Vimu::Thread(conf.xNodeName(), static_cast<std::uint64_t>(std::max(0, conf.thread.stackSize.xGet()))),
      zConf(conf),
      zName(conf.xNodeName()),
      zAcceptor(acceptor),
      zHub(hub),
      zCatalog(catalog),
      zStatistics(statistics),
      zArchivist(archivist),
      zStop(stop),
      zTemporalExpire(conf.temporalTaskExpireTime.xGet()),
      zPersistentExpire(conf.persistentTaskExpireTime.xGet()),
      zWaitFirstResponse(conf.waitFirstResponseTime.xGet()),
      zWaitResponse(conf.waitResponseTime.xGet()),
      zPersistentErrorRestart(conf.persistentErrorRestartTime.xGet()),
      zTableKind(tableKind),
      zMessages(static_cast<unsigned>(std::max(2, conf.thread.queueLength.xGet()))),
      zSaveTimer(conf.saveQueueTime.xGet()),
      zRunLimitMain(conf.runLimitInMainQueue.xGet()),
      zRunLimitAux(conf.runLimitInAuxQueue.xGet()),
      zMaxTaskSites(conf.maxTaskSites.xGet()),
      zWorkerConnection(acceptor.conf().outgoing(conf.workerConn, proxy)),
      zWorkerThread(conf.workerThread),
      zPriority(conf.thread.priority.xGet())
{
    if (conf.streamSegment.xGet() % 32 != 0)
        throw Error(Error::codeInvalidArgument,
                    String(*conf.streamSegment.xFullXMLPath()) << " must be multiplier of 32");
    zMainQueue = std::make_unique<FiledQueue>(queueFile, *this);
}

XMan::~XMan()
{
    zStop.set();
    if (isRunning())
        waitExit(Vimu::Timer());
    zClientQueues.clear();
    zMainQueue.reset();
}

int XMan::main()
{
    try {
        if (zPriority != 0)
            setPriority(static_cast<TPriorityShift>(std::clamp(zPriority, -2, 2)));
    } catch (const Error& e) {
        Vimu::printWarning(zName, e, String("thread priority"));
    }
    try {
        Vimu::Timer dispatchTimer(0.5);
        for (;;) {
            if (zStop.wait(Vimu::Timer(0.0))) {
                zEnd();
                saveQueue();
                return 0;
            }
            Vimu::Queue::Msg msg;
            const int got = zMessages.waitMsg(msg, zStop, Vimu::Timer(0.1));
            if (got == 2)
                continue;
            bool dispatchNow = false;
            if (got == 1) {
                try {
                    dispatchNow = handle(msg);
                } catch (const Error& e) {
                    msg.setSendResult(e);
                    if (msg.id() == mk_fileInfo && msg.param() != 0)
                        zAnswerFileInfo(static_cast<std::uint32_t>(msg.param()), e);
                    Vimu::printDebug(2, zName, String("message %2 discarded. err: %1").a(e.formatMsg()).a(msg.id()));
                }
            }
            if (dispatchNow || dispatchTimer.isTime())
                dispatchQueues();
            if (zSaveTimer.isTime()) {
                saveQueue();
                const std::uint64_t oldest = Vimu::Timer::tick() - Vimu::Timer::secsToTicks(30.0);
                for (auto it = zTableStamps.begin(); it != zTableStamps.end();)
                    it = it->second < oldest ? zTableStamps.erase(it) : std::next(it);
            }
        }
    } catch (const Error& e) {
        zEnd();
        Vimu::printError(zName, e, String(""));
        return e.code();
    }
}

void XMan::dispatchQueues()
{
    zMainQueue->dispatch(zRunLimitMain);
    // A step may post to a client queue's owner: the walk holds its own references.
    std::vector<Vimu::Ref<XQueue>> queues;
    for (const auto& [id, queue] : zClientQueues)
        queues.push_back(queue);
    for (const Vimu::Ref<XQueue>& queue : queues)
        queue->dispatch(zRunLimitAux);
}

void XMan::saveQueue()
{
    if (!zMainQueue->isDirty())
        return;
    Vimu::printDebug(3, String("%1 : Saving queue '%2'").a(zName).a(*zMainQueue->path()));
    const Error saved = zMainQueue->save();
    if (saved.code() != 0)
        Vimu::printWarning(zName, saved, String("save queue failed"));
    zSaveTimer.mark();
}

XQueue* XMan::clientQueue(std::int32_t clientId) const
{
    const auto found = zClientQueues.find(clientId);
    return found == zClientQueues.end() ? nullptr : found->second.obj();
}

XTask* XMan::findTask(const tcrypt::Hash& hash, XQueue** where)
{
    if (XTask* task = zMainQueue->findTask(hash)) {
        if (where)
            *where = zMainQueue.get();
        return task;
    }
    for (const auto& [id, queue] : zClientQueues) {
        if (XTask* task = queue->findTask(hash)) {
            if (where)
                *where = queue.obj();
            return task;
        }
    }
    return nullptr;
}

bool XMan::handle(const Vimu::Queue::Msg& msg)
{
    switch (msg.id()) {
    case mk_addTask:
        zAppendTask(msg);
        return true;
    case mk_siteState:
    case mk_instantReply:
        return zOffer(msg);
    case mk_fileInfo: {
        Vimu::BufOut<128> in = msg.dataOut();
        std::int64_t size = 0;
        in >> size;
        const tcrypt::Hash hash = tcrypt::Hash::fromBin(in.zGetData(32));
        const String path = in.str();
        if (XTask* task = findTask(hash))
            task->setFile(path, size);
        if (msg.param() != 0)
            zAnswerFileInfo(static_cast<std::uint32_t>(msg.param()), Error());
        return false;
    }
    case mk_dropClient:
        zClientQueues.erase(msg.param());
        return false;
    case mk_tableRequest:
        zTableRequest(msg);
        return false;
    case mk_taskAction:
        zTaskAction(msg);
        return false;
    case mk_fetchTable:
        zFetchTable(msg);
        return false;
    default:
        handleMessage(msg);
        return false;
    }
}

bool XMan::handleMessage(const Vimu::Queue::Msg& msg)
{
    if (msg.id() != mk_progress)
        return false;
    Vimu::BufOut<128> in = msg.dataOut();
    const tcrypt::Hash hash = tcrypt::Hash::fromBin(in.zGetData(32));
    const tcrypt::Hash digest = tcrypt::Hash::fromBin(in.zGetData(32));
    std::int64_t offset = 0;
    std::uint32_t flags = 0;
    in >> offset >> flags;
    if (XTask* task = findTask(hash))
        task->setProgress(offset, digest, flags);
    return true;
}

bool XMan::zOffer(const Vimu::Queue::Msg& msg)
{
    if (zMainQueue->offerMessage(msg))
        return true;
    std::vector<Vimu::Ref<XQueue>> queues;
    for (const auto& [id, queue] : zClientQueues)
        queues.push_back(queue);
    for (const Vimu::Ref<XQueue>& queue : queues)
        if (queue->offerMessage(msg))
            return true;
    return false;
}

void XMan::zAppendTask(const Vimu::Queue::Msg& msg)
{
    const std::int32_t clientId = msg.param();
    try {
        Vimu::BufOut<128> in = msg.dataOut();
        const TaskRequest request = parseTaskRequest(in, zMaxTaskSites, zHub.localSites());
        XQueue::TaskRef task(new XTask(*this, request));
        XQueue* where = nullptr;
        if (XTask* existing = findTask(request.hash, &where)) {
            String text("Same task already exists in queue: ");
            text << " URL: " << existing->url;
            if (where->id() == 0)
                text << "; User: " << existing->user;
            else
                text << " in <Thumb> queue";
            existing->replaceSites(task->sites);
            if (!request.persistent) {
                Vimu::printDebug(3, existing->shortName(), text);
                return;
            }
            if (existing->status == tsStopped || existing->status == tsError) {
                text << ". Restarting!";
                existing->actionForceRestart(-1);
            }
            throw Error(0, text);
        }
        if (request.persistent) {
            zMainQueue->addTask(task, request.toTop);
        } else {
            Vimu::Ref<XQueue>& queue = zClientQueues[clientId];
            if (!queue)
                queue = Vimu::Ref<XQueue>(new XQueue(clientId, *this, zTemporalExpire));
            queue->addTask(task, request.toTop);
        }
    } catch (const Error& e) {
        String text("AppendTask : ");
        text << e.msg();
        sendClientError(clientId, Error(e.code(), text));
    }
}

void XMan::sendClientError(std::int32_t clientId, const Error& error)
{
    try {
        Vimu::Ref<Vimu::NetThread> thread;
        if (!zAcceptor.searchByID(clientId, thread, Vimu::Timer(0.0)) || !thread)
            return;
        // Every code reaches the client, 0 (a duplicate that restarted) among them.
        Vimu::NetPoster poster(cmPacket, thread.obj(), clientId, 0, 1.0);
        poster << static_cast<std::uint32_t>(pc_error) << std::int32_t(error.code());
        poster.putStr(error.msg(), true);
        poster.post();
        Vimu::printDebug(1, zName, String("sent iDurno error: ") << error.formatMsg());
    } catch (const Error& e) {
        Vimu::printDebug(1, zName, String("send error %1 failed with error %2 ").a(error.formatMsg()).a(e.formatMsg()));
    }
}

void XMan::zTableRequest(const Vimu::Queue::Msg& msg)
{
    const std::int32_t clientId = msg.param();
    const std::uint64_t now = Vimu::Timer::tick();
    const auto known = zTableStamps.find(clientId);
    if (known != zTableStamps.end() && known->second != 0 && now - known->second <= Vimu::Timer::secsToTicks(0.5))
        return;
    std::uint64_t& stamp = zTableStamps[clientId];
    const Vimu::Timer budget(1.0);
    double lookedUp = 0;
    double posting = 0;
    try {
        Vimu::Ref<Vimu::NetThread> thread;
        bool found = false;
        try {
            Vimu::NetAbstraAcceptorPort* port = zAcceptor.port(String(portLocal));
            found = port && port->searchByID(clientId, thread, budget) && !!thread;
        } catch (Error& e) {
            stamp = Vimu::Timer::tick();
            e << "acceptor.port(acceptor.localName)->searchByID";
            throw;
        }
        lookedUp = budget.elapsedSec();
        if (found) {
            Vimu::BufOut<128> in = msg.dataOut();
            std::uint64_t since = 0;
            std::uint32_t rowFlags = 0;
            in >> since >> rowFlags;
            Vimu::NetPoster poster(cmPacket, thread.obj(), clientId, 0, budget.restSec());
            putTableHead(poster, static_cast<std::uint32_t>(zTableKind));
            zMainQueue->writeTaskRows(poster, since, rowFlags);
            if (rowFlags & rowClientQueues)
                for (const auto& [id, queue] : zClientQueues)
                    queue->writeTaskRows(poster, since, rowFlags);
            posting = budget.elapsedSec();
            poster.post();
        }
        stamp = Vimu::Timer::tick();
    } catch (Error& e) {
        if (!e.msg().contains(String("searchByID")))
            e << String("process time: before enter %1, before post %2").a(lookedUp, ".6g").a(posting, ".6g");
        throw;
    }
}

void XMan::zTaskAction(const Vimu::Queue::Msg& msg)
{
    Vimu::BufOut<128> in = msg.dataOut();
    const tcrypt::Hash hash = tcrypt::Hash::fromBin(in.zGetData(32));
    const String requester = in.str();
    std::int32_t value = 0;
    std::uint8_t checked = 1;
    in >> value >> checked;
    XQueue* where = nullptr;
    if (findTask(hash, &where))
        where->taskAction(hash, msg.param(), requester, value, checked != 0);
}

void XMan::zFetchTable(const Vimu::Queue::Msg& msg)
{
    auto* table = static_cast<Vimu::Table*>(msg.ptr());
    Vimu::BufOut<128> in = msg.dataOut();
    std::uint64_t since = 0;
    std::uint32_t rowFlags = 0;
    in >> since >> rowFlags;
    Error result;
    try {
        zMainQueue->fillTaskTable(*table, zTableKind, since, rowFlags);
        if (rowFlags & rowClientQueues)
            for (const auto& [id, queue] : zClientQueues)
                queue->fillTaskTable(*table, zTableKind, since, rowFlags);
    } catch (const Error& e) {
        result = e;
    }
    msg.setSendResult(result);
}

std::unique_ptr<RunTaskBody> XMan::startTask(XTask& task, std::int32_t seq, std::int32_t siteIx, std::int8_t streams,
                                             std::int64_t size)
{
    std::unique_ptr<RunTaskBody> run;
    try {
        if (!isDownload()) {
            const DBCatalog::Entry entry = zCatalog.resolveSingleDownloadFile(task.hash);
            if (entry.uid == 0)
                throw Error(Error::codeFileNotFound, "File not found in local storage");
            size = entry.size;
        }
        const int count = std::min({streamsForSize(zConf, size), static_cast<int>(streams), 64});
        Vimu::NetParams::Connection connection(zWorkerConnection);
        const String& cert = task.sites.at(static_cast<std::size_t>(siteIx)).cert;
        connection.ssl.certFile = cert;
        connection.ssl.certPrivateKey = cert;
        if (zRunFactory)
            run = zRunFactory(*this, RunRequest{task, seq, siteIx, count, size, connection});
        else
            run = zMakeRun(RunRequest{task, seq, siteIx, count, size, connection});
        if (!run)
            return run;
    } catch (const Error& e) {
        Vimu::printError(zName, e, String("startTask"));
        throw;
    }
    run->run();
    return run;
}

std::unique_ptr<RunTaskBody> XMan::zMakeRun(const RunRequest& request)
{
    const std::int32_t segment = zConf.streamSegment.xGet();
    const int ahead = std::max(zConf.streamAhead.xGet(), 1);
    if (isDownload()) {
        const Vimu::Path& temp = static_cast<const DownMan&>(*this).tempDir();
        if (request.streams > 1)
            return std::make_unique<RunTaskDownloadHydra>(*this, request.task, request.seq, request.siteIx,
                                                          zWorkerThread, request.connection, temp, request.streams,
                                                          segment, ahead);
        return std::make_unique<RunTaskDownloadSingle>(*this, request.task, request.seq, request.siteIx,
                                                       zWorkerThread, request.connection, temp);
    }
    const UpMan& up = static_cast<const UpMan&>(*this);
    if (request.streams > 1)
        return std::make_unique<RunTaskUploadHydra>(*this, request.task, request.seq, request.siteIx, zWorkerThread,
                                                    request.connection, up.sendGranulaSize(), up.sendTimeSlice(),
                                                    request.streams, segment, ahead);
    return std::make_unique<RunTaskUploadSingle>(*this, request.task, request.seq, request.siteIx, zWorkerThread,
                                                 request.connection, up.sendGranulaSize(), up.sendTimeSlice());
}

// ---- Posting ----

void XMan::postTask(const tcrypt::Hash& hash, const String& sites, std::uint32_t flags, std::int32_t errorLimit,
                    const String& user, const String& url)
{
    Vimu::Queue::Msg msg(mk_addTask);
    Vimu::BufIn<128> out = msg.dataIn();
    putTaskRequest(out, hash, errorLimit, (flags & trToTop) ? trPersistent | trToTop : trPersistent, user, url, sites);
    zMessages.postMsg(msg, Vimu::Timer(1.0));
}

void XMan::postTaskData(std::int32_t clientId, const Vimu::Queue::Payload& payload)
{
    Vimu::Queue::Msg msg(mk_addTask);
    msg.setParam(clientId).setData(payload);
    zMessages.postMsg(msg, Vimu::Timer(1.0));
}

void XMan::postDropClient(std::int32_t clientId)
{
    Vimu::Queue::Msg msg(mk_dropClient);
    msg.setParam(clientId);
    zMessages.postMsg(msg, Vimu::Timer(1.0));
}

void XMan::postTaskAction(const String& requester, const tcrypt::Hash& hash, std::int32_t action, std::int32_t value,
                          bool checked)
{
    Vimu::Queue::Msg msg(mk_taskAction);
    msg.setParam(action);
    Vimu::BufIn<128> out = msg.dataIn();
    out.zPutData(hash.words, 32);
    out << requester << value << static_cast<std::uint8_t>(checked ? 1 : 0);
    zMessages.postMsg(msg, Vimu::Timer(0.5));
}

void XMan::fetchTable(Vimu::Table& table, std::uint64_t since, std::uint32_t rowFlags)
{
    Vimu::Queue::Msg msg(mk_fetchTable);
    msg.setPtr(&table);
    msg.dataIn() << since << rowFlags;
    const Error result = zMessages.sendMsg(msg, Vimu::Timer());
    if (result.code() != 0)
        throw result;
}

void XMan::requestTable(std::int32_t clientId, std::uint64_t since, std::uint32_t rowFlags)
{
    Vimu::Queue::Msg msg(mk_tableRequest);
    msg.setParam(clientId);
    msg.dataIn() << since << rowFlags;
    try {
        zMessages.postMsg(msg, Vimu::Timer(0.5));
    } catch (Error& e) {
        e << String("XMan::requestTable discarded. depth=%1").a(zMessages.depth());
        throw;
    }
}

void XMan::postSiteState(std::int32_t seq, const SiteState& state, const Vimu::Timer& timer)
{
    zMessages.postMsg(state.message(seq), timer);
}

void XMan::postInstantReply(std::int32_t seq, const Error& error, const Vimu::Queue::Payload& payload,
                            const Vimu::Timer& timer)
{
    Vimu::Queue::Msg msg(mk_instantReply);
    msg.setParam(seq);
    msg.setPtr(reinterpret_cast<void*>(static_cast<std::intptr_t>(error.code())));
    if (error.code() != 0)
        msg.dataIn() << error;
    else
        msg.setData(payload);
    zMessages.postMsg(msg, timer);
}

void XMan::postProgress(const tcrypt::Hash& hash, const tcrypt::Hash& digest, std::int64_t offset, std::uint32_t flags)
{
    Vimu::Queue::Msg msg(mk_progress);
    Vimu::BufIn<128> out = msg.dataIn();
    out.zPutData(hash.words, 32);
    out.zPutData(digest.words, 32);
    out << offset << flags;
    zMessages.postMsg(msg, Vimu::Timer());
}

namespace {

Vimu::Queue::Msg fileInfoMessage(const tcrypt::Hash& hash, std::int64_t size, const String& path)
{
    Vimu::Queue::Msg msg(mk_fileInfo);
    Vimu::BufIn<128> out = msg.dataIn();
    out << size;
    out.zPutData(hash.words, 32);
    out << path;
    return msg;
}

} // namespace

void XMan::postFileInfo(const tcrypt::Hash& hash, std::int64_t size, const String& path)
{
    zMessages.postMsg(fileInfoMessage(hash, size, path), Vimu::Timer());
}

void XMan::sendFileInfo(const tcrypt::Hash& hash, std::int64_t size, const String& path)
{
    // The answer comes through a waiter of our own rather than the queue's send: a
    // manager that has ended never answers, and the run must still be able to return.
    auto waiter = std::make_shared<FileInfoWait>();
    std::uint32_t token = 0;
    {
        std::lock_guard<std::mutex> hold(zWaitLock);
        if (zEnded)
            throw Error(Error::codeShutdown, "Transfer manager has ended");
        token = ++zNextWait;
        zWaits[token] = waiter;
    }
    Vimu::Queue::Msg msg = fileInfoMessage(hash, size, path);
    msg.setParam(static_cast<int>(token));
    try {
        zMessages.postMsg(msg, Vimu::Timer(5.0));
    } catch (...) {
        std::lock_guard<std::mutex> hold(zWaitLock);
        zWaits.erase(token);
        throw;
    }
    std::unique_lock<std::mutex> hold(zWaitLock);
    while (!waiter->done) {
        if (zEnded || zStop.wait(Vimu::Timer(0.0))) {
            zWaits.erase(token);
            throw Error(Error::codeShutdown, "Transfer manager has ended");
        }
        zWaitChanged.wait_for(hold, std::chrono::milliseconds(100));
    }
    if (waiter->result.code() != 0)
        throw waiter->result;
}

void XMan::zAnswerFileInfo(std::uint32_t token, const Error& result)
{
    std::lock_guard<std::mutex> hold(zWaitLock);
    const auto it = zWaits.find(token);
    if (it == zWaits.end())
        return;
    it->second->result = result;
    it->second->done = true;
    zWaits.erase(it);
    zWaitChanged.notify_all();
}

void XMan::zEnd()
{
    std::lock_guard<std::mutex> hold(zWaitLock);
    zEnded = true;
    zWaits.clear();
    zWaitChanged.notify_all();
}

// ---- DownMan, UpMan ----

DownMan::DownMan(const xMan& conf, Acceptor& acceptor, Hub& hub, Catalog& catalog, SiteStatistics& statistics,
                 Archivist& archivist, const Vimu::Path& queueFile, const Vimu::Path& tempDir,
                 const Vimu::NetParams::Proxy* proxy, const Vimu::SyncEvent& stop)
    : XMan(conf, acceptor, hub, catalog, statistics, archivist, queueFile, proxy, stop, 1), zTempDir(tempDir)
{
}

UpMan::UpMan(const xMan& conf, Acceptor& acceptor, Hub& hub, Catalog& catalog, SiteStatistics& statistics,
             Archivist& archivist, const Vimu::Path& queueFile, const Vimu::NetParams::Proxy* proxy,
             const Vimu::SyncEvent& stop)
    : XMan(conf, acceptor, hub, catalog, statistics, archivist, queueFile, proxy, stop, 2),
      zSendTimeSlice(conf.sendTimeSlice.xGet()),
      zSendGranulaSize(conf.sendGranulaSize.xGet())
{
}

} // namespace Durnavel
