// The server side of an HTTP connection: request dispatch, the common answer head, error
// answers and ticks for streamed answers.
#include <vimu/httpserver.h>

#include <vimu/datetime.h>
#include <vimu/log.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace Vimu {

namespace {

constexpr double kTickPeriod = 0.00123;

bool hasLineBreak(const String& text) { return text.contains(Char('\r')) || text.contains(Char('\n')); }

} // namespace

HttpServerConnection::HttpServerConnection(const NetParams::Connection& params) : HttpConnection(params, true) {}

HttpServerConnection::~HttpServerConnection() = default;

int HttpServerConnection::verboseLevel() const { return 0; }

void HttpServerConnection::setAllowedOrigins(const std::vector<String>& origins)
{
    for (const String& origin : origins)
        if (origin.isEmpty() || hasLineBreak(origin))
            throw Error(Error::codeInvalidArgument, String("Bad origin: ") + origin);
    zAllowedOrigins = origins;
}

String HttpServerConnection::httpHead(int minorVersion, int statusCode, const String& reason, long long contentLength,
                                      bool close)
{
    if (hasLineBreak(reason))
        throw Error(Error::codeInvalidArgument, "Bad HTTP reason text");
    char status[16];
    std::snprintf(status, sizeof status, "%03d", statusCode);
    String head("HTTP/1.");
    head << minorVersion << " " << status << " " << reason << "\r\n";
    head << "Date: " << HttpHeader::dateText(TimeStamp::now()) << "\r\n";
    head << "Allow: GET, HEAD, OPTIONS, POST, PUT\r\n";
    head << "Accept-Ranges: bytes\r\n";
    head << "Connection: " << (close ? "close" : "keep-alive") << "\r\n";
    // The answer goes to the oldest open request: requests are answered in order.
    if (!zRequests.empty() && zRequests.front().headerReceived() && !zAllowedOrigins.empty()) {
        const String origin = zRequests.front().opt(String("Origin"), String(""));
        for (const String& allowed : zAllowedOrigins) {
            if (!origin.isEmpty() && origin == allowed) {
                head << "Access-Control-Allow-Origin: " << origin << "\r\n";
                head << "Vary: Origin\r\n";
                head << "Access-Control-Allow-Methods: PUT, POST, GET\r\n";
                head << "Access-Control-Allow-Headers: Content-Type, Unid\r\n";
                break;
            }
        }
    }
    if (contentLength != -1)
        head << "Content-Length: " << contentLength << "\r\n";
    return head;
}

void HttpServerConnection::executeReq(HttpHeaderRequest& request)
{
    const int verbose = verboseLevel();
    if (verbose != 0) {
        String line("HTTP: ");
        line << static_cast<int>(request.method()) << " : " << request.target();
        printDebug(0, line);
        if (verbose > 1) {
            for (const auto& [name, value] : request.opts()) {
                String field("... ");
                field << name << ": " << (isSecretField(name) ? String("<hidden>") : value);
                printDebug(0, field);
            }
        }
    }
    request.setStatusRunning();
    switch (request.method()) {
    case HttpHeader::methodGET:
        doGET(request, false);
        break;
    case HttpHeader::methodHEAD:
        doGET(request, true);
        break;
    case HttpHeader::methodOPTIONS:
        httpSend(httpHead(request.version(), 200, String("OK"), 0, true) + String("\r\n"));
        suicide();
    case HttpHeader::methodPOST:
        doPOST(request);
        break;
    case HttpHeader::methodPUT:
        doPUT(request);
        break;
    default:
        throw Error(501, "Unsupported");
    }
}

void HttpServerConnection::sendErrorStatus(const Error& error)
{
    int code = error.code();
    if (code < 400 || code > 530)
        code = 500;
    try {
        const String answer = httpHead(0, code, String("error"), 0, true) + String("\r\n");
        shutdownTcpRecv();
        httpSend(answer);
        shutdownTcpSend();
    } catch (const Error& e) {
        // The peer may be gone already; the connection ends either way.
        printDebug(1, String("HTTP error answer not sent: ") + e.formatMsg());
    }
    suicide();
}

// Fields whose values are credentials: a verbose log must not become a way to steal them.
bool HttpServerConnection::isSecretField(const String& name) const
{
    static const char* const secrets[] = {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"};
    for (const char* secret : secrets)
        if (name.compare(String(secret), false) == 0)
            return true;
    return false;
}

double HttpServerConnection::deadlineLeft(bool& idle) const
{
    idle = false;
    if (zRequests.empty()) {
        // Waiting for the next request: the first one of a connection is a head to come.
        idle = zServedOne;
        return (zServedOne ? zIdleTimeout : zHeadTimeout) - zWaitStart.elapsedSec();
    }
    const HttpHeaderRequest& last = zRequests.back();
    if (!last.headerReceived())
        return zHeadTimeout - zWaitStart.elapsedSec();
    if (!last.bodyReceived())
        return zBodyTimeout - zLastBytes.elapsedSec();
    return Infinity;
}

void HttpServerConnection::setupOnTickTimer()
{
    double period = Infinity;
    for (const HttpHeaderRequest& request : zRequests) {
        if (request.isNeedOnTickCall()) {
            period = kTickPeriod;
            break;
        }
    }
    bool idle;
    const double left = deadlineLeft(idle);
    if (left < Infinity / 2)
        period = std::min(period, std::max(left, 0.001));
    setTickTimer(period);
}

void HttpServerConnection::stopReq(HttpHeaderRequest& request)
{
    if (request.closeConn())
        suicide();
}

void HttpServerConnection::retire(std::list<HttpHeaderRequest>::iterator it)
{
    stopReq(*it);
    zRequests.erase(it);
    zServedOne = true;
    if (zRequests.empty())
        zWaitStart.mark();
}

void HttpServerConnection::failRequest(const Error& error, int quietFrom, int quietTo)
{
    if (error.code() < quietFrom || error.code() > quietTo)
        onSessionError(spotHttp, error);
    else if (verboseLevel() > 0)
        printDebug(0, String("... ") + error.formatMsg());
    sendErrorStatus(error);
}

void HttpServerConnection::onRecv(NetReceiver& in)
{
    if (verboseLevel() > 2) {
        String line("----------- Conn ");
        line << connID() << ", recv " << in.remainSize() << " bytes";
        printDebug(0, line);
    }
    zLastBytes.mark();
    try {
        while (in) {
            if (zRequests.empty()) {
                // The head's time runs from its first byte.
                zRequests.emplace_back();
                zWaitStart.mark();
            }
            auto it = std::prev(zRequests.end());
            if (it->bodyReceived()) {
                if (!it->isAllowedRequestQueue())
                    throw Error(500, "Current request does not allow queuing");
                zRequests.emplace_back();
                it = std::prev(zRequests.end());
            }
            HttpHeaderRequest& request = *it;
            if (request.headerReceived()) {
                // Every request takes the body its head declares, whatever its method and
                // also when it is answered already: those bytes are never a request. Only
                // an open POST or PUT is given them.
                const HttpHeader::Method method = request.method();
                const bool wantsBody =
                    !request.isCompleted() && (method == HttpHeader::methodPOST || method == HttpHeader::methodPUT);
                const int n = request.availableBodySize(in);
                if (n > 0) {
                    const Bytes piece = in.partData(n);
                    if (wantsBody)
                        doPOSTData(request, piece);
                } else if (request.bodyReceived() && wantsBody) {
                    doPOSTData(request, Bytes()); // a chunked body's last chunk
                }
            } else if (request.headerIncome(in)) {
                executeReq(request);
                // An empty body is complete with the head; say so, or the request would
                // wait for bytes that never come.
                const HttpHeader::Method method = request.method();
                if (request.bodyReceived() && !request.isCompleted() &&
                    (method == HttpHeader::methodPOST || method == HttpHeader::methodPUT))
                    doPOSTData(request, Bytes());
            }
            if (request.isCompleted() && request.bodyReceived())
                retire(it);
        }
        setupOnTickTimer();
    } catch (const Error& e) {
        if (e.code() == Error::codeNetSuicide)
            throw;
        failRequest(e, 400, 530);
    }
}

void HttpServerConnection::onConnect(bool accepted)
{
    // An answer leaves as a head and a body, often two writes: with Nagle's algorithm the
    // body would wait for the client's delayed acknowledgement of the head (some 40 ms).
    InternalRef record = internal();
    if (~record)
        record.obj()->setNagle(false);
    zWaitStart.mark();
    zLastBytes.mark();
    setupOnTickTimer();
    HttpConnection::onConnect(accepted);
}

void HttpServerConnection::onDisconnect(bool byPeer)
{
    // Detaching here would delete the object under the caller's feet: leave on the next turn.
    if (NetThread* home = thread())
        home->postSessionMsg(connID(), Queue::Msg(retireMsg), Timer(0.0));
    HttpConnection::onDisconnect(byPeer);
}

void HttpServerConnection::onMessage(const Queue::Msg& msg)
{
    if (msg.id() == retireMsg)
        suicide();
    HttpConnection::onMessage(msg);
}

void HttpServerConnection::onTick()
{
    bool idle;
    if (deadlineLeft(idle) <= 0) {
        if (idle)
            suicide();
        failRequest(Error(408, "Request Timeout"), 400, 530);
    }
    try {
        for (auto it = zRequests.begin(); it != zRequests.end(); ++it) {
            if (!it->isNeedOnTickCall())
                continue;
            try {
                doTick(*it);
            } catch (const Error& e) {
                if (e.code() == Error::codeNetSuicide)
                    throw;
                if (e.code() != Error::codeNoError)
                    failRequest(e, 401, 529);
                retire(it);
                break;
            }
            if (it->isCompleted()) {
                // A body still on its way is taken by onRecv, which then lets the request go.
                if (it->bodyReceived())
                    retire(it);
                else
                    it->setNeedOnTickCall(false);
                break;
            }
        }
        setupOnTickTimer();
    } catch (const Error& e) {
        if (e.code() == Error::codeNetSuicide)
            throw;
        failRequest(e, 401, 529);
    }
}

} // namespace Vimu
