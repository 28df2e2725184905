#include "jsonrpc/jsrpcerror.h"

#include "engine/vimuqt.h"

#include <QObject>

namespace JsRpc {

int jsonRpcErrorToCode(int code)
{
    switch (code) {
    case 1:
        return Vimu::Error::codeSQLExecError;
    case 3:
    case InternalError:
        return Vimu::Error::codeNetConnOffline;
    case 6:
        return Vimu::Error::codeNetSslIOError;
    default:
        return code;
    }
}

Vimu::Error errorFromJsonRpcResponse(const QJsonRpcMessage& response, const QString& url, const QString& details)
{
    if (response.type() != QJsonRpcMessage::Error)
        return Vimu::Error();
    QString text = QObject::tr("%1 ").arg(response.errorMessage());
    if (!url.isEmpty())
        text += QObject::tr("\nUrl: %2.").arg(url);
    if (!details.isEmpty())
        text += QObject::tr(" Details: %1").arg(details);
    return Vimu::Error(jsonRpcErrorToCode(response.errorCode()), qStringToVimuString(text));
}

Vimu::Error makeJsonRpcError(const QString& text, int code, const QString& url)
{
    QString full = text;
    if (!url.isEmpty())
        full += QObject::tr("\nUrl %2.").arg(url);
    return Vimu::Error(code, qStringToVimuString(full));
}

} // namespace JsRpc
