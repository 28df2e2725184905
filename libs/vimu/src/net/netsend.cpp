#include <vimu/netsend.h>

#include <vimu/netconnection.h>
#include <vimu/netthread.h>

namespace Vimu {

// ---- NetSendBuffer ----

NetSendBuffer::NetSendBuffer() : zWriter(zBuffer)
{
    reset();
}

NetSendBuffer::NetSendBuffer(const NetSendBuffer& other) : zBuffer(other.zBuffer), zWriter(zBuffer) {}

NetSendBuffer& NetSendBuffer::operator=(const NetSendBuffer& other)
{
    zBuffer = other.zBuffer;
    zWriter = BufIn<1024>(zBuffer);
    return *this;
}

void NetSendBuffer::reset()
{
    static const char reserved[reservedBytes] = {};
    zWriter.endArray();
    zBuffer.clear();
    zBuffer.append(reserved, reservedBytes);
}

// ---- NetSender ----

NetSender::NetSender(NetConnection* connection, int fence) : zFence(fence), zConnection(connection) {}

void NetSender::send()
{
    if (size() <= 0)
        return;
    if (!zConnection)
        throw errNetConnOffline("sendData: !intern");
    zConnection->sendData(buffer());
    reset();
}

void NetSender::sendNonBlock()
{
    if (size() <= 0)
        return;
    if (!zConnection)
        throw errNetConnOffline("sendDataNonBlock: !intern");
    zConnection->sendDataNonBlock(buffer());
    reset();
}

bool NetSender::setFence()
{
    if (size() <= zFence)
        return false;
    send();
    return true;
}

// ---- NetUdpSender ----

NetUdpSender::NetUdpSender(NetDatagram* datagram) : zDatagram(datagram) {}

void NetUdpSender::send(const IpAddr& destination)
{
    if (size() <= 0)
        return;
    if (!zDatagram)
        throw errNetConnOffline("sendData: !zInternal");
    zDatagram->sendData(destination, buffer());
    reset();
}

void NetUdpSender::sendNonBlock(const IpAddr& destination)
{
    if (size() <= 0)
        return;
    if (!zDatagram)
        throw errNetConnOffline("sendDataNonBlock: !zInternal");
    zDatagram->sendDataNonBlock(destination, buffer());
    reset();
}

// ---- Posters ----

NetMultiPoster::NetMultiPoster(int msgType, double timeoutSeconds) : zMsgType(msgType), zTimeout(timeoutSeconds) {}

Queue::Msg NetMultiPoster::message() const
{
    Queue::Msg msg(zMsgType);
    msg.data().append(buffer().constData(), buffer().length());
    return msg;
}

void NetMultiPoster::postTo(NetThread* thread, int connID) const
{
    if (thread)
        thread->postSessionMsg(connID, message(), Timer(zTimeout));
}

void NetMultiPoster::sendTo(NetThread* thread, int connID) const
{
    if (thread)
        thread->sendSessionMsg(connID, message(), Timer(zTimeout));
}

NetPoster::NetPoster(int msgType, NetThread* thread, int connID, int fence, double timeoutSeconds)
    : NetMultiPoster(msgType, timeoutSeconds), zFence(fence), zThread(thread), zConnID(connID)
{
}

void NetPoster::post(bool resetAfter)
{
    postTo(zThread, zConnID);
    if (resetAfter)
        reset();
}

void NetPoster::send(bool resetAfter)
{
    sendTo(zThread, zConnID);
    if (resetAfter)
        reset();
}

bool NetPoster::setFence()
{
    if (size() <= zFence)
        return false;
    post(true);
    return true;
}

// ---- NetReceiver ----

Buffer<char, 1024> NetReceiver::copyData() const
{
    const Buffer<char, 1024>* source = data();
    return Buffer<char, 1024>(source->constData(), source->length());
}

} // namespace Vimu
