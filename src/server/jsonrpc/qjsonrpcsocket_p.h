// The stream socket's private part and its framing of a byte stream into JSON documents.
#pragma once

#include "jsonrpc/qjsonrpcabstractsocket_p.h"
#include "jsonrpc/qjsonrpcmessage.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QPointer>

class QJsonRpcServiceReply;
class QJsonRpcSocket;

// Finds where the first JSON document of a buffer ends: bytes up to the first "{" or "["
// are skipped, brackets of the opening kind are counted outside strings, and a backslash
// steps over the next byte. It resumes where the last scan stopped, so a message that
// trickles in is looked at once, not once per read.
class JsonStreamFramer {
public:
    // The length of the first document, closing bracket included, or -1 while incomplete.
    qsizetype scan(const QByteArray& buffer);
    // After the caller removed a document from the front of the buffer (or cleared it).
    void reset() { *this = JsonStreamFramer(); }

private:
    qsizetype zPos = 0;
    int zDepth = 0;
    char zOpen = 0;
    char zClose = 0;
    bool zInString = false;
    bool zEscaped = false;
};

class QJsonRpcSocketPrivate : public QJsonRpcAbstractSocketPrivate {
public:
    static constexpr qint64 defaultInputBufferLimit = qint64(64) << 20;

    explicit QJsonRpcSocketPrivate(QIODevice* device) : device(device) {}

    virtual void _q_processIncomingData();
    // Ends a peer that overflowed the input buffer.
    void cutOff();
    void finishReply(QJsonRpcServiceReply* reply, const QJsonRpcMessage& response);

    QPointer<QIODevice> device;
    QByteArray inputBuffer;
    JsonStreamFramer framer;
    qint64 inputBufferLimit = defaultInputBufferLimit;
    QHash<int, QPointer<QJsonRpcServiceReply>> pendingReplies;
    QJsonRpcSocket* owner = nullptr;
};
