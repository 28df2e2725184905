// Network parameter records: defaults, setters, port checks, and their round trip through
// configuration records and files.
#include <vimu/netparams.h>
#include <vimu/vimu.h>
#include <vimu/xmlroot.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <string>

using Vimu::String;
using namespace Vimu::NetParams;
using VimuTest::text;

namespace {

std::string str(const String& s) { return text(s); }

// ---- Plain records ----

TEST(NetParams, Defaults)
{
    const Thread t;
    EXPECT_EQ(t.priority, 0);
    EXPECT_EQ(t.stackSize, 262144);
    EXPECT_EQ(t.queueLength, 512);
    EXPECT_EQ(t.systemQueueLength, 128);

    const Connection c;
    EXPECT_EQ(c.runtime.runtime.timer, 1.7e308);
    EXPECT_EQ(c.runtime.runtime.sendTimeOut, 60.0);
    EXPECT_FALSE(c.runtime.runtime.disableNaigle);
    EXPECT_EQ(c.runtime.keepAlive, 1.7e308);
    EXPECT_EQ(c.socket.sendBufSize, 65536);
    EXPECT_EQ(c.socket.recvBufSize, 65536);
    EXPECT_EQ(c.connect.connectTimeout, 5.0);
    EXPECT_TRUE(c.connect.address.isEmpty());
    EXPECT_EQ(c.ssl.verifyCA, -1);
    EXPECT_EQ(c.ssl.verboseInfo, -1);

    // A listener's tick differs from a connection's.
    const Listener l(5000);
    EXPECT_EQ(l.port, 5000);
    EXPECT_EQ(l.timer, 0.0);
    EXPECT_EQ(l.backLogLen, 0); // the system's largest
    EXPECT_EQ(l.socket, SocketConst(65536, 65536));
    EXPECT_EQ(l.hba.size(), 0);
    EXPECT_FALSE(l.localBind);

    const Datagram d(7000);
    EXPECT_EQ(d.port, 7000);
    EXPECT_EQ(d.runtime, SocketRuntime());
    EXPECT_EQ(d.multiCastTTL, 0);
    EXPECT_EQ(d.multiCastAddr, 0u);
    EXPECT_FALSE(d.multiCastEnableLoopback);

    const SSL s("verify=1", 1, 2, "c.pem", "k.pem", "pw");
    EXPECT_EQ(str(s.mode), "verify=1");
    EXPECT_EQ(s.verifyCA, 1);
    EXPECT_EQ(s.verboseInfo, 2);
    EXPECT_EQ(str(s.certFile), "c.pem");
    EXPECT_EQ(str(s.certPrivateKey), "k.pem");
    EXPECT_EQ(str(s.privateKeyPsswd), "pw");
    EXPECT_EQ(SSLGlobal().ssl, SSL());
    EXPECT_EQ(sslRecvTimeout, 3.0);
}

TEST(NetParams, SettersChain)
{
    Connection c;
    c.setConnectTimeout(3.0).setKeepAlive(30.0).setSocketBuffers(1, 2).setTimer(0.5).setSendTimeout(9.0)
        .setDisableNaigle(true).setProxy("proxy.example:1080", "u", "p").setSSL(SSL("m"));
    EXPECT_EQ(c.connect.connectTimeout, 3.0);
    EXPECT_EQ(c.runtime.keepAlive, 30.0);
    EXPECT_EQ(c.socket, SocketConst(1, 2));
    EXPECT_EQ(c.runtime.runtime, SocketRuntime(0.5, 9.0, true));
    EXPECT_EQ(str(c.connect.address), "proxy.example:1080");
    EXPECT_EQ(str(c.connect.user), "u");
    EXPECT_EQ(str(c.connect.password), "p");
    EXPECT_EQ(str(c.ssl.mode), "m");
    c.setRuntime(ConnectionRuntime());
    EXPECT_EQ(c.runtime, ConnectionRuntime());

    const Connection built(Connect(2.0, Proxy("p:1")), ConnectionRuntime(SocketRuntime(1.0), 4.0), SocketConst(3, 4),
                           SSL("x"));
    EXPECT_EQ(built.connect.connectTimeout, 2.0);
    EXPECT_EQ(str(built.connect.address), "p:1");
    EXPECT_EQ(built.runtime.keepAlive, 4.0);
    EXPECT_EQ(built.socket, SocketConst(3, 4));

    Listener l(1);
    l.setSocketBuffers(5, 6).setTimer(2.0).setLocalBind(true).setSSL(SSL("y"));
    EXPECT_EQ(l.socket, SocketConst(5, 6));
    EXPECT_EQ(l.timer, 2.0);
    EXPECT_TRUE(l.localBind);

    Datagram d(1);
    d.setMulticast(4, 0x030201EFu, true).setSocketBuffers(7, 8).setTimer(1.0).setSendTimeout(2.0).setDisableNaigle(true);
    EXPECT_EQ(d.multiCastTTL, 4);
    EXPECT_EQ(d.multiCastAddr, 0x030201EFu);
    EXPECT_TRUE(d.multiCastEnableLoopback);
    EXPECT_EQ(d.runtime, SocketRuntime(1.0, 2.0, true));
}

TEST(NetParams, PortsOutsideSixteenBitsAreRefused)
{
    for (int bad : {65536, 70000, -1}) {
        EXPECT_VIMU_ERROR(Listener{bad}, 6005, nullptr);
        EXPECT_VIMU_ERROR(Datagram{bad}, 6005, nullptr);
    }
    EXPECT_EQ(Listener(65535).port, 65535);
    EXPECT_EQ(Datagram(0).port, 0);
}

// ---- Configuration records ----

struct Conf : Vimu::xmlRoot {
    explicit Conf(const Listener& listenerDefaults = Listener(5000), const Connection& clientDefaults = Connection(),
                  const Datagram& datagramDefaults = Datagram(7000))
        : thread(this, "thread", 1, 2, 3, 4), client(this, "client", clientDefaults),
          proxy(this, "proxy", Proxy("p.example:1080", "user", "")), server(this, "server", ConnectionRuntime()),
          listener(this, "listener", listenerDefaults), global(this), datagram(this, "datagram", datagramDefaults)
    {
    }
    Vimu::XmlThread thread;
    Vimu::XmlTcpClient client;
    Vimu::XmlProxy proxy;
    Vimu::XmlTcpServer server;
    Vimu::XmlListener listener;
    Vimu::XmlSSLGlobal global;
    Vimu::XmlDatagram datagram;

    void load(const std::string& body) { xLoadFromString(String(("<config>" + body + "</config>").c_str())); }
};

TEST(NetParamsConfig, MissingKeysGiveTheDefaults)
{
    Listener listenerDefaults(6000);
    listenerDefaults.setTimer(2.5).setLocalBind(true).setSSL(SSL("m", 1, 5, "c"));
    listenerDefaults.hba.addEntry(Vimu::IpAddrMask::fromStr("10.0.0.0/8"), HBAList::accessSSL);
    Connection clientDefaults;
    clientDefaults.setConnectTimeout(7.0).setKeepAlive(60.0).setSSL(SSL("n", 0, 0));

    Conf conf(listenerDefaults, clientDefaults);
    conf.load("");

    EXPECT_EQ(Thread(conf.thread), Thread(1, 2, 3, 4));
    EXPECT_EQ(Proxy(conf.proxy), Proxy("p.example:1080", "user", ""));
    EXPECT_EQ(ConnectionRuntime(conf.server), ConnectionRuntime());

    // The TLS tri-states read back as "not given", whatever the defaults were.
    Connection expectedClient = clientDefaults;
    expectedClient.ssl.verifyCA = expectedClient.ssl.verboseInfo = -1;
    EXPECT_EQ(Connection(conf.client), expectedClient);
    Connection withProxy = expectedClient;
    withProxy.setProxy("p.example:1080", "user", "");
    EXPECT_EQ(Connection(conf.client, conf.proxy), withProxy);

    // ... and the listener's rules are not carried into the record.
    Listener expectedListener = listenerDefaults;
    expectedListener.ssl.verifyCA = expectedListener.ssl.verboseInfo = -1;
    expectedListener.hba = HBAList();
    EXPECT_EQ(Listener(conf.listener), expectedListener);

    EXPECT_EQ(SSLGlobal(conf.global), SSLGlobal());
    Vimu::init();
    EXPECT_EQ(Datagram(conf.datagram), Datagram(7000));
    Vimu::done();

    // Nothing differs from the defaults, so nothing but the empty root is written.
    EXPECT_EQ(str(conf.xStoreToString()).find("<listener>"), std::string::npos);
}

TEST(NetParamsConfig, TriStates)
{
    {
        Conf conf;
        conf.load("<client><ssl><verifyCA>false</verifyCA><verboseInfo>5</verboseInfo></ssl></client>");
        const Connection c(conf.client);
        EXPECT_EQ(c.ssl.verifyCA, 0);
        EXPECT_EQ(c.ssl.verboseInfo, 5);
    }
    {
        Conf conf;
        conf.load("<client><ssl><verifyCA>true</verifyCA></ssl></client>");
        const Connection c(conf.client);
        EXPECT_EQ(c.ssl.verifyCA, 1);
        EXPECT_EQ(c.ssl.verboseInfo, -1);
    }
    {
        // A default above 0 becomes the key's default 1 (and true), not the number itself.
        Connection defaults;
        defaults.setSSL(SSL("", 7, 5));
        Conf conf(Listener(5000), defaults);
        EXPECT_EQ(conf.client.ssl.verboseInfo.xDefault(), 1);
        EXPECT_TRUE(conf.client.ssl.verifyCA.xDefault());
        conf.client.ssl.verboseInfo.xSet(3);
        EXPECT_EQ(Connection(conf.client).ssl.verboseInfo, 3);
    }
    {
        // After an assignment every key holds a value of its own, so nothing reads back as -1.
        Conf from, to;
        from.load("");
        to.load("");
        to.client.ssl = from.client.ssl;
        const SSL s(to.client.ssl);
        EXPECT_EQ(s.verifyCA, 0);
        EXPECT_EQ(s.verboseInfo, 0);
    }
}

TEST(NetParamsConfig, ValuesRoundTripThroughText)
{
    Conf conf;
    conf.load("");
    conf.thread.priority.xSet(-1);
    conf.client.timer.xSet(0.25);
    conf.client.keepAliveTime.xSet(45.0);
    conf.client.socket.sendBufSize.xSet(1 << 20);
    conf.client.timeout.xSet(12.0);
    conf.client.ssl.mode.xSet("cipher=HIGH");
    conf.client.ssl.verifyCA.xSet(true);
    conf.proxy.password.xSet("secret");
    conf.listener.port.xSet(5001);
    conf.listener.bindLocal.xSet(true);
    conf.listener.hba.xAppend().from.xSet(Vimu::IpAddrMask::fromStr("127.0.0.0/8"));
    conf.listener.hba[0].access.xSet("plain");
    conf.global.caCertFile.xSet("/etc/ca.pem");
    conf.datagram.multiCastTTL.xSet(2);
    conf.datagram.multiCastGroup.xSet("239.1.2.3");
    const String stored = conf.xStoreToString();

    Conf back;
    back.xLoadFromString(stored);
    EXPECT_EQ(Thread(back.thread), Thread(conf.thread));
    EXPECT_EQ(Connection(back.client, back.proxy), Connection(conf.client, conf.proxy));
    EXPECT_EQ(Connection(back.client).runtime.runtime.timer, 0.25);
    EXPECT_EQ(Connection(back.client).ssl.verifyCA, 1);
    EXPECT_EQ(str(Proxy(back.proxy).password), "secret");
    const Listener l(back.listener);
    EXPECT_EQ(l, Listener(conf.listener));
    EXPECT_EQ(l.port, 5001);
    ASSERT_EQ(l.hba.size(), 1);
    EXPECT_EQ(l.hba[0].access, HBAList::accessPlain);
    EXPECT_EQ(str(SSLGlobal(back.global).caCertFile), "/etc/ca.pem");

    Vimu::init();
    const Datagram d(back.datagram);
    Vimu::done();
    EXPECT_EQ(d.multiCastTTL, 2);
    EXPECT_EQ(d.multiCastAddr, Vimu::IpAddr(239, 1, 2, 3).ip4());
}

TEST(NetParamsConfig, KeyLayout)
{
    Conf conf;
    conf.load("");
    // Forced out in full, every key shows in declaration order.
    const std::string schema = str(conf.xSchema(String()));
    const char* clientKeys[] = {"<timer",   "<sendTimeOut", "<disableNaigle", "<keepAliveTime", "<socket",
                                "<sendBufSize", "<recvBufSize", "<timeout", "<ssl", "<mode", "<verifyCA",
                                "<certFile", "<certPrivateKey", "<privateKeyPsswd", "<verboseInfo"};
    std::size_t at = schema.find("<client");
    ASSERT_NE(at, std::string::npos) << schema;
    for (const char* key : clientKeys) {
        const std::size_t next = schema.find(key, at);
        ASSERT_NE(next, std::string::npos) << key << "\n" << schema;
        at = next;
    }
    const char* listenerKeys[] = {"<socket", "<port", "<backLogLen", "<timer", "<ssl", "<hba", "<bindLocal"};
    at = schema.find("<listener");
    for (const char* key : listenerKeys) {
        const std::size_t next = schema.find(key, at);
        ASSERT_NE(next, std::string::npos) << key << "\n" << schema;
        at = next;
    }
    // The process-wide TLS record sits under "ssl" like an endpoint's.
    EXPECT_EQ(str(conf.global.xNodeName()), "ssl");
    EXPECT_EQ(str(*conf.global.libraryCrypto.xFullXMLPath()), "/config/ssl/libraryCrypto");
    EXPECT_EQ(str(*conf.client.ssl.xFullXMLPath()), "/config/client/ssl");
}

TEST(NetParamsConfig, PasswordsAreStoredButNeverShown)
{
    // Defaults that carry a key password and a proxy password, as a program may build in.
    Connection clientDefaults;
    clientDefaults.setSSL(SSL("enable=always", 1, 0, "c.pem", "k.pem", "key pass 1"));
    struct Secrets : Vimu::xmlRoot {
        explicit Secrets(const Connection& clientDefaults)
            : client(this, "client", clientDefaults), proxy(this, "proxy", Proxy("p.example:1080", "user", "proxy pass 2")),
              empty(this, "empty", Proxy("q.example:1080", "", ""))
        {
        }
        Vimu::XmlTcpClient client;
        Vimu::XmlProxy proxy;
        Vimu::XmlProxy empty;
    } conf(clientDefaults);
    conf.xLoadFromString("<config/>");

    // The schema ("--describe_xml_conf") shows that a value is set, never the value.
    const std::string schema = str(conf.xSchema(String()));
    EXPECT_EQ(schema.find("key pass 1"), std::string::npos) << schema;
    EXPECT_EQ(schema.find("proxy pass 2"), std::string::npos) << schema;
    EXPECT_NE(schema.find("<privateKeyPsswd type=\"string\"><!--***--></privateKeyPsswd>"), std::string::npos) << schema;
    EXPECT_NE(schema.find("<password type=\"string\"><!--***--></password>"), std::string::npos) << schema;
    // An empty default stays empty: nothing is set.
    EXPECT_NE(schema.find("<password type=\"string\"><!----></password>"), std::string::npos) << schema;
    // Other strings show their defaults as before.
    EXPECT_NE(schema.find("<!--k.pem-->"), std::string::npos) << schema;

    // The file keeps what the format asks for: the values themselves.
    conf.client.ssl.privateKeyPsswd.xSet("stored 3");
    conf.proxy.password.xSet("stored 4");
    const std::string stored = str(conf.xStoreToString());
    EXPECT_NE(stored.find("<privateKeyPsswd>stored 3</privateKeyPsswd>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<password>stored 4</password>"), std::string::npos) << stored;
    EXPECT_EQ(str(conf.client.ssl.privateKeyPsswd.xGet()), "stored 3");
    EXPECT_EQ(str(conf.proxy.password.xGet()), "stored 4");
}

TEST(NetParamsConfig, ReadingErrors)
{
    {
        Conf conf;
        conf.load("<listener><port>70000</port></listener>");
        EXPECT_VIMU_ERROR(Listener{conf.listener}, 6005, "Invalid address port 70000");
    }
    {
        // A rule without "from" is refused with the file.
        Conf conf;
        EXPECT_VIMU_ERROR(conf.load("<listener><hba><host><access>any</access></host></hba></listener>"), 6201,
                          nullptr);
    }
    {
        Conf conf;
        conf.load("<datagram><port>65536</port></datagram>");
        EXPECT_VIMU_ERROR(Datagram{conf.datagram}, 6005, nullptr);
    }
    {
        // The group is resolved through the process's cache.
        Conf conf;
        conf.load("<datagram><multiCastGroup>239.1.2.3</multiCastGroup></datagram>");
        EXPECT_VIMU_ERROR(Datagram{conf.datagram}, 6007, "Vimu was not initialized");
    }
}

TEST(NetParamsConfig, AssignmentCopiesEveryValueAndTheRules)
{
    Conf from;
    from.load("<listener><port>5002</port><hba><host><from>10.0.0.0/8</from></host>"
              "<host><from>0.0.0.0/0</from><access>deny</access></host></hba></listener>");
    Conf to;
    to.load("<listener><hba><host><from>1.1.1.1/32</from></host></hba></listener>");
    to.listener = from.listener;
    const Listener l(to.listener);
    EXPECT_EQ(l.port, 5002);
    ASSERT_EQ(l.hba.size(), 2);
    EXPECT_EQ(l.hba[0].access, HBAList::accessAny);
    EXPECT_EQ(l.hba[1].access, HBAList::accessDeny);
    EXPECT_TRUE(to.listener.port.xIsDefined());
    EXPECT_TRUE(to.listener.timer.xIsDefined());
}

} // namespace
