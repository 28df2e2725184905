// Vimu::HttpServerConnection: the server side of one accepted HTTP connection.
//
// The connection reads request heads from the stream, dispatches each request by method to
// the subclass (doGET, doPOST, doPUT, with the body in pieces through doPOSTData), answers
// OPTIONS itself and turns failures into an error answer that closes the connection. A
// subclass builds its answers with httpHead, adds its own fields and the empty line, sends
// them with httpSend and marks the request completed:
//
//     class Hello : public Vimu::HttpServerConnection {
//     public:
//         using HttpServerConnection::HttpServerConnection;
//         void doGET(Vimu::HttpHeaderRequest& r, bool headOnly) override
//         {
//             httpSend(httpHead(r.version(), 200, "OK", 5, r.closeConn()) + "\r\n");
//             if (!headOnly)
//                 httpSend("hello", 5);
//             r.setStatusCompleted();
//         }
//         ...
//     };
//
// Requests are served strictly in order; a completed one leaves the list, and the
// connection closes when its client asked for that. A request that streams its answer asks
// for doTick calls (setNeedOnTickCall), which come every 0.00123 s on the connection's own
// thread.
//
// Cross-origin lines are written only for the origins given to setAllowedOrigins: the
// request's Origin is echoed when it is one of them, and nothing is said to other pages.
#pragma once

#include <vimu/global.h>
#include <vimu/http.h>

#include <list>
#include <vector>

namespace Vimu {

class VIMU_EXPORT HttpServerConnection : public HttpConnection {
public:
    // Owned by its network thread (deleteOnDetach).
    explicit HttpServerConnection(const NetParams::Connection& params);
    ~HttpServerConnection() override;

    // The common answer head, without its closing empty line; a contentLength of -1 writes
    // no Content-Length.
    virtual String httpHead(int minorVersion, int statusCode, const String& reason, long long contentLength, bool close);
    virtual void doGET(HttpHeaderRequest& request, bool headOnly) = 0;
    // The head of a POST is complete; the body follows through doPOSTData.
    virtual void doPOST(HttpHeaderRequest& request) = 0;
    virtual void doPUT(HttpHeaderRequest& request) = 0;
    // One piece of the body. The piece that completes it comes with bodyReceived() set; a
    // body that ends without bytes of its own (empty, or a chunked body's last chunk)
    // gets an empty piece.
    virtual void doPOSTData(HttpHeaderRequest& request, const Bytes& piece) = 0;
    virtual void doTick(HttpHeaderRequest& request) = 0;
    // Above 0 requests are logged, above 1 their fields (secrets masked), above 2 the
    // received byte counts.
    virtual int verboseLevel() const;
    // A field whose value the request trace masks: the credential fields here; a subclass
    // adds the fields that carry its own secrets.
    virtual bool isSecretField(const String& name) const;

    // Dispatches a request whose head is complete.
    void executeReq(HttpHeaderRequest& request);
    // Answers the error with its status (500 outside 400-530) and ends the connection.
    [[noreturn]] void sendErrorStatus(const Error& error);
    void setupOnTickTimer();
    // Ends the connection when the request asked to close.
    void stopReq(HttpHeaderRequest& request);

    // How long a peer may take: for a request head from its first byte (and a new
    // connection for its first head), between two pieces of a body, and with nothing to
    // say between requests. A late head or body is answered 408, an idle connection closed.
    static constexpr double defHeadTimeout = 30.0;
    static constexpr double defBodyTimeout = 60.0;
    static constexpr double defIdleTimeout = 75.0;
    void setDeadlines(double head, double body, double idle) noexcept
    {
        zHeadTimeout = head;
        zBodyTimeout = body;
        zIdleTimeout = idle;
    }

    // Origins (e.g. "https://app.example") whose pages may read the answers; none by default.
    void setAllowedOrigins(const std::vector<String>& origins);
    const std::vector<String>& allowedOrigins() const noexcept { return zAllowedOrigins; }

    void onRecv(NetReceiver& in) override;
    void onTick() override;
    // Starts the wait for the first request.
    void onConnect(bool accepted) override;
    // An accepted connection is never brought back on line: once off line it leaves its
    // thread, which deletes it.
    void onDisconnect(bool byPeer) override;
    // Subclasses that take messages of their own pass the others on to this one.
    void onMessage(const Queue::Msg& msg) override;

    // The message type a connection posts itself to leave its thread.
    static constexpr int retireMsg = 0x48545450;

protected:
    // The requests in progress, oldest first.
    std::list<HttpHeaderRequest>& requests() noexcept { return zRequests; }

private:
    // Logs or reports an error met while serving, then answers it.
    [[noreturn]] void failRequest(const Error& error, int quietFrom, int quietTo);
    // A request is done: close, or let it go.
    void retire(std::list<HttpHeaderRequest>::iterator it);

    // Seconds left to the deadline that applies now (Infinity: none), and whether it is an
    // idle one; see setDeadlines.
    double deadlineLeft(bool& idle) const;

    std::list<HttpHeaderRequest> zRequests;
    std::vector<String> zAllowedOrigins;
    double zHeadTimeout = defHeadTimeout;
    double zBodyTimeout = defBodyTimeout;
    double zIdleTimeout = defIdleTimeout;
    // Since the last bytes came in; since the connection began to wait for a request (or its
    // head began); whether any request was served.
    Timer zLastBytes;
    Timer zWaitStart;
    bool zServedOne = false;
};

} // namespace Vimu
