#include "transfer/runtask.h"

#include "transfer/records.h"
#include "transfer/xman.h"
#include "transfer/xtask.h"

#include <vimu/log.h>
#include <vimu/netthread.h>
#include <vimu/path.h>
#include <vimu/queue.h>

#include <cstring>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

// The one session message of the base: leave now.
constexpr int retireMsg = 0x52540001;

template <typename T> T at(const void* head, int offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(head) + offset, sizeof value);
    return value;
}

} // namespace

// ---- FileDef ----

RunTaskBody::FileDef::FileDef(std::int64_t time_, std::int64_t size_, std::int32_t attributes_, const String& name_)
    : time(time_), size(size_), attributes(attributes_), name(name_)
{
}

RunTaskBody::FileDef::FileDef(const void* head, const String& name_, std::uint32_t flags_)
    : time(at<std::int64_t>(head, 8)),
      size(at<std::int64_t>(head, 0)),
      attributes(at<std::int32_t>(head, 52)),
      name(name_),
      flags(flags_)
{
}

void RunTaskBody::FileDef::merge(const FileDef& other) const
{
    if (other.time != time || other.size != size || other.attributes != attributes)
        throw Vimu::errInvalidArgument("RunTaskBody::FileDef::merge");
}

void RunTaskBody::FileDef::setFlags(std::uint32_t connectionFlags, int streams)
{
    const std::uint32_t low = (flags & 4) ? (flags & connectionFlags) : connectionFlags;
    flags = (low & 0x00FFFFFFu) | (static_cast<std::uint32_t>(streams & 0xFF) << 24);
}

std::uint32_t connectionSecurityFlags(const Vimu::NetConnection& connection)
{
    return 4u | (connection.isSSL() ? 1u : 0u) | (connection.isSSL_CAVerified() ? 2u : 0u);
}

// ---- RunTaskBody ----

RunTaskBody::RunTaskBody(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx)
    : zMan(man),
      zHash(task.hash),
      zSeq(seq),
      zSiteIx(siteIx),
      zSite(task.sites.at(static_cast<std::size_t>(siteIx))),
      zUrl(task.url),
      zUser(task.user),
      zLabel(task.shortName()),
      zQueueId(task.queueId())
{
}

RunTaskBody::~RunTaskBody() = default;

void RunTaskBody::setStartOffset(std::int64_t offset, bool resetIsNotError)
{
    if (zStartOffset < 0) {
        zStartOffset = offset;
        return;
    }
    if (!resetIsNotError)
        throw Vimu::errLogicAlgorithm("RunTaskBody::setStartOffset() resetIsNotError is false");
    zStartOffset = std::min(zStartOffset, offset);
}

void RunTaskBody::waitInitComplete() const
{
    if (!zInitComplete.wait(Vimu::Timer(5.0)))
        throw Vimu::errTimeout("initCompleteEvent.wait() filed");
}

void RunTaskBody::reportFileInfo(const String& path, std::int64_t size, bool wait)
{
    zFileName = Vimu::Path(path).fileName(true);
    if (wait)
        zMan.sendFileInfo(zHash, size, path);
    else
        zMan.postFileInfo(zHash, size, path);
}

void RunTaskBody::labelFromFileName()
{
    TaskDef named(zHash, zUser, zUrl);
    named.fileName = zFileName;
    zLabel = named.shortName();
}

void RunTaskBody::reportProgress(const tcrypt::Hash& digest, std::int64_t offset)
{
    zMan.postProgress(zHash, digest, offset, zFileDef.flags);
}

void RunTaskBody::reportSiteError(const Error& error)
{
    // Streams that fail together race here: one of them reports.
    if (zReported.exchange(true))
        return;
    SiteState state;
    state.error = error;
    state.address = zSite.address;
    zMan.postSiteState(zSeq, state, Vimu::Timer());
}

// ---- RunTaskConnection ----

RunTaskConnection::RunTaskConnection(bool firstFlag, const Vimu::NetParams::Connection& params)
    : Vimu::NetConnection(firstFlag, true, params)
{
}

void RunTaskConnection::onError(Spot, const Error& error)
{
    onTaskError(error);
    retire();
}

void RunTaskConnection::onDisconnect(bool byPeer)
{
    if (byPeer)
        onTaskError(Error(Error::codeNetConnOffline, "Remote server closed connection"));
    retire();
}

void RunTaskConnection::onRecv(Vimu::NetReceiver& in)
{
    try {
        while (in.remainSize() > 0) {
            std::uint32_t type = 0;
            in >> type;
            if (type == pc_hello)
                onHelloRecord(in);
            else if (type == pc_error)
                raiseRemoteError(in);
            else if (!recvRecord(type, in))
                throw Vimu::errNetProtocolViolated(unknownRecordText());
        }
    } catch (const Error& e) {
        failLink(e);
    }
}

void RunTaskConnection::failLink(const Error& error)
{
    onTaskError(error);
    suicide();
}

void RunTaskConnection::retire()
{
    if (Vimu::NetThread* home = thread())
        home->postSessionMsg(connID(), Vimu::Queue::Msg(retireMsg), Vimu::Timer(0.0));
}

void RunTaskConnection::onMessage(const Vimu::Queue::Msg& msg)
{
    if (msg.id() == retireMsg)
        suicide();
    onRunMessage(msg);
}

void RunTaskConnection::sendHello(const RunTaskBody& body, std::uint32_t kind, int minor)
{
    body.waitInitComplete();
    zKind = kind;
    zProtocol = PROTO_TRANSFER_VERSION;
    sendTransferHello(this, kind, zProtocol, minor);
}

void RunTaskConnection::onHelloRecord(Vimu::BufOut<1024>& in)
{
    zMinor = checkHelloReply(in, zProtocol, zKind);
    onHelloReply(zMinor);
}

// ---- RunLinkThread ----

RunLinkThread::RunLinkThread(const String& name, const Vimu::NetParams::Thread& params)
    : zThread(std::make_unique<Vimu::NetThread>(name, params))
{
}

RunLinkThread::~RunLinkThread()
{
    try {
        if (zLinkId >= 0)
            zThread->kill(zLinkId);
    } catch (const Error& e) {
        Vimu::printDebug(3, zThread->threadName(), e.formatMsg(String("kill of the link")));
    }
    zThread->shutdown();
}

void RunLinkThread::start(RunTaskConnection& link, const String& address)
{
    zLinkId = zThread->attach(&link);
    zThread->connectA(zLinkId, address);
}

} // namespace Durnavel
