// The network parameter records and their configuration twins.
#include <vimu/netparams.h>

#include <vimu/error.h>

namespace Vimu {

namespace {

// A tri-state read back from a configuration: "not given" unless the key holds a value of
// its own, so a default alone never switches anything on or off.
int triStateOf(const xmlBool& value)
{
    const bool v = value.xGet();
    return value.xIsDefined() ? (v ? 1 : 0) : -1;
}

int triStateOf(const xmlInt& value)
{
    const int v = value.xGet();
    return value.xIsDefined() ? v : -1;
}

// The multicast group as the configuration writes it: empty for none.
String groupText(std::uint32_t group)
{
    return group == 0 ? String() : IpAddr(group, 0).ipStr();
}

} // namespace

namespace NetParams {

Thread::Thread(int priority_, int stackSize_, int queueLength_, int systemQueueLength_)
    : priority(priority_), stackSize(stackSize_), queueLength(queueLength_), systemQueueLength(systemQueueLength_)
{
}

Thread::Thread(const XmlThread& xml)
    : priority(xml.priority.xGet()), stackSize(xml.stackSize.xGet()), queueLength(xml.queueLength.xGet()),
      systemQueueLength(xml.systemQueueLength.xGet())
{
}

SocketConst::SocketConst(int sendBufSize_, int recvBufSize_) : sendBufSize(sendBufSize_), recvBufSize(recvBufSize_) {}

SocketConst::SocketConst(const XmlSocketConst& xml)
    : sendBufSize(xml.sendBufSize.xGet()), recvBufSize(xml.recvBufSize.xGet())
{
}

SocketRuntime::SocketRuntime(double timer_, double sendTimeOut_, bool disableNaigle_)
    : timer(timer_), sendTimeOut(sendTimeOut_), disableNaigle(disableNaigle_)
{
}

SocketRuntime::SocketRuntime(const XmlSocketRuntime& xml)
    : timer(xml.timer.xGet()), sendTimeOut(xml.sendTimeOut.xGet()), disableNaigle(xml.disableNaigle.xGet())
{
}

ConnectionRuntime::ConnectionRuntime(const SocketRuntime& runtime_, double keepAlive_)
    : runtime(runtime_), keepAlive(keepAlive_)
{
}

ConnectionRuntime::ConnectionRuntime(const XmlTcpServer& xml)
    : runtime(static_cast<const XmlSocketRuntime&>(xml)), keepAlive(xml.keepAliveTime.xGet())
{
}

ConnectionRuntime& ConnectionRuntime::setTimer(double timer)
{
    runtime.timer = timer;
    return *this;
}

ConnectionRuntime& ConnectionRuntime::setSendTimeout(double sendTimeOut)
{
    runtime.sendTimeOut = sendTimeOut;
    return *this;
}

ConnectionRuntime& ConnectionRuntime::setDisableNaigle(bool disable)
{
    runtime.disableNaigle = disable;
    return *this;
}

ConnectionRuntime& ConnectionRuntime::setKeepAlive(double keepAlive_)
{
    keepAlive = keepAlive_;
    return *this;
}

Proxy::Proxy(const String& address_, const String& user_, const String& password_)
    : address(address_), user(user_), password(password_)
{
}

Proxy::Proxy(const XmlProxy& xml)
    : address(xml.address.xGet()), user(xml.user.xGet()), password(xml.password.xGet())
{
}

Connect::Connect(double connectTimeout_, const Proxy& proxy)
    : connectTimeout(connectTimeout_), address(proxy.address), user(proxy.user), password(proxy.password)
{
}

SSL::SSL(const String& mode_, int verifyCA_, int verboseInfo_, const String& certFile_,
         const String& certPrivateKey_, const String& privateKeyPsswd_)
    : mode(mode_), certFile(certFile_), certPrivateKey(certPrivateKey_), privateKeyPsswd(privateKeyPsswd_),
      verifyCA(verifyCA_), verboseInfo(verboseInfo_)
{
}

SSL::SSL(const XmlSSL& xml)
    : mode(xml.mode.xGet()), certFile(xml.certFile.xGet()), certPrivateKey(xml.certPrivateKey.xGet()),
      privateKeyPsswd(xml.privateKeyPsswd.xGet()), verifyCA(triStateOf(xml.verifyCA)),
      verboseInfo(triStateOf(xml.verboseInfo))
{
}

SSLGlobal::SSLGlobal() = default;

SSLGlobal::SSLGlobal(const XmlSSLGlobal& xml)
    : ssl(static_cast<const XmlSSL&>(xml)), libraryCrypto(xml.libraryCrypto.xGet()),
      librarySSL(xml.librarySSL.xGet()), caCertFile(xml.caCertFile.xGet())
{
}

Connection::Connection()
    : runtime(SocketRuntime(defConnTimer, defSendTimeOut, defDisableNaigle), defKeepAliveTime),
      socket(defSendTcpBufSize, defRecvTcpBufSize), connect(defConnectTimeout), ssl()
{
}

Connection::Connection(const Connect& connect_, const ConnectionRuntime& runtime_, const SocketConst& socket_,
                       const SSL& ssl_)
    : runtime(runtime_), socket(socket_), connect(connect_), ssl(ssl_)
{
}

Connection::Connection(const XmlTcpClient& xml)
    : runtime(static_cast<const XmlTcpServer&>(xml)), socket(xml.socket), connect(xml.timeout.xGet()), ssl(xml.ssl)
{
}

Connection::Connection(const XmlTcpClient& xml, const XmlProxy& proxy)
    : runtime(static_cast<const XmlTcpServer&>(xml)), socket(xml.socket),
      connect(xml.timeout.xGet(), Proxy(proxy)), ssl(xml.ssl)
{
}

Connection& Connection::setTimer(double timer)
{
    runtime.setTimer(timer);
    return *this;
}

Connection& Connection::setSendTimeout(double sendTimeOut)
{
    runtime.setSendTimeout(sendTimeOut);
    return *this;
}

Connection& Connection::setDisableNaigle(bool disable)
{
    runtime.setDisableNaigle(disable);
    return *this;
}

Connection& Connection::setKeepAlive(double keepAlive)
{
    runtime.setKeepAlive(keepAlive);
    return *this;
}

Connection& Connection::setSocketBuffers(int sendBufSize, int recvBufSize)
{
    socket = SocketConst(sendBufSize, recvBufSize);
    return *this;
}

Connection& Connection::setConnectTimeout(double connectTimeout)
{
    connect.connectTimeout = connectTimeout;
    return *this;
}

Connection& Connection::setProxy(const String& address, const String& user, const String& password)
{
    connect.address = address;
    connect.user = user;
    connect.password = password;
    return *this;
}

Connection& Connection::setBindAddress(const String& address)
{
    connect.bindAddress = address;
    return *this;
}

Connection& Connection::setRuntime(const ConnectionRuntime& runtime_)
{
    runtime = runtime_;
    return *this;
}

Connection& Connection::setSSL(const SSL& ssl_)
{
    ssl = ssl_;
    return *this;
}

Listener::Listener(int port_)
    : socket(65536, 65536), port(IpAddr::checkPort(port_)), backLogLen(defBacklogLen), timer(0.0), ssl(), hba(),
      localBind(false)
{
}

Listener::Listener(const XmlListener& xml)
    : socket(xml.socket), port(IpAddr::checkPort(xml.port.xGet())), backLogLen(xml.backLogLen.xGet()),
      timer(xml.timer.xGet()), ssl(xml.ssl), hba(xml.hba), localBind(xml.bindLocal.xGet())
{
}

Listener& Listener::setSocketBuffers(int sendBufSize, int recvBufSize)
{
    socket = SocketConst(sendBufSize, recvBufSize);
    return *this;
}

Listener& Listener::setTimer(double timer_)
{
    timer = timer_;
    return *this;
}

Listener& Listener::setSSL(const SSL& ssl_)
{
    ssl = ssl_;
    return *this;
}

Listener& Listener::setLocalBind(bool localBind_)
{
    localBind = localBind_;
    return *this;
}

Listener& Listener::setBindAddress(const String& address)
{
    bindAddress = address;
    return *this;
}

Datagram::Datagram(int port_)
    : runtime(), socket(65536, 65536), port(IpAddr::checkPort(port_)), multiCastTTL(defMultiCastTTL),
      multiCastAddr(defMultiCastAddr), multiCastEnableLoopback(defMultiCastEnableLoopback)
{
}

Datagram::Datagram(const XmlDatagram& xml)
    : runtime(static_cast<const XmlSocketRuntime&>(xml)), socket(xml.socket), port(IpAddr::checkPort(xml.port.xGet())),
      multiCastTTL(xml.multiCastTTL.xGet()), multiCastAddr(0), multiCastEnableLoopback(false)
{
    const String& group = xml.multiCastGroup.xGet();
    if (!group.isEmpty())
        multiCastAddr = IpAddr::forwardDNSLookup(IpAddr::composeAddrStr(group, 0), Timer(3.0)).ip4();
    multiCastEnableLoopback = xml.multiCastEnableLoopback.xGet();
}

Datagram& Datagram::setTimer(double timer)
{
    runtime.timer = timer;
    return *this;
}

Datagram& Datagram::setSendTimeout(double sendTimeOut)
{
    runtime.sendTimeOut = sendTimeOut;
    return *this;
}

Datagram& Datagram::setDisableNaigle(bool disable)
{
    runtime.disableNaigle = disable;
    return *this;
}

Datagram& Datagram::setSocketBuffers(int sendBufSize, int recvBufSize)
{
    socket = SocketConst(sendBufSize, recvBufSize);
    return *this;
}

Datagram& Datagram::setMulticast(int ttl, std::uint32_t group, bool enableLoopback)
{
    multiCastTTL = ttl;
    multiCastAddr = group;
    multiCastEnableLoopback = enableLoopback;
    return *this;
}

} // namespace NetParams

// ---- Configuration records ----

XmlThread::XmlThread(xmlContainer* parent, const String& name, int priority_, int stackSize_, int queueLength_,
                     int systemQueueLength_)
    : xmlStruct(parent, name), priority(this, "priority", priority_), stackSize(this, "stackSize", stackSize_),
      queueLength(this, "queueLength", queueLength_), systemQueueLength(this, "systemQueueLength", systemQueueLength_)
{
}

XmlSocketConst::XmlSocketConst(xmlContainer* parent, const NetParams::SocketConst& defaults)
    : xmlStruct(parent, "socket"), sendBufSize(this, "sendBufSize", defaults.sendBufSize),
      recvBufSize(this, "recvBufSize", defaults.recvBufSize)
{
}

XmlSocketRuntime::XmlSocketRuntime(xmlContainer* parent, const String& name, const NetParams::SocketRuntime& defaults)
    : xmlStruct(parent, name), timer(this, "timer", defaults.timer), sendTimeOut(this, "sendTimeOut", defaults.sendTimeOut),
      disableNaigle(this, "disableNaigle", defaults.disableNaigle)
{
}

XmlTcpServer::XmlTcpServer(xmlContainer* parent, const String& name, const NetParams::ConnectionRuntime& defaults)
    : XmlSocketRuntime(parent, name, defaults.runtime), keepAliveTime(this, "keepAliveTime", defaults.keepAlive)
{
}

XmlSSL::XmlSSL(xmlContainer* parent, const NetParams::SSL& defaults)
    : xmlStruct(parent, "ssl"), mode(this, "mode", defaults.mode), verifyCA(this, "verifyCA", defaults.verifyCA > 0),
      certFile(this, "certFile", defaults.certFile), certPrivateKey(this, "certPrivateKey", defaults.certPrivateKey),
      privateKeyPsswd(this, "privateKeyPsswd", defaults.privateKeyPsswd),
      verboseInfo(this, "verboseInfo", defaults.verboseInfo > 0 ? 1 : 0)
{
}

XmlSSLGlobal::XmlSSLGlobal(xmlContainer* parent)
    : XmlSSL(parent, NetParams::SSL()), libraryCrypto(this, "libraryCrypto", String()),
      librarySSL(this, "librarySSL", String()), caCertFile(this, "caCertFile", String())
{
}

XmlTcpClient::XmlTcpClient(xmlContainer* parent, const String& name, const NetParams::Connection& defaults)
    : XmlTcpServer(parent, name, defaults.runtime), socket(this, defaults.socket),
      timeout(this, "timeout", defaults.connect.connectTimeout), ssl(this, defaults.ssl)
{
}

XmlProxy::XmlProxy(xmlContainer* parent, const String& name, const NetParams::Proxy& defaults)
    : xmlStruct(parent, name), address(this, "address", defaults.address), user(this, "user", defaults.user),
      password(this, "password", defaults.password)
{
}

XmlListener::XmlListener(xmlContainer* parent, const String& name, const NetParams::Listener& defaults)
    : xmlStruct(parent, name), socket(this, defaults.socket), port(this, "port", defaults.port),
      backLogLen(this, "backLogLen", defaults.backLogLen), timer(this, "timer", defaults.timer),
      ssl(this, defaults.ssl), hba(this, "hba/host", false), bindLocal(this, "bindLocal", defaults.localBind)
{
}

XmlDatagram::XmlDatagram(xmlContainer* parent, const String& name, const NetParams::Datagram& defaults)
    : XmlSocketRuntime(parent, name, defaults.runtime), socket(this, defaults.socket), port(this, "port", defaults.port),
      multiCastTTL(this, "multiCastTTL", defaults.multiCastTTL),
      multiCastGroup(this, "multiCastGroup", groupText(defaults.multiCastAddr)),
      multiCastEnableLoopback(this, "multiCastEnableLoopback", defaults.multiCastEnableLoopback)
{
}

} // namespace Vimu
