// The pipes between a parent and a child process started with redirected standard streams,
// and the line reader of the child's output.
//
// The child-process launcher builds one PipeLinkage per child: a pipe for the child's
// standard input, one for its standard output, and one for its standard error or, when the
// two streams are merged, a second view of the output pipe. It puts childStdin(),
// childStdout() and childStderr() at 0, 1 and 2 of the child, closes the child's ends in
// the parent once the child runs (closeChildEnds), and reads the output line by line
// through ImpPipe objects:
//
//     Vimu::PipeLinkage link(false);
//     spawnChild(command, link.childStdin(), link.childStdout(), link.childStderr());
//     link.closeChildEnds();
//     Vimu::ImpPipe out(link.output(), "stdout");
//     while (const char* line = out.readLine())   // blocking; null at the end of the stream
//         use(line);
//
// A thread that watches the child and its streams together starts reads with
// tryReadLine(), waits for readEvent() in an event batch (Vimu::EventBatchWait) with its
// other objects, completes the read with waitReadResult() and takes the lines with
// tryReadLine() until it gives null.
//
// Lines are handed out zero-terminated inside the reader's 64 KiB buffer and stay valid
// until the next call on that reader. A line ends at a line feed, or at a carriage return
// together with the carriage returns and the one line feed that follow it, also when they
// arrive in a later read. 65535 bytes without any line end come out as one line. At the end
// of the stream an unfinished last line is handed out as it is: nothing the child wrote is
// lost.
//
// Everything here belongs to the thread that runs the child; an ImpPipe goes before the
// linkage it reads from.
#pragma once

#include <vimu/global.h>
#include <vimu/sync.h>
#include <vimu/timer.h>

#include <memory>

namespace Vimu {

namespace Platform {
class PipeReader;
}

// One readable stream of a child process (the child-process class's Process::Pipe).
class VIMU_EXPORT ProcessPipe {
public:
    virtual ~ProcessPipe();
    // "stdout" or "stderr".
    virtual const char* name() const = 0;
    // The next line, waiting for it; null at the end of the stream. length (may be null)
    // gets the line's byte count, without its line end.
    virtual const char* readLine(int* length = nullptr) = 0;
    // Set when a started read has completed.
    virtual const SyncEvent& readEvent() const = 0;
    // Completes the started read, waiting for it; false when none was started or the
    // stream has ended.
    virtual bool waitReadResult() = 0;
    // The next complete line without waiting; otherwise starts a read and gives null.
    virtual const char* tryReadLine(int* length = nullptr) = 0;
};

class VIMU_EXPORT PipeLinkage {
public:
    // One pipe that the parent reads in the overlapped way: the parent's read end, the
    // child's write end, and an event that a completed read sets.
    class VIMU_EXPORT COverlappedPipe {
    public:
        // What waitReadResult gives for the end of the stream or a stop.
        static constexpr unsigned readFailed = 0xFFFFFFFFu;

        // A new pipe; the system error "Create Overlap pipe failed" when it cannot be made.
        COverlappedPipe();
        // Second descriptors of the same pipe with an event of their own; code 6000
        // "Process::PipeLinkage::COverlappedPipe::Copy duplication handle failed" when the
        // read end cannot be duplicated.
        COverlappedPipe(const COverlappedPipe& other);
        COverlappedPipe& operator=(const COverlappedPipe& other);
        ~COverlappedPipe();

        // Closes both ends (a pending read is dropped first).
        void close();
        // The child's end, once the child has its own copy.
        void closeWriteEnd();

        // Starts a read of up to count (> 0) bytes into buffer, which stays valid until the
        // read completes or is cancelled. True when it completed at once or is pending;
        // false at the end of the stream. Other failures throw "commenceRead failed". The
        // event is set when the read completes, in every case.
        bool commenceRead(void* buffer, unsigned count);
        // Waits for the read or for the stop event: the byte count, or readFailed for the
        // end of the stream or a stop (the read is then cancelled). Other failures throw
        // "WaitReadResult failed"; a timer that runs out cancels the read and throws
        // errTimeout "COverlappedPipe::waitReadResult".
        unsigned waitReadResult(const SyncEvent& stop, const Timer& timer = Timer());
        unsigned waitReadResult(const Timer& timer = Timer());
        // The started read has completed (waitReadResult would not wait).
        bool isReadDone() const;
        // Drops a pending read: nothing is written into its buffer any more.
        void cancel();

        const SyncEvent& event() const { return zEvent; }
        int readEnd() const { return zReadEnd; }
        int writeEnd() const { return zWriteEnd; }

    private:
        // Duplicates of the other's ends; this pipe's ends are closed.
        void zCopyEnds(const COverlappedPipe& other);
        unsigned zResult(const Timer& timer);

        int zReadEnd;
        int zWriteEnd;
        SyncEvent zEvent;
        // Made at the first read.
        std::unique_ptr<Platform::PipeReader> zReader;
    };

    // merge: standard error goes into the output pipe (error() is a second view of it).
    // Failures: the system error "CreatePipe failed" or "Create Overlap pipe failed".
    explicit PipeLinkage(bool merge);
    ~PipeLinkage();
    PipeLinkage(const PipeLinkage&) = delete;
    PipeLinkage& operator=(const PipeLinkage&) = delete;

    // The child's ends, for 0, 1 and 2 of the child; -1 once closed.
    int childStdin() const { return zInRead; }
    int childStdout() const { return zOutput.writeEnd(); }
    int childStderr() const { return zError.writeEnd(); }
    COverlappedPipe& output() { return zOutput; }
    COverlappedPipe& error() { return zError; }

    // After the child has started: the parent keeps only its own ends, so the streams end
    // when the child goes.
    void closeChildEnds();
    // The child sees the end of its input.
    void closeStdin();
    // Writes every byte to the child's input, waiting for room within the timer (errTimeout
    // "PipeLinkage::writeInput" when it runs out). A failed write throws the system error.
    void writeInput(const void* data, unsigned length, const Timer& timer = Timer());

private:
    int zInRead;
    int zInWrite;
    COverlappedPipe zOutput;
    COverlappedPipe zError;
};

// Reads one stream of a child line by line.
class VIMU_EXPORT ImpPipe : public ProcessPipe {
public:
    static constexpr int bufferSize = 65536;

    // pipe is owned by the linkage and outlives this reader; name is a constant text.
    ImpPipe(PipeLinkage::COverlappedPipe& pipe, const char* name);
    // A read still pending is cancelled: its buffer goes with this object.
    ~ImpPipe() override;
    ImpPipe(const ImpPipe&) = delete;
    ImpPipe& operator=(const ImpPipe&) = delete;

    const char* name() const override { return zName; }
    const char* readLine(int* length = nullptr) override;
    const SyncEvent& readEvent() const override;
    bool waitReadResult() override;
    const char* tryReadLine(int* length = nullptr) override;

private:
    // Starts a read into the free part of the buffer; false at the end of the stream.
    bool zStartRead();
    // The next complete line, or null (pending bytes then move to the buffer's start).
    const char* zTakeLine(int* length);
    // At the end of the stream: the unfinished last line, or null.
    const char* zTakeRest(int* length);

    const char* zName;
    unsigned char zBuffer[bufferSize];
    unsigned char* zDataEnd;
    unsigned char* zReadPos;
    bool zPending;
    PipeLinkage::COverlappedPipe* zPipe;
    // The last line ended with a carriage return at the end of the received bytes: more
    // carriage returns and one line feed at the start of the next read still belong to it.
    bool zAfterCR;
    bool zEnded;
};

} // namespace Vimu
