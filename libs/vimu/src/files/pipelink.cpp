// Child-process pipes: the linkage of a child's three streams and the line reader.
#include <vimu/pipelink.h>

#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/syncdata.h>

#include "platform/pipeio.h"

#include <cerrno>
#include <cstring>

namespace Vimu {

namespace {

// The buffer the input pipe asks for, as large as the output side reads at once.
constexpr int kInputPipeBuffer = 65536;

void closeQuietly(int& fd)
{
    try {
        File::close(fd);
    } catch (const Error&) {
        // A close that fails has still let go of the descriptor; nothing is left to undo.
    }
    fd = -1;
}

} // namespace

ProcessPipe::~ProcessPipe() = default;

// ---- COverlappedPipe ----

PipeLinkage::COverlappedPipe::COverlappedPipe() : zReadEnd(-1), zWriteEnd(-1), zEvent(false)
{
    if (const int code = Platform::makePipe(zReadEnd, zWriteEnd, true, false))
        throw Error::lastSysErr("Create Overlap pipe failed", code);
}

PipeLinkage::COverlappedPipe::COverlappedPipe(const COverlappedPipe& other)
    : zReadEnd(-1), zWriteEnd(-1), zEvent(false)
{
    zCopyEnds(other);
}

PipeLinkage::COverlappedPipe& PipeLinkage::COverlappedPipe::operator=(const COverlappedPipe& other)
{
    if (this == &other)
        return *this;
    close();
    // The event stays this pipe's own; only the ends are taken over.
    zEvent.reset();
    zCopyEnds(other);
    return *this;
}

void PipeLinkage::COverlappedPipe::zCopyEnds(const COverlappedPipe& other)
{
    try {
        zReadEnd = File::dup(other.zReadEnd, false);
    } catch (const Error&) {
        throw Error(Error::codeGeneralSystemFailure,
                    "Process::PipeLinkage::COverlappedPipe::Copy duplication handle failed");
    }
    try {
        // Close-on-exec like every end here: the launcher hands it to its child itself.
        zWriteEnd = File::dup(other.zWriteEnd, false);
    } catch (...) {
        closeQuietly(zReadEnd);
        throw;
    }
}

PipeLinkage::COverlappedPipe::~COverlappedPipe()
{
    close();
}

void PipeLinkage::COverlappedPipe::close()
{
    // The reader watches the read end: it goes first.
    zReader.reset();
    closeQuietly(zReadEnd);
    closeQuietly(zWriteEnd);
}

void PipeLinkage::COverlappedPipe::closeWriteEnd()
{
    closeQuietly(zWriteEnd);
}

bool PipeLinkage::COverlappedPipe::commenceRead(void* buffer, unsigned count)
{
    if (!buffer || count == 0)
        throw Error(Error::codeInvalidArgument, "commenceRead failed: no room to read into");
    if (!zReader)
        zReader = std::make_unique<Platform::PipeReader>(zReadEnd, zEvent);
    int code = 0;
    switch (zReader->start(buffer, count, code)) {
    case Platform::PipeReader::Started:
        return true;
    case Platform::PipeReader::Ended:
        return false;
    default:
        if (code == EPIPE)
            return false;
        cancel();
        throw Error::lastSysErr("commenceRead failed", code);
    }
}

unsigned PipeLinkage::COverlappedPipe::waitReadResult(const SyncEvent& stop, const Timer& timer)
{
    KHandle batch[2];
    unsigned count = 2;
    const KHandle sources[2] = {zEvent.WH(), stop.WH()};
    EventBatchInit(batch, count, sources, 2);
    unsigned index = 0;
    int signalled = 0;
    try {
        signalled = EventBatchWait(index, batch, count, timer);
    } catch (...) {
        EventBatchCleanup(batch, count);
        cancel();
        throw;
    }
    EventBatchCleanup(batch, count);
    if (signalled != 1) {
        cancel();
        throw errTimeout("COverlappedPipe::waitReadResult");
    }
    if (index != 0) {
        cancel();
        return readFailed;
    }
    return zResult(timer);
}

unsigned PipeLinkage::COverlappedPipe::waitReadResult(const Timer& timer)
{
    return zResult(timer);
}

unsigned PipeLinkage::COverlappedPipe::zResult(const Timer& timer)
{
    for (;;) {
        std::size_t bytes = 0;
        int code = 0;
        const auto state = zReader ? zReader->result(bytes, code) : Platform::PipeReader::Idle;
        if (state == Platform::PipeReader::Idle)
            return readFailed;
        if (state == Platform::PipeReader::Done) {
            if (code == 0)
                return bytes > 0 ? unsigned(bytes) : readFailed;
            cancel();
            if (code == EPIPE)
                return readFailed;
            throw Error::lastSysErr("WaitReadResult failed", code);
        }
        // The event is reset when a read starts and set when it is done.
        if (!zEvent.wait(timer)) {
            cancel();
            throw errTimeout("COverlappedPipe::waitReadResult");
        }
    }
}

bool PipeLinkage::COverlappedPipe::isReadDone() const
{
    std::size_t bytes = 0;
    int code = 0;
    return zReader && zReader->result(bytes, code) == Platform::PipeReader::Done;
}

void PipeLinkage::COverlappedPipe::cancel()
{
    if (zReader)
        zReader->cancel();
}

// ---- PipeLinkage ----

PipeLinkage::PipeLinkage(bool merge)
    : zInRead(-1), zInWrite(-1), zOutput(), zError(merge ? COverlappedPipe(zOutput) : COverlappedPipe())
{
    // The parent's input end is non-blocking so that writeInput can wait within a timer.
    if (const int code = Platform::makePipe(zInRead, zInWrite, false, true))
        throw Error::lastSysErr("CreatePipe failed", code);
    Platform::setPipeBuffer(zInWrite, kInputPipeBuffer);
}

PipeLinkage::~PipeLinkage()
{
    closeQuietly(zInRead);
    closeQuietly(zInWrite);
}

void PipeLinkage::closeChildEnds()
{
    zOutput.closeWriteEnd();
    zError.closeWriteEnd();
    closeQuietly(zInRead);
}

void PipeLinkage::closeStdin()
{
    closeQuietly(zInWrite);
}

void PipeLinkage::writeInput(const void* data, unsigned length, const Timer& timer)
{
    if (length == 0)
        return;
    if (zInWrite < 0)
        throw Error::lastSysErr(String(), EBADF);
    const int code = Platform::writeAllTimed(zInWrite, data, length, timer);
    if (code == ETIMEDOUT)
        throw errTimeout("PipeLinkage::writeInput");
    if (code)
        throw Error::lastSysErr(String(), code);
}

// ---- ImpPipe ----

ImpPipe::ImpPipe(PipeLinkage::COverlappedPipe& pipe, const char* name)
    : zName(name),
      zDataEnd(zBuffer),
      zReadPos(zBuffer),
      zPending(false),
      zPipe(&pipe),
      zAfterCR(false),
      zEnded(false)
{
    zBuffer[0] = 0;
}

ImpPipe::~ImpPipe()
{
    if (zPending)
        zPipe->cancel();
}

const SyncEvent& ImpPipe::readEvent() const
{
    return zPipe->event();
}

bool ImpPipe::zStartRead()
{
    if (zEnded)
        return false;
    if (zPending)
        return true;
    // One byte stays free at the end for the zero after a line that fills the buffer.
    unsigned char* const limit = zBuffer + bufferSize - 1;
    if (zDataEnd >= limit)
        return false;
    zPending = zPipe->commenceRead(zDataEnd, unsigned(limit - zDataEnd));
    if (!zPending)
        zEnded = true;
    return zPending;
}

bool ImpPipe::waitReadResult()
{
    if (!zPending)
        return false;
    zPending = false;
    const unsigned bytes = zPipe->waitReadResult();
    if (bytes == PipeLinkage::COverlappedPipe::readFailed || bytes == 0) {
        zEnded = true;
        return false;
    }
    zDataEnd += bytes;
    return true;
}

const char* ImpPipe::zTakeLine(int* length)
{
    if (zAfterCR) {
        while (zReadPos < zDataEnd && *zReadPos == '\r')
            ++zReadPos;
        if (zReadPos < zDataEnd) {
            if (*zReadPos == '\n')
                ++zReadPos;
            zAfterCR = false;
        }
    }

    for (unsigned char* p = zReadPos; p < zDataEnd; ++p) {
        if (*p != '\r' && *p != '\n')
            continue;
        unsigned char* separatorEnd = p + 1;
        if (*p == '\r') {
            while (separatorEnd < zDataEnd && *separatorEnd == '\r')
                ++separatorEnd;
            if (separatorEnd < zDataEnd) {
                if (*separatorEnd == '\n')
                    ++separatorEnd;
            } else {
                zAfterCR = true;
            }
        }
        std::memset(p, 0, size_t(separatorEnd - p));
        const char* line = reinterpret_cast<const char*>(zReadPos);
        if (length)
            *length = int(p - zReadPos);
        zReadPos = separatorEnd;
        return line;
    }

    const int pending = int(zDataEnd - zReadPos);
    if (pending >= bufferSize - 1) {
        // A full buffer without a line end: handed out whole, zero-terminated in the byte
        // kept free behind it.
        *zDataEnd = 0;
        const char* line = reinterpret_cast<const char*>(zReadPos);
        if (length)
            *length = pending;
        zReadPos = zDataEnd;
        return line;
    }
    // A read in progress writes behind dataEnd: the bytes stay where they are until it is
    // done.
    if (!zPending && zReadPos != zBuffer) {
        std::memmove(zBuffer, zReadPos, size_t(pending));
        zReadPos = zBuffer;
        zDataEnd = zBuffer + pending;
    }
    return nullptr;
}

const char* ImpPipe::zTakeRest(int* length)
{
    const int pending = int(zDataEnd - zReadPos);
    if (pending <= 0)
        return nullptr;
    *zDataEnd = 0;
    const char* line = reinterpret_cast<const char*>(zReadPos);
    if (length)
        *length = pending;
    zReadPos = zDataEnd;
    return line;
}

const char* ImpPipe::readLine(int* length)
{
    if (length)
        *length = 0;
    if (zPending)
        waitReadResult();
    for (;;) {
        if (const char* line = zTakeLine(length))
            return line;
        if (zEnded || !zStartRead() || !waitReadResult())
            return zTakeRest(length);
    }
}

const char* ImpPipe::tryReadLine(int* length)
{
    if (length)
        *length = 0;
    if (const char* line = zTakeLine(length))
        return line;
    if (zPending) {
        if (!zPipe->isReadDone())
            return nullptr;
        waitReadResult();
        if (const char* line = zTakeLine(length))
            return line;
    }
    if (zEnded || !zStartRead())
        return zTakeRest(length);
    return nullptr;
}

} // namespace Vimu
