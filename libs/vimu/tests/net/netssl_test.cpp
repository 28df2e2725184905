// The TLS layer on loopback: options and the ClientHello check, context set-up with
// certificates and keys made by "openssl req" for this run, accept-side TLS against
// Debian's "openssl s_client" under every policy and access rule, framed connections of our
// own over TLS (with verification, fallback and concurrent senders), and the ways a session
// ends.

#include <vimu/ipaddrmask.h>
#include <vimu/log.h>
#include <vimu/netconnection.h>
#include <vimu/netparams.h>
#include <vimu/netssl.h>
#include <vimu/netthread.h>
#include <vimu/outlog.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/childpeer.h"
#include "support/fdcapture.h"
#include "support/netecho.h"
#include "support/netpeer.h"
#include "support/tempdir.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace VimuTest;
using Vimu::NetParams::HBAList;
using Vimu::String;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new NetTest::LibraryEnvironment);

std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Certificates and keys of this run, made once: a server certificate for 127.0.0.1, the
// same with an encrypted key, one nobody trusts, and one for the name "localhost" alone.
struct Keys {
    TempDir dir;
    std::string cert, key, encCert, encKey, otherCert, otherKey;
    // For the name "localhost" only: no address in it.
    std::string localhostCert, localhostKey;
    static constexpr const char* password = "s3cret pass";

    Keys()
    {
        const std::string d = dir.str();
        cert = d + "/server.crt";
        key = d + "/server.key";
        encCert = d + "/enc.crt";
        encKey = d + "/enc.key";
        otherCert = d + "/other.crt";
        otherKey = d + "/other.key";
        const std::string req = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2 "
                                "-addext subjectAltName=IP:127.0.0.1,DNS:localhost ";
        run(req + "-nodes -subj /CN=127.0.0.1 -keyout " + key + " -out " + cert + " 2>&1");
        run(req + "-subj /CN=enc -passout 'pass:" + password + "' -keyout " + encKey + " -out " + encCert + " 2>&1");
        run(req + "-nodes -subj /CN=other -keyout " + otherKey + " -out " + otherCert + " 2>&1");
        localhostCert = d + "/localhost.crt";
        localhostKey = d + "/localhost.key";
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2 -addext subjectAltName=DNS:localhost "
            "-nodes -subj /CN=localhost -keyout " +
            localhostKey + " -out " + localhostCert + " 2>&1");
    }
};

const Keys& keys()
{
    static Keys k;
    return k;
}

String s(const std::string& text)
{
    return String(text.c_str());
}

// Process-wide TLS settings with the server certificate, trusting it as CA.
Vimu::NetParams::SSLGlobal serverTls(const char* mode = "enable=preferred")
{
    Vimu::NetParams::SSLGlobal g;
    g.ssl.mode = String(mode);
    g.ssl.certFile = s(keys().cert);
    g.ssl.certPrivateKey = s(keys().key);
    g.caCertFile = s(keys().cert);
    return g;
}

class NetSsl : public ::testing::Test {
protected:
    void SetUp() override { Vimu::sslDone(); }
    void TearDown() override { Vimu::sslDone(); }
};

// s_client against the port; sends "ping\n" and keeps its input open until the echo came
// (or 15 s passed). Its output, or what it printed on failure.
std::string sClient(int port, bool echoExpected, const std::string& extra = std::string())
{
    TempDir out;
    const std::string file = out.str() + "/out";
    const std::string command =
        "(printf 'ping\\n'; i=0; while [ $i -lt " + std::string(echoExpected ? "150" : "0") + " ] && ! grep -q ping '" + file +
        "' 2>/dev/null; do sleep 0.1; i=$((i+1)); done) | timeout -s KILL 30 openssl s_client -connect 127.0.0.1:" +
        std::to_string(port) + " -quiet -no_ign_eof -CAfile '" + keys().cert + "' -verify_return_error " + extra +
        " >'" + file + "' 2>/dev/null";
    run(command);
    return readFile(file);
}

// A shell pipeline in a process group of its own, killed at the end.
class Background {
public:
    explicit Background(const std::string& command)
    {
        zPid = fork();
        if (zPid == 0) {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Background() { kill(); }
    void kill()
    {
        if (zPid <= 0)
            return;
        ::kill(-zPid, SIGKILL);
        ::kill(zPid, SIGKILL);
        waitpid(zPid, nullptr, 0);
        zPid = -1;
    }

private:
    pid_t zPid = -1;
};

std::string errorText(const NetLogRef& log, std::size_t i)
{
    return text(log->error(i).second.msg());
}

// A connecting framed connection on a thread of its own.
struct Client {
    explicit Client(const Vimu::NetParams::Connection& params = Vimu::NetParams::Connection()) : thread("tlsClient")
    {
        connection = new LoggingConnection(log, true, true, params);
        thread.attach(connection);
    }
    void connect(int port) { thread.connectB(connection->connID(), NetTest::loopback(port)); }
    // The failure of connecting to "host:port" (code 0 when it connected).
    Vimu::Error connectTo(const std::string& address)
    {
        try {
            thread.connectB(connection->connID(), s(address));
        } catch (const Vimu::Error& e) {
            return e;
        }
        return Vimu::Error();
    }
    // The failure of a connect that must fail (code 0 when it did not).
    Vimu::Error failedConnect(int port)
    {
        try {
            connect(port);
        } catch (const Vimu::Error& e) {
            return e;
        }
        return Vimu::Error();
    }
    bool online() const { return connection->isOnline(); }

    NetLogRef log = std::make_shared<NetLog>();
    Vimu::NetThread thread;
    LoggingConnection* connection;
};

Vimu::NetParams::Connection withTls(const char* mode, int verifyCA = -1)
{
    Vimu::NetParams::Connection p;
    p.setSSL(Vimu::NetParams::SSL(String(mode), verifyCA));
    return p;
}

std::string pattern(std::size_t n, int seed)
{
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7 + i / 251) & 0xFF);
    return out;
}

} // namespace

// ---- Options and the ClientHello check ----

TEST_F(NetSsl, EnableModeFromConnectionOrContextMode)
{
    struct Case {
        const char* mode;
        int expected;
    };
    const Case cases[] = {
        {"", 1}, {"Enable=Always;Method=TLS", 2}, {"enable=preferred", 1}, {"enable=off", 0}, {"method=tls", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(Vimu::sslEnableMode(String(c.mode)), c.expected);
    }
    expectError([] { Vimu::sslEnableMode(String("enable=sometimes")); }, 6005,
                "Invalid SSL config option for 'ssl' :sometimes");
    EXPECT_THROW(Vimu::sslEnableMode(String("enable")), Vimu::Error);

    // The context's mode applies where the connection's says nothing.
    Vimu::sslInit(true, serverTls("enable=always"), String());
    EXPECT_EQ(Vimu::sslEnableMode(String()), 2);
    EXPECT_EQ(Vimu::sslEnableMode(String("enable=off")), 0);
    EXPECT_EQ(text(Vimu::sslOption(String("enable"), String("x=1"))), "always");
}

TEST_F(NetSsl, ClientHelloRecognition)
{
    const unsigned char tls[11] = {22, 3, 1, 0, 200, 1, 0, 0, 196, 3, 3};
    const unsigned char v2[16] = {128, 14, 1, 3, 1, 0, 9, 0, 0, 0, 16, 0, 0, 0, 0, 0};
    const unsigned char framed[11] = {0x01, 0xFF, 0xEE, 0xEE, 3, 0, 0, 0, 'a', 'b', 'c'};
    const auto hello = [](const unsigned char* b, int n) { return Vimu::sslIsClientHello(reinterpret_cast<const char*>(b), n); };
    EXPECT_TRUE(hello(tls, 11));
    EXPECT_FALSE(hello(tls, 10));
    EXPECT_TRUE(hello(v2, 16));
    EXPECT_FALSE(hello(v2, 15)); // the length byte no longer matches
    EXPECT_FALSE(hello(framed, 11));
    unsigned char serverHello[11];
    std::memcpy(serverHello, tls, 11);
    serverHello[5] = 2;
    EXPECT_FALSE(hello(serverHello, 11));
}

// ---- Context set-up ----

TEST_F(NetSsl, InitCreatesOneContextAndDisableCreatesNone)
{
    EXPECT_FALSE(Vimu::sslIsEnabled());
    Vimu::sslInit(true, serverTls("method=disable;enable=always"), String());
    EXPECT_FALSE(Vimu::sslIsEnabled());

    Vimu::sslInit(true, serverTls(), String());
    EXPECT_TRUE(Vimu::sslIsEnabled());
    EXPECT_TRUE(Vimu::sslHasCertificate());
    // A second call is ignored, even with settings that would fail.
    Vimu::NetParams::SSLGlobal broken = serverTls();
    broken.ssl.certFile = String("/nonexistent/cert.pem");
    Vimu::sslInit(true, broken, String());
    EXPECT_TRUE(Vimu::sslHasCertificate());

    Vimu::sslDone();
    EXPECT_FALSE(Vimu::sslIsEnabled());
    EXPECT_FALSE(Vimu::sslHasCertificate());
}

TEST_F(NetSsl, SetupFailuresLeaveNoContext)
{
    Vimu::NetParams::SSLGlobal badMethod = serverTls("method=sslv3");
    expectError([&] { Vimu::sslInit(true, badMethod, String()); }, 6005, "Invalid SSL <method> option for 'ssl' :sslv3");
    EXPECT_FALSE(Vimu::sslIsEnabled());

    Vimu::NetParams::SSLGlobal pemText = serverTls();
    pemText.ssl.certFile = String("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    expectError([&] { Vimu::sslInit(true, pemText, String()); }, 6005, "Load certificate failed : <from memory>");
    EXPECT_FALSE(Vimu::sslIsEnabled());

    Vimu::NetParams::SSLGlobal wrongKey = serverTls();
    wrongKey.ssl.certPrivateKey = s(keys().otherKey);
    try {
        Vimu::sslInit(true, wrongKey, String());
        ADD_FAILURE() << "a key that does not fit the certificate was taken";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6120);
        EXPECT_EQ(text(e.msg()).rfind("load SSL private-key failed", 0), 0u) << text(e.msg());
    }
    EXPECT_FALSE(Vimu::sslIsEnabled());

    Vimu::NetParams::SSLGlobal badLibrary = serverTls();
    badLibrary.librarySSL = String("nosuchssl");
    EXPECT_THROW(Vimu::sslInit(true, badLibrary, String()), Vimu::Error);
    EXPECT_FALSE(Vimu::sslIsEnabled());
}

TEST_F(NetSsl, CertificateFromPemTextAndCaFolderSkipped)
{
    Vimu::NetParams::SSLGlobal g = serverTls();
    g.ssl.certFile = s(readFile(keys().cert));
    g.ssl.certPrivateKey = s(readFile(keys().key));
    g.caCertFile = s(keys().dir.str()); // a folder: skipped without an error
    Vimu::sslInit(true, g, String());
    EXPECT_TRUE(Vimu::sslHasCertificate());
}

TEST_F(NetSsl, EncryptedKeyOpensWithTheArgumentOrTheSettingsPassword)
{
    Vimu::NetParams::SSLGlobal g = serverTls();
    g.ssl.certFile = s(keys().encCert);
    g.ssl.certPrivateKey = s(keys().encKey);

    // No password at all: refused, never asked for on a terminal.
    EXPECT_THROW(Vimu::sslInit(true, g, String()), Vimu::Error);
    EXPECT_FALSE(Vimu::sslIsEnabled());

    g.ssl.privateKeyPsswd = String("wrong");
    try {
        Vimu::sslInit(true, g, String());
        ADD_FAILURE() << "wrong password taken";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6005);
        EXPECT_EQ(text(e.msg()).find("wrong"), std::string::npos) << "the password shows in " << text(e.msg());
    }
    // The argument wins over the settings' password.
    Vimu::sslInit(true, g, String(Keys::password));
    EXPECT_TRUE(Vimu::sslIsEnabled());
    Vimu::sslDone();

    g.ssl.privateKeyPsswd = String(Keys::password);
    Vimu::sslInit(true, g, String());
    EXPECT_TRUE(Vimu::sslIsEnabled());
}

TEST_F(NetSsl, PemChecks)
{
    // The program checks what a user imports without ever starting TLS: the first check
    // loads the libraries itself, with no context and no connection before it.
    ASSERT_FALSE(Vimu::sslIsEnabled());
    EXPECT_TRUE(Vimu::sslCheckPemCert(s(keys().cert)));
    EXPECT_TRUE(Vimu::sslCheckPemKey(s(keys().key)));
    EXPECT_FALSE(Vimu::sslIsEnabled());
    for (const bool withContext : {false, true}) {
        SCOPED_TRACE(withContext ? "with a context" : "without a context");
        if (withContext)
            Vimu::sslInit(true, serverTls(), String());
        EXPECT_TRUE(Vimu::sslCheckPemCert(s(keys().cert)));
        EXPECT_TRUE(Vimu::sslCheckPemCert(s(readFile(keys().cert))));
        EXPECT_FALSE(Vimu::sslCheckPemCert(s(keys().key)));
        EXPECT_FALSE(Vimu::sslCheckPemCert(String("/nonexistent.pem")));
        EXPECT_TRUE(Vimu::sslCheckPemKey(s(keys().key)));
        EXPECT_FALSE(Vimu::sslCheckPemKey(s(keys().encKey))); // needs a password
        EXPECT_FALSE(Vimu::sslCheckPemKey(s(keys().cert)));
    }
    // The context goes, the libraries stay.
    Vimu::sslDone();
    EXPECT_TRUE(Vimu::sslCheckPemCert(s(keys().cert)));
}

// ---- Accept side against openssl s_client ----

TEST_F(NetSsl, AcceptSidePoliciesAndAccessRules)
{
    Vimu::sslInit(true, serverTls(), String());
    struct Case {
        const char* name;
        const char* mode;
        int rule; // -1: no rules
        bool tlsClient;
        const char* refusal; // null: the echo comes back
    };
    const Case cases[] = {
        {"always, TLS", "enable=always", -1, true, nullptr},
        {"always, plain", "enable=always", -1, false, "Only SSL connections are permitted"},
        {"preferred, TLS", "enable=preferred", -1, true, nullptr},
        {"preferred, plain", "enable=preferred", -1, false, nullptr},
        {"off, TLS", "enable=off", -1, true, "SSL connections are disabled"},
        {"off, plain", "enable=off", -1, false, nullptr},
        {"ssl rule, TLS", "enable=preferred", HBAList::accessSSL, true, nullptr},
        {"ssl rule, plain", "enable=preferred", HBAList::accessSSL, false, "Non-SSL connections are disabled by HBA rules"},
        {"plain rule, TLS", "enable=preferred", HBAList::accessPlain, true, "SSL connections are disabled by HBA rules"},
        {"plain rule, plain", "enable=preferred", HBAList::accessPlain, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vimu::NetParams::Listener params = NetServer::loopback();
        if (c.rule >= 0)
            params.hba.addEntry(Vimu::IpAddrMask::fromStr("127.0.0.0/8"), c.rule);
        NetServer server(false, params, {.connectionParams = withTls(c.mode)});
        std::string echoed;
        if (c.tlsClient) {
            echoed = sClient(server.port(), c.refusal == nullptr);
        } else {
            RawSocket peer = RawSocket::connectTo(server.port());
            peer.send("ping\n");
            echoed = peer.recv(5);
            if (c.refusal)
                EXPECT_TRUE(peer.waitClosed());
        }
        ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1; }));
        NetLogRef log = server.accepted(0);
        if (!c.refusal) {
            EXPECT_EQ(echoed, "ping\n");
            ASSERT_TRUE(NetTest::eventually([&] { return log->packetCount() >= 1; }));
            EXPECT_EQ(log->packet(0), "ping\n");
        } else {
            EXPECT_EQ(echoed, "");
            ASSERT_TRUE(NetTest::eventually([&] { return log->errorCount() >= 1; }));
            EXPECT_EQ(log->error(0).first, Vimu::NetSocket::spotAccept);
            EXPECT_EQ(log->error(0).second.code(), 5);
            EXPECT_EQ(errorText(log, 0), c.refusal);
            EXPECT_EQ(log->packetCount(), 0u);
        }
    }
}

TEST_F(NetSsl, HelloAnswerOffersTlsByPolicy)
{
    Vimu::sslInit(true, serverTls(), String());
    struct Case {
        const char* mode;
        const char* answer;
    };
    // Bits 0-1: off 1, preferred 3, always 2; bits 2-3: no rules, both allowed.
    const Case cases[] = {{"enable=off", "01ffbbee01000d00"}, {"enable=preferred", "01ffbbee01000f00"},
                          {"enable=always", "01ffbbee01000e00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        NetServer server(true, {.connectionParams = withTls(c.mode)});
        RawSocket peer = RawSocket::connectTo(server.port());
        peer.send(std::string("\x01\xff\xbb\xee\0\0\0\0", 8));
        EXPECT_EQ(hex(peer.recv(8)), c.answer);
    }
}

TEST_F(NetSsl, ClientCloseNotifyIsAnOrderlyEndAndAKilledClientIsGone)
{
    Vimu::sslInit(true, serverTls(), String());
    {
        NetServer server(false);
        EXPECT_EQ(sClient(server.port(), true), "ping\n");
        ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1; }));
        NetLogRef log = server.accepted(0);
        ASSERT_TRUE(NetTest::eventually([&] { return log->disconnectCount() == 1; }));
        EXPECT_TRUE(log->read([](const NetLog& l) { return l.disconnects[0]; })) << "not seen as closed by the peer";
        EXPECT_EQ(log->errorCount(), 0u);
    }
    {
        NetServer server(false);
        TempDir out;
        const std::string file = out.str() + "/out";
        Background client("(printf 'ping\\n'; sleep 60) | openssl s_client -connect 127.0.0.1:" +
                          std::to_string(server.port()) + " -quiet -CAfile '" + keys().cert + "' >'" + file +
                          "' 2>/dev/null");
        ASSERT_TRUE(NetTest::eventually([&] { return readFile(file) == "ping\n"; }));
        client.kill(); // no close_notify
        ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1; }));
        NetLogRef log = server.accepted(0);
        ASSERT_TRUE(NetTest::eventually([&] { return log->disconnectCount() == 1; }));
        ASSERT_EQ(log->errorCount(), 1u);
        EXPECT_EQ(log->error(0).first, Vimu::NetSocket::spotReceive);
        EXPECT_EQ(log->error(0).second.code(), Vimu::Error::codeNetSuicide);
    }
}

// ---- Framed connections of our own over TLS ----

TEST_F(NetSsl, FramedConnectionBetweenTwoThreadsOverVerifiedTls)
{
    Vimu::sslInit(true, serverTls(), String());
    NetServer server(true, {.connectionParams = withTls("enable=always")});
    Client client(withTls("enable=always"));
    client.connect(server.port());
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->connectCount() == 1; }));
    EXPECT_EQ(client.log->errorCount(), 0u);
    EXPECT_TRUE(client.connection->isSSL());
    // The client checked the server's certificate against the CA file and 127.0.0.1.
    EXPECT_TRUE(client.connection->isSSL_CAVerified());

    const std::string large = pattern(1 << 20, 1);
    client.connection->sendData(framedBuffer(""));
    client.connection->sendData(framedBuffer("x"));
    client.connection->sendData(framedBuffer(large));
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->packetCount() == 3; }));
    NetLogRef accepted = server.accepted(0);
    for (const NetLogRef& side : {accepted, client.log}) {
        EXPECT_EQ(side->packet(0), "");
        EXPECT_EQ(side->packet(1), "x");
        EXPECT_TRUE(side->packet(2) == large);
    }

    // The client's orderly end reaches the server as a close by its peer.
    client.thread.connectB(client.connection->connID(), String(""));
    ASSERT_TRUE(NetTest::eventually([&] { return accepted->disconnectCount() == 1; }));
    EXPECT_TRUE(accepted->read([](const NetLog& l) { return l.disconnects[0]; }));
    EXPECT_EQ(accepted->errorCount(), 0u);
}

TEST_F(NetSsl, ClientRefusesAnUntrustedServerUnlessCheckingIsSwitchedOff)
{
    Vimu::NetParams::SSLGlobal g = serverTls();
    g.caCertFile = s(keys().otherCert); // the server's certificate is not trusted
    Vimu::sslInit(true, g, String());
    NetServer server(true);

    for (const char* mode : {"enable=always", "enable=preferred"}) {
        SCOPED_TRACE(mode);
        Client client(withTls(mode));
        EXPECT_EQ(client.failedConnect(server.port()).code(), 6120);
        // A TLS peer with a bad certificate is never talked to in plain.
        ASSERT_TRUE(NetTest::eventually([&] { return client.log->errorCount() == 1; }));
        EXPECT_EQ(client.log->error(0).first, Vimu::NetSocket::spotSetupConnect);
        EXPECT_EQ(client.log->error(0).second.code(), 6120);
        EXPECT_NE(errorText(client.log, 0).find("certificate verify failed"), std::string::npos) << errorText(client.log, 0);
        EXPECT_EQ(client.log->connectCount(), 0u);
    }

    Client unchecked(withTls("enable=always", 0));
    unchecked.connect(server.port());
    ASSERT_TRUE(NetTest::eventually([&] { return unchecked.log->connectCount() == 1; }));
    EXPECT_TRUE(unchecked.connection->isSSL());
    EXPECT_FALSE(unchecked.connection->isSSL_CAVerified());
}

TEST_F(NetSsl, PreferredClientFallsBackToPlainOnlyForAPeerWithoutTls)
{
    Vimu::sslInit(true, serverTls(), String());
    NetServer server(true, {.connectionParams = withTls("enable=off")});

    Client preferred(withTls("enable=preferred"));
    const Vimu::Error failure = preferred.failedConnect(server.port());
    ASSERT_EQ(failure.code(), 0) << text(failure.formatMsg());
    ASSERT_TRUE(NetTest::eventually([&] { return preferred.log->connectCount() == 1; }));
    EXPECT_FALSE(preferred.connection->isSSL());
    preferred.connection->sendData(framedBuffer("plain"));
    ASSERT_TRUE(NetTest::eventually([&] { return preferred.log->packetCount() == 1; }));
    EXPECT_EQ(preferred.log->packet(0), "plain");
    // The first connection carried the ClientHello and was closed.
    EXPECT_EQ(server.acceptedCount(), 2u);

    Client always(withTls("enable=always"));
    EXPECT_EQ(always.failedConnect(server.port()).code(), 6120);
    ASSERT_TRUE(NetTest::eventually([&] { return always.log->errorCount() == 1; }));
    EXPECT_EQ(always.log->error(0).second.code(), 6120);
    EXPECT_EQ(errorText(always.log, 0).rfind("Setup SSL session failed. Fall-back to non-SSL is disabled", 0), 0u);
    EXPECT_EQ(always.log->connectCount(), 0u);
}

TEST_F(NetSsl, ConcurrentSendersAndTheReaderShareOneSession)
{
    Vimu::sslInit(true, serverTls(), String());
    Vimu::NetParams::Connection serverParams;
    serverParams.setSocketBuffers(1 << 20, 1 << 20);
    NetServer server(true, {.connectionParams = serverParams});
    Client client(withTls("enable=always").setSocketBuffers(1 << 20, 1 << 20));
    client.connect(server.port());
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->connectCount() == 1; }));
    ASSERT_TRUE(client.connection->isSSL());

    // Two threads send while the home thread reads the echoes: every packet must come back
    // whole, which it does not when OpenSSL is driven from two threads at once.
    constexpr int perThread = 150;
    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                client.connection->sendData(framedBuffer(pattern(10 + (i * 37) % 200, t * 1000 + i)));
        });
    for (std::thread& t : senders)
        t.join();
    ASSERT_TRUE(NetTest::eventually([&] { return client.log->packetCount() == 2 * perThread; }));
    EXPECT_EQ(client.log->errorCount(), 0u);
    std::multiset<std::string> sent, received;
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < perThread; ++i)
            sent.insert(pattern(10 + (i * 37) % 200, t * 1000 + i));
    for (std::size_t i = 0; i < 2 * perThread; ++i)
        received.insert(client.log->packet(i));
    EXPECT_TRUE(sent == received);
}

// Both peers send 64 MiB over TLS and echo what the other sends, at once, through 64 KiB
// socket buffers (the same run as the plain one of the framed stream).
TEST_F(NetSsl, PeersThatBothSendAndEchoWithFullBuffersGetOn)
{
    Vimu::sslInit(true, serverTls(), String());
    expectBothSidesGetOn(withTls("enable=always"));
}

// A sender of another thread that writes to an accepted connection before the peer's TLS
// hello has come waits for the session: its bytes go out encrypted, never in plain ahead
// of the handshake.
TEST_F(NetSsl, SendBeforeTheAcceptedSessionIsUpWaitsForIt)
{
    Vimu::sslInit(true, serverTls(), String());
    std::atomic<LoggingConnection*> accepted{nullptr};
    NetServer server(false, {.echo = false,
                             .connectionParams = withTls("enable=always"),
                             .prepare = [&](LoggingConnection& c) { accepted = &c; }});
    // Python's client connects, starts TLS only once the file "go" exists, reads five bytes,
    // and stays until the file "end" exists (its leaving would take the connection off line).
    TempDir dir;
    const std::string go = dir.str() + "/go";
    const std::string end = dir.str() + "/end";
    const std::string script =
        "import os, socket, ssl, sys, time\n"
        "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
        "limit = time.time() + 60\n"
        "while not os.path.exists(sys.argv[2]) and time.time() < limit: time.sleep(0.02)\n"
        "c = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)\n"
        "c.check_hostname = False\n"
        "c.verify_mode = ssl.CERT_NONE\n"
        "t = c.wrap_socket(s)\n"
        "d = b''\n"
        "while len(d) < 5:\n"
        "    b = t.recv(5 - len(d))\n"
        "    if not b: break\n"
        "    d += b\n"
        "print(d.decode('ascii', 'replace'), flush=True)\n"
        "limit = time.time() + 60\n"
        "while not os.path.exists(sys.argv[3]) and time.time() < limit: time.sleep(0.02)\n";
    const std::string file = dir.str() + "/peer.py";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::future<std::string> peer = std::async(std::launch::async, [&] {
        return run(std::string("'") + TEST_PYTHON + "' '" + file + "' " + std::to_string(server.port()) + " '" + go +
                   "' '" + end + "' 2>&1");
    });
    ASSERT_TRUE(server.attached(0));
    ASSERT_FALSE(accepted.load()->isSSL());
    std::future<void> send = std::async(std::launch::async, [&] { accepted.load()->sendData(framedBuffer("hello")); });
    // The sender is left time to reach the socket before the peer starts its session.
    EXPECT_EQ(send.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    std::fclose(std::fopen(go.c_str(), "w"));
    send.get();
    EXPECT_TRUE(accepted.load()->isSSL());
    std::fclose(std::fopen(end.c_str(), "w"));
    EXPECT_EQ(peer.get(), "hello\n");
}

// A sender that waits for the session gives up as soon as the connection goes off line
// before the peer has started it, not at the end of its send time-out (by default none).
TEST_F(NetSsl, SendWaitingForTheSessionFailsWhenTheConnectionGoesOffline)
{
    Vimu::sslInit(true, serverTls(), String());
    std::atomic<LoggingConnection*> accepted{nullptr};
    NetServer server(false, {.echo = false,
                             .connectionParams = withTls("enable=always").setSendTimeout(120.0),
                             .prepare = [&](LoggingConnection& c) {
                                 c.onMessageHook = [](LoggingConnection& self, const Vimu::Queue::Msg&) {
                                     self.disconnect();
                                 };
                                 accepted = &c;
                             }});
    RawSocket silent = RawSocket::connectTo(server.port());
    ASSERT_TRUE(server.attached(0));
    LoggingConnection* connection = accepted.load();
    std::future<void> send = std::async(std::launch::async, [&] { connection->sendData(framedBuffer("hello")); });
    EXPECT_EQ(send.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    server.worker.postSessionMsg(connection->connID(), Vimu::Queue::Msg(1), Vimu::Timer(NetTest::kWait));
    ASSERT_EQ(send.wait_for(std::chrono::duration<double>(NetTest::kWait)), std::future_status::ready);
    try {
        send.get();
        ADD_FAILURE() << "the send went out";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6110);
        EXPECT_NE(text(e.msg()).find("the session could not be set up"), std::string::npos) << text(e.msg());
    }
    EXPECT_EQ(silent.recv(1, 1.0), ""); // nothing went out in plain
}

// ---- TLS by name: openssl s_server with a certificate for "localhost" only ----

namespace {

// openssl s_server on a free loopback port; `extra` are its certificate options.
struct SServer {
    explicit SServer(const std::vector<std::string>& extra)
        : port(freePort()), child([&] {
              std::vector<std::string> argv{"/usr/bin/openssl", "s_server", "-quiet", "-accept", std::to_string(port)};
              argv.insert(argv.end(), extra.begin(), extra.end());
              return argv;
          }(),
                true)
    {
        ready = child.started() && NetTest::eventually([&] { return canConnect(port); }, 20.0);
    }
    std::string at(const char* host) const { return std::string(host) + ":" + std::to_string(port); }

    int port;
    Child child;
    bool ready = false;
};

// Trusting `ca` alone (besides the system's authorities).
void trustOnly(const std::string& ca)
{
    Vimu::NetParams::SSLGlobal g;
    g.ssl.mode = String("enable=always");
    g.caCertFile = s(ca);
    Vimu::sslInit(false, g, String());
}

void expectVerifyFailure(const Vimu::Error& e, const char* reason)
{
    EXPECT_EQ(e.code(), 6120) << text(e.formatMsg());
    EXPECT_NE(text(e.msg()).find("certificate verify failed"), std::string::npos) << text(e.msg());
    EXPECT_NE(text(e.msg()).find(reason), std::string::npos) << text(e.msg());
}

} // namespace

TEST_F(NetSsl, ClientChecksTheServerByTheNameItAskedFor)
{
    trustOnly(keys().localhostCert);
    SServer server({"-cert", keys().localhostCert, "-key", keys().localhostKey});
    ASSERT_TRUE(server.ready);
    {
        Client byName(withTls("enable=always"));
        const Vimu::Error e = byName.connectTo(server.at("localhost"));
        ASSERT_EQ(e.code(), 0) << text(e.formatMsg());
        EXPECT_TRUE(byName.connection->isSSL());
        EXPECT_TRUE(byName.connection->isSSL_CAVerified());
    }
    {
        // The same server by its address: the certificate names no address.
        Client byAddress(withTls("enable=always"));
        expectVerifyFailure(byAddress.connectTo(server.at("127.0.0.1")), "IP address mismatch");
        EXPECT_EQ(byAddress.log->connectCount(), 0u);
    }
    // An authority that did not sign it.
    Vimu::sslDone();
    trustOnly(keys().otherCert);
    Client wrongCa(withTls("enable=always"));
    expectVerifyFailure(wrongCa.connectTo(server.at("localhost")), "self-signed certificate");
}

TEST_F(NetSsl, ClientSendsTheNameItAskedForAsSni)
{
    // The server answers with the trusted certificate only when the hello names "localhost";
    // without that name it shows one that nobody trusts.
    trustOnly(keys().localhostCert);
    SServer server({"-cert", keys().otherCert, "-key", keys().otherKey, "-servername", "localhost", "-cert2",
                    keys().localhostCert, "-key2", keys().localhostKey});
    ASSERT_TRUE(server.ready);
    Client byName(withTls("enable=always"));
    const Vimu::Error e = byName.connectTo(server.at("localhost"));
    ASSERT_EQ(e.code(), 0) << text(e.formatMsg());
    EXPECT_TRUE(byName.connection->isSSL_CAVerified());
}

TEST_F(NetSsl, ThroughMicrosocksTlsRunsToTheNamedHost)
{
    if (!haveMicrosocks())
        GTEST_SKIP() << "microsocks is not installed";
    trustOnly(keys().localhostCert);
    SServer server({"-cert", keys().localhostCert, "-key", keys().localhostKey});
    ASSERT_TRUE(server.ready);
    Microsocks proxy;
    ASSERT_TRUE(proxy.ready);
    Vimu::NetParams::Connection params = withTls("enable=always");
    params.setProxy(String("127.0.0.1:%1").a(proxy.port), String(), String());
    {
        // The proxy resolves the name; the session runs over the tunnel and checks that name.
        Client byName(params);
        const Vimu::Error e = byName.connectTo(server.at("localhost"));
        ASSERT_EQ(e.code(), 0) << text(e.formatMsg());
        EXPECT_TRUE(byName.connection->isSSL_CAVerified());
    }
    Client byAddress(params);
    expectVerifyFailure(byAddress.connectTo(server.at("127.0.0.1")), "IP address mismatch");
    Vimu::sslDone();
    trustOnly(keys().otherCert);
    Client wrongCa(params);
    expectVerifyFailure(wrongCa.connectTo(server.at("localhost")), "self-signed certificate");
}

// A record that goes on a path that failed half-way (here: onDisconnect throws while the
// record is being given up) still ends its session in order: the peer gets close_notify,
// where before the session stayed behind in the table and the peer saw a cut connection.
TEST_F(NetSsl, ARecordGivenUpByAFailedChangeEndsItsSession)
{
    class FailingDisconnect : public LoggingConnection {
    public:
        using LoggingConnection::LoggingConnection;
        void onDisconnect(bool byPeer) override
        {
            LoggingConnection::onDisconnect(byPeer);
            throw Vimu::Error(Vimu::Error::codeInvalidArgument, "onDisconnect fails");
        }
    };
    Vimu::sslInit(true, serverTls(), String());
    NetServer server(true, {.connectionParams = withTls("enable=always")});
    NetLogRef log = std::make_shared<NetLog>();
    Vimu::NetThread thread("tlsFailing");
    auto* connection = new FailingDisconnect(log, true, true, withTls("enable=always"));
    const int id = thread.attach(connection);
    thread.connectB(id, NetTest::loopback(server.port()));
    const NetLogRef accepted = server.attached(0);
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(connection->isSSL());
    // A message whose handler fails takes the connection off line and detaches it.
    connection->onMessageHook = [](LoggingConnection&, const Vimu::Queue::Msg&) {
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, "drop it");
    };
    EXPECT_THROW(thread.sendSessionMsg(id, Vimu::Queue::Msg(77), Vimu::Timer(15.0)), Vimu::Error);
    ASSERT_TRUE(NetTest::eventually([&] { return accepted->disconnectCount() == 1; }));
    EXPECT_TRUE(accepted->read([](const NetLog& l) { return l.disconnects[0]; }));
    EXPECT_EQ(accepted->errorCount(), 0u) << text(accepted->error(0).second.formatMsg());
}

TEST_F(NetSsl, WriteToAStalledTlsPeerTimesOutAs6110)
{
    Vimu::sslInit(true, serverTls(), String());
    Vimu::NetParams::Connection params;
    params.setSendTimeout(0.5);
    std::atomic<LoggingConnection*> accepted{nullptr};
    NetServer server(false, {.echo = false, .connectionParams = params, .prepare = [&](LoggingConnection& c) { accepted = &c; }});
    // s_client's output goes into a pipe nobody reads: it soon stops reading the socket.
    Background client("(printf 'ping\\n'; sleep 60) | openssl s_client -connect 127.0.0.1:" +
                      std::to_string(server.port()) + " -quiet -CAfile '" + keys().cert + "' 2>/dev/null | sleep 60");
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1 && server.accepted(0)->packetCount() == 1; }));
    const Vimu::Buffer<char, 1024> chunk = framedBuffer(pattern(1 << 20, 3));
    Vimu::Error failure;
    for (int i = 0; i < 200 && failure.code() == 0; ++i) {
        try {
            accepted.load()->sendData(chunk);
        } catch (const Vimu::Error& e) {
            failure = e;
        }
    }
    EXPECT_EQ(failure.code(), 6110);
    EXPECT_NE(text(failure.msg()).find("SSL_write subCode: 6004"), std::string::npos) << text(failure.msg());
}

TEST_F(NetSsl, VerboseSessionsTraceWithoutTheKeyPassword)
{
    TempDir logs;
    Vimu::out().redirect(true, s(logs.str()));
    Vimu::NetParams::SSLGlobal g = serverTls();
    g.ssl.certFile = s(keys().encCert);
    g.ssl.certPrivateKey = s(keys().encKey);
    g.ssl.privateKeyPsswd = String(Keys::password);
    g.ssl.verboseInfo = 2;
    g.caCertFile = s(keys().encCert);
    Vimu::sslInit(true, g, String());
    bool verbose = false;
    std::size_t packets = 0;
    {
        NetServer server(true);
        Client client(withTls("enable=always"));
        client.connect(server.port());
        NetTest::eventually([&] { return client.log->connectCount() == 1; });
        verbose = client.connection->isSSL_Verbose();
        client.connection->sendData(framedBuffer("traced"));
        NetTest::eventually([&] { return client.log->packetCount() == 1; });
        packets = client.log->packetCount();
    }
    Vimu::sslDone();
    const std::string logged = readFile(NetTest::str(Vimu::out().logFilePath()));
    Vimu::out().restore();
    EXPECT_NE(logged.find("SSL : new session"), std::string::npos) << logged.substr(0, 2000);
    EXPECT_NE(logged.find("SSL_write("), std::string::npos);
    EXPECT_EQ(logged.find(Keys::password), std::string::npos);
    EXPECT_TRUE(verbose);
    EXPECT_EQ(packets, 1u);
}

TEST_F(NetSsl, ServerThatVerifiesClientsWantsACertificateFromTheCaFile)
{
    Vimu::sslInit(true, serverTls(), String());
    std::atomic<LoggingConnection*> accepted{nullptr};
    NetServer server(false, {.connectionParams = withTls("enable=always", 1),
                             .prepare = [&](LoggingConnection& c) { accepted = &c; }});

    // Without a client certificate the handshake fails.
    EXPECT_EQ(sClient(server.port(), false), "");
    ASSERT_TRUE(NetTest::eventually([&] { return server.acceptedCount() == 1 && server.accepted(0)->errorCount() == 1; }));
    EXPECT_EQ(server.accepted(0)->error(0).second.code(), 6120);
    EXPECT_EQ(errorText(server.accepted(0), 0).rfind("SSL accept failed: ", 0), 0u);

    // With one the CA file vouches for, the session is verified on the server's side too.
    TempDir out;
    const std::string file = out.str() + "/out";
    Background client("(printf 'ping\\n'; sleep 60) | openssl s_client -connect 127.0.0.1:" + std::to_string(server.port()) +
                      " -quiet -CAfile '" + keys().cert + "' -cert '" + keys().cert + "' -key '" + keys().key + "' >'" +
                      file + "' 2>/dev/null");
    ASSERT_TRUE(NetTest::eventually([&] { return readFile(file) == "ping\n"; }));
    ASSERT_EQ(server.acceptedCount(), 2u);
    EXPECT_TRUE(accepted.load()->isSSL());
    EXPECT_TRUE(accepted.load()->isSSL_CAVerified());
}
