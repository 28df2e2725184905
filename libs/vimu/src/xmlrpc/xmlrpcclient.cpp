// The client side of XML-RPC: one HTTP exchange per call, each on a client thread of its
// own, and the blocking call made of it.
#include <vimu/xmlrpcnet.h>

#include <vimu/url.h>

#include <cstring>

namespace Vimu {
namespace XmlRpc {

namespace {

// The status line of a reply ("HTTP/1.0 404 Not Found"), so that an HTTP failure says more
// than its number.
String statusLine(const HttpHeaderResponse& response)
{
    const HttpHeader::Bytes& head = response.headerText();
    const char* data = head.constData();
    const int length = head.length();
    int end = 0;
    while (end < length && data[end] != '\r' && data[end] != '\n')
        ++end;
    return String(std::string(data, static_cast<std::size_t>(end)).c_str());
}

} // namespace

// ---- RemoteCall::XmlHttpClient ----

RemoteCall::XmlHttpClient::XmlHttpClient(RemoteCall* call, const Ref<HttpRequest>& request,
                                         const NetParams::Connection& params)
    : HttpClient(request, params), zCall(call)
{
}

RemoteCall::XmlHttpClient::~XmlHttpClient()
{
    // The thread calls back into this class until it has ended.
    shutdown();
}

void RemoteCall::XmlHttpClient::onSessionError(Spot, const Error& error) { zCall->setResult(error); }

void RemoteCall::XmlHttpClient::onPlugged() {}

void RemoteCall::XmlHttpClient::onUnplugged(bool)
{
    // A reply refused by the HTTP layer ends the exchange (its event set) and then drops the
    // connection: the refusal is the outcome, not the disconnect that follows it.
    if (zCall->zRequest->wait(Timer(0.0)))
        zCall->setResult(zCall->zRequest->status());
    else
        zCall->setResult(errNetConnOffline("reportDisconnected"));
}

void RemoteCall::XmlHttpClient::onResponseHeader(const Ref<HttpRequest>&) {}

void RemoteCall::XmlHttpClient::onResponseData(const Ref<HttpRequest>&, const Bytes& piece)
{
    zCall->appendBody(piece);
}

void RemoteCall::XmlHttpClient::onResponseDone(const Ref<HttpRequest>& request)
{
    // A reply that is no success (404 from a wrong path, 500 from a broken server) carries
    // no methodResponse: its status is the call's outcome, not a parse error of its body.
    const int code = request->response().statusCode();
    if (code < 200 || code > 299) {
        zCall->setResult(Error(code, statusLine(request->response())));
        return;
    }
    zCall->setResult(request->status());
}

// ---- RemoteCall ----

RemoteCall::RemoteCall(const IpAddr& server, const String& method, const std::vector<Variant>& params,
                       const NetParams::Connection& connection)
    : zResultSet(false), zStatus(errPending())
{
    const String text = RequestParser::requset(method, params);
    const Buffer<char, 1024> body(reinterpret_cast<const char*>(text.constData()), text.size().bytes());
    // The address alone has no scheme; the HTTP client wants one to know the default port.
    const Url url(String("http://") + server.asStr());
    zRequest = HttpRequest::Post(url, body);
    zRequest->setOption(String("Content-Type"), String("text/xml"));
    zClient = Ref<XmlHttpClient>(new XmlHttpClient(this, zRequest, connection));
    zClient->start();
}

RemoteCall::~RemoteCall()
{
    // The thread first: it must not reach this call while the members go.
    if (~zClient)
        zClient->shutdown();
}

bool RemoteCall::wait(const Timer& timer) const
{
    const bool ended = zRequest->wait(timer);
    if (ended)
        settle();
    return ended;
}

bool RemoteCall::isRunning() const { return zRequest->isRunning(); }

Error RemoteCall::status() const
{
    settle();
    RecuLocker hold(zLock);
    return zStatus;
}

Ref<ResponseParser> RemoteCall::result() const
{
    settle();
    RecuLocker hold(zLock);
    if (!zResultSet)
        throw errPending();
    if (zStatus.code() != Error::codeNoError)
        throw zStatus;
    return zResult;
}

double RemoteCall::callTime() const { return zRequest->callTime(); }

void RemoteCall::setResult(const Error& error) const
{
    RecuLocker hold(zLock);
    if (zResultSet)
        return;
    zResultSet = true;
    zStatus = error;
    if (error.code() != Error::codeNoError)
        return;
    try {
        Ref<ResponseParser> parser(new ResponseParser(zBody));
        zResult = parser;
        zStatus = parser->status();
    } catch (const Error& e) {
        zStatus = e;
    }
}

void RemoteCall::settle() const
{
    {
        RecuLocker hold(zLock);
        if (zResultSet)
            return;
    }
    // The event is set only after the callbacks have run, so an outcome found here was
    // reported through none of them.
    if (zRequest->wait(Timer(0.0)))
        setResult(zRequest->status());
}

void RemoteCall::appendBody(const Buffer<char, 1024>& piece)
{
    RecuLocker hold(zLock);
    zBody.append(piece.constData(), piece.length());
}

// ---- CallWrapper ----

Ref<ResponseParser> CallWrapper::operator()(const Variant& a1, const Variant& a2, const Variant& a3,
                                            const Variant& a4, const Variant& a5, const Variant& a6,
                                            const Variant& a7, const Variant& a8, const Variant& a9,
                                            const Variant& a10) const
{
    const Variant* const all[] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10};
    std::vector<Variant> params;
    for (const Variant* argument : all) {
        if (argument->isNull())
            break;
        params.push_back(*argument);
    }
    const Ref<RemoteCall> call = zClient->call(zMethod, params);
    // A server that takes the call and never answers must not hold the caller for ever.
    if (!call->wait(Timer(zClient->callTimeout())))
        throw errTimeout(String("XML-RPC call got no reply in time: ") + zMethod);
    return call->result();
}

// ---- Client ----

Client::Client(const IpAddr& server, const NetParams::Connection& params)
    : zServer(server), zParams(params), zCallTimeout(defCallTimeout)
{
}

Ref<RemoteCall> Client::call(const String& method, const std::vector<Variant>& params) const
{
    return Ref<RemoteCall>(new RemoteCall(zServer, method, params, zParams));
}

Client& Client::setCallTimeout(double seconds)
{
    if (!(seconds >= 0.0))
        throw errInvalidArgument("Bad XML-RPC call time-out");
    zCallTimeout = seconds;
    return *this;
}

} // namespace XmlRpc
} // namespace Vimu
