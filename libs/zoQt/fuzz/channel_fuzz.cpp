// The channel's incoming step: a text message of the page to a JSON object, and the object
// to a command.
#include "zowebsocket.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QJsonObject message;
    if (!WebSocketTransport::parseMessage(text, message))
        return 0;
    QString method;
    QVariant params;
    const bool command = ZoQWebSocketServer::commandFromMessage(message, method, params);
    // A command is exactly a non-empty object with a method.
    if (command != (!message.isEmpty() && message.contains(QLatin1String("method"))))
        std::abort();
    return 0;
}
