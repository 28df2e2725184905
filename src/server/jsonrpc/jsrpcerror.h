// How a JSON-RPC answer becomes one of the program's errors.
//
// The service reports failures as JSON-RPC error responses; the HTTP layer reports its own
// (time-outs, refused connections, bodies that are no JSON-RPC) the same way. The driver
// turns each into a Vimu::Error with a program code and a translated text that names the
// server:
//
//     Vimu::Error e = JsRpc::errorFromJsonRpcResponse(answer, url, QString());
//     if (~e)
//         throw e;                   // 1 "boom" at http://h/rpc.php: 6402 "boom \nUrl: http://h/rpc.php."
//
// Only the error's message goes into the text, never its data: for a body that would not
// parse, the data is the whole body, passwords and tokens included.
#pragma once

#include "jsonrpc/qjsonrpcmessage.h"

#include <vimu/error.h>

#include <QString>

namespace JsRpc {

// 1 -> 6402, 3 and -32603 -> 6102, 6 -> 6120; any other code stays.
int jsonRpcErrorToCode(int code);
// An Error response as the program's error; any other message is no error (code 0, no text).
Vimu::Error errorFromJsonRpcResponse(const QJsonRpcMessage& response, const QString& url, const QString& details);
// The text, then "\nUrl <url>." when there is a URL.
Vimu::Error makeJsonRpcError(const QString& text, int code, const QString& url);

} // namespace JsRpc
