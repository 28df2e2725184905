// XML-RPC over HTTP against standard peers: Python's ServerProxy calling our server
// connection, our client calling Python's SimpleXMLRPCServer, raw HTTP requests for what
// the server refuses, and raw peers for replies that never come or cannot be read.

#include <vimu/netlistener.h>
#include <vimu/netthread.h>
#include <vimu/xmlrpcnet.h>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/netpeers.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Vimu::Ref;
using Vimu::String;
using Vimu::Variant;
using Vimu::XmlRpc::Client;
using Vimu::XmlRpc::Entry;
using Vimu::XmlRpc::RemoteCall;
using Vimu::XmlRpc::ResponseParser;
using VimuTest::text;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new NetTest::LibraryEnvironment);

constexpr double kWait = 20.0;
// The server's body limit in these tests; the Python client sends a call well above it.
constexpr int kBodyLimit = 64 * 1024;

std::string hexOf(const char* data, int size)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// A received value as one line of text, so that a peer's values can be compared whole.
std::string describe(const Entry& entry)
{
    if (entry.type() == Entry::typeArray) {
        std::string s = "[";
        for (const auto& child : entry.castArray().value())
            s += (s.size() > 1 ? "," : "") + describe(*child);
        return s + "]";
    }
    if (entry.type() == Entry::typeStruct) {
        std::string s = "{";
        for (const auto& [name, child] : entry.castStruct().value())
            s += (s.size() > 1 ? "," : "") + text(name) + ":" + describe(*child);
        return s + "}";
    }
    const Variant& v = entry.castScalar().value();
    switch (v.type()) {
    case Variant::tpNone:
        return "nil";
    case Variant::tpBool:
        return std::string("bool:") + (v.asBool() ? "true" : "false");
    case Variant::tpInt32:
    case Variant::tpInt64:
        return "int:" + std::to_string(v.asInt64());
    case Variant::tpDouble:
        return "double:" + text(v.asString());
    case Variant::tpByteArray: {
        const Variant::ByteArray bytes = v.asByteArray();
        return "bin:" + hexOf(bytes.constData(), bytes.size());
    }
    case Variant::tpTimeStamp:
        return "time:" + text(v.asTimeStamp().utc().asString(Vimu::IsoDateTime));
    case Variant::tpString:
        return "str:" + text(v.asString());
    default:
        return "other:" + text(v.asString());
    }
}

// The test service:
//   describe(...)  a table "text" with one row per parameter, describing it
//   echo(...)      a table with one row holding the scalar parameters
//   fail()         fails with 6005, which the caller gets as a fault
class RpcConnection : public Vimu::XmlRpc::ServerConnection {
public:
    using ServerConnection::ServerConnection;

    void onSessionError(Spot, const Vimu::Error&) override {}
    void onPlugged() override {}
    void onUnplugged(bool) override {}

    String onCall(const Vimu::XmlRpc::RequestParser& call) override
    {
        const std::string method = text(call.method());
        const Vimu::XmlRpc::Array& params = call.params();
        if (method == "describe") {
            Vimu::Table table("text");
            for (const auto& param : params.value())
                table.push_back(Vimu::Table::RowRef(new Vimu::Table::Row{Variant(String(describe(*param).c_str()))}));
            return ResponseParser::replyTable(table);
        }
        if (method == "echo") {
            Vimu::Table::Columns names;
            auto* row = new Vimu::Table::Row;
            for (int i = 0; i < params.size(); ++i) {
                names.push_back(String(("p" + std::to_string(i + 1)).c_str()));
                row->push_back(params[i].scalarValue());
            }
            Vimu::Table table(names);
            table.push_back(Vimu::Table::RowRef(row));
            return ResponseParser::replyTable(table);
        }
        if (method == "fail")
            throw Vimu::Error(6005, "bad shape");
        throw Vimu::Error(6012, String("no such method: ") + call.method());
    }
};

// Our server on a free loopback port, with its own worker thread.
class RpcServer {
public:
    RpcServer() : worker("rpcWorker"), listenThread("rpcListen")
    {
        Vimu::NetParams::Listener params(0);
        params.setLocalBind(true);
        auto* listener = new Listener(this, params);
        listenThread.attach(listener);
        listenThread.listen(listener->connID());
        zPort = listener->address().port();
    }
    ~RpcServer()
    {
        listenThread.shutdown();
        worker.shutdown();
    }
    int port() const { return zPort; }

    std::atomic<int> accepted{0};
    Vimu::NetThread worker;
    Vimu::NetThread listenThread;

private:
    class Listener : public Vimu::NetListener {
    public:
        Listener(RpcServer* server, const Vimu::NetParams::Listener& params)
            : NetListener(true, params, false), zServer(server)
        {
        }
        Accepted onAccept() override
        {
            ++zServer->accepted;
            Accepted a;
            a.connection = new RpcConnection(Vimu::NetParams::Connection(), kBodyLimit);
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
        RpcServer* zServer;
    };

    int zPort = 0;
};

// A client socket that closes itself.
struct Socket {
    explicit Socket(int descriptor) : fd(descriptor) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

std::string script() { return std::string(TEST_SOURCE_DIR) + "/support/xmlrpc_net_peer.py"; }

// The Python peer's output lines for a finished run.
std::vector<std::string> runPeer(const std::string& arguments)
{
    const std::string command = std::string("'") + TEST_PYTHON + "' '" + script() + "' " + arguments + " 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        lines.push_back(s);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return lines;
}

// A Python server running for a suite; it tells its port on its first line.
class PythonServer {
public:
    explicit PythonServer(const char* mode)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        zPid = ::fork();
        if (zPid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string path = script();
            ::execl(TEST_PYTHON, TEST_PYTHON, path.c_str(), mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* in = ::fdopen(out[0], "r");
        if (in && std::fscanf(in, "PORT %d", &zPort) != 1)
            zPort = 0;
        if (in)
            std::fclose(in);
    }
    ~PythonServer()
    {
        if (zPid > 0) {
            ::kill(zPid, SIGTERM);
            ::waitpid(zPid, nullptr, 0);
        }
    }
    int port() const { return zPort; }

private:
    pid_t zPid = -1;
    int zPort = 0;
};

Client clientFor(int port)
{
    Client client(Vimu::IpAddr(127, 0, 0, 1, static_cast<std::uint16_t>(port)),
                  Vimu::NetParams::Connection().setConnectTimeout(10.0));
    client.setCallTimeout(kWait);
    return client;
}

// Everything the peer sends until it closes (or time runs out).
std::string readAll(int fd, double seconds = kWait)
{
    std::string got;
    for (;;) {
        const std::string more = NetTest::readBytes(fd, 65536, seconds);
        if (more.empty())
            return got;
        got += more;
        if (more.size() < 65536) {
            // readBytes stops early only at a close or the time limit.
            const std::string rest = NetTest::readBytes(fd, 1, 0.05);
            if (rest.empty())
                return got;
            got += rest;
        }
    }
}

// One HTTP answer: the head, then exactly its Content-Length of body.
std::string readAnswer(int fd)
{
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos) {
        const std::string more = NetTest::readBytes(fd, 1, kWait);
        if (more.empty())
            return got;
        got += more;
    }
    const std::size_t at = got.find("Content-Length: ");
    if (at == std::string::npos)
        return got;
    const std::size_t length = std::stoul(got.substr(at + 16));
    return got + NetTest::readBytes(fd, length, kWait);
}

std::string post(const std::string& body, const std::string& fields = "Content-Type: text/xml\r\n")
{
    return "POST /RPC2 HTTP/1.1\r\nHost: x\r\n" + fields + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

const std::string kDescribeOne =
    "<?xml version=\"1.0\"?><methodCall><methodName>describe</methodName><params>"
    "<param><value><int>5</int></value></param></params></methodCall>";

// ---- The server, called by Python's ServerProxy ----

TEST(XmlRpcServer, PythonClientCallsFaultsAndRefusals)
{
    RpcServer server;
    const std::vector<std::string> lines = runPeer("call " + std::to_string(server.port()));
    const std::vector<std::string> expected = {
        "describe text",
        "describe int:42",
        "describe int:-7",
        "describe double:2.5",
        "describe str:a<b & \xC3\xA9\xE2\x82\xAC",
        "describe bool:true",
        "describe time:2024-02-07T09:05:03",
        "describe bin:0001fe",
        "describe [int:1,str:two]",
        "describe {j:str:x,k:int:3}",
        "echo ['p1', 'p2', 'p3'] [7, '\xC3\xA9t\xC3\xA9 <ok>', 0.5]",
        // A handler's error reaches the caller as a fault, not as an HTTP failure.
        "fault 6005 bad shape",
        "big 413",
        "after int:1",
        "get 501",
    };
    EXPECT_EQ(lines, expected);
}

TEST(XmlRpcServer, RefusedRequestsGetTheirStatus)
{
    RpcServer server;
    struct Case {
        const char* name;
        std::string request;
        const char* statusLine;
    };
    const std::string chunkedTooLarge = [] {
        std::string r = "POST / HTTP/1.1\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
        const std::string chunk(16 * 1024, 'x');
        for (int i = 0; i < 5; ++i)
            r += "4000\r\n" + chunk + "\r\n";
        return r + "0\r\n\r\n";
    }();
    const Case cases[] = {
        {"GET", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.0 501 error\r\n"},
        {"HEAD", "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.0 501 error\r\n"},
        {"PUT", "PUT / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.0 501 error\r\n"},
        {"no Content-Type", post(kDescribeOne, ""), "HTTP/1.0 400 error\r\n"},
        {"Content-Type in capitals", post(kDescribeOne, "Content-Type: TEXT/XML\r\n"), "HTTP/1.0 400 error\r\n"},
        {"Content-Type of another kind", post(kDescribeOne, "Content-Type: application/json\r\n"),
         "HTTP/1.0 400 error\r\n"},
        {"not a call", post("<methodCall><params/>"), "HTTP/1.0 500 error\r\n"},
        {"empty body", post(""), "HTTP/1.0 500 error\r\n"},
        {"chunked body past the limit", chunkedTooLarge, "HTTP/1.0 413 error\r\n"},
        {"charset parameter", post(kDescribeOne, "Content-Type: text/xml; charset=utf-8\r\n"),
         "HTTP/1.1 200 OK\r\n"},
        {"chunked call", "POST / HTTP/1.1\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
                             [] {
                                 char size[16];
                                 std::snprintf(size, sizeof size, "%zx", kDescribeOne.size());
                                 return std::string(size);
                             }() + "\r\n" + kDescribeOne + "\r\n0\r\n\r\n",
         "HTTP/1.1 200 OK\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Socket socket(NetTest::rawConnect(server.port()));
        NetTest::sendAll(socket.fd, c.request);
        // Each of these answers closes: errors always, the calls because they asked nothing else.
        const std::string answer = readAll(socket.fd);
        EXPECT_EQ(answer.substr(0, std::strlen(c.statusLine)), c.statusLine) << answer;
        if (std::string(c.statusLine).find("200") != std::string::npos) {
            EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
            EXPECT_NE(answer.find("Content-Type: text/xml; charset=UTF-8\r\n\r\n"), std::string::npos);
            EXPECT_NE(answer.find("<string>int:5</string>"), std::string::npos) << answer;
        }
    }
}

TEST(XmlRpcServer, KeepAliveServesCallsOneAfterAnother)
{
    RpcServer server;
    Socket socket(NetTest::rawConnect(server.port()));
    const std::string keepAlive = post(kDescribeOne, "Content-Type: text/xml\r\nConnection: keep-alive\r\n");
    for (int i = 0; i < 2; ++i) {
        NetTest::sendAll(socket.fd, keepAlive);
        const std::string answer = readAnswer(socket.fd);
        EXPECT_EQ(answer.substr(0, 17), "HTTP/1.1 200 OK\r\n") << answer;
        EXPECT_NE(answer.find("Connection: keep-alive\r\n"), std::string::npos);
        EXPECT_NE(answer.find("<string>int:5</string>"), std::string::npos) << answer;
    }
    // Two calls in one write, the second asking to close: both are answered, in order.
    NetTest::sendAll(socket.fd, keepAlive + post(kDescribeOne));
    const std::string first = readAnswer(socket.fd);
    EXPECT_NE(first.find("Connection: keep-alive\r\n"), std::string::npos) << first;
    const std::string second = readAll(socket.fd);
    EXPECT_NE(second.find("Connection: close\r\n"), std::string::npos) << second;
    EXPECT_NE(second.find("<string>int:5</string>"), std::string::npos) << second;
    EXPECT_EQ(server.accepted.load(), 1);
}

TEST(XmlRpcServer, NegativeBodyLimitIsRefused)
{
    EXPECT_VIMU_ERROR(RpcConnection(Vimu::NetParams::Connection(), -1), 6005, nullptr);
}

// ---- The client, against Python's SimpleXMLRPCServer ----

class XmlRpcClientPython : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new PythonServer("serve"); }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override { ASSERT_GT(peer->port(), 0) << "the Python server did not start"; }

    static PythonServer* peer;
};
PythonServer* XmlRpcClientPython::peer = nullptr;

TEST_F(XmlRpcClientPython, BlockingCallsGetEveryShapeOfValue)
{
    const Client client = clientFor(peer->port());
    using Vimu::XmlRpc::TemplateParam;

    Ref<ResponseParser> reply = client("add")(Variant(2), Variant(40));
    EXPECT_EQ(static_cast<long long>(TemplateParam<long long>(reply.constObj(), 1)), 42);

    reply = client("greet")(Variant("ann \xC3\xA9"));
    EXPECT_EQ(text(TemplateParam<String>(reply.constObj(), 1)), "hello ann \xC3\xA9");

    reply = client("numbers")();
    EXPECT_EQ(describe(reply->params()[0]), "[int:1,str:two,[double:3.5]]");

    reply = client("record")();
    EXPECT_EQ(describe(reply->params()[0]), "{age:int:42,name:str:ann,tags:[str:a,str:b]}");

    // The parameters end at the first null argument.
    reply = client("echo")(Variant(1), Variant(), Variant(3));
    EXPECT_EQ(describe(reply->params()[0]), "[int:1]");
}

TEST_F(XmlRpcClientPython, FaultIsThrownWithItsCodeAndText)
{
    const Client client = clientFor(peer->port());
    EXPECT_VIMU_ERROR(client("fail")(), 42, "told to fail");
    // Python's own fault for an unknown method.
    const Vimu::Error e = VimuTest::thrown([&] { client("nothing")(); });
    EXPECT_EQ(e.code(), 1);
    EXPECT_NE(text(e.msg()).find("nothing"), std::string::npos) << text(e.msg());
}

TEST_F(XmlRpcClientPython, RemoteCallRunsWithoutBlocking)
{
    const Client client = clientFor(peer->port());
    const Ref<RemoteCall> call = client.call(String("add"), {Variant(1), Variant(2)});
    ASSERT_TRUE(call->wait(Vimu::Timer(kWait)));
    EXPECT_FALSE(call->isRunning());
    EXPECT_EQ(call->status().code(), 0);
    EXPECT_EQ(describe(call->result()->params()[0]), "int:3");
    EXPECT_GT(call->callTime(), 0.0);
}

TEST(XmlRpcClient, HttpErrorStatusIsTheOutcome)
{
    PythonServer peer("serve404");
    ASSERT_GT(peer.port(), 0);
    const Client client = clientFor(peer.port());
    const Vimu::Error e = VimuTest::thrown([&] { client("add")(Variant(1), Variant(2)); });
    EXPECT_EQ(e.code(), 404);
    EXPECT_NE(text(e.msg()).find("404"), std::string::npos) << text(e.msg());
}

TEST(XmlRpcClient, ServerThatNeverAnswersTimesOut)
{
    // The kernel takes the connection and the request; nobody ever reads them.
    NetTest::RawListener silent;
    Client client = clientFor(silent.port());
    client.setCallTimeout(0.5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_VIMU_ERROR(client("add")(Variant(1), Variant(2)), 6004, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));

    // Without the blocking call: still running, and no result yet.
    const Ref<RemoteCall> call = client.call(String("add"), {Variant(1)});
    EXPECT_FALSE(call->wait(Vimu::Timer(0.2)));
    EXPECT_TRUE(call->isRunning());
    EXPECT_EQ(call->status().code(), 997);
    EXPECT_VIMU_ERROR(call->result(), 997, nullptr);
}

TEST(XmlRpcClient, RefusedConnectionIsTheOutcome)
{
    int port = 0;
    {
        NetTest::RawListener gone;
        port = gone.port();
    }
    const Client client = clientFor(port);
    const Vimu::Error e = VimuTest::thrown([&] { client("add")(Variant(1), Variant(2)); });
    EXPECT_NE(e.code(), -1);
    EXPECT_NE(e.code(), 0);
    EXPECT_NE(e.code(), 997);
    EXPECT_NE(e.code(), 6004);
}

// A peer that reads the call and gives one scripted answer.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::string answer)
        : zThread([this, a = std::move(answer)] {
              const int fd = zListener.accept(kWait);
              if (fd < 0)
                  return;
              std::string got;
              while (got.find("</methodCall>") == std::string::npos) {
                  const std::string more = NetTest::readBytes(fd, 1, kWait);
                  if (more.empty())
                      break;
                  got += more;
              }
              NetTest::sendAll(fd, a);
              readAll(fd, kWait); // until the client goes
              ::close(fd);
          })
    {
    }
    ~ScriptedPeer() { zThread.join(); }
    int port() const { return zListener.port(); }

private:
    NetTest::RawListener zListener;
    std::thread zThread;
};

TEST(XmlRpcClient, RepliesThatCannotBeReadEndTheCall)
{
    struct Case {
        const char* name;
        std::string answer;
        int code;
    };
    const std::string response = "<?xml version=\"1.0\"?><methodResponse><params><param><value><int>5</int>"
                                 "</value></param></params></methodResponse>";
    const Case cases[] = {
        // Refused by the HTTP layer itself, with no callback: the exchange still ends.
        {"no Content-Length", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + response, 400},
        {"not a response",
         "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Type: text/xml\r\n\r\n<methodCall>", 6202},
        {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.answer);
        {
            const Client client = clientFor(peer.port());
            const Vimu::Error e = VimuTest::thrown([&] { client("add")(Variant(1), Variant(2)); });
            EXPECT_EQ(e.code(), c.code) << text(e.msg());
        }
    }
}

// ---- Both of ours ----

TEST(XmlRpcRoundTrip, OurClientCallsOurServer)
{
    RpcServer server;
    const Client client = clientFor(server.port());
    Ref<ResponseParser> reply = client("describe")(Variant(true), Variant("x"), Variant(2.5));
    const Vimu::TableRef table = reply->responseTable();
    ASSERT_EQ(table->size(), 3);
    EXPECT_EQ(text(table[0][0].asString()), "bool:true");
    EXPECT_EQ(text(table[1][0].asString()), "str:x");
    EXPECT_EQ(text(table[2][0].asString()), "double:2.5");
    EXPECT_VIMU_ERROR(client("fail")(), 6005, "bad shape");
}

} // namespace
