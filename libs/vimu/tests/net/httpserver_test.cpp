// The HTTP server connection against curl and against raw sockets: dispatch by method, the
// answers the connection gives itself (OPTIONS, errors), keep-alive, bodies of every shape,
// ticks, queuing, cross-origin lines and what the verbose log may show.

#include <vimu/httpserver.h>
#include <vimu/log.h>
#include <vimu/netacceptor.h>
#include <vimu/netlistener.h>
#include <vimu/netthread.h>
#include <vimu/outlog.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/netpeer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using Vimu::HttpHeader;
using Vimu::HttpHeaderRequest;
using Vimu::String;
using VimuTest::RawSocket;
using VimuTest::text;
using VimuTest::waitUntil;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new VimuTest::VimuRuntime);

// What the connections of one server saw, shared with the test.
struct ServerLog {
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<std::pair<int, Vimu::Error>> sessionErrors;
    std::atomic<int> accepted{0};
    std::atomic<int> destroyed{0};

    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(e);
    }
    bool has(const std::string& e)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& x : events)
            if (x == e)
                return true;
        return false;
    }
};

// Answers by resource:
//   GET hello       "hello", keeps the connection when asked to
//   GET ticks       "t1t2t3" written over three ticks
//   GET big         bigBody(): megabytes, far more than a socket buffer holds
//   POST/PUT echo   "got <n>:<body>" once the body is complete
//   POST hold       never answers (the request stays open)
//   POST queue      never answers, but lets further requests follow
//   PUT *           fails with 403
// Six megabytes whose bytes tell their place: a piece lost or moved does not match.
const std::string& bigBody()
{
    static const std::string body = [] {
        std::string b(6 << 20, '\0');
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>('a' + (i + i / 4093) % 26);
        return b;
    }();
    return body;
}

class TestConnection : public Vimu::HttpServerConnection {
public:
    TestConnection(std::shared_ptr<ServerLog> log, const Vimu::NetParams::Connection& params, int verbose)
        : HttpServerConnection(params), zLog(std::move(log)), zVerbose(verbose)
    {
    }
    ~TestConnection() override { ++zLog->destroyed; }

    int verboseLevel() const override { return zVerbose; }

    void onSessionError(Spot spot, const Vimu::Error& error) override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->sessionErrors.emplace_back(spot, error);
    }
    void onPlugged() override { zLog->add("plugged"); }
    void onUnplugged(bool byPeer) override { zLog->add(byPeer ? "unplugged:peer" : "unplugged:local"); }

    void doGET(HttpHeaderRequest& r, bool headOnly) override
    {
        const std::string resource = text(r.url().resource());
        zLog->add("GET " + resource + (headOnly ? " head" : ""));
        if (resource == "ticks") {
            r.setNeedOnTickCall(true);
            httpSend(httpHead(r.version(), 200, String("OK"), 6, r.closeConn()) + String("\r\n"));
            return;
        }
        answer(r, resource == "big" ? bigBody() : std::string("hello"), headOnly);
    }
    void doPOST(HttpHeaderRequest& r) override
    {
        zLog->add("POST " + text(r.url().resource()));
        zBody.clear();
        if (text(r.url().resource()) == "queue")
            r.setAllowedRequestQueue(true);
    }
    void doPUT(HttpHeaderRequest&) override { throw Vimu::Error(403, "no uploads here"); }
    void doPOSTData(HttpHeaderRequest& r, const Bytes& piece) override
    {
        zBody.append(piece.constData(), static_cast<std::size_t>(piece.length()));
        const std::string resource = text(r.url().resource());
        if (!r.bodyReceived() || resource == "hold" || resource == "queue")
            return;
        answer(r, "got " + std::to_string(zBody.size()) + ":" + zBody, false);
    }
    void doTick(HttpHeaderRequest& r) override
    {
        ++zTicks;
        httpSend("t" + std::to_string(zTicks));
        if (zTicks == 3)
            r.setStatusCompleted();
    }

private:
    void answer(HttpHeaderRequest& r, const std::string& body, bool headOnly)
    {
        httpSend(httpHead(r.version(), 200, String("OK"), static_cast<long long>(body.size()), r.closeConn()) +
                 String("\r\n"));
        if (!headOnly)
            httpSend(body.data(), static_cast<int>(body.size()));
        r.setStatusCompleted();
    }
    void httpSend(const std::string& s) { HttpConnection::httpSend(s.data(), static_cast<int>(s.size())); }
    using HttpConnection::httpSend;

    std::shared_ptr<ServerLog> zLog;
    int zVerbose;
    std::string zBody;
    int zTicks = 0;
};

// A loopback listener whose peers get TestConnections on a worker thread.
class HttpTestServer {
public:
    explicit HttpTestServer(std::vector<String> origins = {}, int verbose = 0)
        : worker("httpSrvWorker"), listenThread("httpSrvListen")
    {
        Vimu::NetParams::Listener params(0);
        params.setLocalBind(true);
        auto* listener = new Listener(this, params);
        zOrigins = std::move(origins);
        zVerbose = verbose;
        listenThread.attach(listener);
        listenThread.listen(listener->connID());
        zPort = listener->address().port();
    }
    ~HttpTestServer()
    {
        listenThread.shutdown();
        worker.shutdown();
    }

    int port() const { return zPort; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(zPort) + path; }

    std::shared_ptr<ServerLog> log = std::make_shared<ServerLog>();
    // Head, body and idle time-outs of new connections; 0: the defaults.
    double deadlines[3] = {0, 0, 0};
    Vimu::NetThread worker;
    Vimu::NetThread listenThread;

private:
    class Listener : public Vimu::NetListener {
    public:
        Listener(HttpTestServer* server, const Vimu::NetParams::Listener& params)
            : NetListener(true, params, false), zServer(server)
        {
        }
        Accepted onAccept() override
        {
            auto* c = new TestConnection(zServer->log, Vimu::NetParams::Connection(), zServer->zVerbose);
            if (zServer->deadlines[0] > 0)
                c->setDeadlines(zServer->deadlines[0], zServer->deadlines[1], zServer->deadlines[2]);
            if (!zServer->zOrigins.empty())
                c->setAllowedOrigins(zServer->zOrigins);
            ++zServer->log->accepted;
            Accepted a;
            a.connection = c;
            a.thread = &zServer->worker;
            return a;
        }
        void onAttach() override {}
        void onDetach() override {}
        void onTick() override {}
        void onMessage(const Vimu::Queue::Msg&) override {}
        void onExternalEvent(unsigned) override {}
        void onError(Spot, const Vimu::Error&) override {}

    private:
        HttpTestServer* zServer;
    };

    std::vector<String> zOrigins;
    int zVerbose = 0;
    int zPort = 0;
};

struct CurlResult {
    int exitCode;
    std::string out;
};

// Runs curl with the arguments; what it wrote to standard output (its -v trace to stderr
// goes into the output too when asked).
CurlResult curl(const std::string& args)
{
    const std::string command = "curl -s --max-time 30 " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Sends the bytes on a fresh connection and returns all that comes back until the server
// closes (or the time runs out).
std::string exchange(int port, const std::string& wire, std::size_t expect = 1 << 20)
{
    RawSocket s = RawSocket::connectTo(port);
    s.send(wire);
    return s.recv(expect, 15.0);
}

} // namespace

TEST(HttpServer, CurlSeesTheAnswersOfTheConnectionItself)
{
    HttpTestServer server;

    // Methods outside the five get an error answer; it closes the connection.
    const CurlResult patch = curl("-i -X PATCH " + server.url("/x"));
    EXPECT_EQ(patch.exitCode, 0) << patch.out;
    EXPECT_TRUE(contains(patch.out, "HTTP/1.0 501 error\r\n")) << patch.out;
    EXPECT_TRUE(contains(patch.out, "Connection: close\r\n")) << patch.out;
    EXPECT_TRUE(contains(patch.out, "Content-Length: 0\r\n")) << patch.out;

    const CurlResult options = curl("-i -X OPTIONS " + server.url("/x"));
    EXPECT_EQ(options.exitCode, 0) << options.out;
    EXPECT_TRUE(contains(options.out, "HTTP/1.1 200 OK\r\n")) << options.out;
    EXPECT_TRUE(contains(options.out, "Content-Length: 0\r\n")) << options.out;
    EXPECT_TRUE(contains(options.out, "Connection: close\r\n")) << options.out;
    EXPECT_TRUE(contains(options.out, "Allow: GET, HEAD, OPTIONS, POST, PUT\r\n")) << options.out;
    // HTTP's fixed-length date: a two-digit day.
    EXPECT_TRUE(std::regex_search(options.out, std::regex("\r\nDate: [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} "
                                                          "[0-9]{2}:[0-9]{2}:[0-9]{2} GMT\r\n")))
        << options.out;

    // A handler's status within 400-530 becomes the answer's status.
    const CurlResult put = curl("-i -X PUT --data-binary abc " + server.url("/up"));
    EXPECT_TRUE(contains(put.out, "HTTP/1.0 403 error\r\n")) << put.out;

    // Every connection went away with its answer.
    EXPECT_TRUE(waitUntil([&] { return server.log->destroyed.load() == 3; }));
    std::lock_guard<std::mutex> hold(server.log->lock);
    EXPECT_TRUE(server.log->sessionErrors.empty()) << "HTTP statuses are no session errors";
}

TEST(HttpServer, KeepAliveIsHonouredOnlyWhenAsked)
{
    HttpTestServer server;
    const CurlResult kept =
        curl("-H 'Connection: keep-alive' " + server.url("/hello") + " " + server.url("/hello?again=1"));
    EXPECT_EQ(kept.out, "hellohello");
    EXPECT_EQ(server.log->accepted.load(), 1) << "the second request came on the first connection";

    // Without the field the answer says close, and the client opens a new connection.
    const CurlResult closed = curl("-i " + server.url("/hello") + " " + server.url("/hello"));
    EXPECT_TRUE(contains(closed.out, "Connection: close\r\n")) << closed.out;
    EXPECT_EQ(server.log->accepted.load(), 3);

    // HEAD gets the head only, with the length of what GET would send.
    const CurlResult head = curl("-I " + server.url("/hello"));
    EXPECT_TRUE(contains(head.out, "Content-Length: 5\r\n")) << head.out;
    EXPECT_TRUE(server.log->has("GET hello head"));

    // Connections whose clients went away leave the worker thread, kept-alive ones too.
    EXPECT_TRUE(waitUntil([&] { return server.log->destroyed.load() == server.log->accepted.load(); }))
        << server.log->destroyed.load() << " of " << server.log->accepted.load();
}

// The server's end of the connection from the client's local port, found among this
// process's descriptors (the server runs in the test); -1 when there is none.
int serverSideOf(const RawSocket& client, int serverPort)
{
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    ::getsockname(client.fd(), reinterpret_cast<sockaddr*>(&mine), &len);
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local{}, peer{};
        socklen_t a = sizeof local, b = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == serverPort && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) == 0 &&
            peer.sin_port == mine.sin_port)
            return fd;
    }
    return -1;
}

// An answer goes out as head and body in two writes: with Nagle's algorithm the body would
// wait for the client's delayed acknowledgement of the head (some 40 ms a request).
TEST(HttpServer, AnswersAreNotHeldForTheClientsAcknowledgement)
{
    HttpTestServer server;
    RawSocket client = RawSocket::connectTo(server.port());
    client.send("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(contains(client.recv(1 << 12, 0.5), "\r\n\r\nhello"));
    const int served = serverSideOf(client, server.port());
    ASSERT_GE(served, 0);
    int noDelay = 0;
    socklen_t len = sizeof noDelay;
    ASSERT_EQ(::getsockopt(served, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
    EXPECT_NE(noDelay, 0);
}

TEST(HttpServer, BodiesOfEveryShapeReachTheHandler)
{
    HttpTestServer server;
    EXPECT_EQ(curl("--data-binary hello " + server.url("/echo")).out, "got 5:hello");
    // An empty body is complete with its head: the answer comes at once.
    EXPECT_EQ(curl("--data-binary '' " + server.url("/echo")).out, "got 0:");
    // A chunked body ends with its last chunk, which carries no bytes.
    EXPECT_EQ(curl("-H 'Transfer-Encoding: chunked' --data-binary chunky " + server.url("/echo")).out, "got 6:chunky");

    // A body in pieces, and the first line's target kept with its slash.
    RawSocket s = RawSocket::connectTo(server.port());
    s.send("POST /echo HTTP/1.1\r\nContent-Length: 6\r\n\r\nabc");
    Vimu::Thread::sleep(Vimu::Timer(0.05));
    s.send("def");
    const std::string answer = s.recv(1 << 16);
    EXPECT_TRUE(contains(answer, "\r\n\r\ngot 6:abcdef")) << answer;
}

TEST(HttpServer, TicksStreamAnAnswer)
{
    HttpTestServer server;
    EXPECT_EQ(curl(server.url("/ticks")).out, "t1t2t3");
}

TEST(HttpServer, MalformedRequestsGetErrorAnswers)
{
    HttpTestServer server;
    struct Case {
        std::string wire;
        const char* status;
    } const cases[] = {
        // The client's mistakes are 400s.
        {"GET /a HTTP/1.1 x\r\n\r\n", "HTTP/1.0 400 error\r\n"},
        {"GET\r\n\r\n", "HTTP/1.0 400 error\r\n"},
        {"GET /a\rb HTTP/1.1\r\n\r\n", "HTTP/1.0 400 error\r\n"},
        {"GET / FTP/1.0\r\n\r\n", "HTTP/1.0 400 error\r\n"},
        // A body whose end could be read two ways.
        {"POST /echo HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 40\r\n\r\nabc", "HTTP/1.0 400 error\r\n"},
        {"POST /echo HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "HTTP/1.0 400 error\r\n"},
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n", "HTTP/1.0 400 error\r\n"},
        {"POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nabc", "HTTP/1.0 501 error\r\n"},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", "HTTP/1.0 400 error\r\n"},
        {"GET /a%00 HTTP/1.1\r\n\r\n", "HTTP/1.0 400 error\r\n"},
        {"GET / HTTP/1.1\r\nUser-Agent: x MiniRedir\r\n\r\n", "HTTP/1.0 418 error\r\n"},
        {"GET / HTTP/1.1\r\n" + std::string(70000, 'x'), "HTTP/1.0 431 error\r\n"},
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.0 400 error\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire.substr(0, 40));
        const std::string answer = exchange(server.port(), c.wire);
        EXPECT_EQ(answer.substr(0, std::string(c.status).size()), c.status) << answer;
        EXPECT_TRUE(contains(answer, "Connection: close\r\n"));
    }
    // None of them is the server's own failure.
    std::lock_guard<std::mutex> hold(server.log->lock);
    EXPECT_TRUE(server.log->sessionErrors.empty());
}

// What HTTP allows is served: empty lines before a request, a Latin-1 byte in a field value,
// the same length given twice.
TEST(HttpServer, LenientWhereHttpAllows)
{
    HttpTestServer server;
    const std::string cases[] = {
        "\r\n\r\nGET /hello HTTP/1.1\r\n\r\n",
        "GET /hello HTTP/1.1\r\nX-Name: Jos\xe9\r\n\r\n",
        "POST /echo HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab",
    };
    for (const std::string& wire : cases) {
        SCOPED_TRACE(wire.substr(0, 40));
        const std::string answer = exchange(server.port(), wire);
        EXPECT_EQ(answer.substr(0, 17), "HTTP/1.1 200 OK\r\n") << answer;
    }
}

// A request's body is its own, whatever the method, answered or not: a body that looks like
// a request is never served as one.
TEST(HttpServer, ABodyIsNeverReadAsTheNextRequest)
{
    const auto hex = [](std::size_t n) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%zx", n);
        return std::string(digits);
    };
    HttpTestServer server;
    const std::string inner = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        std::string wire;
        int answers;
    } const cases[] = {
        {"GET /hello HTTP/1.1\r\nContent-Length: " + std::to_string(inner.size()) + "\r\nConnection: keep-alive\r\n\r\n" +
             inner,
         1},
        {"GET /hello HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n" +
             hex(inner.size()) + "\r\n" + inner + "\r\n0\r\n\r\n",
         1},
        // The bytes after the body are the next request.
        {"HEAD /hello HTTP/1.1\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\nabc" + inner, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire.substr(0, 60));
        RawSocket s = RawSocket::connectTo(server.port());
        s.send(c.wire);
        // Whatever comes within a short while after the last expected answer.
        std::string all;
        for (Vimu::Timer limit(5.0); !limit.expired();) {
            all += s.recv(1 << 16, 0.3);
            std::size_t n = 0;
            for (std::size_t at = all.find("HTTP/1.1 "); at != std::string::npos; at = all.find("HTTP/1.1 ", at + 1))
                ++n;
            if (static_cast<int>(n) >= c.answers) {
                // Anything more would come right behind.
                all += s.recv(1 << 16, 0.3);
                break;
            }
        }
        std::size_t n = 0;
        for (std::size_t at = all.find("HTTP/1.1 "); at != std::string::npos; at = all.find("HTTP/1.1 ", at + 1))
            ++n;
        EXPECT_EQ(static_cast<int>(n), c.answers) << all;
    }
}

TEST(HttpServer, FurtherRequestsNeedTheOpenOneToAllowQueuing)
{
    HttpTestServer server;
    const std::string refused =
        exchange(server.port(), "POST /hold HTTP/1.1\r\nContent-Length: 1\r\n\r\nxGET /hello HTTP/1.1\r\n\r\n");
    EXPECT_EQ(refused.substr(0, 19), "HTTP/1.0 500 error\r") << refused;

    RawSocket s = RawSocket::connectTo(server.port());
    s.send("POST /queue HTTP/1.1\r\nContent-Length: 1\r\n\r\nxGET /hello HTTP/1.1\r\n\r\n");
    const std::string served = s.recv(1 << 16);
    EXPECT_TRUE(contains(served, "HTTP/1.1 200 OK\r\n")) << served;
    EXPECT_TRUE(contains(served, "\r\n\r\nhello")) << served;
}

TEST(HttpServer, CrossOriginLinesOnlyForConfiguredOrigins)
{
    {
        HttpTestServer open;
        const CurlResult any = curl("-i -H 'Origin: https://evil.example' " + open.url("/hello"));
        EXPECT_FALSE(contains(any.out, "Access-Control-")) << any.out;
    }
    HttpTestServer server({String("https://app.example")});
    const CurlResult allowed = curl("-i -H 'Origin: https://app.example' " + server.url("/hello"));
    EXPECT_TRUE(contains(allowed.out, "Access-Control-Allow-Origin: https://app.example\r\n")) << allowed.out;
    EXPECT_TRUE(contains(allowed.out, "Vary: Origin\r\n")) << allowed.out;
    EXPECT_TRUE(contains(allowed.out, "Access-Control-Allow-Methods: PUT, POST, GET\r\n")) << allowed.out;

    const CurlResult preflight = curl("-i -X OPTIONS -H 'Origin: https://app.example' " + server.url("/hello"));
    EXPECT_TRUE(contains(preflight.out, "Access-Control-Allow-Origin: https://app.example\r\n")) << preflight.out;

    const CurlResult other = curl("-i -H 'Origin: https://evil.example' " + server.url("/hello"));
    EXPECT_FALSE(contains(other.out, "Access-Control-")) << other.out;
    EXPECT_TRUE(contains(other.out, "hello")) << other.out;
}

TEST(HttpServer, HeadWriterFormsAndRefusals)
{
    HttpTestServer server;
    struct Probe : Vimu::HttpServerConnection {
        Probe() : HttpServerConnection(Vimu::NetParams::Connection()) {}
        void onSessionError(Spot, const Vimu::Error&) override {}
        void onPlugged() override {}
        void onUnplugged(bool) override {}
        void doGET(HttpHeaderRequest&, bool) override {}
        void doPOST(HttpHeaderRequest&) override {}
        void doPUT(HttpHeaderRequest&) override {}
        void doPOSTData(HttpHeaderRequest&, const Bytes&) override {}
        void doTick(HttpHeaderRequest&) override {}
    } probe;
    const std::string head = text(probe.httpHead(1, 7, String("Odd"), -1, false));
    EXPECT_EQ(head.substr(0, 19), "HTTP/1.1 007 Odd\r\nD");
    EXPECT_TRUE(contains(head, "Connection: keep-alive\r\n"));
    EXPECT_FALSE(contains(head, "Content-Length"));
    EXPECT_FALSE(contains(head, "Access-Control-"));
    EXPECT_VIMU_ERROR(probe.httpHead(1, 200, String("OK\r\nSet-Cookie: x=1"), 0, true), 6005, nullptr);
    EXPECT_VIMU_ERROR(probe.setAllowedOrigins({String("https://a\r\nX: y")}), 6005, nullptr);
}

TEST(HttpServer, VerboseLogMasksCredentials)
{
    HttpTestServer server({}, 2);
    const CurlResult r = curl("-H 'Authorization: Bearer s3cret-token' -H 'Cookie: sid=s3cret-cookie' " +
                              server.url("/hello"));
    EXPECT_EQ(r.out, "hello");
    Vimu::OutLog::History history;
    Vimu::out().fetchHistory(history, 0, -1);
    std::string all;
    for (const auto& entry : history)
        all += text(entry.text) + "\n";
    EXPECT_TRUE(contains(all, "HTTP: 1 : /hello")) << all;
    EXPECT_TRUE(contains(all, "... Authorization: <hidden>")) << all;
    EXPECT_TRUE(contains(all, "... Cookie: <hidden>")) << all;
    EXPECT_FALSE(contains(all, "s3cret")) << all;
}

// A client that sends request after request and never reads holds up nobody: its answers
// wait for it on the server (up to a bound, after which the server stops reading it), a
// client beside it on the same thread is answered at once, and the answers all come, in
// order, once it reads.
TEST(HttpServer, AClientThatStopsReadingHoldsUpNobody)
{
    HttpTestServer server;
    RawSocket slow = RawSocket::connectTo(server.port());
    const int small = 4096;
    ::setsockopt(slow.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string one = "GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    std::string wire;
    for (int i = 0; i < 20000; ++i)
        wire += one;
    // As much as the server takes; it stops taking once enough answers wait for this client.
    const std::size_t sent = NetTest::sendUntilStalled(slow.fd(), wire);
    ASSERT_GT(sent, one.size() * 1000);
    EXPECT_LT(sent, wire.size()) << "the server kept reading a client that reads nothing";

    const Vimu::Timer took;
    RawSocket normal = RawSocket::connectTo(server.port());
    normal.send("GET /hello HTTP/1.1\r\n\r\n");
    const std::string answer = normal.recv(1 << 16, 5.0);
    // Without the fix it is never answered while the slow client stays; the bound leaves
    // room for sanitizer builds on a loaded machine.
    EXPECT_LT(took.elapsedSec(), 3.0);
    EXPECT_TRUE(contains(answer, "\r\n\r\nhello")) << answer;

    // Every whole request sent is answered, once the client reads.
    const std::size_t requests = sent / one.size();
    std::string all;
    const std::string head = "HTTP/1.1 200 OK\r\n";
    std::size_t answers = 0;
    for (Vimu::Timer limit(20.0); answers < requests && !limit.expired();) {
        all += slow.recv(1 << 16, 0.2);
        for (std::size_t at; (at = all.find("\r\n\r\nhello")) != std::string::npos; all.erase(0, at + 9)) {
            EXPECT_EQ(all.compare(0, head.size(), head), 0);
            ++answers;
        }
    }
    EXPECT_EQ(answers, requests);
}

// Reads one answer slowly, in small pieces with pauses, so that the server keeps most of it
// as output waiting for room. The body, shorter than Content-Length when the stream ended.
std::string readAnswerSlowly(RawSocket& s, long long& declared, int pauseMicroseconds = 300)
{
    std::string head;
    while (head.size() < 4096 && head.find("\r\n\r\n") == std::string::npos) {
        const std::string byte = s.recv(1, 10.0);
        if (byte.empty())
            break;
        head += byte;
    }
    const std::size_t at = head.find("Content-Length: ");
    declared = at == std::string::npos ? -1 : std::stoll(head.substr(at + 16));
    std::string body;
    while (declared > 0 && static_cast<long long>(body.size()) < declared) {
        const std::string piece =
            s.recv(static_cast<std::size_t>(std::min<long long>(16384, declared - static_cast<long long>(body.size()))), 10.0);
        if (piece.empty())
            break;
        body += piece;
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds));
    }
    return body;
}

// Where two bodies first differ, or -1.
long long firstDifference(const std::string& got, const std::string& want)
{
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < n; ++i)
        if (got[i] != want[i])
            return static_cast<long long>(i);
    return got.size() == want.size() ? -1 : static_cast<long long>(n);
}

// Behind an acceptor port, whose workers are retired once a second when they serve nobody:
// a worker whose last connection has closed still owes that peer the rest of its answer.
TEST(HttpServer, AnAcceptorWorkerIsNotRetiredWithAnAnswerOwed)
{
    class Port : public Vimu::NetInstantAcceptorPort {
    public:
        Port(std::shared_ptr<ServerLog> log, const Vimu::NetParams::Listener& params)
            : NetInstantAcceptorPort(String("big"), 4, params), zLog(std::move(log))
        {
        }
        Vimu::NetConnection* createConnection(const Vimu::NetParams::Connection& params) override
        {
            return new TestConnection(zLog, params, 0);
        }
        void onError(Spot, const Vimu::Error&) override {}

    private:
        std::shared_ptr<ServerLog> zLog;
    };
    Vimu::NetParams::Listener params(0);
    params.setLocalBind(true);
    Vimu::NetAcceptor acceptor;
    auto* port = new Port(std::make_shared<ServerLog>(), params);
    acceptor.attachPort(port);
    acceptor.start();
    const int small = 16384;
    for (int round = 0; round < 2; ++round) {
        RawSocket client = RawSocket::connectTo(port->address().port());
        ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        client.send("GET /big HTTP/1.1\r\nConnection: close\r\n\r\n");
        long long declared = 0;
        // Some two seconds of reading: the port's once-a-second look at its workers falls
        // within it.
        const std::string body = readAnswerSlowly(client, declared, 4000);
        EXPECT_EQ(declared, static_cast<long long>(bigBody().size()));
        EXPECT_EQ(firstDifference(body, bigBody()), -1) << "round " << round << ": " << body.size() << " bytes came";
    }
    // A kept-alive connection stays on its worker and gets each answer whole.
    RawSocket kept = RawSocket::connectTo(port->address().port());
    ::setsockopt(kept.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (int round = 0; round < 2; ++round) {
        kept.send("GET /big HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        long long declared = 0;
        const std::string body = readAnswerSlowly(kept, declared);
        EXPECT_EQ(declared, static_cast<long long>(bigBody().size()));
        ASSERT_EQ(firstDifference(body, bigBody()), -1) << "kept-alive round " << round << ": " << body.size() << " bytes came";
    }
    acceptor.stop();
}

// A peer that is slow with its head or body gets 408 and is closed; one that says nothing
// between requests is closed; a brisk one is served.
TEST(HttpServer, SlowHeadsBodiesAndIdlePeersAreClosed)
{
    HttpTestServer server;
    server.deadlines[0] = 0.3;
    server.deadlines[1] = 0.3;
    server.deadlines[2] = 0.3;
    const std::string timeout = "HTTP/1.0 408 error\r\n";
    {
        RawSocket silent = RawSocket::connectTo(server.port());
        EXPECT_EQ(silent.recv(timeout.size(), 5.0), timeout);
    }
    {
        // One byte at a time, each in time, the head never done.
        RawSocket trickle = RawSocket::connectTo(server.port());
        std::string got;
        for (int i = 0; i < 20 && got.empty(); ++i) {
            trickle.send("G");
            if (trickle.readable(0.1))
                got = trickle.recv(timeout.size(), 1.0);
        }
        EXPECT_EQ(got, timeout);
    }
    {
        RawSocket body = RawSocket::connectTo(server.port());
        body.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nab");
        EXPECT_EQ(body.recv(timeout.size(), 5.0), timeout);
    }
    {
        RawSocket idle = RawSocket::connectTo(server.port());
        idle.send("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        const std::string answer = idle.recv(1 << 16, 0.5);
        EXPECT_TRUE(contains(answer, "\r\n\r\nhello")) << answer;
        EXPECT_TRUE(idle.waitClosed(5.0));
    }
}
