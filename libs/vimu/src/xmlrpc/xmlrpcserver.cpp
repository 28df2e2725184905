// The server side of XML-RPC: a POST-only HTTP server connection that reads each call's body
// and answers with what its subclass makes of it.
#include <vimu/xmlrpcnet.h>

namespace Vimu {
namespace XmlRpc {

ServerConnection::ServerConnection(const NetParams::Connection& params, int maxBodySize)
    : HttpServerConnection(params), zMaxBodySize(maxBodySize), zTooLarge(false)
{
    if (maxBodySize < 0)
        throw errInvalidArgument("Bad XML-RPC body limit");
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::doGET(HttpHeaderRequest&, bool) { throw Error(501, "GET is not supported for RPC"); }

void ServerConnection::doPUT(HttpHeaderRequest&) { throw Error(501, "PUT is not supported on xml-rpc port"); }

void ServerConnection::doTick(HttpHeaderRequest&) {}

void ServerConnection::doPOST(HttpHeaderRequest& request)
{
    zBody.clear();
    zTooLarge = false;
    const String type = request.opt(String("Content-Type"), String("absent"));
    if (!type.startsWith(String("text/xml"), true))
        throw Error(400, "Content-Type is invalid") << type;
    const String length = request.opt(String("Content-Length"), String(""));
    bool ok = false;
    const unsigned long long declared = length.isEmpty() ? 0 : length.asULongLong(&ok);
    if (ok && declared > static_cast<unsigned long long>(zMaxBodySize))
        zTooLarge = true;
}

void ServerConnection::doPOSTData(HttpHeaderRequest& request, const Bytes& piece)
{
    // Counted as it comes too, for chunked bodies that declare no length.
    if (!zTooLarge && static_cast<long long>(zBody.length()) + piece.length() > zMaxBodySize) {
        zTooLarge = true;
        zBody.clear();
    }
    // A body too large is read to its end and dropped, not kept: refusing it at once would
    // close on unread bytes, and the reset that follows can wipe the answer from the
    // peer's side before it reads it.
    if (!zTooLarge)
        zBody.append(piece.constData(), piece.length());
    if (!request.bodyReceived())
        return;
    if (zTooLarge) {
        zTooLarge = false;
        String limit("Request body is too large, the limit is ");
        limit << zMaxBodySize;
        throw Error(413, limit);
    }

    const RequestParser call(zBody);
    String reply;
    try {
        reply = onCall(call);
    } catch (const Error& e) {
        reply = ResponseParser::replyError(e);
    }
    String answer = httpHead(request.version(), 200, String("OK"), reply.size().bytes(), request.closeConn());
    answer << "Content-Type: text/xml; charset=UTF-8\r\n"
           << "\r\n"
           << reply;
    httpSend(answer);
    zBody.clear();
    request.setStatusCompleted();
}

} // namespace XmlRpc
} // namespace Vimu
