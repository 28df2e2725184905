// The tunables of the network layer: small value records, one per concern, grouped under
// Vimu::NetParams, and their configuration records.
//
// Network threads, connections, datagram ports, listeners and the TLS layer take these
// records by constant reference when they are built and keep copies. Setters return the
// record, so settings chain:
//
//     Vimu::NetParams::Connection c;
//     c.setConnectTimeout(3.0).setKeepAlive(30.0).setSocketBuffers(1 << 20, 1 << 20);
//
// Each record has a configuration twin (Xml*) that declares its XML keys with the fields
// of a record as defaults. A program embeds the twins in its own configuration schema,
// loads it, and builds the records back from them:
//
//     struct Conf : Vimu::xmlRoot {
//         Conf() : server(this, "server", Vimu::NetParams::Listener(5000)) {}
//         Vimu::XmlListener server;
//     } conf;
//     conf.xLoad("agent.conf");
//     Vimu::NetParams::Listener listener(conf.server);
//
// The TLS switches verifyCA and verboseInfo are tri-state: -1 means "not given", and a
// record read from a configuration carries -1 unless the configuration (or the program)
// gave the key a value of its own. Times are seconds; Vimu::Infinity (1.7e308) is never.
#pragma once

#include <vimu/global.h>
#include <vimu/netaddr.h>
#include <vimu/netrules.h>
#include <vimu/string.h>
#include <vimu/timer.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>

#include <cstdint>

namespace Vimu {

class XmlThread;
class XmlSocketConst;
class XmlSocketRuntime;
class XmlTcpServer;
class XmlTcpClient;
class XmlProxy;
class XmlSSL;
class XmlSSLGlobal;
class XmlListener;
class XmlDatagram;

namespace NetParams {

inline constexpr int defPriority = 0;
inline constexpr int defStackSize = 262144;
inline constexpr int defQueueLength = 512;
inline constexpr int defSystemQueueLength = 128;
inline constexpr double defConnTimer = Infinity;
// How long a connection's output may stand still before the connection is given up: a peer
// that stops reading must not hold its output (or a sending thread) for ever.
inline constexpr double defSendTimeOut = 60.0;
inline constexpr int defSendTcpBufSize = 65536;
inline constexpr int defRecvTcpBufSize = 65536;
inline constexpr bool defDisableNaigle = false;
inline constexpr double defKeepAliveTime = Infinity;
inline constexpr double defConnectTimeout = 5.0;
// 0 (or less): the system's largest pending-connection queue, so a burst of connects is
// not refused before the server sees it.
inline constexpr int defBacklogLen = 0;
inline constexpr int defMultiCastTTL = 0;
inline constexpr std::uint32_t defMultiCastAddr = 0;
inline constexpr bool defMultiCastEnableLoopback = false;
// The receive time-out of the TLS layer.
inline constexpr double sslRecvTimeout = 3.0;

// A network thread.
class VIMU_EXPORT Thread {
public:
    explicit Thread(int priority = defPriority, int stackSize = defStackSize, int queueLength = defQueueLength,
                    int systemQueueLength = defSystemQueueLength);
    explicit Thread(const XmlThread& xml);
    bool operator==(const Thread&) const = default;

    // Priority shift given to the thread once it runs.
    int priority;
    int stackSize;
    // Capacities of the thread's queue and system queue.
    int queueLength;
    int systemQueueLength;
};

// Socket options fixed at creation.
class VIMU_EXPORT SocketConst {
public:
    explicit SocketConst(int sendBufSize = defSendTcpBufSize, int recvBufSize = defRecvTcpBufSize);
    explicit SocketConst(const XmlSocketConst& xml);
    bool operator==(const SocketConst&) const = default;

    int sendBufSize;
    int recvBufSize;
};

// What may change while a socket lives.
class VIMU_EXPORT SocketRuntime {
public:
    explicit SocketRuntime(double timer = defConnTimer, double sendTimeOut = defSendTimeOut,
                           bool disableNaigle = defDisableNaigle);
    explicit SocketRuntime(const XmlSocketRuntime& xml);
    bool operator==(const SocketRuntime&) const = default;

    // Period of the socket's tick.
    double timer;
    // Limit on completing one send.
    double sendTimeOut;
    bool disableNaigle;
};

class VIMU_EXPORT ConnectionRuntime {
public:
    explicit ConnectionRuntime(const SocketRuntime& runtime = SocketRuntime(), double keepAlive = defKeepAliveTime);
    explicit ConnectionRuntime(const XmlTcpServer& xml);
    bool operator==(const ConnectionRuntime&) const = default;

    ConnectionRuntime& setTimer(double timer);
    ConnectionRuntime& setSendTimeout(double sendTimeOut);
    ConnectionRuntime& setDisableNaigle(bool disable);
    ConnectionRuntime& setKeepAlive(double keepAlive);

    SocketRuntime runtime;
    // Infinity leaves keep-alive off.
    double keepAlive;
};

// A SOCKS5 proxy: "host:port", empty for none, and the credentials offered to it.
class VIMU_EXPORT Proxy {
public:
    explicit Proxy(const String& address = String(), const String& user = String(),
                   const String& password = String());
    explicit Proxy(const XmlProxy& xml);
    bool operator==(const Proxy&) const = default;

    String address;
    String user;
    String password;
};

// Setting up an outgoing connection.
class VIMU_EXPORT Connect {
public:
    explicit Connect(double connectTimeout = defConnectTimeout, const Proxy& proxy = Proxy());
    bool operator==(const Connect&) const = default;

    // Limit on establishing the connection, proxy negotiation included.
    double connectTimeout;
    // The proxy, as in Proxy.
    String address;
    String user;
    String password;
    // The local address the connection leaves from (a dotted address or a host name);
    // empty: any.
    String bindAddress;
};

// One TLS endpoint.
class VIMU_EXPORT SSL {
public:
    explicit SSL(const String& mode = String(), int verifyCA = -1, int verboseInfo = -1,
                 const String& certFile = String(), const String& certPrivateKey = String(),
                 const String& privateKeyPsswd = String());
    explicit SSL(const XmlSSL& xml);
    bool operator==(const SSL&) const = default;

    // The endpoint's TLS options, "name=value" items.
    String mode;
    String certFile;
    String certPrivateKey;
    String privateKeyPsswd;
    // -1 not given, 0 off, above 0 on.
    int verifyCA;
    // -1 not given, else the verbosity; above 0 the TLS layer reports what it does.
    int verboseInfo;
};

// The process-wide TLS settings.
class VIMU_EXPORT SSLGlobal {
public:
    SSLGlobal();
    explicit SSLGlobal(const XmlSSLGlobal& xml);
    bool operator==(const SSLGlobal&) const = default;

    // Defaults of the endpoints.
    SSL ssl;
    // Libraries to load; empty means the TLS layer's own search.
    String libraryCrypto;
    String librarySSL;
    String caCertFile;
};

// Everything an outgoing or accepted TCP connection needs.
class VIMU_EXPORT Connection {
public:
    Connection();
    Connection(const Connect& connect, const ConnectionRuntime& runtime, const SocketConst& socket, const SSL& ssl);
    // Without a proxy.
    explicit Connection(const XmlTcpClient& xml);
    Connection(const XmlTcpClient& xml, const XmlProxy& proxy);
    bool operator==(const Connection&) const = default;

    Connection& setTimer(double timer);
    Connection& setSendTimeout(double sendTimeOut);
    Connection& setDisableNaigle(bool disable);
    Connection& setKeepAlive(double keepAlive);
    Connection& setSocketBuffers(int sendBufSize, int recvBufSize);
    Connection& setConnectTimeout(double connectTimeout);
    Connection& setProxy(const String& address, const String& user, const String& password);
    Connection& setBindAddress(const String& address);
    Connection& setRuntime(const ConnectionRuntime& runtime);
    Connection& setSSL(const SSL& ssl);

    ConnectionRuntime runtime;
    SocketConst socket;
    Connect connect;
    SSL ssl;
};

// A listening TCP port.
class VIMU_EXPORT Listener {
public:
    // The port must lie in 0..65535 (6005 "Invalid address port" otherwise).
    explicit Listener(int port = 0);
    // The port is checked as above; the access-rule errors are HBAList's.
    explicit Listener(const XmlListener& xml);
    bool operator==(const Listener&) const = default;

    Listener& setSocketBuffers(int sendBufSize, int recvBufSize);
    Listener& setTimer(double timer);
    Listener& setSSL(const SSL& ssl);
    Listener& setLocalBind(bool localBind);
    Listener& setBindAddress(const String& address);

    SocketConst socket;
    int port;
    // Pending-connection queue given to listen; 0 or less: the system's largest.
    int backLogLen;
    // Tick period of the listening socket.
    double timer;
    // TLS of accepted connections.
    SSL ssl;
    // Access rules applied to each accepted connection.
    HBAList hba;
    // 127.0.0.1 only; otherwise every interface.
    bool localBind;
    // The one local address to listen on (a dotted address or a host name); it wins over
    // localBind. Empty: the localBind rule.
    String bindAddress;
};

// A UDP port.
class VIMU_EXPORT Datagram {
public:
    // The port must lie in 0..65535 (6005 "Invalid address port" otherwise).
    explicit Datagram(int port = 0);
    // The multicast group is resolved within 3 seconds (its error propagates); an empty
    // group means none.
    explicit Datagram(const XmlDatagram& xml);
    bool operator==(const Datagram&) const = default;

    Datagram& setTimer(double timer);
    Datagram& setSendTimeout(double sendTimeOut);
    Datagram& setDisableNaigle(bool disable);
    Datagram& setSocketBuffers(int sendBufSize, int recvBufSize);
    Datagram& setMulticast(int ttl, std::uint32_t group, bool enableLoopback);

    SocketRuntime runtime;
    SocketConst socket;
    int port;
    // 0: not set.
    int multiCastTTL;
    // Network byte order; 0: no group.
    std::uint32_t multiCastAddr;
    // Receive the port's own multicast datagrams.
    bool multiCastEnableLoopback;
};

} // namespace NetParams

// ---- Configuration records ----
//
// Each declares its keys, in the order listed, with the fields of the record given to its
// constructor as defaults, so a configuration without these keys reads back as that record
// (except the TLS tri-states, which read back as -1, and a listener's access rules, which
// start empty). Assignment between two records of one class copies every effective value.

class VIMU_EXPORT XmlThread : public xmlStruct {
public:
    XmlThread(xmlContainer* parent, const String& name, int priority = NetParams::defPriority,
              int stackSize = NetParams::defStackSize, int queueLength = NetParams::defQueueLength,
              int systemQueueLength = NetParams::defSystemQueueLength);
    XmlThread& operator=(const XmlThread& other) = default;

    xmlInt priority;
    xmlInt stackSize;
    xmlInt queueLength;
    xmlInt systemQueueLength;
};

// Always under the node name "socket".
class VIMU_EXPORT XmlSocketConst : public xmlStruct {
public:
    XmlSocketConst(xmlContainer* parent, const NetParams::SocketConst& defaults);
    XmlSocketConst& operator=(const XmlSocketConst& other) = default;

    xmlInt sendBufSize;
    xmlInt recvBufSize;
};

class VIMU_EXPORT XmlSocketRuntime : public xmlStruct {
public:
    XmlSocketRuntime(xmlContainer* parent, const String& name, const NetParams::SocketRuntime& defaults);
    XmlSocketRuntime& operator=(const XmlSocketRuntime& other) = default;

    xmlDouble timer;
    xmlDouble sendTimeOut;
    xmlBool disableNaigle;
};

class VIMU_EXPORT XmlTcpServer : public XmlSocketRuntime {
public:
    XmlTcpServer(xmlContainer* parent, const String& name, const NetParams::ConnectionRuntime& defaults);
    XmlTcpServer& operator=(const XmlTcpServer& other) = default;

    xmlDouble keepAliveTime;
};

// Always under the node name "ssl". "verifyCA" and "verboseInfo" default to whether the
// given tri-state is above 0.
class VIMU_EXPORT XmlSSL : public xmlStruct {
public:
    XmlSSL(xmlContainer* parent, const NetParams::SSL& defaults);
    XmlSSL& operator=(const XmlSSL& other) = default;

    xmlString mode;
    xmlBool verifyCA;
    xmlString certFile;
    xmlString certPrivateKey;
    xmlSecret privateKeyPsswd;
    xmlInt verboseInfo;
};

// The process-wide TLS settings, also under the node name "ssl".
class VIMU_EXPORT XmlSSLGlobal : public XmlSSL {
public:
    explicit XmlSSLGlobal(xmlContainer* parent);
    XmlSSLGlobal& operator=(const XmlSSLGlobal& other) = default;

    xmlString libraryCrypto;
    xmlString librarySSL;
    xmlString caCertFile;
};

// A client connection; its proxy lives in a separate XmlProxy.
class VIMU_EXPORT XmlTcpClient : public XmlTcpServer {
public:
    XmlTcpClient(xmlContainer* parent, const String& name, const NetParams::Connection& defaults);
    XmlTcpClient& operator=(const XmlTcpClient& other) = default;

    XmlSocketConst socket;
    xmlDouble timeout;
    XmlSSL ssl;
};

class VIMU_EXPORT XmlProxy : public xmlStruct {
public:
    XmlProxy(xmlContainer* parent, const String& name, const NetParams::Proxy& defaults);
    XmlProxy& operator=(const XmlProxy& other) = default;

    xmlString address;
    xmlString user;
    xmlSecret password;
};

class VIMU_EXPORT XmlListener : public xmlStruct {
public:
    // The rules of `defaults` are not carried over: the "hba/host" array starts empty.
    XmlListener(xmlContainer* parent, const String& name, const NetParams::Listener& defaults);
    XmlListener& operator=(const XmlListener& other) = default;

    XmlSocketConst socket;
    xmlInt port;
    xmlInt backLogLen;
    xmlDouble timer;
    XmlSSL ssl;
    xmlArray<XmlHBAEntry> hba;
    xmlBool bindLocal;
};

// A UDP port: the socket run-time keys, "socket", then "port", "multiCastTTL",
// "multiCastGroup" (a host name or dotted address, empty for none) and
// "multiCastEnableLoopback".
class VIMU_EXPORT XmlDatagram : public XmlSocketRuntime {
public:
    XmlDatagram(xmlContainer* parent, const String& name, const NetParams::Datagram& defaults);
    XmlDatagram& operator=(const XmlDatagram& other) = default;

    XmlSocketConst socket;
    xmlInt port;
    xmlInt multiCastTTL;
    xmlString multiCastGroup;
    xmlBool multiCastEnableLoopback;
};

} // namespace Vimu
