// Building outgoing network messages and reading incoming ones.
//
// Every sender and poster keeps its bytes as a NetSendBuffer: 8 reserved bytes, then the
// payload written through the value writer (Vimu::BufIn). The reserved bytes are where the
// frame header is written in place when the data goes out, so a message is never copied to
// be framed.
//
//   - NetSender / NetUdpSender write to a connection / datagram endpoint on the calling
//     thread;
//   - NetPoster / NetMultiPoster queue the bytes as a session message for a connection's
//     home thread, whose onMessage usually writes them out (the message keeps the reserved
//     bytes, so it can go straight to NetConnection::sendData);
//   - NetReceiver reads values out of one received payload, within onRecv.
//
//     Vimu::NetSender out(connection, 4096);   // flushes in batches of just over 4 KiB
//     for (const Row& row : rows) {
//         out << row.id << row.name;
//         out.setFence();
//     }
//     out.send();                               // the rest
//
// None of these types is locked: one belongs to one thread at a time.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/cowbuffer.h>
#include <vimu/global.h>
#include <vimu/netaddr.h>
#include <vimu/queue.h>
#include <vimu/string.h>

namespace Vimu {

class NetConnection;
class NetDatagram;
class NetThread;

class VIMU_EXPORT NetSendBuffer {
public:
    using Bytes = Buffer<char, 1024>;
    // Bytes in front of every payload, where the frame header goes.
    static constexpr int reservedBytes = 8;

    // Payload bytes, after the reserved 8.
    int size() const noexcept { return zBuffer.length() - reservedBytes; }
    // Drops the payload; the reserved bytes stay.
    void reset();
    void zResetDataBlock() { reset(); }

    // The whole buffer, reserved bytes included.
    const Bytes& buffer() const noexcept { return zBuffer; }
    BufIn<1024>& writer() noexcept { return zWriter; }

    template <typename V> NetSendBuffer& operator<<(const V& value)
    {
        zWriter << value;
        return *this;
    }
    NetSendBuffer& putStr(const String& text, bool zeroTerminated = true)
    {
        zWriter.putStr(text, zeroTerminated);
        return *this;
    }
    NetSendBuffer& putString(const String& text, bool zeroTerminated = false)
    {
        zWriter.putString(text, zeroTerminated);
        return *this;
    }
    NetSendBuffer& putError(const Error& error)
    {
        zWriter.putError(error);
        return *this;
    }
    void endArray() { zWriter.endArray(); }
    void zPutData(const void* source, int n) { zWriter.zPutData(source, n); }

protected:
    NetSendBuffer();
    // A copy has its own buffer (sharing the bytes until either writes) and its own writer.
    NetSendBuffer(const NetSendBuffer& other);
    NetSendBuffer& operator=(const NetSendBuffer& other);
    ~NetSendBuffer() = default;

    Bytes& bytes() noexcept { return zBuffer; }

private:
    Bytes zBuffer;
    BufIn<1024> zWriter;
};

// Writes to a connection on the calling thread: framed when the connection has the packet
// prefix, raw otherwise, blocking up to the connection's send time-out.
class VIMU_EXPORT NetSender : public NetSendBuffer {
public:
    NetSender(NetConnection* connection, int fence = 0);

    // Nothing for an empty payload; after a successful send the payload is empty. A failure
    // keeps the unsent bytes.
    void send();
    void sendNonBlock();
    // Sends when the payload has grown past the fence: true when it did.
    bool setFence();

    int fence() const noexcept { return zFence; }
    NetConnection* connection() const noexcept { return zConnection; }

private:
    int zFence;
    NetConnection* zConnection;
};

class VIMU_EXPORT NetUdpSender : public NetSendBuffer {
public:
    explicit NetUdpSender(NetDatagram* datagram);

    // One datagram to destination; nothing for an empty payload.
    void send(const IpAddr& destination);
    void sendNonBlock(const IpAddr& destination);

private:
    NetDatagram* zDatagram;
};

// Queues the same bytes for any number of connections; the buffer is never reset by it.
class VIMU_EXPORT NetMultiPoster : public NetSendBuffer {
public:
    NetMultiPoster(int msgType, double timeoutSeconds);

    // A new message of the poster's type carrying a copy of the whole buffer, reserved bytes
    // included.
    Queue::Msg message() const;
    // Posts message() to the connection; a null thread, a full queue or a stopping thread
    // drops it.
    void postTo(NetThread* thread, int connID) const;
    // Delivers and raises the answer's error.
    void sendTo(NetThread* thread, int connID) const;

    int msgType() const noexcept { return zMsgType; }
    double timeout() const noexcept { return zTimeout; }

private:
    int zMsgType;
    double zTimeout;
};

// Queues bytes for one connection, flushing in batches past the fence.
class VIMU_EXPORT NetPoster : public NetMultiPoster {
public:
    NetPoster(int msgType, NetThread* thread, int connID, int fence, double timeoutSeconds);

    void post(bool resetAfter = true);
    // Raises the answer's error; the buffer is then kept.
    void send(bool resetAfter = true);
    // Posts (and resets) when the payload has grown past the fence: true when it did.
    bool setFence();

    NetThread* thread() const noexcept { return zThread; }
    int connID() const noexcept { return zConnID; }

private:
    int zFence;
    NetThread* zThread;
    int zConnID;
};

// Reads one received payload; valid only within the onRecv call that received it.
// Reading past its end raises errNetProtocolViolated (6106).
class VIMU_EXPORT NetReceiver : public BufOut<1024> {
public:
    explicit NetReceiver(const Buffer<char, 1024>& data) : BufOut<1024>(data) {}
    NetReceiver(const Buffer<char, 1024>&&) = delete;

    // A private copy of the whole payload, to keep beyond onRecv.
    Buffer<char, 1024> copyData() const;
};

} // namespace Vimu
