#include "endpoints/unknownconn.h"

#include <vimu/log.h>

#include <ctime>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

UnknownConn::UnknownConn(Acceptor& acceptor, bool fromLocalPort, KindTag kindTag)
    : zAcceptor(acceptor),
      zConnectTime(static_cast<std::int64_t>(std::time(nullptr))),
      zFromLocalPort(fromLocalPort),
      zKindTag(kindTag)
{
}

UnknownConn::~UnknownConn() = default;

AgentConnection::AgentConnection(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                                 KindTag kindTag)
    : Vimu::NetConnection(true, true, params), UnknownConn(acceptor, fromLocalPort, kindTag)
{
    if (connID() <= 1)
        throw Vimu::errLogicAlgorithm("Connection id 0 or 1 is reserved");
}

AgentConnection::~AgentConnection() = default;

void AgentConnection::sendBytes(const Vimu::NetSocket::Bytes& bytes, bool block)
{
    if (block)
        sendData(bytes);
    else
        sendDataNonBlock(bytes);
}

void AgentConnection::sendError(const Error& error, bool withMarker) noexcept
{
    try {
        try {
            RecordPacket out;
            if (putErrorRecord(out, error, withMarker))
                sendPacket(out, false);
        } catch (const Error& failure) {
            Error logged(failure);
            logged << "Send Error Info failed";
            Vimu::printDebug(1, peerText(), logged.formatMsg());
        }
    } catch (...) {
        // Nothing may leave a receive handler through here, not even a failed log line.
    }
}

void AgentConnection::dropSoon()
{
    zDropping = true;
    setTickTimer(0.001);
}

void AgentConnection::onTick()
{
    if (zDropping)
        suicide();
}

String AgentConnection::peerText() const
{
    try {
        return peerAddress().asStr();
    } catch (const Error&) {
        return String("<offline>");
    }
}

} // namespace Durnavel
