// A run task: one attempt of a transfer task at one site. The manager builds it when the
// task has found a site (XMan::startTask), the task owns it, and destroying it ends the
// attempt. It reports to the manager's queue: the file it learnt of, its progress, and once
// its end (mk_siteState with code 0 when the file moved, its failure otherwise).
//
// A run keeps its own copy of the site's entry: the task's site list belongs to the
// manager's thread and may change under the run, which reads the site on its own threads.
// The task moves the run's site index when its list changes (-1: the site is gone).
//
// RunTaskConnection is the base of every stream of a run: it waits for the run's start-up
// before its hello, checks the peer's hello answer and turns every failure of the link,
// and the peer's close, into one onTaskError call.
#pragma once

#include "transfer/taskdef.h"

#include <vimu/bufstream.h>
#include <vimu/error.h>
#include <vimu/netconnection.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/timer.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Durnavel {

class XMan;
class XTask;

class RunTaskBody {
public:
    // The file as the run sees it; several streams must agree on it.
    struct FileDef {
        FileDef() = default;
        FileDef(std::int64_t time, std::int64_t size, std::int32_t attributes, const Vimu::String& name);
        // From the 112-byte head of a download start reply.
        FileDef(const void* startReplyHead, const Vimu::String& name, std::uint32_t flags);

        // errInvalidArgument "RunTaskBody::FileDef::merge" when time, size or attributes
        // differ; changes nothing.
        void merge(const FileDef& other) const;
        // A security bit stays only while every stream had it; bits 24-31 the streams.
        void setFlags(std::uint32_t connectionFlags, int streams);

        // Seconds since 1970 (the base library's form of a file time).
        std::int64_t time = 0;
        std::int64_t size = 0;
        // The universe id the serving agent keeps with the file.
        std::int32_t attributes = 0;
        Vimu::String name;
        // Bit 0 TLS, bit 1 certificate verified, bit 2 a stream contributed, 24-31 streams.
        std::uint32_t flags = 0;
    };

    virtual ~RunTaskBody();
    RunTaskBody(const RunTaskBody&) = delete;
    RunTaskBody& operator=(const RunTaskBody&) = delete;

    // Starts the transfer; returns once it is under way. A failure is raised.
    virtual void run() = 0;

    std::int32_t seq() const { return zSeq; }
    // The site's place in the task's list; the task's thread only.
    std::int32_t siteIx() const { return zSiteIx; }
    void setSiteIx(std::int32_t index) { zSiteIx = index; }
    const SiteEntry& site() const { return zSite; }
    const Vimu::String& siteAddress() const { return zSite.address; }
    std::int32_t siteSkey() const { return zSite.skey; }
    XMan& manager() const { return zMan; }
    const tcrypt::Hash& hash() const { return zHash; }
    FileDef& fileDef() { return zFileDef; }
    const Vimu::String& fileName() const { return zFileName; }
    const Vimu::Timer& startTime() const { return zStartTime; }
    // The task as it was when the run began (the task itself belongs to the manager's
    // thread).
    const Vimu::String& taskUrl() const { return zUrl; }
    const Vimu::String& taskUser() const { return zUser; }
    // The task's short name: its file name and the ends of its hash.
    const Vimu::String& label() const { return zLabel; }
    // 0 for the manager's main queue, else the client's connection id.
    std::int32_t queueId() const { return zQueueId; }
    // The site's name, the prompt of the run's log lines.
    const Vimu::String& siteName() const { return zSite.name; }

    // -1 while unset.
    std::int64_t startOffset() const { return zStartOffset; }
    // The first call stores the offset; a later one keeps the smaller offset when
    // `resetIsNotError`, else errLogicAlgorithm.
    void setStartOffset(std::int64_t offset, bool resetIsNotError);

    // Start-up is complete: connections may speak.
    void signalInitComplete() { zInitComplete.set(); }
    // At most 5 s: errTimeout "initCompleteEvent.wait() filed".
    void waitInitComplete() const;

    // Tells the manager the file's local path and size; with `wait` until it has taken
    // them (never on the manager's thread).
    void reportFileInfo(const Vimu::String& path, std::int64_t size, bool wait);
    void reportProgress(const tcrypt::Hash& digest, std::int64_t offset);
    // Posts the end of the run to the manager, once: code 0 when the file moved.
    void reportSiteError(const Vimu::Error& error);
    bool errorReported() const { return zReported.load(); }

protected:
    RunTaskBody(XMan& man, const XTask& task, std::int32_t seq, std::int32_t siteIx);
    // A task that did not know its file yet takes the reported file's name into its label;
    // only before any other thread reads the run.
    void labelFromFileName();

    FileDef zFileDef;

private:
    XMan& zMan;
    tcrypt::Hash zHash;
    std::int32_t zSeq;
    std::int32_t zSiteIx;
    SiteEntry zSite;
    Vimu::SyncSimpleEvent zInitComplete;
    Vimu::Timer zStartTime;
    std::int64_t zStartOffset = -1;
    Vimu::String zFileName;
    Vimu::String zUrl;
    Vimu::String zUser;
    Vimu::String zLabel;
    std::int32_t zQueueId = 0;
    std::atomic<bool> zReported{false};
};

// 4 | TLS (1) | certificate verified (2) of an on-line connection.
std::uint32_t connectionSecurityFlags(const Vimu::NetConnection& connection);

class RunTaskConnection : public Vimu::NetConnection {
public:
    void onAttach() override {}
    void onDetach() override {}
    void onExternalEvent(unsigned) override {}
    // onTaskError, then the connection ends.
    void onError(Spot spot, const Vimu::Error& error) override;
    // A close by the peer is 6102 "Remote server closed connection"; then the connection
    // ends.
    void onDisconnect(bool byPeer) override;

    // Every failure of the link; the concrete links report their successful end here too,
    // as an error with code 0.
    virtual void onTaskError(const Vimu::Error& error) = 0;
    // The peer's minor version after a valid hello answer.
    virtual void onHelloReply(int minor) = 0;

    // Waits for the run's start-up, then sends the hello.
    void sendHello(const RunTaskBody& body, std::uint32_t kind, int minor);
    // The answer to the hello (its record type already read).
    void onHelloRecord(Vimu::BufOut<1024>& in);
    // The record loop of every link: the hello answer and the peer's error here, the rest
    // through recvRecord; any failure ends the link through onTaskError.
    void onRecv(Vimu::NetReceiver& in) override;

    int minorVersion() const { return zMinor; }
    // Against both the download and the upload numbers.
    bool isMinorOld() const { return zMinor == 30 || zMinor == 2; }
    bool isMinorData2() const { return zMinor == 31 || zMinor == 3; }
    bool isMinorData3() const { return zMinor == 32 || zMinor == 4; }

protected:
    // Multi-stream connections pass true as the first flag.
    RunTaskConnection(bool firstFlag, const Vimu::NetParams::Connection& params);
    // Messages of the concrete link; the base keeps one id of its own.
    virtual void onRunMessage(const Vimu::Queue::Msg&) {}
    // One record of the concrete link (its type already read); false for a type the link
    // does not take.
    virtual bool recvRecord(std::uint32_t type, Vimu::NetReceiver& in) = 0;
    // The text of the protocol error for a record the link does not take.
    virtual const char* unknownRecordText() const = 0;
    // What a link's callbacks do with a failure: report it, then end the link.
    [[noreturn]] void failLink(const Vimu::Error& error);
    void sendRecords(const Vimu::NetSendBuffer& out) { sendData(out.buffer()); }

private:
    void onMessage(const Vimu::Queue::Msg& msg) final;
    // The connection leaves on its thread's next turn: not under the caller's feet.
    void retire();

    std::uint32_t zKind = 0;
    int zProtocol = 0;
    int zMinor = 0;
};

// The network thread of a single-stream run, which is its own link: the run starts the
// link on it, and destroying it takes the link off the thread before the run goes.
class RunLinkThread {
public:
    RunLinkThread(const Vimu::String& name, const Vimu::NetParams::Thread& params);
    ~RunLinkThread();
    RunLinkThread(const RunLinkThread&) = delete;
    RunLinkThread& operator=(const RunLinkThread&) = delete;

    // Attaches the link and connects it to the site; the outcome reaches the link.
    void start(RunTaskConnection& link, const Vimu::String& address);

private:
    std::unique_ptr<Vimu::NetThread> zThread;
    int zLinkId = -1;
};

} // namespace Durnavel
