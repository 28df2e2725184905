// The HTTP server connection against curl and against raw sockets: dispatch by method, the
// answers the connection gives itself (OPTIONS, errors), keep-alive, bodies of every shape,
// ticks, queuing, cross-origin lines and what the verbose log may show.

#include <vimu/httpserver.h>
#include <vimu/log.h>
#include <vimu/netlistener.h>
#include <vimu/netthread.h>
#include <vimu/outlog.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/netpeer.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
//   POST/PUT echo   "got <n>:<body>" once the body is complete
//   POST hold       never answers (the request stays open)
//   POST queue      never answers, but lets further requests follow
//   PUT *           fails with 403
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
        answer(r, "hello", headOnly);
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
    EXPECT_TRUE(contains(options.out, "Date: ")) << options.out;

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
        {"GET /a HTTP/1.1 x\r\n\r\n", "HTTP/1.0 500 error\r\n"},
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
    // Only the failure outside the HTTP statuses is a session error.
    std::lock_guard<std::mutex> hold(server.log->lock);
    ASSERT_EQ(server.log->sessionErrors.size(), 1u);
    EXPECT_EQ(server.log->sessionErrors[0].first, Vimu::NetSocket::spotHttp);
    EXPECT_EQ(server.log->sessionErrors[0].second.code(), 1);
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
