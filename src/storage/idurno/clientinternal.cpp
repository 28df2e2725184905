#include "idurno/clientinternal.h"

#include "idurno/exportkinds.h"
#include "idurno/refcast.h"

#include "transfer/clientrecords.h"
#include "transfer/records.h"
#include "transfer/taskdef.h"

#include <vimu/log.h>
#include <vimu/netsend.h>
#include <vimu/thread.h>

#include <utility>

namespace IDurno {

using Vimu::Error;
using Vimu::String;

namespace {

constexpr int helloVersionWord = (Durnavel::PROTO_LOCAL_CONTROL_VERSION << 8) | Durnavel::PROTO_LOCAL_CONTROL_server_minor;
const int tableKinds[] = {ioDownloads,        ioUploads,        ioArrivals,        ioDepartures,
                          ioDownloadsArchive, ioUploadsArchive, ioArrivalsArchive, ioDeparturesArchive};

Vimu::NetParams::Connection controlParams()
{
    Vimu::NetParams::Connection params;
    params.setTimer(0.2).setDisableNaigle(true).setKeepAlive(30.0);
    return params;
}

const Error& offline()
{
    static const Error error(Error::codeNetConnOffline, "Connection to Durnavel is off-line");
    return error;
}

String joined(const std::vector<String>& parts)
{
    String text("");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            text << ";";
        text << parts[i];
    }
    return text;
}

} // namespace

String networkPathIn(const String& report)
{
    static const std::string label("... network path ");
    const std::string text(reinterpret_cast<const char*>(report.constData()),
                           report.isNull() ? 0 : static_cast<std::size_t>(report.size().bytes()));
    std::string path = text;
    if (const std::size_t at = text.find(label); at != std::string::npos) {
        const std::size_t from = at + label.size();
        const std::size_t end = text.find('\n', from);
        path = end == std::string::npos ? std::string() : text.substr(from, end - from);
    }
    return String::fromUtf8(path.data(), static_cast<int>(path.size())).trimmed();
}

Vimu::Ref<Client> Client::create(const String& name, const Vimu::Ref<ClientDelegate>& delegate, int version)
{
    if (version != interfaceVersion)
        throw Vimu::errInvalidArgument("Wrong client version requested");
    return refAs<Client>(Vimu::Ref<ClientInternal>(new ClientInternal(name, delegate)));
}

ClientInternal::ClientInternal(const String& name, const Vimu::Ref<ClientDelegate>& delegate)
    : Vimu::NetConnection(false, true, controlParams()), zDelegate(delegate), zName(name)
{
    for (int kind : tableKinds)
        zTables.emplace(kind, std::make_unique<TableHolder>(kind));
    zThread = std::make_unique<Vimu::NetThread>(String("iDurno.client"),
                                                Vimu::NetParams::Thread(0, 262144, 8192, Vimu::NetParams::defSystemQueueLength));
    zConnId = zThread->attach(this);
}

ClientInternal::~ClientInternal()
{
    try {
        zDropAll();
    } catch (const Error& e) {
        Vimu::printWarning(e, String("storage client: dropping its work"));
    }
    zThread->shutdown();
    zThread.reset();
}

// ---- Reports ----

void ClientInternal::zStatus(int status, const String& text)
{
    if (~zDelegate)
        zDelegate->onStatus(this, status, text);
}

void ClientInternal::zStatus(int status, const Error& error, const char* suffix)
{
    String text = error.formatMsg();
    text << suffix;
    zStatus(status, text);
}

// ---- Addresses ----

void ClientInternal::setAddresses(const String& addresses)
{
    zDropAll();
    std::vector<Address> list;
    for (const String& item : addresses.split(Vimu::Char(';')))
        list.push_back(Address{item});
    Vimu::RecuLocker hold(zAddressLock);
    zAddresses = std::move(list);
    zCurrent = static_cast<int>(zAddresses.size()) - 1;
}

String ClientInternal::peerAddressText() const
{
    Vimu::RecuLocker hold(zAddressLock);
    return zPeerText;
}

Vimu::IpAddr ClientInternal::peerAddress() const
{
    Vimu::RecuLocker hold(zAddressLock);
    return zPeer;
}

void ClientInternal::zConnectNext()
{
    String address;
    bool taken = false;
    bool halt = false;
    {
        Vimu::RecuLocker hold(zAddressLock);
        const int count = static_cast<int>(zAddresses.size());
        int bad = 0;
        for (int looked = 0; looked < count; ++looked) {
            zCurrent = (zCurrent + 1) % count;
            Address& entry = zAddresses[static_cast<std::size_t>(zCurrent)];
            if (entry.bad) {
                ++bad;
                continue;
            }
            if (!entry.retry.expired())
                continue;
            entry.retry.setTimer(3.0);
            entry.retry.mark();
            address = entry.text;
            taken = true;
            break;
        }
        if (count > 0 && bad == count && ~zDelegate && !zHalted) {
            zHalted = true;
            halt = true;
        }
    }
    if (halt)
        zStatus(csHalted, String("No Durnavel addresses left in address list. Interface halted"));
    if (!taken || address.isEmpty())
        return;
    try {
        zThread->connectB(zConnId, address);
    } catch (const Error& e) {
        zStatus(csInfo, String("Connect to %1 failed : %2").a(address).a(e.formatMsg()));
    }
}

// ---- Connection ----

void ClientInternal::onConnect(bool)
{
    if (~zDelegate)
        zDelegate->onConnected(this);
    try {
        Vimu::NetSender out(this, 1024);
        out << std::uint32_t(Durnavel::pc_hello) << std::uint32_t(helloVersionWord)
            << std::uint32_t(Durnavel::akLocalControl);
        out.putString(zName, false);
        out.send();
        const Vimu::IpAddr peer = Vimu::NetConnection::peerAddress();
        Vimu::RecuLocker hold(zAddressLock);
        zPeer = peer;
        zPeerText = peer.asStr();
    } catch (const Error& e) {
        zStatus(csError, e, "");
    }
}

void ClientInternal::onDisconnect(bool)
{
    if (~zDelegate)
        zDelegate->onDisconnected(this);
    zDropAllQueries();
    zHelloMinor.store(0);
    {
        // The next agent may keep its storage elsewhere.
        Vimu::RecuLocker hold(zLock);
        zNetworkPathQuery.drop();
        zNetworkPathKnown = false;
        zNetworkPath = String("");
    }
    Vimu::RecuLocker hold(zAddressLock);
    zPeerText = String("");
    zPeer = Vimu::IpAddr();
}

void ClientInternal::onDetach() { zDropAllQueries(); }

bool ClientInternal::onProtocolViolation()
{
    {
        Vimu::RecuLocker hold(zAddressLock);
        if (zCurrent >= 0 && zCurrent < static_cast<int>(zAddresses.size()))
            zAddresses[static_cast<std::size_t>(zCurrent)].bad = true;
    }
    zStatus(csError, String("Bad reply from durnavel host"));
    zHelloMinor.store(0);
    return true;
}

bool ClientInternal::isConnected() const { return waitConnected(Vimu::Timer(0.0)); }

bool ClientInternal::waitConnected(const Vimu::Timer& timeout) const
{
    const Vimu::Timer left = timeout.isInfinity() ? Vimu::Timer() : Vimu::Timer(timeout.restSec());
    while (true) {
        try {
            if (isOnline() && zHelloMinor.load() != 0)
                return true;
        } catch (const Error&) {
        }
        if (left.expired())
            return false;
        Vimu::Thread::sleep(Vimu::Timer(left.restSec() < 0.05 ? left.restSec() : 0.05));
    }
}

// ---- The periodic step ----

void ClientInternal::onTick()
{
    if (!isOnline())
        zConnectNext();
    try {
        zExpireQueries();
        zRunExports();
        zRefreshDueTables();
    } catch (const Error& e) {
        zStatus(csError, e, "ClientInternal::onTick()");
    }
}

void ClientInternal::zExpireQueries()
{
    Vimu::RecuLocker hold(zLock);
    for (auto it = zQueries.begin(); it != zQueries.end();) {
        const Vimu::Ref<AbstractQuery> query = it->second;
        if (!query->isAnswered() && query->isExpired()) {
            query->onTimeout();
            query->complete(query, Vimu::errTimeout());
        }
        if (query->isAnswered() && query->autoRemove()) {
            zQueries.erase(it);
            it = zQueries.begin();
            continue;
        }
        ++it;
    }
}

void ClientInternal::zRefreshDueTables()
{
    int kinds = 0;
    {
        Vimu::RecuLocker hold(zLock);
        for (auto& [mask, timer] : zRefresh)
            if (timer.isTime())
                kinds |= mask;
    }
    if (kinds)
        requestTables(kinds);
}

void ClientInternal::zRunExports()
{
    Vimu::RecuLocker hold(zLock);
    unsigned active = 0;
    for (auto it = zExports.begin(); it != zExports.end();) {
        ExportInternal* exp = it->obj();
        const bool isActive = exp->isActive();
        if (exp->wait(Vimu::Timer(0.0))) {
            exp->closeConnection();
            if (exp->dropWhenFinished()) {
                exp->detach();
                it = zExports.erase(it);
                continue;
            }
        }
        if (isActive)
            ++active;
        ++it;
    }
    bool waiting = false;
    for (const Vimu::Ref<ExportInternal>& exp : zExports)
        waiting = waiting || exp->isWaiting();
    if (!waiting || !zNetworkPathSettled())
        return;
    const unsigned limit = zExportLimit.load();
    for (const Vimu::Ref<ExportInternal>& exp : zExports) {
        if (active >= limit)
            break;
        if (!exp->isWaiting())
            continue;
        try {
            exp->start();
        } catch (const Error& e) {
            Vimu::printDebug(1, String("export %1 did not start: ").a(exp->id()) << e.formatMsg());
        }
        ++active;
    }
}

bool ClientInternal::zNetworkPathSettled()
{
    Vimu::RecuLocker hold(zLock);
    if (zNetworkPathKnown)
        return true;
    // A local agent is given full paths anyway; off line there is nobody to ask.
    if ((!zAgentRemote.load() && peerAddress().isLocal()) || !isConnected())
        return true;
    if (!zNetworkPathQuery) {
        try {
            zNetworkPathQuery = queryStatusInfo(1, Vimu::Ref<QueryDelegate>(), Vimu::Timer(10.0));
            return false;
        } catch (const Error& e) {
            // Not worth holding the exports for: they send file names.
            Vimu::printDebug(1, String("storage client: the agent's network path was not asked: ") << e.formatMsg());
            zNetworkPathKnown = true;
            return true;
        }
    }
    if (!zNetworkPathQuery->isReady())
        return false;
    const Error error = zNetworkPathQuery->error();
    if (error.code() == 0)
        zNetworkPath = networkPathIn(zNetworkPathQuery->text());
    else
        Vimu::printDebug(1, String("storage client: the agent's network path is unknown: ") << error.formatMsg());
    zNetworkPathQuery.drop();
    zNetworkPathKnown = true;
    return true;
}

String ClientInternal::agentNetworkPath() const
{
    Vimu::RecuLocker hold(zLock);
    return zNetworkPath;
}

// ---- Queue messages ----

void ClientInternal::postMessage(const Vimu::Queue::Msg& msg) { zThread->postSessionMsg(zConnId, msg, Vimu::Timer(10.0)); }

Vimu::NetPoster ClientInternal::zPoster() const
{
    return Vimu::NetPoster(msgRecord, zThread.get(), zConnId, 8192, 0.0);
}

void ClientInternal::onMessage(const Vimu::Queue::Msg& msg)
{
    try {
        switch (msg.id()) {
        case msgQuery:
            zSendQuery(msg.param());
            break;
        case msgRecord: {
            const Vimu::Queue::Payload& payload = msg.data();
            sendData(Vimu::NetSocket::Bytes(payload.constData(), payload.length()));
            break;
        }
        case msgTransfer:
            zSendTransfer(msg);
            break;
        case msgRunExports:
            zRunExports();
            break;
        case msgExportProgress:
            try {
                Vimu::BufOut<128> data = msg.dataOut();
                std::uint32_t percent = 0;
                float speed = 0.0f;
                data >> percent >> speed;
                const Vimu::Ref<Export> exp = getExport(msg.param());
                const Vimu::Ref<ExportDelegate> delegate = exp->delegate();
                if (~delegate)
                    delegate->onExportProgress(exp, static_cast<int>(percent), speed);
            } catch (const Error&) {
                // The export went meanwhile.
            }
            break;
        case msgExportDone:
            try {
                const Vimu::Ref<Export> exp = getExport(msg.param());
                const Vimu::Ref<ExportDelegate> delegate = exp->delegate();
                if (~delegate)
                    delegate->onExportComplete(exp);
            } catch (const Error&) {
            }
            zRunExports();
            break;
        default:
            break;
        }
    } catch (const Error& e) {
        if (e.code() == 0 || Vimu::NetSocket::isSendError(e)) {
            if (~e)
                zStatus(csError, e, "");
            if (isOnline())
                disconnect();
            return;
        }
        zStatus(csHalted, e, ". Durnavel interface halted.");
        zHelloMinor.store(0);
        if (isOnline())
            disconnect();
    }
}

void ClientInternal::zSendQuery(int id)
{
    Vimu::Ref<AbstractQuery> query;
    {
        Vimu::RecuLocker hold(zLock);
        const auto found = zQueries.find(id);
        if (found == zQueries.end())
            return;
        query = found->second;
    }
    try {
        Vimu::NetSender out(this, 1024);
        out << std::uint32_t(Durnavel::pc_query);
        query->writeRequest(out);
        out.send();
        query->markSent();
    } catch (const Error& e) {
        Vimu::RecuLocker hold(zLock);
        query->complete(query, e);
    }
}

void ClientInternal::zSendTransfer(const Vimu::Queue::Msg& msg)
{
    Vimu::BufOut<128> data = msg.dataOut();
    if (data.remainSize() < 32 + 4)
        throw Vimu::errNetProtocolViolated();
    const tcrypt::Hash hash = tcrypt::Hash::fromBin(data.zGetData(32));
    std::int32_t errorLimit = 0;
    std::uint32_t flags = 0;
    data >> errorLimit >> flags;
    const String path = data.str();
    const String sites = data.str();

    Vimu::NetSender out(this, 1024);
    const char zeros[32] = {};
    out << std::uint32_t(msg.param() == ioDownloads ? Durnavel::pc_downloadTask : Durnavel::pc_uploadTask);
    out.zPutData(hash.words, 32);
    out << errorLimit << flags;
    out.zPutData(zeros, sizeof zeros);
    out.putString(zName, false);
    out.putString(path, false);
    out.putString(sites, false);
    out.send();
}

// ---- Records from the agent ----

void ClientInternal::onRecv(Vimu::NetReceiver& in)
{
    try {
        readRecords(in);
    } catch (const Error& e) {
        Vimu::printDebug(2, String("storage client: record %1 from %2 broke the link: ")
                                .a(static_cast<long long>(zLastRecord))
                                .a(peerAddressText())
                            << e.formatMsg());
        zStatus(csHalted, e, ". Durnavel interface halted.");
        zHelloMinor.store(0);
        if (isOnline())
            disconnect();
    }
}

void ClientInternal::readRecords(Vimu::BufOut<1024>& in)
{
    while (in.remainSize() > 0) {
        if (in.remainSize() < 4)
            throw Vimu::errNetProtocolViolated("Header missed");
        std::uint32_t type = 0;
        in >> type;
        zLastRecord = type;
        if (type == Durnavel::pc_hubHello) {
            zAgentHello(in);
            continue;
        }
        if (type == Durnavel::pc_error) {
            zHelloReply(in);
            continue;
        }
        if (zHelloMinor.load() == 0)
            throw Error(Error::codeNetProtocolViolated, "Hello reply missed");
        switch (type) {
        case Durnavel::pc_startReply: {
            std::uint32_t port = 0;
            std::uint32_t limit = 0;
            in >> port >> limit;
            in.zGetData(Durnavel::controlStartReplySize - 8);
            const String welcome = in.str();
            zExportLimit.store(limit);
            zExportPort.store(port);
            zStatus(csInfo, welcome);
            break;
        }
        case Durnavel::pc_queryResult:
            zQueryReply(in);
            in.setToEnd();
            return;
        case Durnavel::pc_taskTable: {
            std::uint64_t stamp = 0;
            std::int32_t kind = 0;
            in >> stamp >> kind;
            in.zGetData(32);
            const auto holder = zTables.find(kind);
            if (holder != zTables.end())
                holder->second->readTable(stamp, in);
            in.setToEnd();
            return;
        }
        case Durnavel::pc_taskComply: {
            const tcrypt::Hash hash = tcrypt::Hash::fromBin(in.zGetData(32));
            std::uint32_t flags = 0;
            in >> flags;
            in.zGetData(30);
            const Vimu::Path path(in.str());
            if (~zDelegate)
                zDelegate->onFileEvent((flags & Durnavel::tcDownload) ? dirDownload : dirUpload, hash, path);
            break;
        }
        default:
            in.setToEnd();
            return;
        }
    }
}

void ClientInternal::zAgentHello(Vimu::BufOut<1024>& in)
{
    if (in.remainSize() < 8)
        throw Vimu::errNetProtocolViolated("Hello missed");
    std::uint64_t word = 0;
    in >> word;
    if (((word >> 8) & 0xFF) != static_cast<std::uint64_t>(Durnavel::PROTO_LOCAL_CONTROL_VERSION))
        throw Error(Error::codeNetProtocolViolated, "Protocol Version mismatch");
    if ((word >> 32) != Durnavel::akLocalControl)
        throw Error(Error::codeNetProtocolViolated, "Specified TCP port is not belong to Pellora control");
    zHelloMinor.store(static_cast<int>(word & 0xFF));
    requestTables(-1);
}

void ClientInternal::zHelloReply(Vimu::BufOut<1024>& in)
{
    std::uint32_t code = 0;
    in >> code;
    const String comment = in.str();
    if (code == 0) {
        zStatus(csHelloAccepted, comment);
        return;
    }
    if (zHelloMinor.load() != 0) {
        // After the hello the record is the agent's refusal of something asked.
        String text = String("Durnavel refused (%1): ").a(static_cast<int>(code));
        text << comment;
        Vimu::printWarning(text);
        zStatus(csError, text);
        return;
    }
    if (code == Error::codeNetProtocolViolated) {
        String text("Protocol version negotiation failed. Server works on incompatible version or incorrect port "
                    "specified. Get newer Pellora client. Server comment : ");
        text << comment;
        throw Error(Error::codeDefault, text);
    }
    zStatus(csHelloRefused, comment);
}

void ClientInternal::zQueryReply(Vimu::BufOut<1024>& in)
{
    std::uint32_t kind = 0;
    std::int32_t id = 0;
    std::uint32_t notRead = 0;
    std::int32_t code = 0;
    in >> kind >> id >> notRead >> code;
    in.zGetData(Durnavel::queryResultHeadSize - 16);
    Vimu::RecuLocker hold(zLock);
    const auto found = zQueries.find(id);
    if (found == zQueries.end())
        return;
    const Vimu::Ref<AbstractQuery> query = found->second;
    if (code != 0) {
        Error error(code, "Server Return Error :");
        error << in.str();
        query->complete(query, error);
        return;
    }
    if (query->readReply(in))
        query->complete(query, Error(0));
}

// ---- Transfers and tables ----

void ClientInternal::requestTransfer(int kind, const tcrypt::Hash& hash, const String& path,
                                     const std::vector<String>& sites, bool temporary, bool toTop)
{
    if (!isConnected())
        throw offline();
    if (sites.empty())
        throw Vimu::errInvalidArgument("site list is empty");
    Vimu::Queue::Msg msg(msgTransfer);
    msg.setParam(kind);
    Vimu::BufIn<128> data = msg.dataIn();
    data.zPutData(hash.words, 32);
    // A temporary transfer tries once; a persistent one as often as the agent allows.
    data << std::int32_t(temporary ? 1 : 3) << std::uint32_t((temporary ? 0 : 1) | (toTop ? 2 : 0));
    data.putString(path, false);
    data.putString(joined(sites), false);
    zThread->postSessionMsg(zConnId, msg, Vimu::Timer(3.0));
    if (~zDelegate)
        zDelegate->onTransferRequested(kind, hash, path, sites, !temporary, toTop);
    if (!temporary)
        requestTables(kind);
}

void ClientInternal::dropAuxQueues()
{
    try {
        Vimu::NetPoster poster = zPoster();
        poster << std::uint32_t(Durnavel::pc_dropClientTasks);
        poster.post();
    } catch (const Error& e) {
        zStatus(csError, e, "dropAuxQueues()");
    }
}

void ClientInternal::requestTables(int kinds)
{
    const bool first = zFirstOption.load();
    const bool second = zSecondOption.load();
    const bool here = zThread->inHomeThread();
    for (const auto& [kind, holder] : zTables) {
        if (!(kind & kinds))
            continue;
        if (here)
            holder->runPendingReset();
        Vimu::NetPoster poster = zPoster();
        holder->postTableRequest(poster, first, second);
        if (here)
            holder->runPendingReset();
    }
}

void ClientInternal::setTableRefresh(int kinds, const Vimu::Timer& period)
{
    Vimu::RecuLocker hold(zLock);
    zRefresh.insert_or_assign(kinds, Vimu::Timer(period.timer()));
}

double ClientInternal::tableRefresh(int kinds) const
{
    Vimu::RecuLocker hold(zLock);
    const auto it = zRefresh.find(kinds);
    return it == zRefresh.end() ? -1.0 : it->second.timer();
}

void ClientInternal::setTableOptions(bool first, bool second)
{
    zFirstOption.store(first);
    zSecondOption.store(second);
}

void ClientInternal::taskAction(const tcrypt::Hash& hash, int action, int parameter)
{
    for (const auto& [kind, holder] : zTables) {
        const Vimu::Ref<IOTable> table = holder->publishedTable();
        if (!table->find(hash))
            continue;
        // The agent takes actions for its download and upload queues only, and drops the
        // link for any other table.
        if (kind == ioDownloads || kind == ioUploads) {
            Vimu::NetPoster poster = zPoster();
            holder->postTaskAction(poster, hash, action, parameter);
        }
        return;
    }
}

Vimu::Ref<IOTable> ClientInternal::ioTable(int kind) const
{
    if (kind == ioExports) {
        Vimu::Ref<IOTableContainer> table(new IOTableContainer());
        Vimu::RecuLocker hold(zLock);
        for (const Vimu::Ref<ExportInternal>& exp : zExports) {
            static const int classes[] = {tcReady, tcPreparing, tcTransferring, tcTransferring, tcCompleted};
            const int state = exp->state();
            const int taskClass = state >= 0 && state <= 4 ? classes[state] : tcNone;
            table->append(IOTaskInternal(exp->id(), taskClass, exp->name(), exp->totalSize(), exp->position(),
                                         static_cast<float>(exp->speed()), exp->created()));
        }
        return refAs<IOTable>(table);
    }
    const auto holder = zTables.find(kind);
    if (holder == zTables.end())
        throw Vimu::errInvalidArgument("Invalid ioType value");
    return holder->second->publishedTable();
}

// ---- Queries ----

template <class Q> Vimu::Ref<Q> ClientInternal::zAddQuery(Q* query, const Vimu::Timer& timeout)
{
    const Vimu::Ref<Q> ref(query);
    {
        Vimu::RecuLocker hold(zLock);
        zQueries.emplace(query->id(), refAs<AbstractQuery>(ref));
    }
    Vimu::Queue::Msg msg(msgQuery);
    msg.setParam(query->id());
    zThread->postSessionMsg(zConnId, msg, timeout);
    return ref;
}

Vimu::Ref<AbstractQuery> ClientInternal::getQuery(int id) const
{
    Vimu::RecuLocker hold(zLock);
    const auto found = zQueries.find(id);
    return found == zQueries.end() ? Vimu::Ref<AbstractQuery>() : found->second;
}

bool ClientInternal::dropQuery(int id)
{
    Vimu::Ref<AbstractQuery> dropped;
    Vimu::RecuLocker hold(zLock);
    const auto found = zQueries.find(id);
    if (found == zQueries.end())
        return false;
    dropped = found->second;
    zQueries.erase(found);
    return true;
}

bool ClientInternal::hasQueries() const
{
    Vimu::RecuLocker hold(zLock);
    return !zQueries.empty();
}

void ClientInternal::zDropAllQueries()
{
    Vimu::RecuLocker hold(zLock);
    while (!zQueries.empty()) {
        const Vimu::Ref<AbstractQuery> query = zQueries.begin()->second;
        query->complete(query, Error(Error::codeInterrupted, "drop all queries requested"));
        zQueries.erase(query->id());
    }
}

Vimu::Ref<QueryResolve> ClientInternal::queryResolve(const tcrypt::Hash& hash, const String& name,
                                                     const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout)
{
    return refAs<QueryResolve>(zAddQuery(new ResolveInternal(delegate, timeout, hash, name), timeout));
}

Vimu::Ref<QueryDelFile> ClientInternal::queryDelFile(const tcrypt::Hash& hash, const String& password,
                                                     const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout)
{
    return refAs<QueryDelFile>(zAddQuery(new DelFileInternal(delegate, timeout, hash, password), timeout));
}

Vimu::Ref<QuerySetUniverseQuota> ClientInternal::querySetUniverseQuota(int unid, std::int64_t quota,
                                                                       const String& password,
                                                                       const Vimu::Ref<QueryDelegate>& delegate,
                                                                       const Vimu::Timer& timeout)
{
    return refAs<QuerySetUniverseQuota>(
        zAddQuery(new SetQuotaInternal(delegate, timeout, unid, quota, password), timeout));
}

Vimu::Ref<QueryUniverse> ClientInternal::queryUniverse(int unid, const String& site, const String& certificate,
                                                       const Vimu::Ref<QueryDelegate>& delegate,
                                                       const Vimu::Timer& timeout)
{
    return refAs<QueryUniverse>(
        zAddQuery(new QueryUniverseInternal(delegate, timeout, unid, site, certificate), timeout));
}

Vimu::Ref<QueryStatusInfo> ClientInternal::queryStatusInfo(int network, const Vimu::Ref<QueryDelegate>& delegate,
                                                           const Vimu::Timer& timeout)
{
    return refAs<QueryStatusInfo>(zAddQuery(new StatusInfoInternal(delegate, timeout, network), timeout));
}

Vimu::Ref<QueryClientConf> ClientInternal::queryClientConf(const Vimu::Ref<QueryDelegate>& delegate,
                                                           const Vimu::Timer& timeout)
{
    return refAs<QueryClientConf>(zAddQuery(new QueryClientConfInternal(delegate, timeout), timeout));
}

// ---- Exports ----

String ClientInternal::composePath(const String& root, const String& folder, const String& name) const
{
    String path(root);
    if (!folder.isEmpty()) {
        path << "/" << folder;
        if (!name.isEmpty())
            path << "/" << name;
    }
    return path;
}

Vimu::Ref<Export> ClientInternal::createExportSingle(const Vimu::Ref<ExportDelegate>& delegate, const String& name,
                                                     int unid, const Vimu::Path& source, bool hashedName)
{
    const Vimu::Ref<ExportInternal> exp = refAs<ExportInternal>(
        Vimu::Ref<ExportSingle>(new ExportSingle(this, delegate, name, source, zName, !hashedName, unid)));
    {
        Vimu::RecuLocker hold(zLock);
        zExports.push_back(exp);
    }
    exp->requestRun();
    return refAs<Export>(exp);
}

Vimu::Ref<Export> ClientInternal::createExportMulti(const Vimu::Ref<ExportDelegate>& delegate, const String& name,
                                                    int unid, const String& source, const std::vector<String>& files,
                                                    const Vimu::Path& base, int level)
{
    const Vimu::Ref<ExportInternal> exp = refAs<ExportInternal>(
        Vimu::Ref<ExportMulti>(new ExportMulti(this, delegate, name, source, zName, unid, files, base, level)));
    {
        Vimu::RecuLocker hold(zLock);
        zExports.push_back(exp);
    }
    exp->requestRun();
    return refAs<Export>(exp);
}

Vimu::Ref<ExportInternal> ClientInternal::zFindExport(int id) const
{
    Vimu::RecuLocker hold(zLock);
    for (const Vimu::Ref<ExportInternal>& exp : zExports)
        if (exp->id() == id)
            return exp;
    return Vimu::Ref<ExportInternal>();
}

Vimu::Ref<Export> ClientInternal::getExport(int id) const
{
    const Vimu::Ref<ExportInternal> exp = zFindExport(id);
    if (!exp)
        throw Vimu::errInvalidArgument(String("Export with the ID (%1) has not found").a(id));
    return refAs<Export>(exp);
}

bool ClientInternal::dropExport(int id)
{
    Vimu::Ref<ExportInternal> exp;
    {
        Vimu::RecuLocker hold(zLock);
        for (auto it = zExports.begin(); it != zExports.end(); ++it) {
            if ((*it)->id() != id)
                continue;
            exp = *it;
            zExports.erase(it);
            break;
        }
    }
    if (!exp)
        return false;
    exp->cancel();
    exp->detach();
    return true;
}

void ClientInternal::zDropAll()
{
    std::vector<int> ids;
    {
        Vimu::RecuLocker hold(zLock);
        for (const Vimu::Ref<ExportInternal>& exp : zExports)
            ids.push_back(exp->id());
        zExportLimit.store(0);
        zExportPort.store(0);
    }
    for (int id : ids)
        dropExport(id);
    zDropAllQueries();
}

Vimu::IpAddr ClientInternal::exportAddress() const
{
    const std::uint32_t port = zExportPort.load();
    if (port == 0)
        throw Error(Error::codeNetConnOffline, "Export port is unknown. (is durnavel connected?)");
    Vimu::IpAddr address = peerAddress();
    return Vimu::IpAddr(address.ip4(), static_cast<std::uint16_t>(port));
}

} // namespace IDurno
