// The HTTP client against Python's http.server (bodies by length, by chunks and none) and
// against scripted raw peers (broken answers, closes, refused connections), with the
// outcome each path leaves in the request.

#include <vimu/http.h>
#include <vimu/netthread.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/netpeer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Vimu::HttpRequest;
using Vimu::Ref;
using Vimu::String;
using VimuTest::RawListener;
using VimuTest::RawSocket;
using VimuTest::text;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new VimuTest::VimuRuntime);

constexpr double kWait = 20.0;

struct ClientLog {
    std::mutex lock;
    std::vector<std::string> events;
    std::string body;

    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(e);
    }
    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
};

class TestClient : public Vimu::HttpClient {
public:
    TestClient(const Ref<HttpRequest>& request, std::shared_ptr<ClientLog> log)
        : HttpClient(request, Vimu::NetParams::Connection().setConnectTimeout(10.0)), zLog(std::move(log))
    {
    }
    ~TestClient() override { shutdown(); }

    void onSessionError(Spot spot, const Vimu::Error& e) override
    {
        zLog->add("error:" + std::to_string(spot) + ":" + std::to_string(e.code()));
    }
    void onPlugged() override { zLog->add("plugged"); }
    void onUnplugged(bool byPeer) override { zLog->add(byPeer ? "unplugged:peer" : "unplugged:local"); }
    void onResponseHeader(const Ref<HttpRequest>& r) override
    {
        zLog->add("head:" + std::to_string(r->response().statusCode()));
    }
    void onResponseData(const Ref<HttpRequest>&, const Bytes& piece) override
    {
        std::lock_guard<std::mutex> hold(zLog->lock);
        zLog->body.append(piece.constData(), static_cast<std::size_t>(piece.length()));
    }
    void onResponseDone(const Ref<HttpRequest>& r) override
    {
        // The outcome is recorded before the waiter wakes.
        zLog->add("done:" + std::to_string(r->status().code()));
    }

private:
    std::shared_ptr<ClientLog> zLog;
};

struct Outcome {
    Vimu::Error status;
    std::vector<std::string> events;
    std::string body;
};

// One exchange from start to end.
Outcome run(const Ref<HttpRequest>& request)
{
    auto log = std::make_shared<ClientLog>();
    TestClient client(request, log);
    client.start();
    EXPECT_TRUE(request->wait(Vimu::Timer(kWait)));
    Outcome o{request->status(), log->all(), {}};
    std::lock_guard<std::mutex> hold(log->lock);
    o.body = log->body;
    return o;
}

// Python's http.server on a free loopback port, for the whole suite.
class PythonPeer {
public:
    PythonPeer()
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        zPid = ::fork();
        if (zPid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string script = std::string(TEST_SOURCE_DIR) + "/support/http_peer.py";
            ::execl(TEST_PYTHON, TEST_PYTHON, script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* in = ::fdopen(out[0], "r");
        if (in && std::fscanf(in, "PORT %d", &zPort) != 1)
            zPort = 0;
        if (in)
            std::fclose(in);
    }
    ~PythonPeer()
    {
        if (zPid > 0) {
            ::kill(zPid, SIGTERM);
            ::waitpid(zPid, nullptr, 0);
        }
    }
    int port() const { return zPort; }
    Vimu::Url url(const std::string& path) const
    {
        return Vimu::Url(String(("http://127.0.0.1:" + std::to_string(zPort) + path).c_str()));
    }

private:
    pid_t zPid = -1;
    int zPort = 0;
};

class HttpClientPython : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new PythonPeer; }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override { ASSERT_GT(peer->port(), 0) << "http_peer.py did not start"; }

    static PythonPeer* peer;
};
PythonPeer* HttpClientPython::peer = nullptr;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The request head as a raw peer receives it.
std::string readHead(RawSocket& peer)
{
    std::string head;
    while (!contains(head, "\r\n\r\n")) {
        const std::string more = peer.recv(1, kWait);
        if (more.empty())
            break;
        head += more;
    }
    return head;
}

} // namespace

TEST_F(HttpClientPython, ReadsBodiesByLengthByChunksAndNone)
{
    struct Case {
        const char* path;
        Vimu::HttpHeader::Method method;
        int status;
        const char* body;
    } const cases[] = {
        {"/len", Vimu::HttpHeader::methodGET, 200, "hello world"},
        {"/chunked", Vimu::HttpHeader::methodGET, 200, "hello chunked"},
        {"/empty", Vimu::HttpHeader::methodGET, 200, ""},
        {"/len", Vimu::HttpHeader::methodHEAD, 200, ""},
        {"/nocontent", Vimu::HttpHeader::methodGET, 204, ""},
        {"/missing", Vimu::HttpHeader::methodGET, 404, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Ref<HttpRequest> request(new HttpRequest(peer->url(c.path), c.method));
        const Outcome o = run(request);
        EXPECT_EQ(o.status.code(), 0) << text(o.status.msg());
        EXPECT_FALSE(request->isRunning());
        EXPECT_TRUE(request->replyReceived());
        EXPECT_EQ(request->response().statusCode(), c.status);
        if (c.body)
            EXPECT_EQ(o.body, c.body);
        // The owner's callbacks, in order, all before the waiter woke.
        ASSERT_GE(o.events.size(), 3u);
        EXPECT_EQ(o.events[0], "plugged");
        EXPECT_EQ(o.events[1], "head:" + std::to_string(c.status));
        EXPECT_EQ(o.events[2], "done:0");
        EXPECT_GE(request->callTime(), 0.0);
        EXPECT_EQ(request->callTime(), request->callTime()) << "fixed once the exchange ended";
    }
}

TEST_F(HttpClientPython, RequestHeadAsTheServerSeesIt)
{
    const Ref<HttpRequest> post = HttpRequest::Post(peer->url("/echo?x=1&y=a%20b"), Vimu::Buffer<char, 1024>("hello", 5));
    post->setOption(String("Content-Type"), String("text/xml"));
    const Outcome o = run(post);
    EXPECT_EQ(o.status.code(), 0);
    EXPECT_EQ(o.body.substr(0, 35), "POST /echo?x=1&y=a%20b HTTP/1.1\nHos") << o.body;
    EXPECT_TRUE(contains(o.body, "\nHost: 127.0.0.1:" + std::to_string(peer->port()) + "\n")) << o.body;
    EXPECT_TRUE(contains(o.body, "\nUser-Agent: Vimu client\n")) << o.body;
    EXPECT_TRUE(contains(o.body, "\nConnection: keep-alive\n")) << o.body;
    EXPECT_TRUE(contains(o.body, "\nContent-Length: 5\n")) << o.body;
    EXPECT_TRUE(contains(o.body, "\nContent-Type: text/xml\n")) << o.body;
    EXPECT_TRUE(contains(o.body, "\n\nhello")) << o.body;

    const Outcome get = run(HttpRequest::Get(peer->url("/echo")));
    EXPECT_EQ(get.body.substr(0, 20), "GET /echo HTTP/1.1\nH") << get.body;
    EXPECT_TRUE(contains(get.body, "\nContent-Length: 0\n")) << get.body;
}

TEST(HttpClient, BrokenAnswersAndClosesEndTheExchange)
{
    struct Case {
        const char* name;
        std::string answer; // empty: close without answering
        int code;
        const char* text;
        const char* event;
    } const cases[] = {
        {"no length", "HTTP/1.1 200 OK\r\n\r\nx", 400, "argument is not specified: Content-Length", nullptr},
        {"bad status line", "HTTP/1.1 200\r\n\r\n", 1, "Bad HTTP request: HTTP/1.1 200", "error:6:1"},
        {"head too large", "HTTP/1.1 200 OK\r\n" + std::string(70000, 'h'), 431, nullptr, nullptr},
        {"closed", "", 6102, "Server closed connection", "unplugged:peer"},
        {"closed mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", 6102, "Server closed connection",
         "unplugged:peer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawListener listener;
        const Ref<HttpRequest> request =
            HttpRequest::Get(Vimu::Url(String(("http://127.0.0.1:" + std::to_string(listener.port()) + "/x").c_str())));
        auto log = std::make_shared<ClientLog>();
        TestClient client(request, log);
        client.start();
        RawSocket peer = listener.accept();
        // All of it: closing on unread bytes would reset the stream instead.
        EXPECT_EQ(readHead(peer).substr(0, 9), "GET /x HT");
        if (c.answer.empty())
            peer.close();
        else
            peer.send(c.answer);
        if (std::string(c.name) == "closed mid-body")
            peer.close();
        ASSERT_TRUE(request->wait(Vimu::Timer(kWait)));
        EXPECT_EQ(request->status().code(), c.code);
        if (c.text)
            EXPECT_EQ(text(request->status().msg()), c.text);
        const std::vector<std::string> events = log->all();
        for (const std::string& e : events)
            EXPECT_NE(e.rfind("done:", 0), 0u) << "no success callback";
        if (c.event) {
            EXPECT_TRUE(std::find(events.begin(), events.end(), c.event) != events.end()) << c.event;
        } else {
            // HTTP statuses stay in the request: no session error.
            for (const std::string& e : events)
                EXPECT_NE(e.rfind("error:", 0), 0u) << e;
        }
    }
}

TEST(HttpClient, BytesWithoutRequestAreASessionError)
{
    RawListener listener;
    const Ref<HttpRequest> request =
        HttpRequest::Get(Vimu::Url(String(("http://127.0.0.1:" + std::to_string(listener.port()) + "/").c_str())));
    auto log = std::make_shared<ClientLog>();
    TestClient client(request, log);
    client.start();
    RawSocket peer = listener.accept();
    readHead(peer);
    peer.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA");
    ASSERT_TRUE(request->wait(Vimu::Timer(kWait)));
    EXPECT_EQ(request->status().code(), 0);
    ASSERT_TRUE(VimuTest::waitUntil([&] {
        for (const std::string& e : log->all())
            if (e == "error:6:6106")
                return true;
        return false;
    }));
}

TEST(HttpClient, RefusedConnectAndUnusableRequests)
{
    int port = 0;
    {
        RawListener gone;
        port = gone.port();
    }
    const Ref<HttpRequest> refused =
        HttpRequest::Get(Vimu::Url(String(("http://127.0.0.1:" + std::to_string(port) + "/").c_str())));
    const Outcome o = run(refused);
    // The connect path's own error, whatever its code, reaches both the request and the owner.
    EXPECT_NE(o.status.code(), 0);
    EXPECT_NE(o.status.code(), Vimu::Error::codePending);
    ASSERT_FALSE(o.events.empty());
    EXPECT_EQ(o.events.front(), "error:0:" + std::to_string(o.status.code()));

    // No address to connect to: the constructor says so, and the request ends with it.
    const Ref<HttpRequest> ftp = HttpRequest::Get(Vimu::Url(String("ftp://h/x")));
    auto log = std::make_shared<ClientLog>();
    EXPECT_VIMU_ERROR(TestClient client(ftp, log), 6005, nullptr);
    EXPECT_TRUE(ftp->wait(Vimu::Timer(0.0)));
    EXPECT_EQ(ftp->status().code(), 6005);

    // A field that would split the head never leaves: the request fails before sending.
    RawListener listener;
    const Ref<HttpRequest> bad =
        HttpRequest::Get(Vimu::Url(String(("http://127.0.0.1:" + std::to_string(listener.port()) + "/").c_str())));
    bad->request().setOption(String("X-Bad"), String("1\r\nInjected: yes"));
    const Outcome b = run(bad);
    EXPECT_EQ(b.status.code(), 6005);
    RawSocket peer = listener.accept();
    EXPECT_EQ(peer.recv(1, 0.3), "");
}
