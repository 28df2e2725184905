// The JSON-RPC HTTP client against the scripted Python peer (support/jsonrpc_peer.py): what
// goes on the wire, every failure as an error response, replies and their life, blocking
// sends on threads without an event loop, HTTPS with a CA made by openssl, the endpoint's
// scheme and a log that keeps passwords and tokens out.

#include "jsonrpc/qjsonrpchttpclient.h"
#include "jsonrpc/qjsonrpchttpreply.h"

#include <gtest/gtest.h>

#include "support/jsonrpc_testing.h"

#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRunnable>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using JsonRpcTest::jsonText;
using JsonRpcTest::waitFor;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new JsonRpcTest::Runtime);

constexpr int kId = 7;

// A request the peer answers exactly as scripted.
QJsonRpcMessage scripted(int status, const QString& body, double delay = 0, const QJsonObject& headers = {})
{
    QJsonObject script{{"status", status}, {"body", body}, {"delay", delay}};
    if (!headers.isEmpty())
        script.insert("headers", headers);
    return QJsonRpcMessage::makeRequest("answer", kId, QJsonArray{script});
}

QString answerWithId(const QString& id)
{
    return QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"result":{"ok":1}})").arg(id);
}

// Every client of a test and what it announced; deleted before the deferred deletions run.
class JsonRpcHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(peer.port(), 0);
        client = std::make_unique<QJsonRpcHttpClient>(new QNetworkAccessManager);
        client->setEndpoint(peer.url());
        QObject::connect(client.get(), &QJsonRpcAbstractSocket::messageReceived,
                         [this](const QJsonRpcMessage&) { ++announced; });
    }
    void TearDown() override
    {
        client.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<QJsonRpcServiceReply> sendAndWait(const QJsonRpcMessage& message, int msecs = 60000)
    {
        std::unique_ptr<QJsonRpcServiceReply> reply(client->sendMessage(message, msecs));
        if (!reply)
            return reply;
        bool finished = false;
        QObject::connect(reply.get(), &QJsonRpcServiceReply::finished, [&] { finished = true; });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        return reply;
    }

    QJsonObject echo(const QJsonRpcMessage& message = QJsonRpcMessage::makeRequest("echo", kId))
    {
        return client->sendMessageBlocking(message, JsonRpcTest::kWaitMs).result().toObject();
    }

    JsonRpcTest::PythonPeer peer;
    std::unique_ptr<QJsonRpcHttpClient> client;
    int announced = 0;
};

TEST_F(JsonRpcHttpClientTest, RequestCarriesItsHeadersBodyAndOnlyTheNamedCookie)
{
    const QJsonRpcMessage request = QJsonRpcMessage::makeRequest("echo", kId, QJsonArray{"ann@example.org", "pw", 2});
    QJsonObject seen = echo(request);
    EXPECT_EQ(seen["method"].toString(), "POST");
    EXPECT_EQ(seen["path"].toString(), "/lapi/rpc.php");
    EXPECT_EQ(seen["body"].toString().toUtf8(), request.toJson());
    QJsonObject headers = seen["headers"].toObject();
    EXPECT_EQ(headers["content-type"].toString(), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(headers["accept"].toString(), "application/json-rpc");
    EXPECT_EQ(headers["cache-control"].toString(), "no-store");
    EXPECT_FALSE(headers.contains("cookie"));

    client->setCookie(QNetworkCookie("token", "t0k3n"));
    EXPECT_EQ(echo()["headers"].toObject()["cookie"].toString(), "token=t0k3n");

    // A cookie the server sets is not sent back behind the client's back.
    client->setCookie(QNetworkCookie());
    client->sendMessageBlocking(scripted(200, answerWithId("7"), 0, {{"Set-Cookie", "token=planted; Path=/"}}),
                                JsonRpcTest::kWaitMs);
    EXPECT_FALSE(echo()["headers"].toObject().contains("cookie"));
}

struct FailureCase {
    const char* name;
    QJsonRpcMessage request;
    bool blocking;
    int waitMs;
    QJsonRpcMessage::Type type;
    int code;
    const char* message; // nullptr: not compared (transport texts differ between platforms)
    std::string data;    // as jsonText writes it; empty: not compared
    int announced;
};

TEST_F(JsonRpcHttpClientTest, EveryOutcomeComesBackAsOneMessage)
{
    using M = QJsonRpcMessage;
    const QString rpcError = R"({"jsonrpc":"2.0","id":99,"error":{"code":42,"message":"server says no"}})";
    const QString notification = R"({"jsonrpc":"2.0","method":"n"})";
    const FailureCase cases[] = {
        {"answer", scripted(200, answerWithId("7")), false, 0, M::Response, 0, "", "", 1},
        {"answer, blocking", scripted(200, answerWithId("7")), true, 20000, M::Response, 0, "", "", 1},
        {"answer with a string id", scripted(200, answerWithId("\"7\"")), false, 0, M::Response, 0, "", "", 1},
        {"HTTP 500 with a JSON-RPC error, whatever its id", scripted(500, rpcError), false, 0, M::Error, 42,
         "server says no", "", 1},
        {"HTTP 500 with a JSON-RPC error, blocking", scripted(500, rpcError), true, 20000, M::Error, 42,
         "server says no", "", 1},
        {"HTTP 500 without a JSON-RPC body", scripted(500, "Internal trouble"), false, 0, M::Error, InternalError,
         nullptr, "[null]", 0},
        {"HTTP 404 without a body", scripted(404, ""), false, 0, M::Error, InternalError, nullptr, "[null]", 0},
        {"body not JSON", scripted(200, "not json"), false, 0, M::Error, ParseError,
         "unable to process incoming JSON data", R"(["not json"])", 0},
        {"body an array", scripted(200, "[1,2]"), false, 0, M::Error, ParseError,
         "unable to process incoming JSON data", R"(["[1,2]"])", 0},
        {"body empty", scripted(200, ""), false, 0, M::Error, ParseError, "unable to process incoming JSON data",
         R"([""])", 0},
        {"answer to another id", scripted(200, answerWithId("8")), false, 0, M::Error, InternalError,
         "invalid response id", jsonText(answerWithId("8")), 1},
        {"error with a null id", scripted(200, R"({"id":null,"error":{"code":3}})"), false, 0, M::Error,
         InternalError, "invalid response id", R"(["{\"id\":null,\"error\":{\"code\":3}}"])", 1},
        {"notification for an answer", scripted(200, notification), false, 0, M::Error, InternalError,
         "invalid response id", jsonText(notification), 1},
        {"blocking send that waits too long", scripted(200, answerWithId("7"), 10), true, 300, M::Error,
         TimeoutError, "request timed out", "[null]", 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        announced = 0;
        QJsonRpcMessage answer;
        if (c.blocking) {
            answer = client->sendMessageBlocking(c.request, c.waitMs);
        } else {
            const auto reply = sendAndWait(c.request);
            ASSERT_TRUE(reply);
            EXPECT_TRUE(reply->isFinished());
            EXPECT_EQ(reply->request(), c.request);
            answer = reply->response();
        }
        EXPECT_EQ(answer.type(), c.type);
        if (c.type == M::Error) {
            EXPECT_EQ(answer.errorCode(), c.code);
            if (c.message) {
                EXPECT_EQ(answer.errorMessage().toStdString(), c.message);
            }
            if (!c.data.empty()) {
                EXPECT_EQ(jsonText(answer.errorData()), c.data);
            }
            if (c.code != 42) {
                EXPECT_EQ(answer.id(), kId);
            }
        } else {
            EXPECT_EQ(answer.result().toObject()["ok"].toInt(), 1);
        }
        EXPECT_EQ(announced, c.announced);
    }
}

TEST_F(JsonRpcHttpClientTest, AbortEndsAPendingReplyOnceAndChangesNothingAfter)
{
    std::unique_ptr<QJsonRpcServiceReply> reply(client->sendMessage(scripted(200, answerWithId("7"), 10)));
    ASSERT_TRUE(reply);
    int finished = 0;
    QObject::connect(reply.get(), &QJsonRpcServiceReply::finished, [&] { ++finished; });
    EXPECT_FALSE(reply->isFinished());
    reply->abort();
    ASSERT_TRUE(waitFor([&] { return finished > 0; }));
    EXPECT_TRUE(reply->isFinished());
    const QJsonRpcMessage answer = reply->response();
    EXPECT_EQ(answer.errorCode(), InternalError);
    EXPECT_EQ(answer.errorMessage(), "Request canceled");
    EXPECT_EQ(jsonText(answer.errorData()), R"([""])");

    // The sender names the server of a reply for its error texts.
    EXPECT_EQ(replyAddress(reply.get()), "");
    reply->setProperty("address", peer.url().toString());
    EXPECT_EQ(replyAddress(reply.get()), peer.url().toString());
    EXPECT_EQ(replyAddress(nullptr), "");

    const auto done = sendAndWait(scripted(200, answerWithId("7")));
    done->abort();
    QCoreApplication::processEvents();
    EXPECT_EQ(done->response().type(), QJsonRpcMessage::Response);
    EXPECT_EQ(finished, 1);
}

TEST_F(JsonRpcHttpClientTest, TransferTimeOutEndsAStalledRequest)
{
    const auto reply = sendAndWait(scripted(200, answerWithId("7"), 10), 300);
    EXPECT_EQ(reply->response().type(), QJsonRpcMessage::Error);
    EXPECT_EQ(reply->response().errorCode(), InternalError);
}

TEST_F(JsonRpcHttpClientTest, WithoutEndpointNothingIsSent)
{
    QJsonRpcHttpClient bare(new QNetworkAccessManager);
    EXPECT_FALSE(bare.isReady());
    EXPECT_EQ(bare.sendMessage(QJsonRpcMessage::makeRequest("echo", kId)), nullptr);
    const QJsonRpcMessage answer = bare.sendMessageBlocking(QJsonRpcMessage::makeRequest("echo", kId), 1000);
    EXPECT_EQ(answer.errorCode(), InternalError);
    EXPECT_EQ(answer.errorMessage(), "something went wrong");
    EXPECT_EQ(jsonText(answer.errorData()), "[null]");
    bare.notify(QJsonRpcMessage::makeNotification("ping"));
    EXPECT_TRUE(client->isReady());
}

TEST_F(JsonRpcHttpClientTest, NotifyPostsAndDropsTheAnswer)
{
    client->notify(QJsonRpcMessage::makeNotification("ping", QJsonArray{1}));
    EXPECT_TRUE(waitFor([&] {
        const QJsonArray seen = client->sendMessageBlocking(QJsonRpcMessage::makeRequest("seen", kId), 5000)
                                    .result()
                                    .toArray();
        return seen.contains(QJsonValue("ping"));
    }));
}

// The worker threads of the request engine are not QThreads; the parallel session starts run
// on Qt's thread pool. Both wait in the blocking send's own loop.
TEST_F(JsonRpcHttpClientTest, BlockingSendWorksOnThreadsWithoutAnEventLoop)
{
    const QUrl url = peer.url();
    auto call = [url] {
        auto* worker = new QJsonRpcHttpClient(new QNetworkAccessManager);
        worker->setEndpoint(url);
        const QJsonRpcMessage answer =
            worker->sendMessageBlocking(QJsonRpcMessage::makeRequest("echo", kId), JsonRpcTest::kWaitMs);
        delete worker;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return answer.result().toObject()["method"].toString() == "POST";
    };
    std::atomic<bool> onPlainThread{false};
    std::thread plain([&] { onPlainThread = call(); });
    plain.join();
    EXPECT_TRUE(onPlainThread);

    std::atomic<int> onPool{0};
    for (int i = 0; i < 3; ++i)
        QThreadPool::globalInstance()->start(QRunnable::create([&] { onPool += call() ? 1 : 0; }));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(JsonRpcTest::kWaitMs));
    EXPECT_EQ(onPool, 3);
}

struct Endpoint {
    const char* written;
    const char* stored;
    bool warned;
};

TEST(JsonRpcHttpClientEndpoint, WithoutASchemeItIsHttpsAndPlainHttpAwayFromLoopbackWarns)
{
    const Endpoint cases[] = {
        {"rpc.example.org/lapi/rpc.php", "https://rpc.example.org/lapi/rpc.php", false},
        {"  rpc.example.org:8443  ", "https://rpc.example.org:8443", false},
        {"localhost:8080/rpc.php", "https://localhost:8080/rpc.php", false},
        {"https://rpc.example.org/rpc.php", "https://rpc.example.org/rpc.php", false},
        {"http://127.0.0.1:8080/rpc.php", "http://127.0.0.1:8080/rpc.php", false},
        {"http://[::1]:8080/rpc.php", "http://[::1]:8080/rpc.php", false},
        {"http://localhost/rpc.php", "http://localhost/rpc.php", false},
        {"http://rpc.example.org/rpc.php", "http://rpc.example.org/rpc.php", true},
        {"HTTP://10.0.0.5/rpc.php", "http://10.0.0.5/rpc.php", true},
        {"", "", false},
        // What does not read as a URL is refused, never guessed into plain HTTP.
        {"rpc.example.org:99999/rpc.php", "", false},
        {"https://rpc example.org/rpc.php", "", false},
    };
    JsonRpcTest::LogCapture log;
    QJsonRpcHttpClient client(new QNetworkAccessManager);
    std::size_t warnings = 0;
    for (const Endpoint& c : cases) {
        SCOPED_TRACE(c.written);
        client.setEndpoint(QString::fromUtf8(c.written));
        EXPECT_EQ(client.endpoint().toString().toStdString(), c.stored);
        EXPECT_EQ(client.isReady(), *c.stored != 0);
        const std::size_t now = log.linesWith("plain HTTP").size();
        EXPECT_EQ(now - warnings, c.warned ? 1u : 0u);
        warnings = now;
    }
    // The URL form is stored as given, and warns the same way.
    client.setEndpoint(QUrl("http://rpc.example.org/x"));
    EXPECT_EQ(client.endpoint(), QUrl("http://rpc.example.org/x"));
    EXPECT_EQ(log.linesWith("plain HTTP").size(), warnings + 1);
    EXPECT_TRUE(log.linesWith("plain HTTP").back().find("rpc.example.org") != std::string::npos);
}

// A CA and a certificate for 127.0.0.1 made by openssl in a temporary folder.
struct TestCertificates {
    QTemporaryDir dir;
    bool ok = false;

    TestCertificates()
    {
        auto run = [this](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start("openssl", args);
            const bool done = p.waitForFinished(JsonRpcTest::kWaitMs) && p.exitCode() == 0;
            if (!done)
                ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": " << p.readAll().toStdString();
            return done;
        };
        QFile ext(dir.filePath("server.ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        ok = run(QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=JSON-RPC test CA"}) &&
             run(QStringList{"req"} + ec +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
             run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                  "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    }
    QString path(const char* name) const { return dir.filePath(name); }
};

TEST(JsonRpcHttpClientTls, PassesWithTheConfiguredCaAndFailsWithoutIt)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok);
    JsonRpcTest::PythonPeer peer(certificates.path("server.pem"), certificates.path("server.key"));
    ASSERT_GT(peer.port(), 0);
    JsonRpcTest::LogCapture log;
    {
        // Qt keeps connections per host and port whatever their TLS configuration: the two
        // cases go to two names of the peer so that neither rides on the other's connection.
        QSslConfiguration pinned = QSslConfiguration::defaultConfiguration();
        pinned.setCaCertificates(QSslCertificate::fromPath(certificates.path("ca.pem")));
        QJsonRpcHttpClient trusting(new QNetworkAccessManager);
        trusting.setEndpoint(peer.url());
        trusting.setSslConfiguration(pinned);
        EXPECT_EQ(trusting.endpoint().scheme(), "https");
        const QJsonRpcMessage answer =
            trusting.sendMessageBlocking(QJsonRpcMessage::makeRequest("echo", kId), JsonRpcTest::kWaitMs);
        ASSERT_EQ(answer.type(), QJsonRpcMessage::Response) << answer.errorMessage().toStdString();
        EXPECT_EQ(answer.result().toObject()["method"].toString(), "POST");
        EXPECT_TRUE(log.linesWith("QList(").empty());

        QJsonRpcHttpClient plain(new QNetworkAccessManager);
        QUrl other = peer.url();
        other.setHost("localhost");
        plain.setEndpoint(other);
        const QJsonRpcMessage refused =
            plain.sendMessageBlocking(QJsonRpcMessage::makeRequest("echo", kId), JsonRpcTest::kWaitMs);
        EXPECT_EQ(refused.type(), QJsonRpcMessage::Error);
        EXPECT_EQ(refused.errorCode(), InternalError);
        EXPECT_EQ(log.linesWith("QList(").size(), 1u) << "the certificate errors are logged";
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Debian's microsocks on 127.0.0.1, with a user and a password.
struct Microsocks {
    Microsocks()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return;
        port = probe.serverPort();
        probe.close();
        process.start("/usr/bin/microsocks",
                      {"-i", "127.0.0.1", "-p", QString::number(port), "-u", "tunnel-user", "-P", "tunnel-s3cret"});
        ready = process.waitForStarted(JsonRpcTest::kWaitMs) && waitFor([this] {
                    QTcpSocket s;
                    s.connectToHost(QHostAddress::LocalHost, port);
                    return s.waitForConnected(100);
                });
    }
    ~Microsocks()
    {
        process.kill();
        process.waitForFinished(JsonRpcTest::kWaitMs);
    }
    QProcess process;
    quint16 port = 0;
    bool ready = false;
};

TEST_F(JsonRpcHttpClientTest, ProxyOnTheManagerCarriesEveryRequest)
{
    if (!QFile::exists("/usr/bin/microsocks"))
        GTEST_SKIP() << "microsocks is not installed";
    Microsocks proxy;
    ASSERT_TRUE(proxy.ready);
    client->setProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", proxy.port, "tunnel-user", "tunnel-s3cret");
    EXPECT_EQ(client->networkAccessManager()->proxy().port(), proxy.port);
    EXPECT_EQ(echo()["method"].toString(), "POST");

    // A wrong password fails the request (rather than being retried until the wait runs
    // out), again on the next request, and a corrected proxy is used at once.
    QJsonRpcHttpClient refused(new QNetworkAccessManager);
    refused.setEndpoint(peer.url());
    refused.setProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", proxy.port, "tunnel-user", "wrong");
    for (int i = 0; i < 2; ++i) {
        const QJsonRpcMessage answer =
            refused.sendMessageBlocking(QJsonRpcMessage::makeRequest("echo", kId), JsonRpcTest::kWaitMs);
        EXPECT_EQ(answer.type(), QJsonRpcMessage::Error);
        EXPECT_EQ(answer.errorCode(), InternalError);
    }
    refused.setProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", proxy.port, "tunnel-user", "tunnel-s3cret");
    EXPECT_EQ(refused.sendMessageBlocking(QJsonRpcMessage::makeRequest("echo", kId), JsonRpcTest::kWaitMs).type(),
              QJsonRpcMessage::Response);
}

// Session starts carry the password in the body and the token in the cookie; no line of the
// layer may show either, whatever the answer.
TEST_F(JsonRpcHttpClientTest, LogLinesHoldNoPasswordTokenOrBody)
{
    JsonRpcTest::LogCapture log;
    client->setCookie(QNetworkCookie("token", "t0ken-s3cret"));
    const QJsonArray credentials{"ann@example.org", "pw-s3cret", 2};
    client->sendMessageBlocking(QJsonRpcMessage::makeRequest("echo", kId, credentials), JsonRpcTest::kWaitMs);
    const QString echoed = QStringLiteral("{\"echo\":\"pw-s3cret\"");
    for (const QJsonRpcMessage& m : {scripted(200, echoed), scripted(500, echoed), scripted(200, "[\"pw-s3cret\"]")})
        client->sendMessageBlocking(m, JsonRpcTest::kWaitMs);
    QJsonRpcHttpClient bare(new QNetworkAccessManager);
    bare.sendMessage(QJsonRpcMessage::makeRequest("sessionStart", kId, credentials));
    EXPECT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.linesWith("s3cret").empty());
}

} // namespace
