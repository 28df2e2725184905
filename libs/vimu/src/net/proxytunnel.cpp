// The local SOCKS5 tunnel: a thread that listens on 127.0.0.1 and relays one local client
// at a time through the proxy to one target.

#include <vimu/log.h>
#include <vimu/socks5.h>

#include "net/net_p.h"
#include "platform/netsock.h"
#include "platform/peercred.h"

#include <atomic>
#include <cerrno>
#include <vector>

namespace Vimu {

namespace {

// What one readiness event may move in one direction, so that the other direction and the
// queue get their turn.
constexpr std::size_t kRelayChunk = 131072;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

class ProxyTunnel::Tunnel {
public:
    Tunnel(ProxyTunnel* owner_, const String& target_) : owner(owner_), target(target_) {}
    ~Tunnel()
    {
        closePair();
        Platform::sockClose(listener);
    }
    Tunnel(const Tunnel&) = delete;
    Tunnel& operator=(const Tunnel&) = delete;

    // Probes the way to the target, then opens the local port.
    void open()
    {
        const int probe = owner->openProxyConnection(target);
        Platform::sockShutdown(probe, 1);
        Platform::sockClose(probe);
        listener = Internal::createSocket(true);
        Internal::bindAndListen(listener, 0, 1, true);
    }

    // The sockets to wait on, in the order listener, client, proxy; a side that has
    // finished sending is no longer watched.
    int collect(int* fds) const
    {
        int n = 0;
        if (listener >= 0)
            fds[n++] = listener;
        if (client >= 0 && !clientDone)
            fds[n++] = client;
        if (proxy >= 0 && !proxyDone)
            fds[n++] = proxy;
        return n;
    }

    void serve(int fd)
    {
        try {
            if (fd == listener)
                accept();
            else if (fd == client && client >= 0)
                relay(client, proxy, clientDone);
            else if (fd == proxy && proxy >= 0)
                relay(proxy, client, proxyDone);
        } catch (...) {
            closePair();
            throw;
        }
    }

    void closePair()
    {
        Platform::sockClose(client);
        Platform::sockClose(proxy);
        client = proxy = -1;
        clientDone = proxyDone = false;
    }

    ProxyTunnel* owner;
    int client = -1;
    int proxy = -1;
    int listener = -1;
    String target;

private:
    void accept()
    {
        const int fd = Platform::sockAccept(listener);
        if (fd < 0) {
            if (wouldBlock(errno) || errno == ECONNABORTED)
                return;
            throw Error::lastNetErr("accept() failed");
        }
        // One client at a time.
        if (client >= 0) {
            Platform::sockClose(fd);
            return;
        }
        // The port on 127.0.0.1 is open to every local account, and whoever connects gets
        // our proxy credentials' worth of access: serve only our own user.
        if (!Platform::sockPeerIsSameUser(fd)) {
            Platform::sockClose(fd);
            printWarning("proxyTunnel", String("refused a local client of another user"));
            return;
        }
        if (Platform::sockSetNonInherited(fd) < 0) {
            const Error e = Error::lastSysErr("convertSockToNonInherited() failed");
            Platform::sockClose(fd);
            throw e;
        }
        client = fd;
        proxy = owner->openProxyConnection(target);
    }

    // Moves what `from` has to `to`. The end of one direction is passed on as a half
    // close; the pair ends once both directions have ended, so a client that finishes its
    // request with a half close still gets the whole answer.
    void relay(int from, int to, bool& fromDone)
    {
        buffer.resize(kRelayChunk);
        const long n = Platform::sockRecv(from, buffer.data(), buffer.size(), false, nullptr, nullptr);
        if (n < 0) {
            if (wouldBlock(errno))
                return;
            throw Error::lastNetErr("proxy tunnel: recv() failed");
        }
        if (n == 0) {
            Platform::sockShutdown(from, 0);
            Platform::sockShutdown(to, 1);
            fromDone = true;
            if (clientDone && proxyDone)
                closePair();
            return;
        }
        long sent = 0;
        while (sent < n) {
            const long m = Platform::sockSend(to, nullptr, 0, buffer.data() + sent, static_cast<std::size_t>(n - sent),
                                              nullptr, 0);
            if (m >= 0) {
                sent += m;
                continue;
            }
            if (!wouldBlock(errno))
                throw Error::lastNetErr("proxy tunnel: send() failed");
            if (owner->isStopRequested())
                throw errShutdown("proxy tunnel: stopping");
            Thread::sleep(Timer(0.01));
        }
    }

    std::vector<char> buffer;
    bool clientDone = false;
    bool proxyDone = false;
};

ProxyTunnel::ProxyTunnel(const String& serverAddr) : Thread("proxyTunnel"), ProxyServer(serverAddr)
{
    run();
}

ProxyTunnel::~ProxyTunnel()
{
    queue.post(SocketQueue::MsgRef(new ProxyMsg(ProxyMsg::kindQuit)));
    try {
        waitExit(Timer(5.0));
    } catch (const Error&) {
        terminate(0);
        // The thread's own waits are bounded by the connect time-out; past that it is left
        // to the base's last resort.
        try {
            waitExit(Timer(connectTimeout() + 5.0));
        } catch (const Error& e) {
            printError("proxyTunnel", e, "thread did not stop");
        }
    }
    current.drop();
}

IpAddr ProxyTunnel::diggTunnel(const String& target)
{
    if (!isRunning())
        throw errGeneralSystemFailure("Service thread stopped");
    auto* digg = new ProxyMsgDigg(target);
    const SocketQueue::MsgRef msg(digg);
    if (!queue.send(msg, Timer()))
        throw errTimeout("ProxyTunnel::diggTunnel");
    if (digg->error.code() != 0)
        throw Error(digg->error);
    return digg->result;
}

bool ProxyTunnel::isActive() const
{
    return zActive.load(std::memory_order_acquire);
}

int ProxyTunnel::openProxyConnection(const String& target)
{
    const int fd = Internal::createSocket(true);
    try {
        String address, user, password;
        double seconds;
        {
            RecuLocker hold(lock);
            address = serverAddr();
            user = this->user();
            password = this->password();
            seconds = connectTimeout();
        }
        const IpAddr proxy = IpAddr::forwardDNSLookup(address, Timer(3.0));
        Internal::proxyConnect(fd, proxy, Timer(seconds), target, user, password);
    } catch (...) {
        Platform::sockClose(fd);
        throw;
    }
    return fd;
}

void ProxyTunnel::handleDigg(ProxyMsgDigg& msg)
{
    RecuLocker hold(lock);
    // The old tunnel's sockets close before the new one opens any.
    current.drop();
    zActive.store(false, std::memory_order_release);
    if (msg.target.isEmpty())
        return;
    try {
        Ref<Tunnel> tunnel(new Tunnel(this, msg.target));
        tunnel->open();
        msg.result = IpAddr(IpAddr::Loopback, Internal::localAddressOf(tunnel->listener).port());
        current = tunnel;
        zActive.store(true, std::memory_order_release);
    } catch (const Error& e) {
        msg.error = e;
    }
}

int ProxyTunnel::main()
{
    bool quit = false;
    while (!quit && !isStopRequested()) {
        try {
            int fds[3];
            const int count = ~current ? current->collect(fds) : 0;
            int result = queue.select(count, fds, Timer());
            // An exceptional condition is served like readiness: the read or accept that
            // follows meets the socket's error and ends what it belongs to.
            if (result < 0)
                result = ~result + 1;
            if (result == 1) {
                for (SocketQueue::MsgRef m; ~(m = queue.peekMsg());) {
                    auto* message = dynamic_cast<ProxyMsg*>(m.obj());
                    if (!message)
                        continue;
                    if (message->kind == ProxyMsg::kindQuit)
                        quit = true;
                    else if (message->kind == ProxyMsg::kindDigg)
                        handleDigg(static_cast<ProxyMsgDigg&>(*message));
                }
            } else if (result >= 2 && result - 2 < count && ~current) {
                current->serve(fds[result - 2]);
            } else {
                throw errLogicAlgorithm("doAction: res<=1");
            }
        } catch (const Error& e) {
            printDebug(0, String("proxy tunnel broken ") + e.formatMsg());
        }
    }
    current.drop();
    zActive.store(false, std::memory_order_release);
    return 0;
}

} // namespace Vimu
