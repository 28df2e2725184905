// The SOCKS5 client against a scripted proxy (every reply, every failure text, the bytes it
// sends) and against Debian's microsocks (framed connections with and without a password,
// the local tunnel relaying curl), and the UDP associations.

#include <vimu/netconnection.h>
#include <vimu/netparams.h>
#include <vimu/netthread.h>
#include <vimu/socks5.h>
#include <vimu/thread.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/childpeer.h"
#include "support/netpeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace VimuTest;
using Vimu::IpAddr;
using Vimu::String;
using Vimu::Timer;

namespace {

// The library for the whole program (name resolution needs the address cache).
class Runtime : public ::testing::Environment {
public:
    void SetUp() override { Vimu::init(); }
    void TearDown() override { Vimu::done(); }
};

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new Runtime);

// Polls until done() holds; false when it still does not after `seconds`.
bool waitUntil(const std::function<bool()>& done, double seconds = 20.0)
{
    const Timer limit(seconds);
    while (!done()) {
        if (limit.expired())
            return done();
        Vimu::Thread::sleep(Timer(0.005));
    }
    return true;
}

bool readable(int fd, double seconds)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
}

// A plain socket that closes itself.
class Fd {
public:
    explicit Fd(int fd) : zFd(fd) {}
    ~Fd() { close(); }
    Fd(Fd&& other) noexcept : zFd(other.zFd) { other.zFd = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int fd() const { return zFd; }
    void close()
    {
        if (zFd >= 0)
            ::close(zFd);
        zFd = -1;
    }

private:
    int zFd;
};

Fd connectTo(int port)
{
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "connect to " << port;
    return s;
}

const char* const kSecret = "pa55-w0rd-secret";

std::string peerScript()
{
    return std::string(TEST_SOURCE_DIR) + "/support/socks5_peer.py";
}

String addr(int port)
{
    return String("127.0.0.1:%1").a(port);
}

// The scripted proxy; its log has one hex line per finished connection.
struct ScriptedProxy {
    explicit ScriptedProxy(std::vector<std::string> options = {})
        : logPath(::testing::TempDir() + "socks5_peer_" + std::to_string(::getpid()) + "_" +
                  std::to_string(++serial) + ".log"),
          child([&] {
              std::vector<std::string> argv{TEST_PYTHON, peerScript(), "proxy", "--log", logPath};
              argv.insert(argv.end(), options.begin(), options.end());
              return argv;
          }())
    {
        std::remove(logPath.c_str());
        port = std::atoi(child.line().c_str());
    }
    ~ScriptedProxy() { std::remove(logPath.c_str()); }

    std::vector<std::string> log(std::size_t atLeast) const
    {
        std::vector<std::string> lines;
        waitUntil([&] {
            lines.clear();
            std::ifstream f(logPath);
            for (std::string l; std::getline(f, l);)
                lines.push_back(l);
            return lines.size() >= atLeast;
        });
        return lines;
    }

    static inline int serial = 0;
    std::string logPath;
    Child child;
    int port = 0;
};

// One CONNECT exchange through the proxy on a fresh socket.
IpAddr exchange(int proxyPort, const String& target, const String& user = String(),
                const String& password = String(), double seconds = 10.0)
{
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return Vimu::Internal::proxyConnect(s.fd(), IpAddr(IpAddr::Loopback, static_cast<std::uint16_t>(proxyPort)),
                                        Timer(seconds), target, user, password);
}

// The error of an exchange that must fail.
Vimu::Error failure(int proxyPort, const String& target, const String& user = String(),
                    const String& password = String(), double seconds = 10.0)
{
    try {
        exchange(proxyPort, target, user, password, seconds);
    } catch (const Vimu::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error for " << text(target);
    return Vimu::Error();
}

bool startsWith(const std::string& s, const std::string& head)
{
    return s.compare(0, head.size(), head) == 0;
}

} // namespace

TEST(Socks5, RepliesAndTheirTexts)
{
    ScriptedProxy proxy({"--method", "2"});
    ASSERT_GT(proxy.port, 0);
    struct Case {
        const char* host;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"rep1.test", 6102, "ProxyServer said: general failure"},
        {"rep2.test", 6102, "ProxyServer said: connection not allowed by ruleset"},
        {"rep3.test", 6102, "ProxyServer said: network unreachable"},
        {"rep4.test", 6102, "ProxyServer said: host unreachable"},
        {"rep5.test", 6102, "ProxyServer said: connection refused by destination host"},
        {"rep6.test", 6102, "ProxyServer said: TTL expired"},
        {"rep7.test", 6102, "ProxyServer said: command not supported / protocol error"},
        {"rep8.test", 6102, "ProxyServer said: address type not supported"},
        {"rep9.test", 6102, "Unknown proxy server error"},
        {"atyp9.test", 6106, ""},
        {"badver.test", 1, "Proxy server version is incorrect"},
        {"close.test", 1, "Proxy connection timed out"},
    };
    for (const Case& c : cases) {
        const Vimu::Error e = failure(proxy.port, String(c.host) + ":80", "user", kSecret);
        const std::string msg = text(e.msg());
        EXPECT_EQ(e.code(), c.code) << c.host << ": " << msg;
        EXPECT_TRUE(startsWith(msg, c.text)) << c.host << ": " << msg;
        EXPECT_NE(msg.find("Connect to proxy server failed"), std::string::npos) << msg;
        EXPECT_EQ(msg.find(kSecret), std::string::npos) << msg;
    }

    // A silent proxy runs into the timer; the text says what was being waited for.
    const Vimu::Error slow = failure(proxy.port, "silent.test:80", "user", kSecret, 0.5);
    EXPECT_EQ(slow.code(), 6004);
    EXPECT_TRUE(startsWith(text(slow.msg()), "Proxy connection timed out")) << text(slow.msg());

    // Successes: the bound address of each address type.
    EXPECT_EQ(exchange(proxy.port, "ok.test:80", "user", kSecret), IpAddr(10, 1, 2, 3, 1080));
    EXPECT_EQ(exchange(proxy.port, "atyp3.test:80", "user", kSecret), IpAddr(0u, 4321));
    EXPECT_EQ(exchange(proxy.port, "atyp4.test:80", "user", kSecret), IpAddr(0u, 4322));
}

TEST(Socks5, GreetingCredentialsAndRequestBytes)
{
    ScriptedProxy plain;
    // No password: only "no authentication" is offered, even with a user name.
    exchange(plain.port, "ok.test:8080", "someone");
    ScriptedProxy auth({"--method", "2"});
    const std::string user250(250, 'u');
    exchange(auth.port, "ok.test:443", String(user250.c_str()), kSecret);

    std::vector<std::string> lines = plain.log(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "050100" "0501000307" + hex("ok.test") + "1f90");

    lines = auth.log(1);
    ASSERT_EQ(lines.size(), 1u);
    const std::string credentials = "01fa" + hex(user250) + "10" + hex(kSecret);
    EXPECT_TRUE(startsWith(lines[0], "05020002" + credentials + "0501000307" + hex("ok.test") + "01bb"))
        << lines[0];
}

TEST(Socks5, MethodAndCredentialFailures)
{
    struct Case {
        std::vector<std::string> options;
        const char* user;
        const char* password;
        int code;
        const char* text;
    };
    const std::string user251(251, 'u');
    const std::string password251(251, 'p');
    const Case cases[] = {
        {{"--method", "255"}, "user", kSecret, 1, "Can't negotiate ProxyServer authentication method"},
        // A method that was never offered is refused the same way.
        {{"--method", "2"}, "user", "", 1, "Can't negotiate ProxyServer authentication method"},
        {{"--method", "1"}, "user", kSecret, 1, "Can't negotiate ProxyServer authentication method"},
        {{"--version", "4"}, "user", kSecret, 1, "Proxy server version is incorrect"},
        {{"--method", "2"}, "", kSecret, 6005, "proxy userName is too long"},
        {{"--method", "2"}, user251.c_str(), kSecret, 6005, "proxy userName is too long"},
        {{"--method", "2"}, "user", password251.c_str(), 6005, "proxy password is too long"},
        {{"--method", "2", "--auth-status", "1"}, "user", kSecret, 6005, "Proxy server refused User/Password"},
        {{"--method", "2", "--auth-version", "5"}, "user", kSecret, 6106, "authReply.version!=1"},
    };
    for (const Case& c : cases) {
        ScriptedProxy proxy(c.options);
        const Vimu::Error e = failure(proxy.port, "ok.test:80", c.user, c.password);
        const std::string msg = text(e.msg());
        EXPECT_EQ(e.code(), c.code) << c.text << ": " << msg;
        EXPECT_TRUE(startsWith(msg, c.text)) << msg;
        EXPECT_EQ(msg.find(kSecret), std::string::npos) << msg;
    }
}

TEST(Socks5, TargetMustBeHostAndDecimalPort)
{
    ScriptedProxy proxy;
    const struct {
        const char* target;
        const char* text;
    } cases[] = {
        {"host:http", "Port is invalid"}, {"host:70000", "Port is invalid"}, {"host", "Port is invalid"},
        {"host:", "Port is invalid"},     {":80", "host name is invalid"},
    };
    for (const auto& c : cases) {
        const Vimu::Error e = failure(proxy.port, c.target);
        EXPECT_EQ(e.code(), 6005) << c.target;
        EXPECT_TRUE(startsWith(text(e.msg()), c.text)) << text(e.msg());
        EXPECT_NE(text(e.msg()).find(c.target), std::string::npos) << text(e.msg());
    }
    const std::string longHost(251, 'h');
    const Vimu::Error e = failure(proxy.port, String((longHost + ":80").c_str()));
    EXPECT_TRUE(startsWith(text(e.msg()), "host name is invalid"));
}

// ---- Through microsocks ----

namespace {

// A framed round trip to an echo server through the proxy.
void framedRoundTrip(int proxyPort, const String& user, const String& password)
{
    NetServer server(true);
    Vimu::NetParams::Connection params;
    params.setProxy(addr(proxyPort), user, password);
    NetLogRef log = std::make_shared<NetLog>();
    Vimu::NetThread client("socksClient");
    auto* c = new LoggingConnection(log, true, true, params);
    const int id = client.attach(c);
    client.connectB(id, server.address());
    ASSERT_TRUE(waitUntil([&] { return log->connectCount() == 1; }));
    c->sendData(framedBuffer("through the proxy"));
    ASSERT_TRUE(waitUntil([&] { return log->packetCount() == 1; }));
    EXPECT_EQ(log->packet(0), "through the proxy");
}

} // namespace

TEST(Socks5, FramedConnectionThroughMicrosocks)
{
    if (!haveMicrosocks())
        GTEST_SKIP() << "microsocks is not installed";
    Microsocks open;
    ASSERT_TRUE(open.ready);
    framedRoundTrip(open.port, String(), String());

    Microsocks guarded({"-u", "tunnel-user", "-P", kSecret});
    ASSERT_TRUE(guarded.ready);
    framedRoundTrip(guarded.port, "tunnel-user", kSecret);

    // Wrong password, and none at all where one is required.
    Vimu::NetThread client("socksClient");
    for (const char* password : {"wrong", ""}) {
        Vimu::NetParams::Connection params;
        params.setProxy(addr(guarded.port), "tunnel-user", password);
        auto* c = new LoggingConnection(std::make_shared<NetLog>(), true, true, params);
        const int id = client.attach(c);
        try {
            client.connectB(id, "127.0.0.1:9");
            ADD_FAILURE() << "connected with password '" << password << "'";
        } catch (const Vimu::Error& e) {
            const std::string msg = text(e.msg());
            EXPECT_TRUE(startsWith(msg, *password ? "Proxy server refused User/Password"
                                                  : "Can't negotiate ProxyServer authentication method"))
                << msg;
            EXPECT_NE(msg.find("Connect to proxy server failed"), std::string::npos) << msg;
            EXPECT_NE(msg.find("Connect failed"), std::string::npos) << msg;
            EXPECT_NE(msg.find("127.0.0.1:9"), std::string::npos) << msg;
            EXPECT_EQ(msg.find(kSecret), std::string::npos) << msg;
        }
    }
}

// ---- The tunnel ----

namespace {

std::string curlThrough(const IpAddr& local, const std::string& path)
{
    Child curl({"/usr/bin/curl", "-s", "--max-time", "20", "http://" + text(local.asStr()) + path});
    return curl.rest();
}

} // namespace

TEST(Socks5, TunnelRelaysCurl)
{
    if (!haveMicrosocks() || ::access("/usr/bin/curl", X_OK) != 0)
        GTEST_SKIP() << "microsocks or curl is not installed";
    Microsocks proxy({"-u", "tunnel-user", "-P", kSecret});
    ASSERT_TRUE(proxy.ready);
    Child web({TEST_PYTHON, peerScript(), "http"});
    const int webPort = std::atoi(web.line().c_str());
    ASSERT_GT(webPort, 0);

    Vimu::ProxyTunnel tunnel(addr(proxy.port));
    tunnel.setUserCredentials("tunnel-user", kSecret);
    EXPECT_FALSE(tunnel.isActive());
    const IpAddr local = tunnel.diggTunnel(addr(webPort));
    EXPECT_EQ(local.ip4(), IpAddr(IpAddr::Loopback).ip4());
    EXPECT_NE(local.port(), 0);
    EXPECT_TRUE(tunnel.isActive());

    // One client after the other through the same tunnel.
    EXPECT_EQ(curlThrough(local, "/first"), "hello through the tunnel /first\n");
    EXPECT_EQ(curlThrough(local, "/second"), "hello through the tunnel /second\n");

    // A new dig replaces the tunnel: the old port is closed before the new one opens.
    const IpAddr next = tunnel.diggTunnel(addr(webPort));
    EXPECT_FALSE(canConnect(local.port()) && local.port() != next.port());
    EXPECT_EQ(curlThrough(next, "/third"), "hello through the tunnel /third\n");

    // An empty target closes it.
    EXPECT_EQ(tunnel.diggTunnel(String()), IpAddr());
    EXPECT_FALSE(tunnel.isActive());
    EXPECT_FALSE(canConnect(next.port()));
}

TEST(Socks5, TunnelServesOneClientOfItsOwnUser)
{
    ScriptedProxy proxy;
    Vimu::ProxyTunnel tunnel(addr(proxy.port));
    const IpAddr local = tunnel.diggTunnel("ok.test:80");

    Fd first = connectTo(local.port());
    // The first client is relayed: the proxy sees its bytes.
    ASSERT_EQ(::send(first.fd(), "abc", 3, MSG_NOSIGNAL), 3);
    // A second one while the first is served is closed at once.
    Fd second = connectTo(local.port());
    char c;
    ASSERT_TRUE(readable(second.fd(), 15.0));
    EXPECT_EQ(::recv(second.fd(), &c, 1, 0), 0);
    first.close();
    // Probe, then the first client's connection: the latter carried "abc" (its first byte
    // ends the scripted proxy's hold).
    const std::vector<std::string> lines = proxy.log(2);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find(hex("a")), std::string::npos);

    if (::geteuid() == 0) {
        // A client of another account is refused although it reaches the port.
        Child other({TEST_PYTHON, peerScript(), "otheruser", std::to_string(local.port())});
        EXPECT_EQ(other.line(), "closed");
    }
}

TEST(Socks5, FailedDigReachesTheCaller)
{
    ScriptedProxy proxy;
    Vimu::ProxyTunnel tunnel(addr(proxy.port));
    EXPECT_VIMU_ERROR(tunnel.diggTunnel("rep5.test:80"), 6102, nullptr);
    EXPECT_FALSE(tunnel.isActive());
    // The thread goes on serving.
    EXPECT_NE(tunnel.diggTunnel("ok.test:80").port(), 0);
    EXPECT_TRUE(tunnel.isActive());
}

// ---- UDP associations ----

TEST(Socks5, UdpPortsByLowerCaseName)
{
    ScriptedProxy proxy;
    Vimu::ProxyUDP udp(addr(proxy.port));
    udp.bindPort("OK.Test:53");
    EXPECT_VIMU_ERROR(udp.bindPort("ok.test:53"), 6006, "Port binding already exists");
    ASSERT_TRUE(waitUntil([&] {
        try {
            return udp.portAddr("ok.test:53") == IpAddr(10, 1, 2, 3, 1080);
        } catch (const Vimu::Error&) {
            return false;
        }
    }));
    EXPECT_VIMU_ERROR(udp.portAddr("OK.Test:53"), 6007, "Port binding is not established");

    udp.bindPort("rep5.test:53");
    ASSERT_TRUE(waitUntil([&] {
        try {
            udp.portAddr("rep5.test:53");
        } catch (const Vimu::Error& e) {
            return text(e.msg()).find("connection refused by destination host") != std::string::npos;
        }
        return false;
    }));
    EXPECT_VIMU_ERROR(udp.portAddr("rep5.test:53"), 6102, nullptr);

    udp.unbindPort("ok.test:53");
    EXPECT_VIMU_ERROR(udp.unbindPort("ok.test:53"), 6006, "Port was not found");
    EXPECT_VIMU_ERROR(udp.portAddr("ok.test:53"), 6007, "Port binding is not established");

    // The association asked for UDP ASSOCIATE (command 3).
    bool sawAssociate = false;
    for (const std::string& l : proxy.log(1))
        sawAssociate |= l.find("0503000307" + hex("ok.test") + "0035") != std::string::npos;
    EXPECT_TRUE(sawAssociate);
}
