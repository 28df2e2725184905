// Asynchronous file I/O: start a read or a write at an explicit offset, do other work, then
// wait for the transfer within a Timer and collect its result.
//
// A Vimu::AioFile is a file with a worker thread of its own (named "vimu-aio") that serves
// the transfers of its requests one after the other, in the order they were started. A
// request (AioReadReq, AioRWReq) carries one transfer at a time and an event that is set
// when the transfer has ended; WH() lends that event to batch waits
// (Vimu::EventBatchWait), so a thread can wait for a transfer and its stop request at once.
//
//     Vimu::AioFile out(path, true, false);
//     out.create(false);
//     Vimu::AioRWReq req(out, 0);
//     req.beginWrite(offset, chunk.length(), chunk.constData());
//     hash.update(chunk);                      // meanwhile
//     std::uint64_t written;
//     req.getResult(written);                  // waits, throws the transfer's failure
//
// A request goes idle (0) -> started (1) by beginOP/beginRead/beginWrite -> collected (2)
// by getResult; wait() may be called any number of times while it is started. A read that
// starts at or past the end of the file fails with code 38 (errEOF), a cancelled transfer
// with 995. A request belongs to one thread; several requests of one file may run from
// several threads. The AioFile must outlive its requests.
#pragma once

#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/syncdata.h>
#include <vimu/timer.h>

#include <cstdint>
#include <vector>

namespace Vimu {

namespace Internal {

class AioWorker;

// One transfer as the worker sees it (the system's side of an overlapped request).
struct AioOverlapped {
    std::int64_t offset = 0;
    void* buffer = nullptr;
    std::uint32_t count = 0;
    bool read = true;
    // The thread that started it: cancel() reaches only its own transfers.
    std::uint32_t issuer = 0;
    // statusPending from the start until the worker has finished or cancelled it.
    int status = 0;
    // 0, an errno value, or errorEOF / errorAborted.
    int error = 0;
    std::uint64_t transferred = 0;
    // The request's event, and the worker's own handle to it while the transfer runs (so
    // the worker may still set it while the request lets its handle go).
    KHandle event = nullptr;
    KHandle signal = nullptr;
    AioOverlapped* next = nullptr;

    static constexpr int errorEOF = -1;
    static constexpr int errorAborted = -2;
};

} // namespace Internal

class VIMU_EXPORT AioFile {
public:
    // A transfer that the worker has not finished yet.
    static constexpr int statusPending = 259;
    // Windows numbers: the end of the file, a cancelled transfer.
    static constexpr int codeHandleEOF = 38;
    static constexpr int codeOperationAborted = 995;

    // The file stays closed. cached false makes every open write through to the disk;
    // randomAccess adds the random-access hint to create and openExisted.
    AioFile(const Path& name, bool cached, bool randomAccess);
    ~AioFile();
    AioFile(const AioFile&) = delete;
    AioFile& operator=(const AioFile&) = delete;

    // "AioFile::open" (6006) when open already; the system error with the name when the
    // open fails.
    void open(int mode);
    void create(bool truncate);
    // The file must exist.
    void openExisted(bool readOnly);
    // Cancels every transfer not yet begun (whoever started it), waits for the one in
    // progress, stops the worker and closes the file. "AioFile::close" (6007) when closed.
    void close();
    bool isOpen() const noexcept { return zFile.isOpen(); }
    const Path& name() const noexcept { return zName; }
    const File& file() const noexcept { return zFile; }
    std::int64_t size() const { return zFile.size(); }
    void resize(std::int64_t size);
    void flush();

protected:
    // The shared event for the first living request, a private one for the others.
    KHandle zGetEvent();
    void zFreeEvent(KHandle event);

private:
    friend class AioAbstarctReq;

    Path zName;
    File zFile;
    bool zCached;
    bool zRandomAccess;
    volatile int zEventUsers = 0;
    KHandle zSharedEvent;
    Internal::AioWorker* zWorker = nullptr;
};

class VIMU_EXPORT AioAbstarctReq {
public:
    explicit AioAbstarctReq(AioFile& file);
    // Waits for a started transfer first (its failure is dropped).
    virtual ~AioAbstarctReq();
    AioAbstarctReq(const AioAbstarctReq&) = delete;
    AioAbstarctReq& operator=(const AioAbstarctReq&) = delete;

    // Starts one transfer of `count` bytes at `offset` into or from `buffer`, which must
    // stay valid until the result is collected. Only on a request that is idle or
    // collected. A failure to start leaves the request idle.
    void beginOP(bool read, std::int64_t offset, std::uint32_t count, void* buffer);
    // True when the transfer has ended within the timer; the request stays started.
    // 6007 "IO operation is not in progress" unless started.
    bool wait(const Timer& timer);
    // Waits without limit and gives the bytes moved; the request becomes collected even
    // when the transfer failed, whose error is thrown then (38 for a read past the end).
    void getResult(std::uint64_t& count);
    // While the worker has not finished the transfer.
    bool inProgress() const;
    // Cancels the transfers of this file that the calling thread started and that the
    // worker has not begun (995 from their getResult); one in progress runs to its end.
    void cancel();
    // The request's event, set when its transfer has ended (for event batches).
    KHandle WH() const noexcept { return zOverlapped.event; }
    int state() const noexcept { return zState; }

protected:
    // For destructors: waits for a started transfer, dropping its failure.
    void zFinish() noexcept;

    AioFile& zFile;
    int zState = 0;
    Internal::AioOverlapped zOverlapped;
};

class VIMU_EXPORT AioReadReq : public AioAbstarctReq {
public:
    // The own buffer grows to at least minBufSize when it is first used.
    AioReadReq(AioFile& file, std::uint64_t minBufSize);
    ~AioReadReq() override;

    // Into `buffer`, or with null into the own buffer from its first byte.
    // "AioReadReq::beginRead: isOpen" (6007) on a closed file, "IO operation in progress"
    // (6006) while a transfer is started and not collected.
    void beginRead(std::int64_t offset, std::uint32_t count, void* buffer = nullptr);
    // The own buffer; errOutOfRange while it is empty.
    unsigned char* data();
    const unsigned char* constData() const;
    int size() const noexcept { return static_cast<int>(zBuffer.size()); }

protected:
    // Grows (never shrinks) the own buffer to the largest of its size, count and the
    // minimum; new bytes are 0.
    void adjustBufSize(std::uint64_t count);

    std::uint64_t zMinBufSize;
    std::vector<unsigned char> zBuffer;
};

class VIMU_EXPORT AioRWReq : public AioReadReq {
public:
    AioRWReq(AioFile& file, std::uint64_t minBufSize);
    ~AioRWReq() override;

    // From `data`, or with null from the own buffer's first byte ("AioReadReq::beginWrite"
    // (6002) when it is shorter than count). "AioRWReq::beginWrite: isOpen" (6007) on a
    // closed file.
    void beginWrite(std::int64_t offset, std::uint32_t count, const void* data = nullptr);
};

} // namespace Vimu
