#include "transfer/hub.h"

#include "config/durnaconfig.h"
#include "endpoints/srvcontrol.h"
#include "transfer/sitestatistics.h"
#include "transfer/taskdef.h"
#include "transfer/xman.h"

#include <vimu/log.h>
#include <vimu/netacceptor.h>
#include <vimu/netsend.h>

#include <cstdlib>
#include <ctime>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

String seqText(std::int32_t seq) { return String::number(seq, "%04x"); }

} // namespace

// ---- ClientControl ----

ClientControl::ClientControl(const Vimu::NetParams::Thread& threadParams, const Vimu::NetParams::Connection& params,
                             Hub& hub, const String& address, const String& name, double reconnectTime,
                             double errnousReconnectTime, std::int64_t sweepInactiveClientTime)
    : Vimu::NetConnection(false, true, params),
      zAddress(address),
      zName(name),
      zHub(hub),
      zLastActivity(nowSeconds()),
      zReconnectTime(reconnectTime),
      zErrnousReconnectTime(errnousReconnectTime),
      zSweepInactiveClientTime(sweepInactiveClientTime)
{
    zThread = std::make_unique<Vimu::NetThread>(String("cc") << address, threadParams);
    try {
        zThread->attach(this);
        setAutoConnect(zAddress, zReconnectTime);
        setTickTimer(1.0);
    } catch (...) {
        zThread->shutdown();
        throw;
    }
}

ClientControl::~ClientControl()
{
    if (zThread)
        zThread->shutdown();
}

void ClientControl::zSetReconnect(double seconds) { setAutoConnectTimer(seconds); }

void ClientControl::postCheckExists(std::int32_t seq, const tcrypt::Hash& hash, bool download)
{
    Vimu::Queue::Msg msg(sm_checkQuery);
    msg.setParam(seq);
    Vimu::BufIn<128> out = msg.dataIn();
    out.zPutData(hash.words, 32);
    out << std::uint32_t(download ? 0 : 2);
    zThread->postSessionMsg(connID(), msg, Vimu::Timer(0.0));
}

void ClientControl::postGetUniverseSize(std::int32_t connId, std::int32_t unid, std::int32_t clientSeq)
{
    Vimu::Queue::Msg msg(sm_universeQuery);
    msg.setParam(connId);
    msg.dataIn() << unid << clientSeq;
    zThread->postSessionMsg(connID(), msg, Vimu::Timer(0.0));
}

void ClientControl::onConnect(bool)
{
    RecordPacket out;
    putHello(out, pc_hello, akRemoteControl, PROTO_REMOTE_CONTROL_VERSION, PROTO_REMOTE_CONTROL_minor);
    sendData(out.buffer());
    Vimu::printDebug(1, zAddress, String("Hub. control connection established"));
    zLastError = Error();
}

void ClientControl::onDisconnect(bool byPeer)
{
    Vimu::printDebug(2, zAddress, String(byPeer ? "Hub. control connection lost" : "Hub. control connection closed"));
}

void ClientControl::onError(Spot spot, const Error& error)
{
    zLastError = error;
    String peer("<offline>");
    try {
        peer = peerAddress().asStr();
    } catch (const Error&) {
        peer = zAddress;
    }
    String text = String("clientControl::onError peer:%1 %2 : ").a(peer).a(spotName(spot));
    text << error.formatMsg();
    Vimu::printDebug(3, text);
    if (spot == spotSetupConnect && (error.code() == 5 || error.code() == 6120))
        zSetReconnect(zErrnousReconnectTime);
}

void ClientControl::onTick()
{
    if (nowSeconds() - zLastActivity > zSweepInactiveClientTime) {
        Vimu::printDebug(1, zAddress, String("Hub. control connection dismissed"));
        suicide();
    }
}

void ClientControl::onMessage(const Vimu::Queue::Msg& msg)
{
    zLastActivity = nowSeconds();
    switch (msg.id()) {
    case sm_checkQuery:
        zCheckQuery(msg);
        break;
    case sm_universeQuery:
        zUniverseQuery(msg);
        break;
    default:
        break;
    }
}

void ClientControl::zCheckQuery(const Vimu::Queue::Msg& msg)
{
    if (!isOnline() && zLastError.code() == 0) {
        Vimu::printDebug(2, String("Reconnect off-line site: %1").a(zAddress));
        setAutoConnect(zAddress, zReconnectTime);
    }
    Vimu::BufOut<128> in = msg.dataOut();
    const char* hash = in.zGetData(32);
    std::uint32_t flags = 0;
    in >> flags;
    Error result;
    if (isOnline()) {
        try {
            RecordPacket out;
            static const char zeros[12] = {};
            out << std::uint32_t(pc_query) << std::int32_t(qk_checkExists) << std::int32_t(msg.param()) << std::int32_t(0)
                << std::int32_t(0);
            out.zPutData(zeros, 12);
            out << flags;
            out.zPutData(zeros, 12);
            out.zPutData(hash, 32);
            sendData(out.buffer());
        } catch (const Error& e) {
            result = e;
        }
    } else {
        result = zLastError;
    }
    if (result.code() != 0) {
        result << "Send request failed";
        zHub.postCheckReply(msg.param(), zAddress, result, 0, 0, 0, 0);
    }
}

void ClientControl::zUniverseQuery(const Vimu::Queue::Msg& msg)
{
    Vimu::BufOut<128> in = msg.dataOut();
    std::int32_t unid = 0;
    std::int32_t clientSeq = 0;
    in >> unid >> clientSeq;
    Error result;
    if (isOnline()) {
        try {
            RecordPacket out;
            static const char zeros[12] = {};
            out << std::uint32_t(pc_query) << std::int32_t(qk_universeSize) << std::int32_t(msg.param()) << unid
                << clientSeq;
            out.zPutData(zeros, 12);
            out << std::uint64_t(0);
            out.putString(String(""), false);
            sendData(out.buffer());
        } catch (const Error& e) {
            result = e;
        }
    } else {
        result = Vimu::errNetConnOffline("mtGetUniverseSize");
    }
    if (result.code() != 0) {
        result << "Send request failed";
        zHub.postUniverseSizeReply(msg.param(), result, unid, clientSeq, 0, 0, 0);
    }
}

void ClientControl::onRecv(Vimu::NetReceiver& in)
{
    try {
        while (in.remainSize() > 0) {
            std::uint32_t type = 0;
            in >> type;
            switch (type) {
            case pc_queryResult: {
                std::int32_t head[5] = {};
                in >> head[0] >> head[1] >> head[2] >> head[3] >> head[4];
                in.zGetData(12);
                switch (head[0]) {
                case qk_checkExists:
                    zResultCheckExists(in, head);
                    break;
                case qk_instantFile:
                    zResultInstantDown(in, head);
                    break;
                case qk_universeSize:
                    zResultUniverseSize(in, head);
                    break;
                default:
                    Vimu::printDebug(4, String("QueryNotSupported : %1").a(head[0]));
                    in.setToEnd();
                    break;
                }
                break;
            }
            case pc_error:
                zRecvError(in);
            case pc_hubHello:
                zHelloMinor = checkHelloReply(in, PROTO_REMOTE_CONTROL_VERSION, akRemoteControl);
                break;
            default:
                if (zHelloMinor == 0)
                    throw Vimu::errNetProtocolViolated("ClientControl: Unknown packet type");
                Vimu::printDebug(0, String("ClientControl: Unknown packet. id=%1. size=%2").a(type).a(in.remainSize()));
                in.setToEnd();
                return;
            }
        }
        zLastError = Error();
        zSetReconnect(zReconnectTime);
    } catch (const Error& e) {
        Error failure(e);
        failure << "ClientControl::onRecv";
        Vimu::printWarning(zAddress, failure, String(""));
        zSetReconnect(zErrnousReconnectTime);
        throw failure;
    }
}

void ClientControl::zRecvError(Vimu::NetReceiver& in)
{
    std::int32_t code = 0;
    in >> code;
    const String text = in.str();
    Vimu::printDebug(1, zAddress, String("ClientControl::recvError code=%1. msg=%2").a(code).a(text));
    throw Error(code, text);
}

void ClientControl::zResultCheckExists(Vimu::NetReceiver& in, const std::int32_t head[5])
{
    Vimu::printDebug(4, zAddress,
                     String("ClientControl::resultCheckExists : %2 : status=%1").a(head[3]).a(seqText(head[1])));
    if (head[3] != 0) {
        const String text = in.str();
        zHub.postCheckReply(head[1], zAddress, Error(head[3], text), 0, 0, 0, 0);
        return;
    }
    std::uint32_t instant = 0;
    std::int64_t size = 0;
    std::uint8_t down = 0;
    std::uint8_t up = 0;
    std::uint8_t exists = 0;
    in >> instant >> size;
    in.zGetData(2);
    in >> down >> up >> exists;
    zHub.postCheckReply(head[1], zAddress, Error(exists ? -1 : -2), static_cast<std::uint8_t>(instant & 1), down, up,
                        size);
}

void ClientControl::zResultInstantDown(Vimu::NetReceiver& in, const std::int32_t head[5])
{
    Vimu::printDebug(4, zAddress,
                     String("ClientControl::resultInstantDown : %2 : status=%1").a(head[3]).a(seqText(head[1])));
    if (head[3] != 0) {
        const String text = in.str();
        zHub.postInstantDownReply(head[1], Error(head[3], text), Vimu::Queue::Payload());
        return;
    }
    in.zGetData(8);
    const int rest = in.remainSize();
    const Vimu::Queue::Payload payload(in.zGetData(rest), rest);
    zHub.postInstantDownReply(head[1], Error(), payload);
}

void ClientControl::zResultUniverseSize(Vimu::NetReceiver& in, const std::int32_t head[5])
{
    Vimu::printDebug(4, zAddress, String("ClientControl::resultUniverseSize status=%1").a(head[3]));
    if (head[3] != 0) {
        const String text = in.str();
        zHub.postUniverseSizeReply(head[1], Error(head[3], text), head[2], head[4], 0, 0, 0);
        return;
    }
    std::int64_t figures[3] = {};
    in >> figures[0] >> figures[1] >> figures[2];
    in.zGetData(32);
    zHub.postUniverseSizeReply(head[1], Error(), head[2], head[4], figures[0], figures[1], figures[2]);
}

// ---- Hub ----

Hub::Hub(const xHub& conf, const xAcceptor& acceptorConf, Vimu::NetAcceptor& acceptor, SiteStatistics& statistics,
         const Vimu::NetParams::Proxy* proxy)
    : zAcceptor(acceptor),
      zReconnectTime(conf.reconnectTime.xGet()),
      zErrnousReconnectTime(conf.errnousReconnectTime.xGet()),
      zSweepInactiveClientTime(conf.sweepInactiveClientTime.xGet()),
      zLocalSites(conf.localSite.xGet()),
      zSweepTimer(10.0),
      zThreadParams(conf.cc_thread),
      zConnParams(acceptorConf.outgoing(conf.cc_conn, proxy)),
      zStatistics(statistics)
{
}

Hub::~Hub() { stop(); }

bool Hub::isStopped() const
{
    Vimu::RecuLocker hold(zLock);
    return zStopped;
}

int Hub::controlCount() const
{
    Vimu::RecuLocker hold(zLock);
    return static_cast<int>(zControls.size());
}

std::shared_ptr<ClientControl> Hub::doRegisterSite(const String& address, const String& name, const String& cert)
{
    sweep();
    for (auto it = zControls.begin(); it != zControls.end(); ++it) {
        if ((*it)->siteAddress() != address)
            continue;
        if ((*it)->params().ssl.certFile != cert) {
            Vimu::printDebug(3, String("doRegisterSite: SSL Cert is different. Replacing site %1 %2").a(address).a(name));
            zRetired.push_back(*it);
            zControls.erase(it);
            break;
        }
        Vimu::printDebug(4, String("doRegisterSite: site exist %1 %2").a(address).a(name));
        return *it;
    }
    Vimu::printDebug(1, String("doRegisterSite: new %1 %2").a(address).a(name));
    Vimu::NetParams::Connection params(zConnParams);
    params.ssl.certFile = cert;
    params.ssl.certPrivateKey = cert;
    auto control = std::make_shared<ClientControl>(zThreadParams, params, *this, address, name, zReconnectTime,
                                                   zErrnousReconnectTime, zSweepInactiveClientTime);
    zControls.push_back(control);
    return control;
}

void Hub::sweep()
{
    try {
        for (auto it = zControls.begin(); it != zControls.end();) {
            const bool empty = (*it)->homeThread().sockets(Vimu::Timer(0.0)).count() == 0;
            if (!empty) {
                ++it;
                continue;
            }
            Vimu::printDebug(2, (*it)->homeThread().threadName(), String("Hub. thread swept"));
            zRetired.push_back(*it);
            it = zControls.erase(it);
        }
    } catch (const Error& e) {
        Vimu::printDebug(2, String("Hub::sweep"), e.formatMsg());
    }
}

void Hub::sweepTick()
{
    if (isStopped() || !zSweepTimer.isTime())
        return;
    {
        Vimu::RecuLocker hold(zLock);
        sweep();
    }
    zReleaseRetired();
}

void Hub::zReleaseRetired()
{
    std::vector<std::shared_ptr<ClientControl>> retired;
    {
        Vimu::RecuLocker hold(zLock);
        retired.swap(zRetired);
    }
    // A link's thread may be waiting for the hub's lock to hand in an answer: shutting it
    // down under the lock would wait for ever.
    retired.clear();
}

bool Hub::queryCheck(std::int32_t seq, XMan& manager, const std::vector<SiteEntry>& sites, const tcrypt::Hash& hash,
                     const String& url, int phase)
{
    const bool asked = zQueryCheck(seq, manager, sites, hash, url, phase);
    zReleaseRetired();
    return asked;
}

bool Hub::zQueryCheck(std::int32_t seq, XMan& manager, const std::vector<SiteEntry>& sites, const tcrypt::Hash& hash,
                      const String& url, int phase)
{
    Vimu::RecuLocker hold(zLock);
    if (zStopped)
        return false;
    zManagers.insert(&manager);
    const bool download = manager.isDownload();
    if (phase == 1) {
        const int best = zStatistics.siteMostBold(url, sites, download);
        if (best < 0)
            return false;
        const SiteEntry& site = sites[static_cast<std::size_t>(best)];
        doRegisterSite(site.address, site.name, site.cert)->postCheckExists(seq, hash, download);
        return true;
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < sites.size(); ++i)
        order.push_back(i);
    while (!order.empty()) {
        // The last index is drawn only when it is alone: the draw is taken modulo one less
        // than the count, as the sites have always been asked.
        const std::size_t at = order.size() > 1 ? static_cast<std::size_t>(std::rand()) % (order.size() - 1) : 0;
        const SiteEntry& site = sites[order[at]];
        if (site.lastSeq == 0)
            doRegisterSite(site.address, site.name, site.cert)->postCheckExists(seq, hash, download);
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return true;
}

void Hub::postCheckReply(std::int32_t seq, const String& address, const Error& error, std::uint8_t instant,
                         std::uint8_t streamsDown, std::uint8_t streamsUp, std::int64_t size)
{
    Vimu::RecuLocker hold(zLock);
    if (zStopped)
        return;
    SiteState state;
    state.error = error;
    state.address = address;
    state.instant = instant;
    state.streamsDown = streamsDown;
    state.streamsUp = streamsUp;
    state.size = size;
    for (XMan* manager : zManagers) {
        try {
            manager->postSiteState(seq, state, Vimu::Timer(1.0));
        } catch (const Error& e) {
            Vimu::printDebug(2, String("Hub::postCheckReply failed %1").a(e.formatMsg()));
        }
    }
}

void Hub::postInstantDownReply(std::int32_t seq, const Error& error, const Vimu::Queue::Payload& payload)
{
    Vimu::RecuLocker hold(zLock);
    if (zStopped)
        return;
    for (XMan* manager : zManagers) {
        try {
            manager->postInstantReply(seq, error, payload, Vimu::Timer(1.0));
        } catch (const Error& e) {
            Vimu::printDebug(1, String("Hub::postInstantDownReply failed %1").a(e.formatMsg()));
        }
    }
}

void Hub::postGetUniverseSize(std::int32_t connId, const String& address, std::int32_t unid, std::int32_t clientSeq,
                              const String& cert)
{
    {
        Vimu::RecuLocker hold(zLock);
        if (zStopped)
            return;
        try {
            doRegisterSite(address, String(""), cert)->postGetUniverseSize(connId, unid, clientSeq);
        } catch (const Error& e) {
            Vimu::printDebug(1, String("Hub::postGetUniverseSize failed %1").a(e.formatMsg()));
        }
    }
    zReleaseRetired();
}

void Hub::postUniverseSizeReply(std::int32_t connId, const Error& error, std::int32_t unid, std::int32_t clientSeq,
                                std::int64_t count, std::int64_t size, std::int64_t quota)
{
    Vimu::RecuLocker hold(zLock);
    if (zStopped)
        return;
    try {
        Vimu::Queue::Msg msg(am_universeSize);
        msg.setParam(unid);
        msg.dataIn() << clientSeq << count << size << quota << std::int32_t(error.code()) << error.msg();
        zAcceptor.postMessage(connId, msg, Vimu::Timer(0.1));
    } catch (const Error& e) {
        Vimu::printDebug(2, e.formatMsg());
    }
}

String Hub::siteNameByPeer(const Vimu::IpAddr& peer)
{
    Vimu::RecuLocker hold(zLock);
    for (const auto& control : zControls) {
        try {
            if (control->peerAddress().ip4() == peer.ip4())
                return control->siteName();
        } catch (const Error&) {
        }
    }
    return peer.asStr();
}

void Hub::stop()
{
    std::vector<std::shared_ptr<ClientControl>> controls;
    {
        Vimu::RecuLocker hold(zLock);
        zStopped = true;
        zManagers.clear();
        controls.swap(zControls);
        controls.insert(controls.end(), zRetired.begin(), zRetired.end());
        zRetired.clear();
    }
    // The links' threads may be posting into the hub: they are shut down outside its lock.
    controls.clear();
}

} // namespace Durnavel
