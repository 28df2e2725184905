// Client exchanges: the request record that callers wait on, and the client connection that
// runs it on a network thread of its own.
#include <vimu/http.h>

#include <vimu/netsend.h>

namespace Vimu {

namespace {

const char* methodWord(int method)
{
    static const char* const words[] = {"GET", "HEAD", "OPTIONS", "POST", "PUT"};
    return method >= 1 && method <= 5 ? words[method - 1] : nullptr;
}

} // namespace

// ---- HttpRequest ----

HttpRequest::HttpRequest(const Url& url, HttpHeader::Method method, const Buffer<char, 1024>& body)
    : zRequest(url, method),
      zStatus(errPending()),
      zBody(body),
      zDone(false),
      zStartTime(Timer::tick()),
      zCallTime(0.0),
      zStatusSet(false)
{
}

HttpRequest::HttpRequest(const HttpRequest& other)
    : zRequest(other.zRequest),
      zResponse(other.zResponse),
      zStatus(other.status()),
      zBody(other.zBody),
      zDone(other.zDone),
      zStartTime(other.zStartTime),
      zCallTime(other.zCallTime),
      zStatusSet(other.zStatusSet)
{
}

HttpRequest::~HttpRequest() = default;

Ref<HttpRequest> HttpRequest::Get(const Url& url) { return Ref<HttpRequest>(new HttpRequest(url, HttpHeader::methodGET)); }

Ref<HttpRequest> HttpRequest::Post(const Url& url, const Buffer<char, 1024>& body)
{
    return Ref<HttpRequest>(new HttpRequest(url, HttpHeader::methodPOST, body));
}

HttpRequest& HttpRequest::setOption(const String& name, const String& value)
{
    // Refused here already, so the caller learns it before anything goes out.
    HttpHeader::fieldLine(name, value);
    zRequest.setOption(name, value);
    return *this;
}

Error HttpRequest::status() const
{
    RecuLocker hold(zLock);
    return zStatus;
}

bool HttpRequest::isRunning() const { return status().code() == Error::codePending; }

bool HttpRequest::replyReceived() const { return zResponse.bodyReceived(); }

bool HttpRequest::wait(const Timer& timer) const { return zDone.wait(timer); }

double HttpRequest::callTime() const
{
    RecuLocker hold(zLock);
    if (zStatusSet)
        return zCallTime;
    return double(Timer::tick() - zStartTime) / double(Timer::ticksInSec());
}

void HttpRequest::setStatus(const Error& status, bool signal)
{
    {
        RecuLocker hold(zLock);
        if (!zStatusSet) {
            zStatus = status;
            zStatusSet = true;
            zCallTime = double(Timer::tick() - zStartTime) / double(Timer::ticksInSec());
        }
    }
    if (signal)
        zDone.set();
}

// ---- HttpClient ----

HttpClient::HttpClient(const Ref<HttpRequest>& first, const NetParams::Connection& params)
    : HttpConnection(params, false), zThread(String("httpClient"), NetParams::Thread()), zStarted(false), zDying(false)
{
    try {
        zAddress = first->request().url().connectAddress();
    } catch (const Error& e) {
        first->setStatus(e, true);
        throw;
    }
    zQueue.push_back(first);
    zThread.attach(this);
}

HttpClient::~HttpClient()
{
    // The subclass is gone by now: its callbacks must not be reached while the thread
    // takes the connection down.
    zDying.store(true);
    shutdown();
}

void HttpClient::start()
{
    {
        RecuLocker hold(zLock);
        if (zStarted)
            return;
        zStarted = true;
    }
    zThread.connectA(connID(), zAddress);
}

void HttpClient::shutdown() { zThread.shutdown(); }

String HttpClient::httpHead(const HttpHeaderRequest& request, long long bodyLength)
{
    const char* word = methodWord(request.method());
    if (!word)
        throw Error(Error::codeInvalidArgument, "wrong method");
    // Joined, not placed: a target may hold "%1" of its own.
    String head(word);
    head << " " << HttpHeaderRequest::requestTarget(request.url()) << " HTTP/1." << request.version() << "\r\n";
    head << HttpHeader::fieldLine(String("Host"), request.url().host());
    head << "User-Agent: Vimu client\r\n";
    head << "Accept: */*\r\n";
    head << "Accept-Charset: utf-8\r\n";
    head << "Connection: " << (request.version() == 1 ? "keep-alive" : "close") << "\r\n";
    if (bodyLength >= 0)
        head << "Content-Length: " << bodyLength << "\r\n";
    for (const auto& [name, value] : request.opts())
        head << HttpHeader::fieldLine(name, value);
    return head;
}

Ref<HttpRequest> HttpClient::front()
{
    RecuLocker hold(zLock);
    return zQueue.empty() ? Ref<HttpRequest>() : zQueue.front();
}

void HttpClient::popFront(const Ref<HttpRequest>& request)
{
    RecuLocker hold(zLock);
    if (!zQueue.empty() && zQueue.front().constObj() == request.constObj())
        zQueue.pop_front();
}

void HttpClient::startFront()
{
    RecuLocker hold(zLock);
    if (zQueue.empty())
        return;
    Ref<HttpRequest> request = zQueue.front();
    if (request->zRequest.wasStarted())
        return;
    try {
        String head = httpHead(request->zRequest, request->zBody.length());
        head << "\r\n";
        httpSend(head);
        if (!request->zBody.isEmpty())
            httpSend(request->zBody);
        request->zRequest.setStatusRunning();
    } catch (const Error& e) {
        request->setStatus(e, true);
    }
}

void HttpClient::settleResponseHead(const Ref<HttpRequest>& request)
{
    HttpHeaderResponse& response = request->zResponse;
    const int code = response.statusCode();
    if (code >= 100 && code < 200) {
        // An interim answer; the real one follows on the same stream.
        response = HttpHeaderResponse();
        return;
    }
    // These answers never carry a body, whatever their length field says.
    if (request->zRequest.method() == HttpHeader::methodHEAD || code == 204 || code == 304)
        response.setNoBody();
    if (!zDying.load())
        onResponseHeader(request);
}

void HttpClient::onConnect(bool accepted)
{
    if (zDying.load())
        return;
    HttpConnection::onConnect(accepted);
    startFront();
}

void HttpClient::onRecv(NetReceiver& in)
{
    try {
        while (in) {
            const Ref<HttpRequest> request = front();
            if (!request)
                throw errNetProtocolViolated("Data without request");
            HttpHeaderResponse& response = request->zResponse;
            if (!response.headerReceived()) {
                if (response.headerIncome(in))
                    settleResponseHead(request);
            } else {
                const int n = response.availableBodySize(in);
                if (n > 0) {
                    const Bytes piece = in.partData(n);
                    if (!zDying.load())
                        onResponseData(request, piece);
                }
            }
            if (response.headerReceived() && response.bodyReceived()) {
                popFront(request);
                request->setStatus(Error(), false);
                if (!zDying.load())
                    onResponseDone(request);
                request->zDone.set();
            }
        }
    } catch (const Error& e) {
        const Ref<HttpRequest> request = front();
        if (~request) {
            popFront(request);
            request->setStatus(e, false);
        }
        // A reply refused with an HTTP status stays in the request alone.
        if ((e.code() < 400 || e.code() > 530) && e.code() != Error::codeNetSuicide && !zDying.load())
            onSessionError(spotHttp, e);
        if (~request)
            request->zDone.set();
        if (e.code() == Error::codeNetSuicide)
            throw;
        throw Error(Error::codeNoError);
    }
}

void HttpClient::onDisconnect(bool byPeer)
{
    const Ref<HttpRequest> request = front();
    if (~request)
        request->setStatus(byPeer ? Error(Error::codeNetConnOffline, "Server closed connection")
                                  : Error(Error::codeNetSuicide, "Client closed connection"),
                           false);
    if (!zDying.load())
        onUnplugged(byPeer);
    if (~request)
        request->zDone.set();
    if (byPeer)
        throw Error(Error::codeNoError);
    startFront();
}

void HttpClient::onError(Spot spot, const Error& error)
{
    const Ref<HttpRequest> request = front();
    if (~request)
        request->setStatus(error, false);
    if (!zDying.load())
        onSessionError(spot, error);
    if (~request)
        request->zDone.set();
    startFront();
}

void HttpClient::onTick() {}

} // namespace Vimu
