// JSON-RPC reply bodies as a server may send them: any bytes through message parsing and
// the HTTP reply's answer rules, after a transfer that succeeded and after one that failed.
// Nothing may crash, and every answer must be a message the caller can use: a success
// gives the body's own message or an error response, a failure always a valid message.
//
// Input: one control byte (bits 0-3: the request's id; bit 4: send a notification; bits
// 5-7: which network error the failed transfer reports), then the body.
#include "jsonrpc/qjsonrpchttpreply_p.h"
#include "jsonrpc/qjsonrpcmessage.h"

#include <QLoggingCategory>
#include <QNetworkReply>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("pellora.jsonrpc.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QJsonRpcMessage request = control & 0x10
                                        ? QJsonRpcMessage::makeNotification("n")
                                        : QJsonRpcMessage::makeRequest("queryMulti", control & 0x0F, QJsonArray{1});

    // Parsing, the accessors, comparison and the round trip of what was parsed.
    const QJsonRpcMessage parsed = QJsonRpcMessage::fromJson(body);
    (void)parsed.id();
    (void)parsed.method();
    (void)parsed.params();
    (void)parsed.result();
    (void)parsed.errorCode();
    (void)parsed.errorMessage();
    (void)parsed.errorData();
    (void)jsonRpcSummary(parsed);
    if (parsed.isValid()) {
        const QJsonRpcMessage again = QJsonRpcMessage::fromJson(parsed.toJson());
        if (again.type() != parsed.type())
            std::abort();
        (void)(again == parsed);
    }
    if (!(parsed.makeErrorResponse(1).type() == QJsonRpcMessage::Error))
        std::abort();

    const JsonRpcHttp::Answer success = JsonRpcHttp::answerFromBody(request, body);
    if (!success.response.isValid() && !success.received)
        std::abort();
    if (success.received && request.type() == QJsonRpcMessage::Request && success.response.id() != request.id())
        std::abort();

    static const int codes[] = {QNetworkReply::OperationCanceledError, QNetworkReply::ConnectionRefusedError,
                                QNetworkReply::InternalServerError, QNetworkReply::ContentNotFoundError,
                                QNetworkReply::SslHandshakeFailedError, QNetworkReply::TimeoutError,
                                QNetworkReply::ProtocolFailure, QNetworkReply::UnknownServerError};
    const int code = codes[(control >> 5) & 7];
    const JsonRpcHttp::Answer failure =
        JsonRpcHttp::answerFromFailure(request, code, QStringLiteral("transport text"), body, control & 1);
    if (!failure.response.isValid())
        std::abort();
    return 0;
}
