// XML-RPC over HTTP: the client that calls a server, and the server connection that a
// service derives its handler from.
//
// A Client names a server. A blocking call takes up to ten arguments; the leading ones up
// to the first null Variant are the parameters. It waits at most the client's call time-out
// (60 s unless set) and throws the fault, the HTTP status, the network error or
// errTimeout (6004):
//
//     Vimu::XmlRpc::Client server(Vimu::IpAddr(127, 0, 0, 1, 8000), Vimu::NetParams::Connection());
//     Vimu::Ref<Vimu::XmlRpc::ResponseParser> reply = server("add")(2, 3);
//     long long sum = Vimu::XmlRpc::TemplateParam<long long>(reply.constObj(), 1);
//
// call() starts a RemoteCall and returns at once; the caller waits on it and then reads
// its result:
//
//     Vimu::Ref<Vimu::XmlRpc::RemoteCall> c = server.call("list", {Vimu::Variant("a")});
//     if (c->wait(Vimu::Timer(5.0))) reply = c->result();   // throws the call's error
//
// Each call runs on an HTTP client connection and network thread of its own ("httpClient"),
// which end when the last reference to the call goes.
//
// On the server side, ServerConnection is an HTTP server connection that takes only POST
// with a Content-Type of "text/xml...": it collects the body, reads it as a methodCall and
// sends the reply text that the subclass's onCall gives (a fault when onCall throws). GET,
// HEAD and PUT are refused with 501, and a body above the connection's limit with 413 once
// the peer has sent it (nothing of it is kept).
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/http.h>
#include <vimu/httpserver.h>
#include <vimu/netaddr.h>
#include <vimu/netparams.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>
#include <vimu/variant.h>
#include <vimu/xmlrpcmsg.h>

#include <vector>

namespace Vimu {
namespace XmlRpc {

class Client;

// One call in flight; held through Ref, never copied (its HTTP client points back at it).
class VIMU_EXPORT RemoteCall : public Abstarct {
public:
    // Collects the reply for its call; every callback runs on the client's own thread.
    class VIMU_EXPORT XmlHttpClient : public HttpClient {
    public:
        XmlHttpClient(RemoteCall* call, const Ref<HttpRequest>& request, const NetParams::Connection& params);
        ~XmlHttpClient() override;

        void onSessionError(Spot spot, const Error& error) override;
        void onPlugged() override;
        void onUnplugged(bool byPeer) override;
        void onResponseHeader(const Ref<HttpRequest>& request) override;
        void onResponseData(const Ref<HttpRequest>& request, const Bytes& piece) override;
        void onResponseDone(const Ref<HttpRequest>& request) override;

    private:
        RemoteCall* zCall;
    };

    // Posts the methodCall to the server; the call is under way when this returns.
    RemoteCall(const IpAddr& server, const String& method, const std::vector<Variant>& params,
               const NetParams::Connection& connection);
    RemoteCall(const RemoteCall&) = delete;
    RemoteCall& operator=(const RemoteCall&) = delete;
    // Ends the client's thread before anything it calls back into goes away.
    ~RemoteCall();

    // True when the HTTP exchange ended within the timer.
    bool wait(const Timer& timer) const;
    bool isRunning() const;
    // 997 while no outcome is known; 0 for a result; otherwise the fault, HTTP status or
    // network error.
    Error status() const;
    // The reply; throws errPending without an outcome and the status when it is not 0.
    Ref<ResponseParser> result() const;
    double callTime() const;

private:
    friend class XmlHttpClient;

    // Only the first outcome counts.
    void setResult(const Error& error) const;
    // An exchange can end with no callback (a reply refused with an HTTP status): its
    // request's status becomes the outcome then.
    void settle() const;
    void appendBody(const Buffer<char, 1024>& piece);

    mutable RecuSpin zLock;
    Ref<XmlHttpClient> zClient;
    Ref<HttpRequest> zRequest;
    mutable bool zResultSet;
    mutable Ref<ResponseParser> zResult;
    mutable Error zStatus;
};

// A blocking call of one method, made by Client's call operator.
class VIMU_EXPORT CallWrapper {
public:
    CallWrapper(const Client* client, const String& method) : zClient(client), zMethod(method) {}

    // The parameters are the leading arguments up to the first null one. Waits at most the
    // client's call time-out (errTimeout after it); throws as RemoteCall::result does.
    Ref<ResponseParser> operator()(const Variant& a1 = Variant(), const Variant& a2 = Variant(),
                                   const Variant& a3 = Variant(), const Variant& a4 = Variant(),
                                   const Variant& a5 = Variant(), const Variant& a6 = Variant(),
                                   const Variant& a7 = Variant(), const Variant& a8 = Variant(),
                                   const Variant& a9 = Variant(), const Variant& a10 = Variant()) const;

private:
    const Client* zClient;
    String zMethod;
};

// A server to call: its address and the connection settings of every call. Copyable.
class VIMU_EXPORT Client {
public:
    static constexpr double defCallTimeout = 60.0;

    Client(const IpAddr& server, const NetParams::Connection& params);

    // The blocking call of `method`; the client must outlive the wrapper.
    CallWrapper operator()(const char* method) const { return CallWrapper(this, String(method)); }
    // Starts a call and returns at once.
    Ref<RemoteCall> call(const String& method, const std::vector<Variant>& params) const;

    const IpAddr& server() const noexcept { return zServer; }
    const NetParams::Connection& params() const noexcept { return zParams; }
    // How long a blocking call waits for its reply; Vimu::Infinity waits for ever.
    double callTimeout() const noexcept { return zCallTimeout; }
    Client& setCallTimeout(double seconds);

private:
    IpAddr zServer;
    NetParams::Connection zParams;
    double zCallTimeout;
};

// The server side of one accepted connection; owned by its network thread. A subclass
// gives onCall (and the session callbacks of HttpConnection).
class VIMU_EXPORT ServerConnection : public HttpServerConnection, public Abstarct {
public:
    // Calls are small; a larger body is refused (413) so that a peer cannot fill our memory.
    static constexpr int defMaxBodySize = 16 * 1024 * 1024;

    // A negative limit throws errInvalidArgument.
    explicit ServerConnection(const NetParams::Connection& params, int maxBodySize = defMaxBodySize);
    ~ServerConnection() override;

    int maxBodySize() const noexcept { return zMaxBodySize; }

    void doGET(HttpHeaderRequest& request, bool headOnly) override;
    void doPOST(HttpHeaderRequest& request) override;
    void doPUT(HttpHeaderRequest& request) override;
    void doPOSTData(HttpHeaderRequest& request, const Bytes& piece) override;
    void doTick(HttpHeaderRequest& request) override;

    // The reply to a call: a whole methodResponse. A Vimu::Error thrown here goes back to
    // the caller as a fault.
    virtual String onCall(const RequestParser& call) = 0;

private:
    int zMaxBodySize;
    // The current request's body passed the limit: the rest is read and dropped.
    bool zTooLarge;
};

} // namespace XmlRpc
} // namespace Vimu
