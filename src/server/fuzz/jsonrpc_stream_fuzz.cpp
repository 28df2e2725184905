// The serving side's stream as a peer may write it: any bytes, in pieces of any size,
// through the framing, the routing and the dispatch to a service with overloads, out
// parameters and variant parameters. Nothing may crash or read past the bytes, and a peer
// over the input limit is cut off.
//
// Input: one control byte (bits 0-5: the piece size less one; bits 6-7: the input limit,
// 256 bytes times 1, 4, 16 or 64), then the bytes as they arrive.
#include "jsonrpc/qjsonrpcservice.h"
#include "jsonrpc/qjsonrpcsocket.h"

#include <QIODevice>
#include <QLoggingCategory>

#include <cstdint>
#include <cstring>

namespace {

// A device fed by the fuzzer: what is fed is read, what is written is counted.
class FeedDevice : public QIODevice {
public:
    FeedDevice() { open(QIODevice::ReadWrite); }
    void feed(const QByteArray& bytes)
    {
        zIn += bytes;
        Q_EMIT readyRead();
    }
    qint64 bytesAvailable() const override { return zIn.size() + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }
    qint64 written = 0;

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(zIn.size()));
        memcpy(data, zIn.constData(), size_t(n));
        zIn.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64 size) override
    {
        written += size;
        return size;
    }

private:
    QByteArray zIn;
};

class FuzzService : public QJsonRpcService {
    Q_OBJECT
    Q_CLASSINFO("serviceName", "svc")
public Q_SLOTS:
    int add(int a, int b) { return a + b; }
    QString echo(const QString& s) { return s; }
    QString echo(const QVariant& v) { return v.toString(); }
    int count(const QVariantList& items, const QVariantMap& extra) { return int(items.size() + extra.size()); }
    double scale(double x, float y, qlonglong z, bool b) { return b ? x * y + double(z) : 0; }
    void split(const QString& in, QString& head, int& length)
    {
        head = in.left(1);
        length = int(in.size());
    }
    QJsonValue raw(const QJsonValue& v, const QStringList& names) { return names.isEmpty() ? v : QJsonValue(names.first()); }
    int kind(const QJsonRpcMessage& m) { return m.type(); }
    void nothing() {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("pellora.jsonrpc.debug=false\npellora.jsonrpc.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = (data[0] & 0x3F) + 1;
    const qint64 limit = qint64(256) << (2 * (data[0] >> 6));
    FeedDevice device;
    QJsonRpcServiceSocket socket(&device);
    socket.setInputBufferLimit(limit);
    socket.addService(new FuzzService);
    // A peer cut off over the limit has its device closed: nothing more is read.
    for (size_t at = 1; at < size && device.isOpen(); at += size_t(piece)) {
        const qsizetype n = qsizetype(qMin(size - at, size_t(piece)));
        device.feed(QByteArray(reinterpret_cast<const char*>(data + at), n));
    }
    return 0;
}

#include "jsonrpc_stream_fuzz.moc"
