#include <vimu/netacceptor.h>

#include <vimu/log.h>
#include <vimu/netsend.h>

#include <utility>

namespace Vimu {

namespace {

// A connection that a thread refused before taking it into its list: nobody owns it yet.
bool refusedBeforeTaken(const Error& e)
{
    const int code = e.code();
    return code == Error::codeNetMaxAttachedCliantReached || code == Error::codeObjectIsOpened ||
           code == Error::codeObjectIsClosed || code == Error::codeShutdown;
}

} // namespace

// ---- NetAbstraAcceptorPort ----

NetAbstraAcceptorPort::NetAbstraAcceptorPort(const String& portName, int connPerThread,
                                             const NetParams::Listener& listener,
                                             const NetParams::ConnectionRuntime& connRuntime,
                                             const NetParams::Thread& threadParams)
    : NetListener(true, listener, false),
      zAcceptor(nullptr),
      zPortName(portName),
      zConnPerThread(connPerThread),
      zConnRuntime(connRuntime),
      zThreadParams(threadParams)
{
    setTickTimer(1.0);
}

NetAbstraAcceptorPort::~NetAbstraAcceptorPort()
{
    // The workers stop as their last references go, and destroy their connections.
    std::vector<Ref<NetThread>> workers;
    {
        WriteLocker write(zThreadsLock, Timer());
        workers.swap(zThreads);
    }
    workers.clear();
}

NetParams::Connection NetAbstraAcceptorPort::defConnParams() const
{
    return NetParams::Connection(NetParams::Connect(NetParams::defConnectTimeout), zConnRuntime, params().socket,
                                 params().ssl);
}

int NetAbstraAcceptorPort::threadCount() const
{
    ReadLocker read(zThreadsLock, Timer());
    return static_cast<int>(zThreads.size());
}

bool NetAbstraAcceptorPort::searchByID(int connID, Ref<NetThread>& thread, const Timer& timer) const
{
    ReadLocker read(zThreadsLock, Timer());
    for (const Ref<NetThread>& worker : zThreads) {
        if (worker.obj()->sockets(timer).find(connID) >= 0) {
            thread = worker;
            return true;
        }
    }
    return false;
}

bool NetAbstraAcceptorPort::searchByPeerAddr(const IpAddr& peer, Ref<NetThread>& thread, int& connID,
                                             const Timer& timer) const
{
    ReadLocker read(zThreadsLock, Timer());
    for (const Ref<NetThread>& worker : zThreads) {
        const NetThread::Sockets sockets = worker.obj()->sockets(timer);
        for (int i = 0; i < sockets.count(); ++i) {
            NetSocket* socket = sockets[i];
            if (socket->socketKind() != NetSocket::kindConnection)
                continue;
            IpAddr address;
            try {
                address = socket->castConnection()->peerAddress();
            } catch (const Error&) {
                // Off line: no peer to match.
                continue;
            }
            if (address.ip4() != peer.ip4() || (peer.port() != 0 && address.port() != peer.port()))
                continue;
            thread = worker;
            connID = socket->connID();
            return true;
        }
    }
    connID = 0;
    return false;
}

bool NetAbstraAcceptorPort::postMessage(int connID, const Queue::Msg& msg, const Timer& timer) const
{
    Ref<NetThread> worker;
    if (!searchByID(connID, worker, timer))
        return false;
    worker.obj()->postSessionMsg(connID, msg, timer);
    return true;
}

void NetAbstraAcceptorPort::postBroadCastMessage(const Queue::Msg& msg, const Timer& timer) const
{
    ReadLocker read(zThreadsLock, Timer());
    for (const Ref<NetThread>& worker : zThreads)
        worker.obj()->postBroadcastMsg(msg, timer);
}

void NetAbstraAcceptorPort::onAttach() {}

void NetAbstraAcceptorPort::onDetach() {}

void NetAbstraAcceptorPort::onMessage(const Queue::Msg&) {}

void NetAbstraAcceptorPort::onExternalEvent(unsigned) {}

void NetAbstraAcceptorPort::onTick()
{
    Ref<NetThread> retired;
    {
        WriteLocker write(zThreadsLock, Timer());
        for (auto it = zThreads.begin(); it != zThreads.end(); ++it) {
            int count;
            try {
                count = it->obj()->sockets(Timer(0.0)).count();
            } catch (const Error&) {
                // Busy right now: looked at again on a later tick.
                continue;
            }
            // A worker with connections on their way to it, or with one taken back from it
            // still in its queue, is not empty; nor is one still writing the last of an
            // answer to a peer whose connection has closed.
            if (count == 0 && offersTo(it->constObj()) == 0 && !lagging(it->constObj()) &&
                !it->constObj()->holdsOutput()) {
                retired = std::move(*it);
                zThreads.erase(it);
                break;
            }
        }
    }
    // Dropped outside the lock: stopping a worker takes a moment, and searches need not
    // wait for it. Only this thread adds connections to workers, so the retired one cannot
    // have been given a new connection meanwhile.
    retired.drop();
}

NetListener::Accepted NetAbstraAcceptorPort::xAttachConn(NetConnection* newConn, bool delayed)
{
    if (!zAcceptor || !newConn)
        throw errNetConnOffline("xAttachConn: !zAcceptor || !newConn");
    Accepted accepted;
    accepted.connection = newConn;
    accepted.delayed = delayed;
    accepted.threadRef = chooseWorker(nullptr);
    if (!accepted.threadRef)
        throw errNetMaxAttachedCliantReached(
            String("port %1: all %2 worker threads are full").a(zPortName).a(maxThreads()));
    return accepted;
}

bool NetAbstraAcceptorPort::onHandOverTimeout(Accepted& accepted, NetThread* busy)
{
    accepted.threadRef = chooseWorker(busy);
    return ~accepted.threadRef;
}

Ref<NetThread> NetAbstraAcceptorPort::chooseWorker(const NetThread* busy)
{
    WriteLocker write(zThreadsLock, Timer());
    for (const Ref<NetThread>& worker : zThreads) {
        // A worker that let a hand-over lapse and has not been back to its queues since
        // would only make the next peer wait as long.
        if (worker.constObj() == busy || lagging(worker.constObj()))
            continue;
        int count;
        try {
            // Connections posted to it and not attached yet count as well.
            count = worker.constObj()->sockets(Timer(0.01)).count() + offersTo(worker.constObj());
        } catch (const Error& e) {
            printDebug(2, String("port %1: worker passed over").a(zPortName), e.formatMsg());
            continue;
        }
        if (count < zConnPerThread)
            return worker;
    }
    // A busy port grows as its peers need, up to its bound: past it a peer is refused
    // rather than a thread started for every few idle connections.
    const int bound = maxThreads();
    if (bound > 0 && static_cast<int>(zThreads.size()) >= bound)
        return Ref<NetThread>();
    Ref<NetThread> worker(new NetThread(zPortName, zThreadParams));
    zThreads.push_back(worker);
    return worker;
}

// ---- NetInstantAcceptorPort ----

NetListener::Accepted NetInstantAcceptorPort::onAccept()
{
    NetConnection* connection = createConnection(defConnParams());
    try {
        return xAttachConn(connection, false);
    } catch (...) {
        // The accept step only learns of the connection through what we return.
        delete connection;
        throw;
    }
}

// ---- NetDeleayedAcceptor ----

NetListener::Accepted NetDeleayedAcceptor::onAccept()
{
    auto* temporary = new DelayesAcceptConn(this, defConnParams(), zDeadline);
    try {
        return xAttachConn(temporary, true);
    } catch (...) {
        delete temporary;
        throw;
    }
}

// ---- DelayesAcceptConn ----

DelayesAcceptConn::DelayesAcceptConn(NetDeleayedAcceptor* port, const NetParams::Connection& params,
                                     double deadlineSeconds)
    : NetConnection(true, true, params), zPort(port), zDeadline(deadlineSeconds)
{
}

DelayesAcceptConn::~DelayesAcceptConn() = default;

void DelayesAcceptConn::onAttach()
{
    setTickTimer(zDeadline.timer());
}

void DelayesAcceptConn::onDetach() {}

void DelayesAcceptConn::onTick()
{
    // Nobody else holds the socket, so dropping this connection closes it.
    if (zDeadline.expired())
        suicide();
}

void DelayesAcceptConn::onMessage(const Queue::Msg&) {}

void DelayesAcceptConn::onExternalEvent(unsigned) {}

void DelayesAcceptConn::onError(Spot spot, const Error& error)
{
    zPort->onError(spot, error);
}

void DelayesAcceptConn::onConnect(bool) {}

void DelayesAcceptConn::onDisconnect(bool) {}

void DelayesAcceptConn::onRecv(NetReceiver& in)
{
    NetThread* home = thread();
    InternalRef record = internal();
    if (!home || !record)
        suicide();

    NetConnection* next = zPort->createConnection(in, params());
    if (!next)
        suicide();

    // setInternal is protected in NetSocket, and the record has to move to another object:
    // named through this class, the member yields a pointer usable on any NetSocket.
    void (NetSocket::*adopt)(const InternalRef&) = &DelayesAcceptConn::setInternal;
    (next->*adopt)(record);
    // Read now: a connection whose onConnect raises is gone once attach returns.
    const bool ownedByThread = next->isDeleteOnDetach();
    try {
        // Reports onAttach and onConnect(true) there; the record already counts the connect
        // of this temporary object, so the new one reports exactly one.
        home->attach(next);
    } catch (const Error& e) {
        if (refusedBeforeTaken(e) || !ownedByThread) {
            try {
                delete next;
            } catch (...) {
            }
        }
        onError(spotAccept, e);
        suicide();
    }

    // Applied again: the temporary connection was set up with the port's settings, the
    // socket now serves the new connection with its own.
    const NetParams::ConnectionRuntime& runtime = next->params().runtime;
    record.obj()->setNagle(!runtime.runtime.disableNaigle);
    record.obj()->setKeepAlive(runtime.keepAlive);
    record.obj()->setHeaderReads(false);

    if (in.remainSize() > 0) {
        const int nextID = next->connID();
        try {
            next->doRecv(IpAddr(), in.remainData());
        } catch (const Error& e) {
            // The failure belongs to the new connection, as if its own read had raised it:
            // off line for code 0 (or an accepted protocol violation), dropped otherwise.
            bool keep = e.code() == 0;
            if (!keep && e.code() == Error::codeNetProtocolViolated) {
                try {
                    keep = next->onProtocolViolation();
                } catch (const Error&) {
                }
            }
            try {
                if (keep)
                    home->connectB(nextID, String());
                else
                    home->kill(nextID);
            } catch (const Error& inner) {
                printDebug(1, String("DelayesAcceptConn::onRecv"), inner.formatMsg());
            }
        }
    }
    suicide();
}

// ---- NetAcceptor ----

NetAcceptor::NetAcceptor(const NetParams::Thread& params) : zThread(String("acceptor"), params) {}

NetAcceptor::~NetAcceptor()
{
    stop();
}

std::vector<NetAbstraAcceptorPort*> NetAcceptor::portList() const
{
    RecuLocker hold(zPortsLock);
    return zPorts;
}

NetAbstraAcceptorPort* NetAcceptor::port(int index) const
{
    RecuLocker hold(zPortsLock);
    if (index < 0 || index >= static_cast<int>(zPorts.size()))
        return nullptr;
    return zPorts[static_cast<std::size_t>(index)];
}

NetAbstraAcceptorPort* NetAcceptor::port(const String& name) const
{
    RecuLocker hold(zPortsLock);
    for (NetAbstraAcceptorPort* p : zPorts)
        if (p->portName() == name)
            return p;
    return nullptr;
}

void NetAcceptor::attachPort(NetAbstraAcceptorPort* port)
{
    if (!port)
        throw errInvalidArgument("NetAcceptor::attachPort");
    RecuLocker hold(zPortsLock);
    if (this->port(port->portName()))
        throw Error(Error::codeObjectIsOpened, "Same acceptor port already existed");
    // Set first: once attached, the port belongs to the acceptor thread.
    port->zAcceptor = this;
    try {
        zThread.attach(port);
    } catch (const Error& e) {
        // A port the thread took and dropped again is already destroyed.
        if (refusedBeforeTaken(e))
            port->zAcceptor = nullptr;
        throw;
    }
    zPorts.push_back(port);
}

void NetAcceptor::start()
{
    for (NetAbstraAcceptorPort* p : portList())
        zThread.listen(p->connID());
}

void NetAcceptor::stop()
{
    zThread.shutdown();
    RecuLocker hold(zPortsLock);
    zPorts.clear();
}

bool NetAcceptor::postMessage(int connID, const Queue::Msg& msg, const Timer& timer) const
{
    for (NetAbstraAcceptorPort* p : portList())
        if (p->postMessage(connID, msg, timer))
            return true;
    return false;
}

void NetAcceptor::postBroadCastMessage(const Queue::Msg& msg, const Timer& timer) const
{
    for (NetAbstraAcceptorPort* p : portList())
        p->postBroadCastMessage(msg, timer);
}

bool NetAcceptor::searchByID(int connID, Ref<NetThread>& thread, const Timer& timer) const
{
    for (NetAbstraAcceptorPort* p : portList())
        if (p->searchByID(connID, thread, timer))
            return true;
    return false;
}

bool NetAcceptor::searchByPeerAddr(const IpAddr& peer, Ref<NetThread>& thread, int& connID, const Timer& timer) const
{
    connID = 0;
    for (NetAbstraAcceptorPort* p : portList())
        if (p->searchByPeerAddr(peer, thread, connID, timer))
            return true;
    return false;
}

} // namespace Vimu
