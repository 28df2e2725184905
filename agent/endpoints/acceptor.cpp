#include "endpoints/acceptor.h"

#include "config/durnaconfig.h"
#include "endpoints/httpio.h"
#include "endpoints/rpc.h"
#include "endpoints/lunvexcontrol.h"
#include "endpoints/nativedownload.h"
#include "endpoints/srvcontrol.h"
#include "endpoints/srvincome.h"
#include "endpoints/uploadserver.h"
#include "transfer/records.h"
#include "transfer/xman.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

Vimu::NetParams::Thread gateThread(const xAcceptorPort& gate) { return Vimu::NetParams::Thread(gate.thread); }

const xAcceptorPort& gateOf(const Acceptor& owner, bool local)
{
    return local ? owner.conf().localGate : owner.conf().foreignGate;
}

} // namespace

// ---- Control ----

Control::Control(Acceptor& owner, const char* name, const xAcceptorPort& gate)
    : Vimu::NetDeleayedAcceptor(String(name), gate.clients_by_thread.xGet(), owner.conf().listener(gate),
                                Vimu::NetParams::ConnectionRuntime(), gateThread(gate)),
      zOwner(owner),
      zRuntime{Vimu::NetParams::ConnectionRuntime(owner.conf().foreignControl),
               Vimu::NetParams::ConnectionRuntime(owner.conf().pelloraControl),
               Vimu::NetParams::ConnectionRuntime(owner.conf().downloader),
               Vimu::NetParams::ConnectionRuntime(owner.conf().uploader),
               Vimu::NetParams::ConnectionRuntime(owner.conf().importer),
               Vimu::NetParams::ConnectionRuntime(owner.conf().lunvex)}
{
}

Vimu::NetConnection* Control::factoryConnection(Vimu::NetReceiver& first, const Vimu::NetParams::Connection& params)
{
    try {
        if (first.remainSize() < 8)
            throw Vimu::errNetProtocolViolated("Control header missed");
        std::uint32_t type = 0;
        first >> type;
        if (type != pc_hello)
            throw Vimu::errNetProtocolViolated("'Hello' request missed");
        const Hello hello = readHello(first);
        if (hello.kind > maxAgentKind)
            throw Vimu::errNetProtocolViolated("Connection has invalid Type");
        Vimu::NetParams::Connection own(params);
        own.setRuntime(zRuntime[hello.kind]);
        const bool local = isLocalPort();
        switch (hello.kind) {
        case akRemoteControl:
            return new RemoteControl(zOwner, own, local, hello.protocol, hello.minor);
        case akLocalControl: {
            const String clientName = first.str();
            return new LocalControl(zOwner, own, local, hello.protocol, hello.minor, clientName);
        }
        case akDownload:
            return new NativeDownload(zOwner, own, local, hello.protocol, hello.minor);
        case akUpload:
            return new UploadServer(zOwner, own, local, hello.protocol, hello.minor);
        case akImport:
            return new ImportIncome(zOwner, own, local, hello.protocol, hello.minor);
        default:
            return new LunvexControl(zOwner, own, local, hello.protocol, hello.minor);
        }
    } catch (const Error& e) {
        Vimu::printWarning(String("Control:factoryConnection"), e, String(""));
        throw;
    }
}

void Control::onError(Spot spot, const Error& error)
{
    if (error.code() == Error::codeNetSslIOError && params().ssl.verboseInfo <= 0)
        return;
    String text = error.formatMsg();
    text << " spot: " << String::number(static_cast<int>(spot));
    Vimu::printDebug(1, String(isLocalPort() ? "localPort" : "foreignControl"), text);
}

ForeignPort::ForeignPort(Acceptor& owner) : Control(owner, portForeign, gateOf(owner, false)) {}

LocalPort::LocalPort(Acceptor& owner) : Control(owner, portLocal, gateOf(owner, true)) {}

// ---- Acceptor ----

Acceptor::Acceptor(const xAcceptor& conf, const xCatalog& catalogConf, Catalog& catalog, UploadEntries& uploadEntries,
                   LunvexSessions& sessions, const String& clientConfText, Archivist* archivist)
    : Vimu::NetAcceptor(Vimu::NetParams::Thread(conf.acceptThread)),
      zConf(conf),
      zCatalogConf(catalogConf),
      zCatalog(catalog),
      zUploadEntries(uploadEntries),
      zSessions(sessions),
      zClientConfText(clientConfText),
      zInstantTimeout(conf.instantTimeout.xGet()),
      zSimultaneousExports(conf.simultaneousClientImport.xGet() >= 1 ? conf.simultaneousClientImport.xGet() : 2),
      zInstantFileSize(conf.instantFileSize.xGet()),
      zKeys(conf),
      zArchivist(archivist),
      zIoTable(archivist)
{
    const int local = conf.localGate.port.xGet();
    const int foreign = conf.foreignGate.port.xGet();
    String services("Enabled services:");
    if (local != 0)
        services << " localPort:" << String::number(local);
    if (foreign != 0)
        services << " foreignPort:" << String::number(foreign);
    const int http = conf.httpGate.port.xGet();
    if (http != 0)
        services << " httpPort:" << String::number(http);
    const int rpc = conf.rpcGate.port.xGet();
    if (rpc != 0)
        services << " rpcPort:" << String::number(rpc);
    Vimu::printInfo(services);
    if (foreign != 0)
        attachPort(new ForeignPort(*this));
    if (http != 0)
        attachPort(new HttpPort(*this));
    if (local != 0)
        attachPort(new LocalPort(*this));
    if (rpc != 0)
        attachPort(new RpcPort(*this));
    // Every connection made later gets a larger id than the acceptor's thread and ports:
    // ids 0 and 1 stay free for "every client".
    if (thread().threadID() < 1)
        throw Vimu::errLogicAlgorithm("Acceptor thread id below 1");
}

Acceptor::~Acceptor()
{
    // The connections still served reach the acceptor's members as they end: they go first.
    stop();
}

void Acceptor::start() { Vimu::NetAcceptor::start(); }

void Acceptor::setTransfer(XMan* downMan, XMan* upMan, Hub* hub)
{
    zDownMan = downMan;
    zUpMan = upMan;
    zHub = hub;
    if (downMan) {
        zServeTimeSlice = downMan->conf().sendTimeSlice.xGet();
        zServeGranule = downMan->conf().sendGranulaSize.xGet();
    }
}

std::int32_t Acceptor::localPortNumber() const { return zConf.localGate.port.xGet(); }

void Acceptor::postTaskComplyMsg(const tcrypt::Hash* hash, std::int32_t queueId, std::int32_t kind, const String& text)
{
    try {
        Vimu::NetMultiPoster poster(13, 0.1);
        const tcrypt::Hash& digest = hash ? *hash : tcrypt::Hash::null();
        const std::uint32_t flags = (queueId <= 1 ? 1u : 0u) | (static_cast<std::uint32_t>(kind) << 1);
        const char zeros[30] = {};
        poster << std::uint32_t(207);
        poster.zPutData(digest.words, 32);
        poster << flags;
        poster.zPutData(zeros, sizeof zeros);
        poster.putStr(text, true);
        Vimu::Queue::Msg msg = poster.message();
        msg.setParam(queueId);
        if (Vimu::NetAbstraAcceptorPort* port = this->port(String(portLocal)))
            port->postBroadCastMessage(msg, Vimu::Timer(0.1));
    } catch (const Error& e) {
        Vimu::printWarning(e, String("Acceptor::postTaskComplyMsg"));
    }
}

} // namespace Durnavel
