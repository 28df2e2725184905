// Exports: a local file (or an archive of several) handed to the storage agent, which
// files it in its catalog and answers with its content hash and stored path.
//
// An export runs on a network thread of its own ("exp_" and the last 8 characters of its
// name) over a connection of its own to the agent's export port, in stages: hello and
// descriptor, the agent's ready record (with the point to resume from), the data, the end
// of data, the agent's confirmation. A failed run restarts while the failures in a row
// stay below the attempt limit.
//
//     auto e = client->createExportSingle(delegate, "proj/a.mov", unid, file, true);
//     e->setAttemptLimit(10);
//     if (e->wait(Vimu::Timer(60.0)) && e->error().code() == 0)
//         register(e->hash(), e->path());
#pragma once

#include <vimu/error.h>
#include <vimu/netconnection.h>
#include <vimu/netthread.h>
#include <vimu/path.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace IDurno {

class Export;
class ClientInternal;

class ExportDelegate {
public:
    virtual ~ExportDelegate() = default;
    // Percent of the data sent and bytes per second (negative: not measured yet).
    virtual void onExportProgress(const Vimu::Ref<Export>& exp, int percent, float speed) = 0;
    virtual void onExportComplete(const Vimu::Ref<Export>& exp) = 0;
};

// States of an export.
enum ExportState : int { esWaiting = 0, esConnecting = 1, esSending = 2, esConfirming = 3, esFinished = 4 };

class Export {
public:
    virtual ~Export() = default;
    virtual int id() const = 0;
    virtual int unid() const = 0;
    virtual const Vimu::String& name() const = 0;
    virtual bool isActive() const = 0;
    // Ends the export with 6009 "Canceled by user"; an outcome already there stays.
    virtual void cancel() = 0;
    // One run; the client's scheduler calls it, the monitor to restart an export by hand.
    virtual void start() = 0;
    // True once the export has finished.
    virtual bool wait(const Vimu::Timer& timeout) const = 0;
    virtual bool dropWhenFinished() const = 0;
    virtual void setDropWhenFinished(bool on) = 0;
    virtual int attemptLimit() const = 0;
    virtual void setAttemptLimit(int limit) = 0;
    virtual Vimu::Ref<ExportDelegate> delegate() const = 0;
    // 997 while running, 0 after success, else the failure.
    virtual Vimu::Error error() const = 0;
    // 997 before the end, the failure after one; 6014 when a success brought no hash.
    virtual tcrypt::Hash hash() const = 0;
    virtual Vimu::Path path() const = 0;
};

// What the exports have in common; the kinds supply the data.
class ExportInternal : public Export, public Vimu::NetConnection {
public:
    ~ExportInternal() override;

    int id() const override { return zId; }
    int unid() const override { return zUnid; }
    const Vimu::String& name() const override { return zName; }
    bool isActive() const override;
    void cancel() override;
    void start() override;
    bool wait(const Vimu::Timer& timeout) const override;
    bool dropWhenFinished() const override { return zDropWhenFinished.load(); }
    void setDropWhenFinished(bool on) override { zDropWhenFinished.store(on); }
    int attemptLimit() const override { return zAttemptLimit.load(); }
    void setAttemptLimit(int limit) override { zAttemptLimit.store(limit); }
    Vimu::Ref<ExportDelegate> delegate() const override { return zDelegate; }
    Vimu::Error error() const override;
    tcrypt::Hash hash() const override;
    Vimu::Path path() const override;

    // For the client.
    void detach();
    bool isWaiting() const;
    int state() const;
    std::int64_t totalSize() const { return zTotalSize; }
    std::int64_t position() const { return zPosition.load(); }
    double speed() const { return zSpeed.load(); }
    std::int64_t created() const { return zCreated; }
    // Shuts the export's own thread down once it has finished.
    void closeConnection();
    // Posts message 3 so that the scheduler looks at the exports.
    void requestRun();

    // The connection's side.
    void onAttach() override {}
    void onDetach() override {}
    void onTick() override;
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot spot, const Vimu::Error& error) override;
    void onRecv(Vimu::NetReceiver& in) override;
    void onConnect(bool accepted) override;
    void onDisconnect(bool byPeer) override;

protected:
    ExportInternal(ClientInternal* client, const Vimu::Ref<ExportDelegate>& delegate, const Vimu::String& name,
                   const Vimu::String& source, const Vimu::String& clientName, bool placement, int unid);

    // Continue the data from this offset; false when the source cannot resume.
    virtual bool seekTo(std::int64_t offset) = 0;
    // Opens the source and fills the 112-byte descriptor.
    virtual void describe(unsigned char* descriptor) = 0;
    // Sends data records until the slice runs out; false once all data is sent.
    virtual bool sendSlice(const Vimu::Timer& slice, int& percent) = 0;
    // The source text of the descriptor record.
    virtual Vimu::String sourceText() const { return zSource; }
    // Called by start before the run: a kind that cannot resume takes a fresh upload id.
    virtual void prepareRun() {}

    // A data record at `offset`; the running hash goes with it in hash mode.
    void sendData(const void* data, std::uint32_t length, std::int64_t offset);
    // Fills the common fields of the descriptor.
    void fillDescriptor(unsigned char* descriptor, std::int64_t size, std::int64_t time) const;
    void newUploadId();
    bool agentIsLocal() const { return zAgentIsLocal; }
    // Where this computer reaches a remote agent's storage; "" when it cannot.
    const Vimu::String& agentNetworkPath() const { return zAgentNetworkPath; }
    bool hashMode() const { return zHashMode; }
    tcrypt::Hash& runningHash() { return zRunningHash; }
    void setPosition(std::int64_t position) { zPosition.store(position); }
    void setTotalSize(std::int64_t size) { zTotalSize = size; }
    const Vimu::String& source() const { return zSource; }

private:
    // The end of a run: a retry, or the outcome. `always` also ends a run already over.
    void zFinish(const Vimu::Error& error, bool restartable, bool always = false);
    void zReportProgress(int percent, float speed);
    void zPost(int kind, int percent = 0, float speed = 0.0f);

    std::unique_ptr<Vimu::NetThread> zThread;
    const int zId;
    int zConnId = 0;
    const int zUnid;
    Vimu::Ref<ExportDelegate> zDelegate;
    ClientInternal* zClient;
    std::int64_t zTotalSize = 0;
    const std::int64_t zCreated;
    std::atomic<int> zAttemptLimit{0};
    int zAttempts = 0;
    const bool zPlacement;
    bool zReported = false;
    bool zRunEnded = false;
    std::atomic<bool> zDropWhenFinished{true};
    bool zHashMode = false;
    bool zAgentIsLocal = false;
    Vimu::String zAgentNetworkPath;
    Vimu::SyncSimpleEvent zDone;
    Vimu::RecuSpin zLock;
    Vimu::Error zError;
    tcrypt::Hash zResultHash;
    Vimu::Path zResultPath;
    std::atomic<double> zSpeed{-1.0};
    Vimu::Timer zProgressMark;
    std::atomic<int> zState{esWaiting};
    tcrypt::Hash zUploadId;
    tcrypt::Hash zRunningHash;
    std::atomic<std::int64_t> zPosition{0};
    const Vimu::String zSource;
    const Vimu::String zName;
    const Vimu::String zClientName;
    double zConfirmTimeout = 60.0;
};

} // namespace IDurno
