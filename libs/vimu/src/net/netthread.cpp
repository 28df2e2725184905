#include "net/netthread_p.h"

#include <vimu/log.h>
#include <vimu/netconnection.h>
#include <vimu/netlistener.h>

#include "net/net_p.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace Vimu {

namespace {

// What a callback throws that is no Vimu::Error still ends its socket's connection.
Error asError(const std::exception& e)
{
    return Error(Error::codeLogicError, e.what());
}

// Counts a sender from another thread while it may still queue a message.
class InFlight {
public:
    explicit InFlight(std::atomic<int>& count) : zCount(count) { zCount.fetch_add(1); }
    ~InFlight() { zCount.fetch_sub(1); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::atomic<int>& zCount;
};

Queue::Msg withConnID(const Queue::Msg& msg, int connID)
{
    Queue::Msg copy = msg;
    const std::int32_t id = connID;
    copy.data().append(reinterpret_cast<const char*>(&id), 4);
    return copy;
}

} // namespace

// ---- Sockets ----

NetThread::Sockets::Sockets(const RWLock& lock, bool locked, std::vector<NetSocket*> items)
    : zLocked(locked), zCount(static_cast<int>(items.size())), zLock(lock), zItems(std::move(items))
{
}

NetThread::Sockets::Sockets(const Sockets& other)
    : zLocked(other.zLocked), zCount(other.zCount), zLock(other.zLock), zItems(other.zItems)
{
    if (zLocked && !zLock.getRead(Timer()))
        throw errGeneralSystemFailure("NetThread::Sockets. zLock.getRead");
}

NetThread::Sockets::~Sockets()
{
    if (zLocked)
        zLock.freeRead();
}

int NetThread::Sockets::count() const
{
    return zCount;
}

NetSocket* NetThread::Sockets::operator[](int index) const
{
    return zItems[static_cast<std::size_t>(index)];
}

int NetThread::Sockets::find(int connID) const
{
    for (int i = 0; i < zCount; ++i)
        if (zItems[static_cast<std::size_t>(i)]->connID() == connID)
            return i;
    return -1;
}

NetSocket* NetThread::Sockets::socket(int connID) const
{
    const int at = find(connID);
    if (at < 0)
        throw errInvalidArgument("Sockets::socket. bad index");
    return zItems[static_cast<std::size_t>(at)];
}

NetConnection* NetThread::Sockets::connection(int connID) const
{
    return socket(connID)->castConnection();
}

NetListener* NetThread::Sockets::listener(int connID) const
{
    return socket(connID)->castListener();
}

NetDatagram* NetThread::Sockets::datagram(int connID) const
{
    return socket(connID)->castDatagramm();
}

// ---- NetThread ----

NetThread::NetThread(const String& name, const NetParams::Thread& params)
    : zParams(params), zInternal(nullptr), zThreadID(Internal::nextNetObjectID())
{
    auto* loop = new NetThreadInternal(this, name, params);
    try {
        loop->setPriority(static_cast<Thread::TPriorityShift>(params.priority));
        loop->run();
    } catch (...) {
        delete loop;
        throw;
    }
    zInternal = loop;
}

NetThread::~NetThread()
{
    try {
        shutdown();
    } catch (const Error& e) {
        printError(e, String("NetThread::~NetThread"));
    }
}

void NetThread::shutdown()
{
    NetThreadInternal* loop = zInternal;
    if (!loop)
        return;
    if (loop->inHomeThread()) {
        // The stop steps wait for the loop, which cannot run while its own thread waits.
        // The loop is asked to end and left to itself.
        loop->stopping.fetch_add(1);
        zInternal = nullptr;
        throw errLogicAlgorithm("NetThread::shutdown called on its home thread");
    }
    try {
        if (loop->stopping.load() == 0)
            loop->controlQueue.postMsg(Queue::Msg(msgStop), Timer());
        const Timer began;
        bool forced = false;
        while (loop->isRunning()) {
            Thread::sleep(Timer(0.05));
            if (!forced && began.elapsedSec() > 2.0) {
                // The loop ends at its next idle wait even if the stop message is never
                // taken.
                loop->stopping.fetch_add(1);
                forced = true;
            }
        }
        loop->waitExit(Timer(10.0));
    } catch (const Error& e) {
        printError(e, String("NetThread::shutdown"));
    }
    zInternal = nullptr;
    if (loop->isRunning()) {
        // A thread cannot be ended safely from outside: its loop object is left to it.
        printError(String("NetThread::shutdown"), String("the loop of %1 did not end; left running").a(loop->threadName()));
        return;
    }
    delete loop;
}

int NetThread::attach(NetSocket* socket)
{
    // Read first: a socket the thread owns may be gone by the time the attach returns.
    const int id = socket ? socket->connID() : NetSocket::InvalidConnID;
    NetThreadInternal* loop = zInternal;
    if (!loop)
        throw errShutdown("NetThread::attach");
    if (loop->inHomeThread()) {
        const Error e = loop->doAttachSocket(socket);
        if (e.code())
            throw e;
        return id;
    }
    InFlight counting(loop->inflight);
    if (loop->stopping.load())
        throw errShutdown("NetThread::attach");
    Queue::Msg msg(msgAttach);
    msg.setPtr(socket);
    const Error e = loop->controlQueue.sendMsg(msg, Timer());
    if (e.code())
        throw e;
    return id;
}

NetHandOver* NetThread::offer(NetSocket* socket)
{
    NetThreadInternal* loop = zInternal;
    if (!loop)
        throw errShutdown("NetThread::offer");
    InFlight counting(loop->inflight);
    if (loop->stopping.load())
        throw errShutdown("NetThread::offer");
    auto* offer = new NetHandOver(socket);
    offer->hold();
    Queue::Msg msg(msgHandOver);
    msg.setPtr(offer);
    try {
        // Never waits for room: a full queue is a thread too far behind to take more.
        loop->controlQueue.postMsg(msg, Timer(0.0));
    } catch (const Error&) {
        offer->release();
        offer->release();
        throw;
    }
    return offer;
}

void NetThread::kill(int connID)
{
    NetThreadInternal* loop = zInternal;
    if (!loop)
        throw errShutdown("NetThread::kill");
    if (loop->inHomeThread()) {
        loop->doDetachSocket(connID, true);
        return;
    }
    InFlight counting(loop->inflight);
    if (loop->stopping.load())
        throw errShutdown("NetThread::kill");
    Queue::Msg msg(msgKill);
    msg.setParam(connID);
    const Error e = loop->controlQueue.sendMsg(msg, Timer());
    if (e.code())
        throw e;
}

void NetThread::connectA(int connID, const String& address)
{
    NetThreadInternal* loop = zInternal;
    if (!loop)
        return;
    if (loop->inHomeThread()) {
        loop->doConnect(connID, address);
        return;
    }
    if (loop->stopping.load())
        return;
    Queue::Msg msg(msgConnect);
    msg.setParam(connID);
    msg.dataIn() << address;
    try {
        loop->controlQueue.postMsg(msg, Timer());
    } catch (const Error& e) {
        printError(e, String("NetThread::connectA"));
    }
}

void NetThread::connectB(int connID, const String& address)
{
    NetThreadInternal* loop = zInternal;
    if (!loop)
        throw errShutdown("NetThread::connectB");
    if (loop->inHomeThread()) {
        const Error e = loop->doConnect(connID, address);
        if (e.code())
            throw e;
        return;
    }
    InFlight counting(loop->inflight);
    if (loop->stopping.load())
        throw errShutdown("NetThread::connectB");
    Queue::Msg msg(msgConnect);
    msg.setParam(connID);
    msg.dataIn() << address;
    const Error e = loop->controlQueue.sendMsg(msg, Timer());
    if (e.code())
        throw e;
}

void NetThread::listen(int connID)
{
    NetThreadInternal* loop = zInternal;
    if (!loop)
        throw errShutdown("NetThread::listen");
    if (loop->inHomeThread()) {
        const Error e = loop->doListen(connID);
        if (e.code())
            throw e;
        return;
    }
    InFlight counting(loop->inflight);
    if (loop->stopping.load())
        throw errShutdown("NetThread::listen");
    Queue::Msg msg(msgListen);
    msg.setParam(connID);
    const Error e = loop->controlQueue.sendMsg(msg, Timer());
    if (e.code())
        throw e;
}

void NetThread::postSessionMsg(int connID, const Queue::Msg& msg, const Timer& timer)
{
    NetThreadInternal* loop = zInternal;
    if (!loop || loop->stopping.load())
        return;
    try {
        loop->sessionQueue.postMsg(withConnID(msg, connID), loop->inHomeThread() ? Timer(0.0) : timer);
    } catch (const Error&) {
        // A full queue drops the message: posting promises nothing.
    }
}

void NetThread::sendSessionMsg(int connID, const Queue::Msg& msg, const Timer& timer)
{
    NetThreadInternal* loop = zInternal;
    if (!loop)
        throw errShutdown("NetThread::sendSessionMsg");
    if (loop->inHomeThread()) {
        const Error e = loop->doSessionMsg(connID, msg);
        if (e.code())
            throw e;
        return;
    }
    InFlight counting(loop->inflight);
    if (loop->stopping.load())
        throw errShutdown("NetThread::sendSessionMsg");
    const Error e = loop->sessionQueue.sendMsg(withConnID(msg, connID), timer);
    if (e.code())
        throw e;
}

void NetThread::postBroadcastMsg(const Queue::Msg& msg, const Timer& timer)
{
    const Sockets all = sockets(timer);
    for (int i = 0; i < all.count(); ++i)
        postSessionMsg(all[i]->connID(), msg, timer);
}

bool NetThread::sendFenceMessage(const Timer& timer)
{
    NetThreadInternal* loop = zInternal;
    if (!loop || loop->inHomeThread())
        return false;
    InFlight counting(loop->inflight);
    if (loop->stopping.load())
        throw errShutdown("NetThread::sendFenceMessage");
    return loop->controlQueue.sendMsg(Queue::Msg(msgFence), timer).code() == 0;
}

NetThread::Sockets NetThread::sockets(const Timer& timer) const
{
    NetThreadInternal* loop = zInternal;
    if (!loop)
        return Sockets(RWLock(), false, {});
    return loop->snapshot(timer);
}

bool NetThread::holdsOutput() const
{
    NetThreadInternal* loop = zInternal;
    return loop && loop->lingering.load(std::memory_order_acquire) > 0;
}

bool NetThread::inHomeThread() const
{
    return zInternal && zInternal->inHomeThread();
}

bool NetThread::isRunning() const
{
    return zInternal && zInternal->isRunning();
}

void NetThread::setPriority(int priority)
{
    if (zInternal)
        zInternal->setPriority(static_cast<Thread::TPriorityShift>(priority));
}

String NetThread::threadName() const
{
    return zInternal ? zInternal->threadName() : String();
}

// ---- The loop ----

NetThreadInternal::NetThreadInternal(NetThread* owner, const String& name, const NetParams::Thread& params)
    : Thread(name, params.stackSize > 0 ? static_cast<std::uint64_t>(params.stackSize) : 0),
      owner(owner),
      controlQueue(static_cast<unsigned>(params.systemQueueLength)),
      sessionQueue(static_cast<unsigned>(params.queueLength)),
      zServiceTimer(1.0)
{
}

NetThreadInternal::~NetThreadInternal()
{
    // NetThread::shutdown has ended the loop; this is the last resort for a loop object
    // whose thread was started but not stopped through it.
    if (isRunning()) {
        stopping.fetch_add(1);
        try {
            waitExit(Timer(5.0));
        } catch (const Error& e) {
            printError(e, String("NetThreadInternal::~NetThreadInternal"));
        }
    }
}

NetThread::Sockets NetThreadInternal::snapshot(const Timer& timer) const
{
    if (inHomeThread())
        return NetThread::Sockets(socketLock, false, socketList);
    if (!socketLock.getRead(timer))
        throw errTimeout("NetThread::Sockets()");
    try {
        return NetThread::Sockets(socketLock, true, socketList);
    } catch (...) {
        socketLock.freeRead();
        throw;
    }
}

int NetThreadInternal::find(int connID) const
{
    for (std::size_t i = 0; i < socketList.size(); ++i)
        if (socketList[i]->connID() == connID)
            return static_cast<int>(i);
    return -1;
}

bool NetThreadInternal::attached(NetSocket* socket, int connID) const
{
    const int at = find(connID);
    return at >= 0 && socketList[static_cast<std::size_t>(at)] == socket;
}

bool NetThreadInternal::stillAttached(std::size_t at, NetSocket* socket, int connID) const
{
    // Mostly the list has not changed since the copy: no search then.
    if (at < socketList.size() && socketList[at] == socket)
        return socket->connID() == connID;
    return attached(socket, connID);
}

Error NetThreadInternal::doAttachSocket(NetSocket* socket)
{
    if (!socket)
        return errObjectIsClosed("doAttachSocket");
    const int id = socket->connID();
    {
        WriteLocker write(socketLock, Timer());
        if (static_cast<int>(socketList.size()) >= NetThread::maxAttachedClient)
            return errNetMaxAttachedCliantReached("net: limit of connection number per thread reached");
        if (find(id) >= 0)
            return errObjectIsOpened("doAttachSocket");
        socketList.push_back(socket);
        socket->zThread.store(owner, std::memory_order_release);
    }
    bool notified = false;
    try {
        if (socket->socketKind() == NetSocket::kindDatagram) {
            const Error e = doDatagram(id);
            if (e.code())
                throw e;
        }
        socket->onAttach();
        notified = true;
        if (socket->socketKind() == NetSocket::kindConnection) {
            const NetSocket::InternalRef record = socket->internal();
            if (~record)
                socket->doChangeInternal(record, true);
        }
    } catch (const Error& e) {
        if (attached(socket, id))
            doDetachSocket(id, notified);
        return e;
    } catch (const std::exception& e) {
        if (attached(socket, id))
            doDetachSocket(id, notified);
        return asError(e);
    }
    return Error();
}

void NetThreadInternal::doDetachSocket(int connID, bool notify)
{
    const int at = find(connID);
    // Not attached, or already on its way out (a callback of the detach asked again).
    if (at < 0 || std::find(zDetaching.begin(), zDetaching.end(), connID) != zDetaching.end())
        return;
    NetSocket* socket = socketList[static_cast<std::size_t>(at)];
    zDetaching.push_back(connID);
    if (notify) {
        try {
            socket->onDetach();
        } catch (const Error& e) {
            printDebug(1, String("onDetach"), e.formatMsg());
        } catch (const std::exception& e) {
            printDebug(1, String("onDetach"), String(e.what()));
        }
    }
    releaseRecord(socket);
    {
        WriteLocker write(socketLock, Timer());
        const int now = find(connID);
        if (now >= 0)
            socketList.erase(socketList.begin() + now);
        socket->zThread.store(nullptr, std::memory_order_release);
    }
    zDetaching.erase(std::find(zDetaching.begin(), zDetaching.end(), connID));
    if (socket->isDeleteOnDetach()) {
        try {
            delete socket;
        } catch (...) {
            printDebug(1, String("doDetachSocket"), String("destructor failed"));
        }
    }
}

Error NetThreadInternal::releaseRecord(NetSocket* socket)
{
    try {
        if (socket->isOnline())
            socket->doChangeInternal(NetSocket::InternalRef(), false);
    } catch (const Error& e) {
        if (e.code() != Error::codeNetSuicide)
            printDebug(1, String("doChangeInternal"), e.formatMsg());
        // The record goes all the same.
        socket->setInternal(NetSocket::InternalRef());
        return e;
    } catch (const std::exception& e) {
        printDebug(1, String("doChangeInternal"), String(e.what()));
        socket->setInternal(NetSocket::InternalRef());
        return asError(e);
    }
    return Error();
}

Error NetThreadInternal::reportError(int connID, NetSocket::Spot spot, const Error& error)
{
    const int at = find(connID);
    if (at >= 0)
        socketList[static_cast<std::size_t>(at)]->onError(spot, error);
    return error;
}

Error NetThreadInternal::reportOrDetach(int connID, NetSocket::Spot spot, const Error& error)
{
    try {
        reportError(connID, spot, error);
    } catch (const Error& e) {
        doDetachSocket(connID, true);
        return e;
    } catch (const std::exception& e) {
        doDetachSocket(connID, true);
        return asError(e);
    }
    return error;
}

Error NetThreadInternal::doConnect(int connID, const String& address)
{
    NetSocket* socket;
    NetParams::Connection params;
    try {
        socket = snapshot(Timer()).socket(connID);
        params = socket->castConnection()->params();
    } catch (const Error& e) {
        return e;
    }
    try {
        // A connected connection reports its disconnect before anything else.
        socket->doChangeInternal(NetSocket::InternalRef(), false);
    } catch (const Error& e) {
        doDetachSocket(connID, true);
        return e;
    }
    // Connecting to nothing is how a connection is taken off line.
    if (address.isEmpty())
        return Error();
    NetSocket::InternalRef record;
    try {
        record = NetSocket::InternalRef(new NetSocket::SocketInternal(address, params));
    } catch (const Error& e) {
        return reportOrDetach(connID, NetSocket::spotSetupConnect, e);
    }
    try {
        socket->doChangeInternal(record, false);
    } catch (const Error& e) {
        record.drop();
        releaseRecord(socket);
        return reportOrDetach(connID, NetSocket::spotSetupConnect, e);
    }
    return Error();
}

Error NetThreadInternal::doListen(int connID)
{
    NetSocket* socket;
    NetParams::Listener params;
    try {
        socket = snapshot(Timer()).socket(connID);
        params = socket->castListener()->params();
    } catch (const Error& e) {
        return e;
    }
    NetSocket::InternalRef record;
    try {
        record = NetSocket::InternalRef(new NetSocket::SocketInternal(params));
        socket->doChangeInternal(record, false);
    } catch (const Error& e) {
        record.drop();
        releaseRecord(socket);
        return reportOrDetach(connID, NetSocket::spotSetupListen, e);
    }
    return Error();
}

Error NetThreadInternal::doDatagram(int connID)
{
    NetSocket* socket;
    try {
        socket = snapshot(Timer()).socket(connID);
    } catch (const Error& e) {
        return e;
    }
    if (socket->socketKind() != NetSocket::kindDatagram)
        return errNetGetConnFailed("doDatagram");
    const NetParams::Datagram params = socket->castDatagramm()->params();
    NetSocket::InternalRef record;
    try {
        record = NetSocket::InternalRef(new NetSocket::SocketInternal(params));
        socket->doChangeInternal(record, false);
    } catch (const Error& e) {
        record.drop();
        releaseRecord(socket);
        return reportOrDetach(connID, NetSocket::spotSetupDatagram, e);
    }
    return Error();
}

Error NetThreadInternal::doSessionMsg(int connID, const Queue::Msg& msg)
{
    NetSocket* socket = snapshot(Timer()).socket(connID);
    try {
        socket->onMessage(msg);
    } catch (const Error& e) {
        if (attached(socket, connID)) {
            const Error leaving = releaseRecord(socket);
            if (e.code() != 0 || leaving.code() != 0)
                doDetachSocket(connID, true);
        }
        return e;
    } catch (const std::exception& e) {
        if (attached(socket, connID)) {
            releaseRecord(socket);
            doDetachSocket(connID, true);
        }
        return asError(e);
    }
    return Error();
}

bool NetThreadInternal::handleCallbackError(int connID, const Error& error, bool protocolViolationAllowed)
{
    const int at = find(connID);
    if (at < 0)
        return false;
    NetSocket* socket = socketList[static_cast<std::size_t>(at)];
    // A socket that raises as it goes off line (a session leaving from onDisconnect) is
    // detached like one that raised in the callback itself; kept, it would hold its place on
    // the thread for good.
    const Error leaving = releaseRecord(socket);
    if (leaving.code()) {
        doDetachSocket(connID, true);
        return true;
    }
    if (error.code() == 0)
        return false;
    if (protocolViolationAllowed && error.code() == Error::codeNetProtocolViolated) {
        bool handled = false;
        try {
            handled = socket->onProtocolViolation();
        } catch (const Error& e) {
            printDebug(1, String("onProtocolViolation"), e.formatMsg());
        }
        if (handled)
            return false;
    }
    if (error.code() != Error::codeNetSuicide)
        printDebug(1, String("NetThread: socket %1 dropped").a(connID), error.formatMsg());
    doDetachSocket(connID, true);
    return true;
}

bool NetThreadInternal::runTimers()
{
    std::vector<NetSocket*>& list = zTurnList;
    list.assign(socketList.begin(), socketList.end());
    for (std::size_t i = list.size(); i-- > 0;) {
        NetSocket* socket = list[i];
        const int id = socket->connID();
        if (!stillAttached(i, socket, id))
            continue;
        bool due;
        {
            RecuLocker hold(socket->zLock);
            due = socket->zTickTimer.isTime();
        }
        if (!due)
            continue;
        try {
            socket->onTick();
        } catch (const Error& e) {
            if (handleCallbackError(id, e, false))
                return true;
        } catch (const std::exception& e) {
            if (handleCallbackError(id, asError(e), false))
                return true;
        }
    }
    if (!zServiceTimer.isTime())
        return false;
    for (std::size_t i = list.size(); i-- > 0;) {
        NetSocket* socket = list[i];
        const int id = socket->connID();
        if (!stillAttached(i, socket, id))
            continue;
        try {
            socket->doServiceTasks();
        } catch (const Error& e) {
            if (handleCallbackError(id, e, false))
                return true;
        } catch (const std::exception& e) {
            if (handleCallbackError(id, asError(e), false))
                return true;
        }
    }
    return false;
}

void NetThreadInternal::detachAll()
{
    const std::vector<NetSocket*> list = socketList;
    for (std::size_t i = list.size(); i-- > 0;)
        if (attached(list[i], list[i]->connID()))
            doDetachSocket(list[i]->connID(), true);
}

bool NetThreadInternal::handleControl()
{
    Queue::Msg msg;
    if (!controlQueue.peekMsg(msg))
        return false;
    Error result;
    try {
        switch (msg.id()) {
        case NetThread::msgStop:
            detachAll();
            stopping.fetch_add(1);
            break;
        case NetThread::msgKill:
            doDetachSocket(msg.param(), true);
            break;
        case NetThread::msgAttach:
            result = doAttachSocket(static_cast<NetSocket*>(msg.ptr()));
            break;
        case NetThread::msgHandOver:
            takeHandOver(static_cast<NetHandOver*>(msg.ptr()), Error());
            break;
        case NetThread::msgConnect:
            result = doConnect(msg.param(), msg.dataOut().string());
            break;
        case NetThread::msgListen:
            result = doListen(msg.param());
            break;
        case NetThread::msgDatagram:
            result = doDatagram(msg.param());
            break;
        default:
            break;
        }
    } catch (const Error& e) {
        result = e;
    } catch (const std::exception& e) {
        result = asError(e);
    }
    msg.setSendResult(result);
    return true;
}

void NetThreadInternal::serveQueues()
{
    // A burst of session messages is taken in one go, up to a bound that keeps the sockets
    // served. Control messages always go first, also between two session messages: a
    // connect or attach posted before a session message has taken effect when that message
    // is served, whichever queue the wait found first.
    for (int n = 0; n < 64; ++n) {
        while (handleControl()) {
        }
        if (!handleSession())
            return;
    }
}

void NetThreadInternal::takeHandOver(NetHandOver* offer, const Error& refusal)
{
    int expected = NetHandOver::pending;
    if (offer->state.compare_exchange_strong(expected, NetHandOver::taken, std::memory_order_acq_rel)) {
        NetSocket* socket = offer->socket;
        // Read first: a socket the thread owns may be gone once the attach fails.
        const bool owned = socket->isDeleteOnDetach();
        Error outcome = refusal;
        if (!outcome.code()) {
            try {
                outcome = doAttachSocket(socket);
            } catch (const Error& e) {
                outcome = e;
            }
        }
        if (outcome.code()) {
            // Nobody else holds the socket any more: destroying it closes the peer's
            // connection. One the thread took and dropped again is destroyed already.
            const int code = outcome.code();
            const bool notTaken = refusal.code() || code == Error::codeNetMaxAttachedCliantReached ||
                                  code == Error::codeObjectIsOpened || code == Error::codeObjectIsClosed ||
                                  code == Error::codeShutdown || code == Error::codeNetConnOffline;
            if (notTaken || !owned) {
                try {
                    delete socket;
                } catch (const Error& e) {
                    printError(e, String("NetThread: closing a refused connection"));
                }
            }
            printDebug(1, String("NetThread: a connection handed over was refused and closed"), outcome.formatMsg());
        }
        // Only now: until the socket is in the list, the poster counts it as on its way.
        offer->state.store(NetHandOver::settled, std::memory_order_release);
    } else {
        offer->state.store(NetHandOver::passed, std::memory_order_release);
    }
    offer->release();
}

bool NetThreadInternal::handleSession()
{
    Queue::Msg msg;
    if (!sessionQueue.peekMsg(msg))
        return false;
    Error result;
    try {
        const int length = msg.data().length();
        if (length < 4)
            throw errNetProtocolViolated();
        std::int32_t id;
        std::memcpy(&id, msg.data().constData() + length - 4, 4);
        msg.setData(msg.data().mid(0, length - 4));
        result = doSessionMsg(id, msg);
    } catch (const Error& e) {
        result = e;
    }
    msg.setSendResult(result);
    return true;
}

void NetThreadInternal::linger(const NetSocket::InternalRef& record)
{
    if (~record && record->handle() >= 0) {
        zLingering.push_back(record);
        lingering.store(static_cast<int>(zLingering.size()), std::memory_order_release);
    }
}

bool NetThreadInternal::isRegistered(const NetSocket::SocketInternal* record) const
{
    return zRegistered.find(record) != zRegistered.end();
}

void NetThreadInternal::handleSocketEvent(const WaitEntry& entry)
{
    if (entry.lingering) {
        handleLingering(entry.record);
        return;
    }
    const int at = find(entry.connID);
    if (at < 0)
        return;
    NetSocket* socket = socketList[static_cast<std::size_t>(at)];
    try {
        if (entry.isExternal) {
            socket->onExternalEvent(static_cast<unsigned>(entry.eventIndex));
        } else {
            // The wait set holds the record until its next update: it outlives this call even
            // when a callback takes the socket off line. A record installed since the wait is
            // not the one that was signalled.
            {
                RecuLocker hold(socket->zLock);
                if (socket->zInternal.constObj() != entry.record)
                    return;
            }
            entry.record->handleNetworkEvents(socket);
        }
    } catch (const Error& e) {
        handleCallbackError(entry.connID, e, true);
    } catch (const std::exception& e) {
        handleCallbackError(entry.connID, asError(e), true);
    }
}

void NetThreadInternal::handleLingering(NetSocket::SocketInternal* record)
{
    bool done;
    try {
        done = record->flushOutput(nullptr);
    } catch (const Error& e) {
        printDebug(1, String("NetThread: held output dropped"), e.formatMsg());
        done = true;
    }
    if (!done)
        return;
    for (auto it = zLingering.begin(); it != zLingering.end(); ++it)
        if (it->constObj() == record) {
            zLingering.erase(it);
            break;
        }
    lingering.store(static_cast<int>(zLingering.size()), std::memory_order_release);
}

void NetThreadInternal::afterTurn()
{
    std::vector<NetSocket*>& list = zTurnList;
    list.assign(socketList.begin(), socketList.end());
    for (std::size_t i = list.size(); i-- > 0;) {
        NetSocket* socket = list[i];
        const int id = socket->connID();
        if (!stillAttached(i, socket, id))
            continue;
        NetSocket::SocketInternal* borrowed = socket->borrowedInternal();
        if (!borrowed)
            continue;
        // A record the wait set holds is borrowed; a new one is held for the call.
        NetSocket::InternalRef held;
        if (!isRegistered(borrowed)) {
            held = socket->internal();
            if (held.constObj() != borrowed)
                continue;
        }
        try {
            borrowed->finishTurn(socket);
        } catch (const Error& e) {
            if (handleCallbackError(id, e, true))
                return;
        } catch (const std::exception& e) {
            if (handleCallbackError(id, asError(e), true))
                return;
        }
    }
    // Held output of records gone from their sockets: given up at its send time-out.
    for (auto it = zLingering.begin(); it != zLingering.end();) {
        const NetSocket::SocketInternal* record = it->constObj();
        if (record->pendingOutput() == 0 || record->outputStalledFor() > record->sendTimeout())
            it = zLingering.erase(it);
        else
            ++it;
    }
    lingering.store(static_cast<int>(zLingering.size()), std::memory_order_release);
}

bool NetThreadInternal::refreshWaitList()
{
    using Platform::NetWaitSet;
    const auto eventsOf = [](const NetSocket::SocketInternal* record) {
        unsigned events = 0;
        if (record->kind() != NetSocket::kindConnection || !record->readPaused())
            events |= NetWaitSet::readable;
        if (record->wantsWrite())
            events |= NetWaitSet::writable;
        return events;
    };
    zNextShape.clear();
    for (NetSocket* socket : socketList) {
        const NetSocket::SocketInternal* record;
        {
            RecuLocker hold(socket->zLock);
            record = socket->zInternal.constObj();
        }
        const bool usable = record && record->handle() >= 0;
        zNextShape.push_back({socket, usable ? record : nullptr, usable ? eventsOf(record) : 0u,
                              socket->zBatchGen.load(std::memory_order_acquire)});
    }
    for (const NetSocket::InternalRef& record : zLingering)
        zNextShape.push_back({nullptr, record.constObj(), record->wantsWrite() ? unsigned(NetWaitSet::writable) : 0u, 0});
    if (!zHandles.empty() && zNextShape == zShape)
        return false;
    zShape.swap(zNextShape);

    zHandles.clear();
    zEntries.clear();
    zBatches.clear();
    zHandles.push_back({controlQueue.recvMsgEvent().WH(), -1, 0});
    zEntries.push_back({0, -1, false, nullptr, false});
    zHandles.push_back({sessionQueue.recvMsgEvent().WH(), -1, 0});
    zEntries.push_back({0, -1, false, nullptr, false});
    // Copies keep the events alive for the wait, whatever their owners do meanwhile on other
    // threads.
    zBatches.reserve(socketList.size());
    for (int low = 0; low < 2; ++low)
        for (NetSocket* socket : socketList) {
            if (socket->isLowPtiority() != (low == 1))
                continue;
            zBatches.push_back(socket->eventBatch());
            const SyncBatch<4>& batch = zBatches.back();
            for (unsigned j = 0; j < batch.count(); ++j) {
                zHandles.push_back({batch.WH(j), -1, 0});
                zEntries.push_back({socket->connID(), static_cast<int>(j), true, nullptr, false});
            }
        }
    // Each record in the set is held once, from the update that adds its socket until the
    // update that takes it out: a socket that did not change costs no reference copy.
    std::vector<const NetSocket::SocketInternal*> present;
    present.reserve(zShape.size());
    std::vector<NetSocket::InternalRef> added;
    // Room first: a vector that grows copies what it holds.
    added.reserve(zShape.size());
    for (int low = 0; low < 2; ++low)
        for (std::size_t i = 0; i < socketList.size(); ++i) {
            NetSocket* socket = socketList[i];
            if (socket->isLowPtiority() != (low == 1) || !zShape[i].record)
                continue;
            NetSocket::SocketInternal* record = socket->borrowedInternal();
            if (record != zShape[i].record)
                continue;
            if (!isRegistered(record)) {
                added.push_back(socket->internal());
                if (added.back().constObj() != record) {
                    added.pop_back();
                    continue;
                }
            }
            zHandles.push_back({nullptr, record->handle(), record->serial(), zShape[i].events});
            zEntries.push_back({socket->connID(), -1, false, record, false});
            present.push_back(record);
        }
    for (std::size_t i = socketList.size(); i < zShape.size(); ++i) {
        const NetSocket::InternalRef& record = zLingering[i - socketList.size()];
        auto* lingering = const_cast<NetSocket::SocketInternal*>(record.constObj());
        if (!isRegistered(lingering))
            added.push_back(record);
        zHandles.push_back({nullptr, record->handle(), record->serial(), zShape[i].events});
        zEntries.push_back({0, -1, false, lingering, true});
        present.push_back(lingering);
    }
    zWaitSet.update(zHandles);
    // Released only now: the update has taken the sockets of the old records out.
    std::sort(present.begin(), present.end());
    for (auto it = zRegistered.begin(); it != zRegistered.end();) {
        if (std::binary_search(present.begin(), present.end(), it->first))
            ++it;
        else
            it = zRegistered.erase(it);
    }
    for (const NetSocket::InternalRef& record : added)
        zRegistered.emplace(record.constObj(), record);
    return true;
}

int NetThreadInternal::main()
{
    zServiceTimer = Timer(1.0);
    std::vector<int> signalled;
    std::vector<int> ready;
    unsigned rotation = 0;
    for (;;) {
        refreshWaitList();

        std::uint32_t waitMs = 0;
        if (stopping.load() == 0) {
            waitMs = zServiceTimer.restMiliSecs();
            for (NetSocket* socket : socketList) {
                if (socket->socketKind() == NetSocket::kindListener) {
                    // Connections handed over and not taken in time go elsewhere.
                    try {
                        waitMs = std::min(waitMs, static_cast<NetListener*>(socket)->reviewOffers());
                    } catch (const Error& e) {
                        printError(e, String("NetListener::reviewOffers"));
                    }
                }
                RecuLocker hold(socket->zLock);
                waitMs = std::min(waitMs, socket->zTickTimer.restMiliSecs());
            }
            if (waitMs > 100 && waitMs != Timer::zMsInfinite)
                waitMs += 3;
        }

        const int count = zWaitSet.wait(zHandles, waitMs, signalled);

        if (stopping.load() == 0 && runTimers())
            continue;

        if (count == 0) {
            if (stopping.load() != 0)
                break;
        } else {
            // Every signalled socket is served in this turn, starting at a different one each
            // turn, so none waits behind the others for long.
            ready.clear();
            bool queues = false;
            for (const int position : signalled) {
                if (position <= 1)
                    queues = true;
                else
                    ready.push_back(position);
            }
            if (queues)
                serveQueues();
            if (!ready.empty()) {
                const std::size_t first = rotation++ % ready.size();
                for (std::size_t k = 0; k < ready.size(); ++k)
                    handleSocketEvent(zEntries[static_cast<std::size_t>(ready[(first + k) % ready.size()])]);
            }
        }

        if (stopping.load() != 0)
            continue;
        afterTurn();
    }
    zLingering.clear();
    lingering.store(0, std::memory_order_release);
    drain();
    return 0;
}

void NetThreadInternal::drain()
{
    detachAll();
    const Error closed = errShutdown("NetThread is stopping");
    for (;;) {
        Queue::Msg msg;
        bool any = false;
        while (controlQueue.peekMsg(msg)) {
            any = true;
            if (msg.id() == NetThread::msgStop)
                detachAll();
            else if (msg.id() == NetThread::msgHandOver)
                takeHandOver(static_cast<NetHandOver*>(msg.ptr()), closed);
            msg.setSendResult(closed);
        }
        while (sessionQueue.peekMsg(msg)) {
            any = true;
            msg.setSendResult(closed);
        }
        if (!any) {
            if (inflight.load() == 0)
                break;
            Thread::sleep(Timer(0.001));
        }
    }
}

} // namespace Vimu
