#include "idurno/export.h"

#include "idurno/clientinternal.h"

#include "transfer/clientrecords.h"
#include "transfer/records.h"

#include <vimu/datetime.h>
#include <vimu/log.h>
#include <vimu/netsend.h>
#include <vimu/thread.h>

#include <cstring>

namespace IDurno {

using Vimu::Error;
using Vimu::String;

namespace {

// While data goes out the export ticks as often as its thread's loop turns: the base
// library takes a period of 0 for "never", so the shortest one stands for it.
constexpr double everyTurn = 0.001;

// The first export of the process gets 2.
std::atomic<int> lastExportId{1};

Vimu::NetParams::Connection exportParams()
{
    Vimu::NetParams::Connection params;
    params.setSendTimeout(5.0).setConnectTimeout(5.0).setSocketBuffers(262144, 0);
    return params;
}

Error detachedError()
{
    Error error = Vimu::errObjectIsClosed();
    error << "Export was detached from DurnoClient";
    return error;
}

String threadName(const String& name)
{
    String text("exp_");
    text << (name.size().chars() > 8 ? name.right(8) : name);
    return text;
}

} // namespace

ExportInternal::ExportInternal(ClientInternal* client, const Vimu::Ref<ExportDelegate>& delegate, const String& name,
                               const String& source, const String& clientName, bool placement, int unid)
    : Vimu::NetConnection(false, true, exportParams()),
      zId(++lastExportId),
      zUnid(unid),
      zDelegate(delegate),
      zClient(client),
      zCreated(Vimu::TimeStamp::now().asTime_t()),
      zPlacement(placement),
      zError(Error::codePending, ""),
      zSource(source),
      zName(name),
      zClientName(clientName)
{
    newUploadId();
}

ExportInternal::~ExportInternal() { closeConnection(); }

void ExportInternal::newUploadId()
{
    std::uint32_t words[8];
    tcrypt::genRandVal(words);
    zUploadId = tcrypt::Hash(words);
}

bool ExportInternal::isActive() const
{
    const int state = zState.load();
    return state != esWaiting && state != esFinished;
}

int ExportInternal::state() const { return zState.load(); }

bool ExportInternal::isWaiting() const
{
    Vimu::RecuLocker hold(zLock);
    return zState.load() == esWaiting;
}

void ExportInternal::detach()
{
    Vimu::RecuLocker hold(zLock);
    zClient = nullptr;
}

bool ExportInternal::wait(const Vimu::Timer& timeout) const { return zDone.wait(timeout); }

Error ExportInternal::error() const
{
    Vimu::RecuLocker hold(zLock);
    return zError;
}

tcrypt::Hash ExportInternal::hash() const
{
    if (!zDone.wait(Vimu::Timer(0.0)))
        throw Vimu::errPending();
    Vimu::RecuLocker hold(zLock);
    if (zError.code() != 0)
        throw zError;
    if (zResultHash.isNull()) {
        Error error = Vimu::errLogicAlgorithm();
        error << "try to return NULL hash";
        throw error;
    }
    return zResultHash;
}

Vimu::Path ExportInternal::path() const
{
    if (!zDone.wait(Vimu::Timer(0.0)))
        throw Vimu::errPending();
    Vimu::RecuLocker hold(zLock);
    if (zError.code() != 0)
        throw zError;
    return zResultPath;
}

void ExportInternal::closeConnection()
{
    std::unique_ptr<Vimu::NetThread> thread;
    int connId = 0;
    {
        Vimu::RecuLocker hold(zLock);
        thread = std::move(zThread);
        connId = zConnId;
        zConnId = 0;
    }
    if (!thread)
        return;
    if (connId)
        thread->kill(connId);
    thread->shutdown();
}

void ExportInternal::start()
{
    closeConnection();
    Error failure;
    bool failed = false;
    {
        Vimu::RecuLocker hold(zLock);
        try {
            if (!zClient)
                throw detachedError();
            prepareRun();
            zThread = std::make_unique<Vimu::NetThread>(
                threadName(zName), Vimu::NetParams::Thread(-1, 262144, 128, Vimu::NetParams::defSystemQueueLength));
            zState.store(esConnecting);
            zSpeed.store(-1.0);
            zPosition.store(0);
            zRunningHash = tcrypt::Hash::null();
            zHashMode = false;
            zError = Error(Error::codePending, "operation in progress");
            zResultHash = tcrypt::Hash::null();
            zDone.reset();
            zReported = false;
            zRunEnded = false;
            const Vimu::IpAddr address = zClient->exportAddress();
            zAgentIsLocal = !zClient->agentRemote() && address.isLocal();
            zAgentNetworkPath = zAgentIsLocal ? String("") : zClient->agentNetworkPath();
            zConfirmTimeout = zClient->confirmTimeout();
            zConnId = zThread->attach(this);
            zThread->connectA(zConnId, address.asStr());
        } catch (const Error& e) {
            failure = e;
            failed = true;
        }
    }
    if (failed)
        zFinish(failure, false);
}

void ExportInternal::fillDescriptor(unsigned char* descriptor, std::int64_t size, std::int64_t time) const
{
    std::memset(descriptor, 0, Durnavel::fileIncomeHeadSize);
    const std::uint32_t flags = zPlacement ? Durnavel::fileIncomeThumbnail : 0;
    const std::int32_t unid = zUnid;
    std::memcpy(descriptor, &size, 8);
    std::memcpy(descriptor + 8, &time, 8);
    std::memcpy(descriptor + 16, zUploadId.words, 32);
    std::memcpy(descriptor + 48, &flags, 4);
    std::memcpy(descriptor + 52, &unid, 4);
}

void ExportInternal::onConnect(bool)
{
    try {
        Vimu::RecuLocker hold(zLock);
        if (zState.load() != esConnecting)
            throw Error(Error::codeNetProtocolViolated, "stages order violated");
        unsigned char descriptor[Durnavel::fileIncomeHeadSize];
        describe(descriptor);
        Vimu::NetSender hello(this, 1024);
        hello << std::uint32_t(Durnavel::pc_hello)
              << std::uint32_t((Durnavel::PROTO_TRANSFER_VERSION << 8) | Durnavel::PROTO_UP_VERSION_minor_data2)
              << std::uint32_t(Durnavel::akImport);
        hello.send();
        Vimu::NetSender out(this, 1024);
        out << std::uint32_t(Durnavel::pc_fileIncome);
        out.zPutData(descriptor, sizeof descriptor);
        out.putStr(sourceText(), true);
        out.putStr(zName, true);
        out.putStr(zClientName, true);
        out.send();
    } catch (const Error& e) {
        zFinish(e, true);
        suicide();
    }
}

void ExportInternal::onRecv(Vimu::NetReceiver& in)
{
    bool restartable = true;
    try {
        while (in.remainSize() > 0) {
            std::uint32_t type = 0;
            in >> type;
            switch (type) {
            case Durnavel::pc_startReply: {
                std::int64_t offset = 0;
                std::int32_t hashFlag = 0;
                in >> offset >> hashFlag;
                const tcrypt::Hash agentHash = tcrypt::Hash::fromBin(in.zGetData(32));
                in.zGetData(20);
                bool accepted = false;
                {
                    Vimu::RecuLocker hold(zLock);
                    if (zState.load() == esConnecting) {
                        zHashMode = hashFlag >= 1;
                        zRunningHash = tcrypt::Hash::null();
                        if (zHashMode && seekTo(offset) && !zAgentIsLocal)
                            zRunningHash = agentHash;
                        zState.store(esSending);
                        accepted = true;
                    }
                }
                if (accepted) {
                    zReportProgress(0, -1.0f);
                    zProgressMark.mark();
                    setTickTimer(everyTurn);
                }
                break;
            }
            case Durnavel::pc_fileStored: {
                const tcrypt::Hash hash = tcrypt::Hash::fromBin(in.zGetData(32));
                in.zGetData(32);
                const String path = in.str();
                Vimu::RecuLocker hold(zLock);
                zResultHash = hash;
                zResultPath = Vimu::Path(path);
                if (zError.code() == Error::codePending)
                    throw Error(0);
                Error error(zError);
                error << "strange situation...";
                throw error;
            }
            case Durnavel::pc_error: {
                std::int32_t code = 0;
                in >> code;
                const String text = in.str();
                if (code == Error::codeNetProtocolViolated)
                    throw Error(Error::codeDefault,
                                "Server works on incompatible protocol version. Get newer Pellora client. ");
                // A refusal of the content itself (the storage files no content whose digest
                // is the null one) comes back the same on every run.
                restartable = code != Error::codeLogicAlgorithm;
                throw Error(code, text);
            }
            default:
                throw Error(Error::codeDefault, "Unknown packet type");
            }
        }
    } catch (const Error& e) {
        zFinish(e, restartable);
        suicide();
    }
}

void ExportInternal::sendData(const void* data, std::uint32_t length, std::int64_t offset)
{
    Vimu::NetSender out(this, 1024);
    if (zHashMode) {
        out << std::uint32_t(Durnavel::pc_data2);
        out.zPutData(zRunningHash.words, 32);
    } else {
        out << std::uint32_t(Durnavel::pc_data);
    }
    out << offset << length;
    out.zPutData(data, static_cast<int>(length));
    out.send();
}

void ExportInternal::onTick()
{
    try {
        const int state = zState.load();
        if (state == esFinished)
            throw Error(Error::codeNetProtocolViolated, "stages order violated");
        if (state == esSending) {
            setTickTimer(everyTurn);
            const std::int64_t before = zPosition.load();
            int percent = 0;
            if (!sendSlice(Vimu::Timer(0.25), percent)) {
                Vimu::NetSender out(this, 1024);
                const char zeros[32] = {};
                out << std::uint32_t(Durnavel::pc_fileEnd);
                out.zPutData(zeros, sizeof zeros);
                out.send();
                setTickTimer(0.5);
                percent = 100;
                zState.store(esConfirming);
            }
            const double sent = static_cast<double>(zPosition.load() - before);
            const double old = zSpeed.load();
            double speed = sent * 4;
            if (old >= 0) {
                const double elapsed = zProgressMark.elapsedSec();
                const double rate = elapsed > 0 ? sent / elapsed : old;
                speed = rate - (rate - old) * 0.9;
            }
            zSpeed.store(speed);
            // Only a run that moves data earns fresh attempts: one that fails the same way
            // at once, every time, must reach the limit.
            if (zPosition.load() != before) {
                Vimu::RecuLocker hold(zLock);
                zAttempts = 0;
            }
            zProgressMark.mark();
            zReportProgress(percent, static_cast<float>(speed));
        }
        if (zState.load() == esConfirming && zProgressMark.elapsedSec() > zConfirmTimeout)
            throw Error(Error::codeNetProtocolViolated, "Server did not confirm export");
    } catch (const Error& e) {
        zFinish(e, true);
        suicide();
    }
}

void ExportInternal::onError(Spot, const Error& error)
{
    // Every failure of the link, a refused or broken connection alike, may be tried again.
    zFinish(error, true);
    suicide();
}

void ExportInternal::onDisconnect(bool byPeer)
{
    if (!byPeer)
        return;
    zFinish(Error(Error::codeObjectIsClosed, "Server closed connection"), true);
    suicide();
}

void ExportInternal::cancel()
{
    closeConnection();
    zFinish(Error(Error::codeInterrupted, "Canceled by user"), false, true);
}

void ExportInternal::zFinish(const Error& error, bool restartable, bool always)
{
    bool retry = false;
    bool report = false;
    {
        Vimu::RecuLocker hold(zLock);
        // One run ends once: a failure that several callbacks report counts once.
        if (zRunEnded && !always)
            return;
        zRunEnded = true;
        ++zAttempts;
        if (restartable && error.code() != 0 && zAttempts < zAttemptLimit.load() && zState.load() != esFinished) {
            retry = true;
            Vimu::printDebug(1, String("Export auto-restarted. try: %1 : ").a(zAttempts) << error.formatMsg());
        } else {
            zState.store(esFinished);
            if (!zReported) {
                zError = error;
                zReported = true;
                report = zClient != nullptr;
            }
            zDone.set();
        }
    }
    if (retry) {
        // The pause is taken without the export's lock: the client's scheduler must not
        // wait for it.
        Vimu::Thread::sleep(Vimu::Timer(1.0));
        {
            Vimu::RecuLocker hold(zLock);
            zState.store(esWaiting);
        }
        try {
            requestRun();
        } catch (const Error& e) {
            Vimu::printDebug(1, String("export %1 not restarted: ").a(zId) << e.formatMsg());
        }
        return;
    }
    if (report) {
        try {
            zPost(ClientInternal::msgExportDone);
        } catch (const Error& e) {
            Vimu::printDebug(1, String("export %1 not reported: ").a(zId) << e.formatMsg());
        }
    }
}

void ExportInternal::requestRun() { zPost(ClientInternal::msgRunExports); }

void ExportInternal::zReportProgress(int percent, float speed)
{
    if (!zDelegate)
        return;
    zPost(ClientInternal::msgExportProgress, percent, speed);
}

void ExportInternal::zPost(int kind, int percent, float speed)
{
    ClientInternal* client = nullptr;
    {
        Vimu::RecuLocker hold(zLock);
        client = zClient;
    }
    if (!client)
        throw detachedError();
    Vimu::Queue::Msg msg(kind);
    msg.setParam(zId);
    if (kind == ClientInternal::msgExportProgress)
        msg.dataIn() << static_cast<std::uint32_t>(percent) << speed;
    client->postMessage(msg);
}

} // namespace IDurno
