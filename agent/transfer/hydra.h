// Multi-stream transfers: a file cut into fixed-size segments that several stream
// connections, each on its own network thread, carry at once.
//
// HydraSegTable is the receiving side's table: it hands segments out in strictly increasing
// order to whichever stream asks first, at most `window` at a time (complete segments that
// wait for release included), and releases the complete ones at its front in file order:
//
//     HydraSegTable table(524288, 12, startOffset, fileSize);
//     HydraSegTable::Seg* seg = HydraSegment(table).considerNewSegment(stream);
//     ... bool done = table.recvData(*seg, in, buffer, crc); ... table.complete(*seg, buffer);
//     for (auto& block : table.takeCompleted()) write(block);   // in file order
//
// HydraBody is the thread-and-streams frame of a multi-stream run: one network thread per
// stream, a queue read by its own thread, and the stream-group id every stream sends so the
// serving agent knows which connections belong together.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/error.h>
#include <vimu/netconnection.h>
#include <vimu/netparams.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>
#include <vimu/queue.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>
#include <vimu/thread.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Durnavel {

inline constexpr int segmentRequestSize = 80;

// Appends a segment request (type 2 on download links, 103 on upload links).
void putSegmentRequest(Vimu::NetSendBuffer& out, std::uint32_t type, std::int64_t offset, std::uint32_t length);

struct SegmentRequest {
    std::int64_t offset = 0;
    std::uint32_t length = 0;
};
// Reads a segment request body; with a segment size other than 0 an offset off a segment
// boundary is errInvalidArgument "requested offset is not aligned by segment size".
SegmentRequest readSegmentRequest(Vimu::BufOut<1024>& in, std::int32_t segmentSize);

class HydraSegTable {
public:
    struct Seg {
        std::int64_t index = 0;
        std::int32_t stream = 0;
        std::vector<char> data;
        bool done = false;
    };

    // `committed` is where release starts: the transfer's start offset.
    HydraSegTable(std::int32_t segmentSize, std::int32_t window, std::int64_t committed, std::int64_t fileSize);

    const Vimu::RecuSpin& lock() const { return zLock; }
    std::int32_t segmentSize() const { return zSegmentSize; }
    std::int32_t window() const { return zWindow; }
    std::int64_t fileSize() const { return zFileSize; }
    std::int64_t committed() const;
    // Segments handed out and not yet released.
    std::int64_t count() const;
    std::int64_t offsetOf(const Seg& seg) const { return seg.index * zSegmentSize; }
    // The bytes of the segment: the segment size, less at the end of the file.
    std::int64_t lengthOf(const Seg& seg) const;

    // Reads one pc_data3 body (type already read) into `buffer`, feeding `crc`: true once
    // the segment is whole. 6106 "segment CRC check failed", "recv more than segment size".
    bool recvData(const Seg& seg, Vimu::BufOut<1024>& in, std::vector<char>& buffer, tcrypt::Crc32& crc,
                  std::uint32_t* length = nullptr) const;
    // Hands the whole segment's bytes to the table.
    void complete(Seg& seg, std::vector<char>& buffer);
    // The complete segments at the front, in order, removed; committed grows by their
    // lengths.
    std::vector<std::vector<char>> takeCompleted();

private:
    friend class HydraSegment;
    Seg* zConsider(std::int32_t stream);

    std::list<Seg> zSegs;
    std::int32_t zSegmentSize;
    std::int32_t zWindow;
    Vimu::RecuSpin zLock;
    std::int64_t zCommitted;
    std::int64_t zFileSize;
};

// Holds the table's lock while it lives.
class HydraSegment {
public:
    explicit HydraSegment(HydraSegTable& table) : zTable(table), zHold(table.lock()) {}
    // The next segment for the stream, or null when the window is full or the file is
    // handed out. errInvalidArgument when the table starts off a segment boundary.
    HydraSegTable::Seg* considerNewSegment(std::int32_t stream) { return zTable.zConsider(stream); }

private:
    HydraSegTable& zTable;
    Vimu::RecuLocker zHold;
};

// Message kinds of a HydraBody; a run's own kinds start at 5.
enum HydraMessage : int {
    hm_stop = 0,
    hm_newSegment = 1,
    hm_progress = 2,
    hm_error = 3
};

class HydraBody : public Vimu::Thread {
public:
    // `taskName`'s last component names the threads: "hy_a.mov", streams "hy_a.mov:0".
    HydraBody(int streams, std::int32_t segmentSize, int ahead, const Vimu::String& taskName,
              const Vimu::NetParams::Thread& threadParams, const Vimu::NetParams::Connection& params);
    // The concrete run stops the body in its own destructor, before its parts go.
    ~HydraBody() override;

    // Creates, attaches and connects every stream, then starts the thread.
    void start(const Vimu::String& address);
    // Ends the thread, then the streams; waits for both.
    void stop();

    // To the body's thread, waiting at most 10 s for room; dropped while stopping.
    void post(const Vimu::Queue::Msg& msg);
    // To every stream's network thread.
    void broadcast(const Vimu::Queue::Msg& msg);
    void postError(const Vimu::Error& error);
    void addProgress(std::int64_t bytes);

    std::int64_t bytesTransferred() const { return zBytes.load(); }
    std::uint32_t streamGroupId() const { return zGroupId; }
    int streamCount() const { return static_cast<int>(zStreams.size()); }
    std::int32_t segmentSize() const { return zSegmentSize; }
    std::int32_t window() const { return zWindow; }
    const Vimu::NetParams::Connection& streamParams() const { return zParams; }

protected:
    virtual Vimu::NetConnection* newConnection(int index) = 0;
    virtual void handleHydraMsg(const Vimu::Queue::Msg& msg) = 0;
    // Any error that ends a step; raising it again ends the thread.
    virtual void onError(const Vimu::Error& error) = 0;
    virtual void onProgress() = 0;

private:
    int main() override;

    std::vector<std::unique_ptr<Vimu::NetThread>> zStreams;
    Vimu::Queue zQueue;
    std::uint32_t zGroupId;
    Vimu::NetParams::Connection zParams;
    std::atomic<std::int64_t> zBytes{0};
    std::int32_t zSegmentSize;
    std::int32_t zWindow;
    std::atomic<bool> zStopping{false};
    bool zStarted = false;
};

} // namespace Durnavel
