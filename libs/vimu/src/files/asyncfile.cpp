// Vimu::AioFile and its requests: transfers served by one worker thread per open file.
#include <vimu/asyncfile.h>

#include <vimu/ref.h>
#include <vimu/thread.h>

#include "platform/fileio.h"
#include "platform/kobject.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace Vimu {

namespace Internal {

// Serves the transfers of one open file in the order they were started. Requests hand in
// their AioOverlapped records; the worker fills in the result and sets the record's event.
class AioWorker : public Thread {
public:
    explicit AioWorker(int fd) : Thread(String(LatinConst(8, "vimu-aio"))), zFd(fd), zWork(kCreateEvent(false))
    {
        if (!zWork)
            throw Error::lastSysErr(String());
    }

    ~AioWorker() override
    {
        stop();
        kClose(zWork);
    }

    // False once the worker is stopping: the file is being closed.
    bool post(AioOverlapped* op)
    {
        std::lock_guard<std::mutex> hold(zLock);
        if (zStopping)
            return false;
        op->next = nullptr;
        if (zTail)
            zTail->next = op;
        else
            zHead = op;
        zTail = op;
        kSetEvent(zWork);
        return true;
    }

    // Transfers not yet begun, of one thread or of all, end at once as aborted.
    void cancel(std::uint32_t issuer, bool all)
    {
        std::lock_guard<std::mutex> hold(zLock);
        AioOverlapped** link = &zHead;
        AioOverlapped* last = nullptr;
        while (AioOverlapped* op = *link) {
            if (all || op->issuer == issuer) {
                *link = op->next;
                op->next = nullptr;
                complete(op, 0, AioOverlapped::errorAborted);
            } else {
                last = op;
                link = &op->next;
            }
        }
        zTail = last;
    }

    // Cancels what waits, lets the transfer in progress end and stops the thread.
    void stop()
    {
        {
            std::lock_guard<std::mutex> hold(zLock);
            zStopping = true;
        }
        cancel(0, true);
        if (isRunning()) {
            requestStop();
            // A transfer in progress cannot be interrupted; its buffer stays in use until
            // it ends, so this waits for it.
            waitExit(Timer());
        }
    }

private:
    int main() override
    {
        const KHandle sources[2] = {stopEvent().WH(), zWork};
        for (;;) {
            AioOverlapped* op = nullptr;
            {
                std::lock_guard<std::mutex> hold(zLock);
                op = zHead;
                if (op) {
                    zHead = op->next;
                    if (!zHead)
                        zTail = nullptr;
                    op->next = nullptr;
                } else {
                    kResetEvent(zWork);
                }
            }
            if (op) {
                serve(op);
                continue;
            }
            if (isStopRequested())
                return 0;
            unsigned index;
            EventBatchWait(index, sources, 2, Timer());
        }
    }

    void serve(AioOverlapped* op)
    {
        std::uint64_t done = 0;
        int code = 0;
        if (op->count > 0) {
            if (op->read) {
                code = Platform::fileReadAt(zFd, op->buffer, op->count, op->offset, done);
                if (!code && done == 0)
                    code = AioOverlapped::errorEOF;
            } else {
                code = Platform::fileWriteAt(zFd, op->buffer, op->count, op->offset, done);
            }
        }
        complete(op, done, code);
    }

    // The request may be gone as soon as it sees the status, so the record is not touched
    // after that; the event is set through the worker's own handle.
    static void complete(AioOverlapped* op, std::uint64_t done, int code)
    {
        const KHandle signal = op->signal;
        op->signal = nullptr;
        op->transferred = done;
        op->error = code;
        __atomic_store_n(&op->status, 0, __ATOMIC_RELEASE);
        kSetEvent(signal);
        kClose(signal);
    }

    std::mutex zLock;
    AioOverlapped* zHead = nullptr;
    AioOverlapped* zTail = nullptr;
    bool zStopping = false;
    const int zFd;
    const KHandle zWork;
};

} // namespace Internal

namespace {

Error transferError(int code, const Path& name)
{
    if (code == Internal::AioOverlapped::errorEOF)
        return errEOF() << *name;
    if (code == Internal::AioOverlapped::errorAborted)
        return Error(AioFile::codeOperationAborted,
                     "The I/O operation has been aborted because of either a thread exit or an application request.")
               << *name;
    return Error::lastSysErr(*name, code);
}

const String& notInProgress()
{
    static const String text("IO operation is not in progress");
    return text;
}

} // namespace

// ---- AioFile ----

AioFile::AioFile(const Path& name, bool cached, bool randomAccess)
    : zName(name), zCached(cached), zRandomAccess(randomAccess), zSharedEvent(kCreateEvent(false))
{
    if (!zSharedEvent)
        throw Error::lastSysErr(String());
}

AioFile::~AioFile()
{
    if (isOpen()) {
        try {
            close();
        } catch (const Error&) {
            // The descriptor is released whatever close reports.
        }
    }
    kClose(zSharedEvent);
}

void AioFile::open(int mode)
{
    if (isOpen())
        throw errObjectIsOpened("AioFile::open") << *zName;
    if (!zCached)
        mode |= File::omWriteThrough;
    zFile.open(zName, mode);
    Internal::AioWorker* worker = nullptr;
    try {
        worker = new Internal::AioWorker(zFile.handle());
        worker->run();
    } catch (const Error&) {
        delete worker;
        zFile.close();
        throw;
    }
    zWorker = worker;
}

void AioFile::create(bool truncate)
{
    int mode = File::omCreate | File::omRead | File::omWrite;
    if (zRandomAccess)
        mode |= File::omRandomAccess;
    if (truncate)
        mode |= File::omTruncate;
    open(mode);
}

void AioFile::openExisted(bool readOnly)
{
    int mode = File::omRead;
    if (!readOnly)
        mode |= File::omWrite;
    if (zRandomAccess)
        mode |= File::omRandomAccess;
    open(mode);
}

void AioFile::close()
{
    if (!isOpen())
        throw errObjectIsClosed("AioFile::close") << *zName;
    Internal::AioWorker* worker = zWorker;
    zWorker = nullptr;
    delete worker;
    zFile.close();
}

void AioFile::resize(std::int64_t size)
{
    zFile.flush();
    zFile.resize(size);
}

void AioFile::flush() { zFile.flush(); }

KHandle AioFile::zGetEvent()
{
    if (sInc(&zEventUsers) == 1) {
        kResetEvent(zSharedEvent);
        return zSharedEvent;
    }
    sDec(&zEventUsers);
    const KHandle own = kCreateEvent(false);
    if (!own)
        throw Error::lastSysErr(String());
    return own;
}

void AioFile::zFreeEvent(KHandle event)
{
    if (event == zSharedEvent)
        sDec(&zEventUsers);
    else
        kClose(event);
}

// ---- AioAbstarctReq ----

AioAbstarctReq::AioAbstarctReq(AioFile& file) : zFile(file) { zOverlapped.event = zFile.zGetEvent(); }

AioAbstarctReq::~AioAbstarctReq()
{
    zFinish();
    zFile.zFreeEvent(zOverlapped.event);
}

void AioAbstarctReq::zFinish() noexcept
{
    if (zState != 1)
        return;
    try {
        std::uint64_t count;
        getResult(count);
    } catch (const Error&) {
        // The transfer's own failure; nobody is left to collect it.
    }
}

void AioAbstarctReq::beginOP(bool read, std::int64_t offset, std::uint32_t count, void* buffer)
{
    // The record of a transfer the worker still holds cannot carry a second one.
    if (__atomic_load_n(&zOverlapped.status, __ATOMIC_ACQUIRE) == AioFile::statusPending)
        throw Error(Error::codeObjectIsOpened, "IO operation in progress") << *zFile.zName;
    zState = 0;
    Internal::AioWorker* worker = zFile.zWorker;
    if (!worker)
        throw Error::lastSysErr(*zFile.zName, EBADF);
    if (offset < 0)
        throw Error::lastSysErr(*zFile.zName, EINVAL);
    if (!buffer && count > 0)
        throw Error::lastSysErr(*zFile.zName, EFAULT);
    zOverlapped.offset = offset;
    zOverlapped.buffer = buffer;
    zOverlapped.count = count;
    zOverlapped.read = read;
    zOverlapped.issuer = Thread::getCurrentID();
    zOverlapped.transferred = 0;
    zOverlapped.error = 0;
    zOverlapped.signal = kDuplicate(zOverlapped.event);
    if (!zOverlapped.signal)
        throw Error::lastSysErr(*zFile.zName);
    kResetEvent(zOverlapped.event);
    __atomic_store_n(&zOverlapped.status, AioFile::statusPending, __ATOMIC_RELEASE);
    if (!worker->post(&zOverlapped)) {
        __atomic_store_n(&zOverlapped.status, 0, __ATOMIC_RELEASE);
        kClose(zOverlapped.signal);
        zOverlapped.signal = nullptr;
        throw Error::lastSysErr(*zFile.zName, EBADF);
    }
    zState = 1;
}

bool AioAbstarctReq::wait(const Timer& timer)
{
    if (zState != 1)
        throw Error(Error::codeObjectIsClosed, notInProgress()) << *zFile.zName;
    const std::uint32_t result = kWaitOne(zOverlapped.event, timer.restMiliSecs());
    if (result == kWaitObject0)
        return true;
    if (result == kWaitTimeout)
        return false;
    if (result == kWaitFailed)
        throw Error::lastSysErr("AioReadReq::wait") << *zFile.zName;
    throw errGeneralSystemFailure();
}

void AioAbstarctReq::getResult(std::uint64_t& count)
{
    count = 0;
    if (zState != 1)
        throw errObjectIsClosed(notInProgress()) << *zFile.zName;
    const std::uint32_t result = kWaitOne(zOverlapped.event, Timer().restMiliSecs());
    if (result != kWaitObject0)
        throw Error::lastSysErr("AioReadReq::getResult") << *zFile.zName;
    // The worker stores the result before it sets the event, so the result is complete.
    zState = 2;
    count = zOverlapped.transferred;
    if (zOverlapped.error)
        throw transferError(zOverlapped.error, zFile.zName);
}

bool AioAbstarctReq::inProgress() const
{
    if (!zFile.isOpen())
        throw errObjectIsClosed("AioAbstarctReq::inProgress: isOpen") << *zFile.zName;
    return __atomic_load_n(&zOverlapped.status, __ATOMIC_ACQUIRE) == AioFile::statusPending;
}

void AioAbstarctReq::cancel()
{
    Internal::AioWorker* worker = zFile.zWorker;
    if (!worker)
        throw Error::lastSysErr("AioAbstarctReq::cancel()", EBADF);
    worker->cancel(Thread::getCurrentID(), false);
}

// ---- AioReadReq ----

AioReadReq::AioReadReq(AioFile& file, std::uint64_t minBufSize) : AioAbstarctReq(file), zMinBufSize(minBufSize) {}

AioReadReq::~AioReadReq()
{
    // Before the buffer goes: the worker may still be writing into it.
    zFinish();
}

void AioReadReq::beginRead(std::int64_t offset, std::uint32_t count, void* buffer)
{
    if (!zFile.isOpen())
        throw errObjectIsClosed("AioReadReq::beginRead: isOpen") << *zFile.name();
    if (zState == 1)
        throw Error(Error::codeObjectIsOpened, "IO operation in progress") << *zFile.name();
    if (!buffer) {
        adjustBufSize(count);
        buffer = zBuffer.data();
    }
    beginOP(true, offset, count, buffer);
}

unsigned char* AioReadReq::data()
{
    if (zBuffer.empty())
        throw errOutOfRange();
    return zBuffer.data();
}

const unsigned char* AioReadReq::constData() const
{
    if (zBuffer.empty())
        throw errOutOfRange();
    return zBuffer.data();
}

void AioReadReq::adjustBufSize(std::uint64_t count)
{
    const std::uint64_t wanted = std::max<std::uint64_t>({zBuffer.size(), count, zMinBufSize});
    if (wanted > zBuffer.size())
        zBuffer.resize(static_cast<std::size_t>(wanted), 0);
}

// ---- AioRWReq ----

AioRWReq::AioRWReq(AioFile& file, std::uint64_t minBufSize) : AioReadReq(file, minBufSize) {}

AioRWReq::~AioRWReq() = default;

void AioRWReq::beginWrite(std::int64_t offset, std::uint32_t count, const void* data)
{
    if (!zFile.isOpen())
        throw errObjectIsClosed("AioRWReq::beginWrite: isOpen") << *zFile.name();
    if (!data) {
        if (zBuffer.size() < count)
            throw Error(Error::codeBufferTooSmall, "AioReadReq::beginWrite") << *zFile.name();
        data = zBuffer.data();
    }
    beginOP(false, offset, count, const_cast<void*>(data));
}

} // namespace Vimu
