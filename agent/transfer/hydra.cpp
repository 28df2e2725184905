#include "transfer/hydra.h"

#include "transfer/records.h"
#include "transfer/streamrecords.h"

#include <vimu/log.h>
#include <vimu/path.h>

#include <cstdlib>
#include <cstring>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

// ---- Segment requests ----

void putSegmentRequest(Vimu::NetSendBuffer& out, std::uint32_t type, std::int64_t offset, std::uint32_t length)
{
    static const char zeros[68] = {};
    out << type << offset << length;
    out.zPutData(zeros, sizeof zeros);
}

SegmentRequest readSegmentRequest(Vimu::BufOut<1024>& in, std::int32_t segmentSize)
{
    const char* body = in.zGetData(segmentRequestSize);
    SegmentRequest request;
    std::memcpy(&request.offset, body, 8);
    std::memcpy(&request.length, body + 8, 4);
    if (segmentSize != 0 && request.offset % segmentSize != 0)
        throw Vimu::errInvalidArgument("requested offset is not aligned by segment size");
    return request;
}

// ---- HydraSegTable ----

HydraSegTable::HydraSegTable(std::int32_t segmentSize, std::int32_t window, std::int64_t committed,
                             std::int64_t fileSize)
    : zSegmentSize(segmentSize), zWindow(window), zCommitted(committed), zFileSize(fileSize)
{
    if (segmentSize <= 0)
        throw Vimu::errInvalidArgument("HydraSegTable: segment size must be positive");
}

std::int64_t HydraSegTable::committed() const
{
    Vimu::RecuLocker hold(zLock);
    return zCommitted;
}

std::int64_t HydraSegTable::count() const
{
    Vimu::RecuLocker hold(zLock);
    return static_cast<std::int64_t>(zSegs.size());
}

std::int64_t HydraSegTable::lengthOf(const Seg& seg) const
{
    const std::int64_t start = offsetOf(seg);
    return std::min<std::int64_t>(zSegmentSize, zFileSize - start);
}

HydraSegTable::Seg* HydraSegTable::zConsider(std::int32_t stream)
{
    Vimu::RecuLocker hold(zLock);
    if (static_cast<std::int64_t>(zSegs.size()) >= zWindow || zCommitted >= zFileSize)
        return nullptr;
    std::int64_t index = 0;
    if (!zSegs.empty()) {
        index = zSegs.back().index + 1;
    } else {
        if (zCommitted % zSegmentSize != 0)
            throw Vimu::errInvalidArgument(
                "HydraSegment::considerNewSegment() file start offset is not aligned to segment boundary");
        index = zCommitted / zSegmentSize;
    }
    if (index * zSegmentSize >= zFileSize)
        return nullptr;
    Seg& seg = zSegs.emplace_back();
    seg.index = index;
    seg.stream = stream;
    return &seg;
}

bool HydraSegTable::recvData(const Seg& seg, Vimu::BufOut<1024>& in, std::vector<char>& buffer, tcrypt::Crc32& crc,
                             std::uint32_t* length) const
{
    DataHead head;
    const char* block = readData(in, pc_data3, head);
    crc.go(block, head.length);
    if (crc.currenet() != head.crc)
        throw Vimu::errNetProtocolViolated("segment CRC check failed");
    if (buffer.size() + head.length > static_cast<std::size_t>(zSegmentSize))
        throw Vimu::errNetProtocolViolated("recv more than segment size");
    buffer.insert(buffer.end(), block, block + head.length);
    if (length)
        *length = head.length;
    return buffer.size() == static_cast<std::size_t>(zSegmentSize) ||
           offsetOf(seg) + static_cast<std::int64_t>(buffer.size()) >= zFileSize;
}

void HydraSegTable::complete(Seg& seg, std::vector<char>& buffer)
{
    Vimu::RecuLocker hold(zLock);
    seg.data.swap(buffer);
    seg.done = true;
}

std::vector<std::vector<char>> HydraSegTable::takeCompleted()
{
    std::vector<std::vector<char>> blocks;
    Vimu::RecuLocker hold(zLock);
    while (!zSegs.empty() && zSegs.front().done) {
        zCommitted += static_cast<std::int64_t>(zSegs.front().data.size());
        blocks.push_back(std::move(zSegs.front().data));
        zSegs.pop_front();
    }
    return blocks;
}

// ---- HydraBody ----

namespace {

std::uint32_t drawGroupId()
{
    const tcrypt::Hash random = tcrypt::Hash::fromRand();
    const std::uint32_t id = random.words[0] & 0x7FFFFFFFu;
    return id != 0 ? id : 1;
}

} // namespace

HydraBody::HydraBody(int streams, std::int32_t segmentSize, int ahead, const String& taskName,
                     const Vimu::NetParams::Thread& threadParams, const Vimu::NetParams::Connection& params)
    : Vimu::Thread(String("hy_") << Vimu::Path(taskName).fileName(true), 131072),
      zQueue(1024),
      zGroupId(drawGroupId()),
      zParams(params),
      zSegmentSize(segmentSize),
      zWindow(streams * ahead)
{
    for (int i = 0; i < streams; ++i)
        zStreams.push_back(
            std::make_unique<Vimu::NetThread>(String(threadName()) << ":" << String::number(i), threadParams));
}

HydraBody::~HydraBody() { stop(); }

void HydraBody::start(const String& address)
{
    for (int i = 0; i < streamCount(); ++i) {
        Vimu::NetThread& net = *zStreams[static_cast<std::size_t>(i)];
        const int id = net.attach(newConnection(i));
        net.connectA(id, address);
    }
    zStarted = true;
    Vimu::Thread::run();
}

void HydraBody::stop()
{
    zStopping = true;
    if (zStarted) {
        zStarted = false;
        try {
            zQueue.postMsg(Vimu::Queue::Msg(hm_stop), Vimu::Timer(10.0));
        } catch (const Error& e) {
            Vimu::printWarning(e, String("HydraBody::stop"));
            requestStop();
        }
        while (isRunning())
            waitExit(Vimu::Timer(1.0));
    }
    for (auto& stream : zStreams)
        stream->shutdown();
    zStreams.clear();
}

void HydraBody::post(const Vimu::Queue::Msg& msg)
{
    if (zStopping && msg.id() != hm_stop)
        return;
    zQueue.postMsg(msg, Vimu::Timer(10.0));
}

void HydraBody::broadcast(const Vimu::Queue::Msg& msg)
{
    for (auto& stream : zStreams)
        stream->postBroadcastMsg(msg, Vimu::Timer(10.0));
}

void HydraBody::postError(const Error& error)
{
    Vimu::Queue::Msg msg(hm_error);
    msg.dataIn() << static_cast<std::int32_t>(error.code()) << error.msg();
    try {
        post(msg);
    } catch (const Error& e) {
        Vimu::printWarning(e, String("HydraBody::postError"));
    }
}

void HydraBody::addProgress(std::int64_t bytes)
{
    zBytes += bytes;
    post(Vimu::Queue::Msg(hm_progress));
}

int HydraBody::main()
{
    for (;;) {
        Vimu::Queue::Msg msg;
        if (zQueue.waitMsg(msg, stopEvent(), Vimu::Timer(1.0)) != 1) {
            if (isStopRequested())
                return 0;
            continue;
        }
        try {
            switch (msg.id()) {
            case hm_stop:
                return 0;
            case hm_progress:
                onProgress();
                break;
            case hm_error: {
                Vimu::BufOut<128> in = msg.dataOut();
                std::int32_t code = 0;
                in >> code;
                throw Error(code, in.str());
            }
            default:
                handleHydraMsg(msg);
            }
        } catch (const Error& e) {
            try {
                onError(e);
            } catch (const Error& final) {
                return final.code();
            }
        }
    }
}

} // namespace Durnavel
