// HTTP/1.x messages and the client side of the network layer.
//
// HttpHeader collects a message head as it arrives on a connection, keeps its fields in a
// map whose names compare without case, and measures the body behind it (Content-Length or
// chunked). HttpHeaderRequest and HttpHeaderResponse add the request line and the status
// line. HttpConnection is the raw-stream connection that both the client and the server
// connection (<vimu/httpserver.h>) build on.
//
// A client exchange is an HttpRequest (head, body, response, status, completion event) run
// by an HttpClient, which owns a network thread of its own:
//
//     class Fetch : public Vimu::HttpClient {
//     public:
//         using HttpClient::HttpClient;
//         ~Fetch() override { shutdown(); }            // before the callbacks go away
//         void onResponseData(const Vimu::Ref<Vimu::HttpRequest>&, const Bytes& piece) override;
//         ...                                           // the other callbacks
//     };
//     auto request = Vimu::HttpRequest::Get(Vimu::Url(Vimu::String("http://127.0.0.1:8080/a?b=1")));
//     Fetch client(request, Vimu::NetParams::Connection());
//     client.start();                                   // connects and sends
//     if (request->wait(Vimu::Timer(10.0)) && request->status() == 0) ...
//
// Every callback runs on the client's thread; the one that ends an exchange runs before the
// request's event is set, so a waiter finds the outcome recorded.
#pragma once

#include <vimu/cowbuffer.h>
#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/netconnection.h>
#include <vimu/netparams.h>
#include <vimu/netthread.h>
#include <vimu/ref.h>
#include <vimu/strcompare.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>
#include <vimu/url.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace Vimu {

class NetReceiver;

class VIMU_EXPORT HttpHeader {
public:
    enum Method : int { methodNone = 0, methodGET = 1, methodHEAD = 2, methodOPTIONS = 3, methodPOST = 4, methodPUT = 5 };

    using Options = std::map<String, String, CaselessCmpPredicate>;
    using Bytes = Buffer<char, 1024>;

    // A head that grows past this without its empty line is refused (431), so a peer cannot
    // make us hold an endless head.
    static constexpr int maxHeadSize = 64 * 1024;
    // The same for one chunk-size line.
    static constexpr int maxChunkLine = 4096;

    HttpHeader();
    HttpHeader(const HttpHeader&) = default;
    HttpHeader& operator=(const HttpHeader&) = default;
    virtual ~HttpHeader();

    // Minor version: 1 for HTTP/1.1 and later, 0 for HTTP/1.0.
    int version() const noexcept { return zVersion; }
    void setVersion(int version) noexcept { zVersion = version; }
    bool wasStarted() const noexcept { return zStarted; }
    void setStatusRunning() noexcept { zStarted = true; }
    bool headerReceived() const noexcept { return zHeaderReceived; }
    bool bodyReceived() const noexcept { return zBodyReceived; }
    // Transfer-Encoding is "chunked" (any case).
    bool transferChunked() const;
    // True unless Connection is "keep-alive" (any case); a missing field means close.
    bool closeConn() const;

    const Options& opts() const noexcept { return zOptions; }
    // The field's value, else `fallback`; with a null fallback a missing field throws 400
    // "argument is not specified: " and the name.
    String opt(const String& name, const String& fallback) const;
    HttpHeader& setOption(const String& name, const String& value);
    static String lval(const Options& options, const String& name, const String& fallback);

    // Takes one line (or what has come of it) from the receiver; true once the head is
    // complete and parsed. The caller loops while bytes remain. A head past maxHeadSize
    // throws 431; a malformed one throws as parsing describes.
    bool headerIncome(NetReceiver& in);
    // How many of the receiver's unread bytes are body now; the caller takes exactly that
    // many. Chunk framing is consumed here and never counted.
    int availableBodySize(NetReceiver& in);
    // The message has no body whatever its fields say (the reply to HEAD, 204, 304): it is
    // complete with its head.
    void setNoBody() noexcept { zBodyReceived = true; }

    // The head bytes received so far.
    const Bytes& headerText() const noexcept { return zHeaderText; }

    // "name: value\r\n" for writing a head. A name that is not an HTTP token, or a CR or LF
    // in either, throws 6005: a field must never smuggle in lines of its own.
    static String fieldLine(const String& name, const String& value);
    // The date form that HTTP fields (Date, Last-Modified, Expires) require, with a two-digit
    // day: "Wed, 07 Feb 2024 09:05:03 GMT". A null stamp throws 6005.
    static String dateText(const TimeStamp& stamp);

protected:
    // Reads the parts of the first line (split at every blank); the parts are valid UTF-8.
    virtual void parseHeaderURL(const std::vector<String>& parts) = 0;

    // Whether a first line of `count` parts is acceptable.
    virtual bool firstLineParts(std::size_t count) const = 0;
    // The code of a malformed first line: a request's is the client's mistake (400).
    virtual int badFirstLineCode() const { return 1; }
    // Reads the minor version from a text holding "HTTP/"; 1 above 1.099.
    static int versionOf(const String& text);

private:
    void parseHead();

    Bytes zHeaderText;
    int zVersion;
    bool zStarted;
    bool zHeaderReceived;
    bool zBodyReceived;
    Options zOptions;
    Bytes zChunkLine;
    std::int64_t zChunkSize;
    std::int64_t zReceivedCount;
};

class VIMU_EXPORT HttpHeaderRequest : public HttpHeader {
public:
    // A request to be received (version 0 until its line says otherwise).
    HttpHeaderRequest();
    // A request to be sent (version 1).
    HttpHeaderRequest(const Url& url, Method method);

    // On a received request: the path decoded (its resource) and the query split; the
    // query values in url().args() are as sent, arg() gives them decoded.
    const Url& url() const noexcept { return zUrl; }
    Method method() const noexcept { return zMethod; }
    // The target of the request line exactly as received (for logs).
    const String& target() const noexcept { return zTarget; }
    // The query argument (name without case), decoded; else `fallback`.
    String arg(const String& name, const String& fallback) const;

    bool isCompleted() const noexcept { return zCompleted; }
    void setStatusCompleted(bool completed = true) noexcept { zCompleted = completed; }
    bool isNeedOnTickCall() const noexcept { return zNeedOnTickCall; }
    void setNeedOnTickCall(bool need) noexcept { zNeedOnTickCall = need; }
    bool isAllowedRequestQueue() const noexcept { return zAllowedRequestQueue; }
    void setAllowedRequestQueue(bool allowed) noexcept { zAllowedRequestQueue = allowed; }

    // The request-line target to send for a URL: "/" and the resource, then "?" and the
    // query as written in the URL's text. 6005 for control characters or blanks in it.
    static String requestTarget(const Url& url);

protected:
    void parseHeaderURL(const std::vector<String>& parts) override;
    bool firstLineParts(std::size_t count) const override { return count == 3; }
    int badFirstLineCode() const override { return 400; }

private:
    void parseTarget(const String& target);

    Url zUrl;
    Method zMethod;
    bool zCompleted;
    bool zNeedOnTickCall;
    bool zAllowedRequestQueue;
    Url::Args zArgs;
    String zTarget;
};

class VIMU_EXPORT HttpHeaderResponse : public HttpHeader {
public:
    HttpHeaderResponse();

    int statusCode() const noexcept { return zStatusCode; }

protected:
    void parseHeaderURL(const std::vector<String>& parts) override;
    // The reason phrase may hold blanks, or be missing after the code's blank.
    bool firstLineParts(std::size_t count) const override { return count >= 3; }

private:
    int zStatusCode;
};

// The raw-stream connection under the HTTP client and server: no packet framing, its
// lifecycle reported through three callbacks of its own.
class VIMU_EXPORT HttpConnection : public NetConnection {
public:
    ~HttpConnection() override;

    // Sends the bytes unchanged (through TLS when the session has it).
    void httpSend(const char* data, int length);
    void httpSend(const String& text);
    void httpSend(const Bytes& data) { httpSend(data.constData(), data.length()); }

    // The peer's address text, set when the connection is established.
    const String& peerName() const noexcept { return zPeerName; }

    // An error of the HTTP session; the spot is spotHttp for the HTTP layer's own errors.
    virtual void onSessionError(Spot spot, const Error& error) = 0;
    virtual void onPlugged() = 0;
    // byPeer: the peer closed.
    virtual void onUnplugged(bool byPeer) = 0;

    void onConnect(bool accepted) override;
    // After onUnplugged, a close by the peer ends the connection quietly.
    void onDisconnect(bool byPeer) override;
    void onError(Spot spot, const Error& error) override;
    void onAttach() override;
    void onDetach() override;
    void onMessage(const Queue::Msg& msg) override;
    void onExternalEvent(unsigned index) override;

protected:
    HttpConnection(const NetParams::Connection& params, bool deleteOnDetach);

private:
    String zPeerName;
};

// One client exchange, shared through Vimu::Ref between the caller and the client.
class VIMU_EXPORT HttpRequest {
public:
    HttpRequest(const Url& url, HttpHeader::Method method, const Buffer<char, 1024>& body = Buffer<char, 1024>());
    // A copy shares the completion event.
    HttpRequest(const HttpRequest& other);
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest();

    static Ref<HttpRequest> Get(const Url& url);
    static Ref<HttpRequest> Post(const Url& url, const Buffer<char, 1024>& body);

    // A field of the request head; CR or LF refused (6005) at once.
    HttpRequest& setOption(const String& name, const String& value);

    HttpHeaderRequest& request() noexcept { return zRequest; }
    const HttpHeaderRequest& request() const noexcept { return zRequest; }
    // Filled by the client's thread; read it after wait() answered true.
    HttpHeaderResponse& response() noexcept { return zResponse; }
    const HttpHeaderResponse& response() const noexcept { return zResponse; }
    const Buffer<char, 1024>& body() const noexcept { return zBody; }

    // 997 while the exchange runs, then its outcome.
    Error status() const;
    bool isRunning() const;
    bool replyReceived() const;
    // True when the exchange ended within the timer.
    bool wait(const Timer& timer) const;
    // Seconds the exchange took, or has taken so far.
    double callTime() const;

protected:
    // Only the first status counts; `signal` sets the completion event (also on later calls).
    void setStatus(const Error& status, bool signal);

private:
    friend class HttpClient;

    HttpHeaderRequest zRequest;
    HttpHeaderResponse zResponse;
    Error zStatus;
    Buffer<char, 1024> zBody;
    SyncSimpleEvent zDone;
    std::uint64_t zStartTime;
    double zCallTime;
    bool zStatusSet;
    RecuSpin zLock;
};

// Runs an exchange over one connection on a network thread of its own ("httpClient").
// The owner calls shutdown() before the object (or the subclass part) goes away, as the
// thread calls the subclass's callbacks until then.
class VIMU_EXPORT HttpClient : public HttpConnection {
public:
    // Starts the thread, attaches the client and queues the request; nothing goes out
    // before start(). A URL without a connect address throws (and the request ends with
    // that error).
    HttpClient(const Ref<HttpRequest>& first, const NetParams::Connection& params);
    ~HttpClient() override;

    // Connects to the first request's address and sends it once connected; the outcome
    // reaches the request. Called once the object is fully built: the thread calls virtual
    // operations from here on.
    void start();
    // Ends the thread (the connection with it); the client stays, without a thread.
    void shutdown();

    virtual void onResponseHeader(const Ref<HttpRequest>& request) = 0;
    virtual void onResponseData(const Ref<HttpRequest>& request, const Bytes& piece) = 0;
    virtual void onResponseDone(const Ref<HttpRequest>& request) = 0;
    // The request head without its closing empty line.
    virtual String httpHead(const HttpHeaderRequest& request, long long bodyLength);

    void onConnect(bool accepted) override;
    void onDisconnect(bool byPeer) override;
    void onError(Spot spot, const Error& error) override;
    void onRecv(NetReceiver& in) override;
    void onTick() override;

private:
    void startFront();
    Ref<HttpRequest> front();
    void popFront(const Ref<HttpRequest>& request);
    // A response head just completed: settles bodies that cannot come.
    void settleResponseHead(const Ref<HttpRequest>& request);

    RecuSpin zLock;
    NetThread zThread;
    std::deque<Ref<HttpRequest>> zQueue;
    String zAddress;
    bool zStarted;
    // Set by the destructor: the thread's last callbacks reach this class only.
    std::atomic<bool> zDying;
};

} // namespace Vimu
