#include <vimu/netsocket.h>

#include "net/netthread_p.h"

#include <vimu/netconnection.h>
#include <vimu/netlistener.h>
#include <vimu/netthread.h>

#include "net/net_p.h"

#include "platform/netsock.h"

#include <cerrno>
#include <vector>

namespace Vimu {

namespace {

// A period of 0 would make the loop tick without ever sleeping; it means "no ticks".
double tickPeriod(double seconds)
{
    return seconds > 0 ? seconds : Infinity;
}

// Connection ids and network thread ids come from one counter, so they never collide.
std::atomic<int> gNextConnID{1};

} // namespace

namespace Internal {

int nextNetObjectID()
{
    int id = gNextConnID.fetch_add(1, std::memory_order_relaxed);
    // After a wrap-around 0 would read as "no socket".
    while (id == NetSocket::InvalidConnID)
        id = gNextConnID.fetch_add(1, std::memory_order_relaxed);
    return id;
}

} // namespace Internal

NetSocket::NetSocket(SocketKind kind, bool deleteOnDetach, double tickSeconds, bool packetPrefix)
    : zConnID(Internal::nextNetObjectID()),
      zKind(kind),
      zThread(nullptr),
      zTickTimer(tickPeriod(tickSeconds)),
      zLowPriority(false),
      zDeleteOnDetach(deleteOnDetach),
      zPacketPrefix(packetPrefix)
{
}

NetSocket::~NetSocket()
{
    RecuLocker hold(zLock);
    zInternal.drop();
    zEventBatch.clear();
}

bool NetSocket::isOnline() const
{
    RecuLocker hold(zLock);
    return ~zInternal;
}

NetSocket::InternalRef NetSocket::internal() const
{
    RecuLocker hold(zLock);
    return zInternal;
}

NetSocket::SocketInternal* NetSocket::borrowedInternal() const
{
    RecuLocker hold(zLock);
    return const_cast<SocketInternal*>(zInternal.constObj());
}

void NetSocket::setInternal(const InternalRef& internal)
{
    InternalRef previous;
    {
        RecuLocker hold(zLock);
        previous = zInternal;
        zInternal = internal;
    }
    // Output still held for a slow reader is written out by the home thread before the
    // socket closes, as a blocking send would have done.
    if (~previous && previous.constObj() != internal.constObj() && previous->pendingOutput() > 0) {
        NetThread* home = thread();
        if (home && home->zInternal && home->zInternal->inHomeThread())
            home->zInternal->linger(previous);
    }
}

IpAddr NetSocket::address() const
{
    RecuLocker hold(zLock);
    if (!zInternal)
        throw errNetConnOffline("NetSocket::address");
    return zInternal->localAddress();
}

int NetSocket::getThreadID() const
{
    NetThread* home = thread();
    if (!home)
        throw errNetConnOffline("NetSocket::getThreadID");
    return home->threadID();
}

NetConnection* NetSocket::castConnection()
{
    if (zKind != kindConnection)
        throw errInvalidArgument("NetSocket::castConnection");
    return static_cast<NetConnection*>(this);
}

NetListener* NetSocket::castListener()
{
    if (zKind != kindListener)
        throw errInvalidArgument("NetSocket::castListener");
    return static_cast<NetListener*>(this);
}

NetDatagram* NetSocket::castDatagramm()
{
    if (zKind != kindDatagram)
        throw errInvalidArgument("NetSocket::castDatagramm");
    return static_cast<NetDatagram*>(this);
}

void NetSocket::setNaigle(bool on)
{
    RecuLocker hold(zLock);
    if (!zInternal)
        throw errNetConnOffline("NetSocket::setNaigle");
    const Error e = zInternal->setNagle(on);
    if (e.code())
        throw e;
}

void NetSocket::setTickTimer(double seconds)
{
    RecuLocker hold(zLock);
    zTickTimer.setTimer(tickPeriod(seconds));
}

double NetSocket::tickTimer() const
{
    RecuLocker hold(zLock);
    return zTickTimer.timer();
}

SyncBatch<4> NetSocket::eventBatch() const
{
    RecuLocker hold(zLock);
    return zEventBatch;
}

void NetSocket::setEventBatch(const SyncBatch<4>& batch)
{
    RecuLocker hold(zLock);
    zEventBatch = batch;
    zBatchGen.fetch_add(1, std::memory_order_release);
}

void NetSocket::suicide()
{
    throw errNetSuicide();
}

const String& NetSocket::spotName(int spot)
{
    static const String names[] = {String("spotSetupConnect"), String("spotSetupListen"), String("spotSetupDatagram"),
                                   String("spotAccept"),       String("spotReceive"),     String("spotKeepAlive"),
                                   String("spotHttp"),         String("spotSend")};
    static const String none("");
    return spot >= 0 && spot < 8 ? names[spot] : none;
}

bool NetSocket::isSendError(const Error& error)
{
    switch (error.code()) {
    case Error::codeTimeout:
    case Error::codeNetConnOffline:
    case 10052:
    case 10053:
    case 10054:
        return true;
    default:
        return false;
    }
}

int NetSocket::xSelect(int count, const int* handles, int timeoutMs)
{
    const int result = Platform::sockSelect(count, handles, timeoutMs);
    if (result == -1)
        throw Error::lastNetErr("xSelect");
    if (result == -2)
        throw Error(Error::codeDefault, "Strange select() bug");
    return result;
}

bool NetSocket::onProtocolViolation()
{
    return false;
}

void NetSocket::doServiceTasks() {}

} // namespace Vimu
