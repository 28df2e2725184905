// The XML-RPC service of the storage agent on its "rpc" gate: 42 methods over the storage
// roots (listings, status, tags, file operations, versions, search), the catalog (resolve,
// import, delete, quotas) and the transfer managers. Every call is refused with 408
// "Server is not started up" until the initial scans of all roots are done.
//
// The gate listens on the local interface by default. Browsers are told of no origin, and
// a request that comes from this machine must name this machine in its Host line, so that
// a web page cannot reach the service through a name of its own (DNS rebinding).
#pragma once

#include <vimu/netacceptor.h>
#include <vimu/string.h>
#include <vimu/xmlrpcnet.h>

namespace Durnavel {

class Acceptor;

class Rpc : public Vimu::XmlRpc::ServerConnection {
public:
    Rpc(Acceptor& acceptor, const Vimu::NetParams::Connection& params);

    void onSessionError(Spot spot, const Vimu::Error& error) override;
    void onPlugged() override;
    void onUnplugged(bool byPeer) override;
    void doPOST(Vimu::HttpHeaderRequest& request) override;
    Vimu::String onCall(const Vimu::XmlRpc::RequestParser& call) override;

private:
    Acceptor& zAcceptor;
};

class RpcPort : public Vimu::NetInstantAcceptorPort {
public:
    explicit RpcPort(Acceptor& owner);
    Vimu::NetConnection* createConnection(const Vimu::NetParams::Connection& params) override;
    void onError(Spot spot, const Vimu::Error& error) override;

private:
    Acceptor& zOwner;
};

// One call: the reply text, or the method's error thrown (a fault for the client). `peer`
// names the caller in the task actions it posts.
Vimu::String rpcCall(Acceptor& acceptor, const Vimu::XmlRpc::RequestParser& call, const Vimu::String& peer);

// True for a Host line value that names this machine ("localhost", 127.x.x.x, [::1]), with
// or without a port.
bool isLoopbackHost(const Vimu::String& host);

} // namespace Durnavel
