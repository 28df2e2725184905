// The transfer managers: DownMan fetches files from other sites into the catalog, UpMan
// sends files of the catalog to sites that lack them. Each is one thread that owns its
// tasks: a main queue saved to a file (persistent tasks) and one queue per control client
// (that client's temporary tasks). Everything about its tasks reaches it as a message on
// its own queue, posted from any thread:
//
//     downMan.postTaskData(clientId, requestBytes);   // 4: a client's task request
//     downMan.requestTable(clientId, since, flags);   // 10: record 203 to that client
//     downMan.postTaskAction(client, hash, 4, 0, true);   // 11: stop that task
//
// Between messages, and at least every 0.5 s, it dispatches its queues: tasks start under
// the run limits, step through their phases and leave when completed or expired. A task
// that found its site asks the manager for a run (startTask).
//
// Message kinds (the header integer, then the data):
//   4 mk_addTask      client id; the request payload (taskrequest.h)
//   5 mk_siteState    seq; i32 code, text, address text, u8 instant, u8 streams down,
//                     u8 streams up, i64 size
//   6 mk_instantReply seq; code in the pointer field; the error, or the instant payload
//   7 mk_progress     0; hash, running digest, i64 offset, u32 flags
//   8 mk_fileInfo     0; i64 size, hash, path text (sent and answered)
//   9 mk_dropClient   client id
//   10 mk_tableRequest client id; u64 since, u32 row flags
//   11 mk_taskAction  action; hash, requester text, i32 value, u8 requester checked
//   12 mk_fetchTable  0; u64 since, u32 row flags; the table in the pointer field (sent)
#pragma once

#include "transfer/runtask.h"
#include "transfer/xqueue.h"
#include "transfer/xtask.h"

#include <vimu/error.h>
#include <vimu/netparams.h>
#include <vimu/path.h>
#include <vimu/queue.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/table.h>
#include <vimu/tcrypt.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Durnavel {

class Acceptor;
class Archivist;
class Catalog;
class Hub;
class SiteStatistics;
class xMan;

enum ManMessage : int {
    mk_addTask = 4,
    mk_siteState = 5,
    mk_instantReply = 6,
    mk_progress = 7,
    mk_fileInfo = 8,
    mk_dropClient = 9,
    mk_tableRequest = 10,
    mk_taskAction = 11,
    mk_fetchTable = 12
};

// The body of mk_siteState.
struct SiteState {
    Vimu::Error error;
    Vimu::String address;
    std::uint8_t instant = 0;
    std::uint8_t streamsDown = 0;
    std::uint8_t streamsUp = 0;
    std::int64_t size = 0;

    Vimu::Queue::Msg message(std::int32_t seq) const;
    static SiteState read(const Vimu::Queue::Msg& msg);
};

// What a task asks of a run.
struct RunRequest {
    XTask& task;
    std::int32_t seq;
    std::int32_t siteIx;
    // Already capped: 0 or 1 means one stream.
    int streams;
    std::int64_t size;
    // The manager's settings with the site's certificate as certificate and key.
    const Vimu::NetParams::Connection& connection;
};
using RunFactory = std::function<std::unique_ptr<RunTaskBody>(XMan&, const RunRequest&)>;

// The stream count a file of `size` gets from the section's "streams/def" table.
int streamsForSize(const xMan& conf, std::int64_t size);

class XMan : public Vimu::Thread {
public:
    // Whatever stops the manager raises here: the settings are read at once; a
    // "streamSegment" that is not a multiple of 32 is errInvalidArgument. The main queue
    // is loaded from `queueFile`. `proxy` may be null.
    XMan(const xMan& conf, Acceptor& acceptor, Hub& hub, Catalog& catalog, SiteStatistics& statistics,
         Archivist& archivist, const Vimu::Path& queueFile, const Vimu::NetParams::Proxy* proxy,
         const Vimu::SyncEvent& stop, std::int32_t tableKind);
    // Sets the stop event and waits for the thread.
    ~XMan() override;

    virtual bool isDownload() const = 0;
    // Builds and runs the run of an attempt. `streams` is the count the site allows; an
    // upload takes the size of the catalog's file (code 2 when the catalog lacks it).
    virtual std::unique_ptr<RunTaskBody> startTask(XTask& task, std::int32_t seq, std::int32_t siteIx,
                                                   std::int8_t streams, std::int64_t size);
    // Kind 7; false for a message it does not handle.
    virtual bool handleMessage(const Vimu::Queue::Msg& msg);

    // ---- Posting, from any thread ----
    void postTask(const tcrypt::Hash& hash, const Vimu::String& sites, std::uint32_t flags, std::int32_t errorLimit,
                  const Vimu::String& user, const Vimu::String& url);
    void postTaskData(std::int32_t clientId, const Vimu::Queue::Payload& payload);
    void postDropClient(std::int32_t clientId);
    // A control link's action (`checked`) applies only to tasks of its own user; the
    // XML-RPC service's to any.
    void postTaskAction(const Vimu::String& requester, const tcrypt::Hash& hash, std::int32_t action,
                        std::int32_t value, bool checked);
    void fetchTable(Vimu::Table& table, std::uint64_t since, std::uint32_t rowFlags);
    void requestTable(std::int32_t clientId, std::uint64_t since, std::uint32_t rowFlags);
    void postSiteState(std::int32_t seq, const SiteState& state, const Vimu::Timer& timer);
    void postInstantReply(std::int32_t seq, const Vimu::Error& error, const Vimu::Queue::Payload& payload,
                          const Vimu::Timer& timer);
    void postProgress(const tcrypt::Hash& hash, const tcrypt::Hash& digest, std::int64_t offset,
                      std::uint32_t flags);
    void postFileInfo(const tcrypt::Hash& hash, std::int64_t size, const Vimu::String& path);
    // Waits for the manager to take the file; 6011 as soon as the stop event is set or the
    // manager has ended. Never on the manager's thread.
    void sendFileInfo(const tcrypt::Hash& hash, std::int64_t size, const Vimu::String& path);
    Vimu::Queue& messages() { return zMessages; }

    // Reports a failed request to a control client as pc_error; a gone client gets nothing.
    void sendClientError(std::int32_t clientId, const Vimu::Error& error);
    // The main queue first, then the client queues; `where` gets the queue.
    XTask* findTask(const tcrypt::Hash& hash, XQueue** where = nullptr);
    // Saves the main queue when it changed.
    void saveQueue();
    // One dispatch pass over every queue.
    void dispatchQueues();
    // Handles one message as the thread does; true when it asks for a dispatch.
    bool handle(const Vimu::Queue::Msg& msg);

    // Replaces the runs of the attempts (tests stand in for the transfer); without one
    // the manager runs real transfers.
    void setRunFactory(RunFactory factory) { zRunFactory = std::move(factory); }

    const xMan& conf() const { return zConf; }
    const Vimu::String& name() const { return zName; }
    std::int32_t tableKind() const { return zTableKind; }
    Acceptor& acceptor() const { return zAcceptor; }
    Hub& hub() const { return zHub; }
    Catalog& catalog() const { return zCatalog; }
    SiteStatistics& statistics() const { return zStatistics; }
    Archivist& archivist() const { return zArchivist; }
    FiledQueue& mainQueue() { return *zMainQueue; }
    // Null when the client has none.
    XQueue* clientQueue(std::int32_t clientId) const;
    double waitFirstResponseTime() const { return zWaitFirstResponse; }
    double waitResponseTime() const { return zWaitResponse; }
    double persistentErrorRestartTime() const { return zPersistentErrorRestart; }
    std::int64_t temporalTaskExpireTime() const { return zTemporalExpire; }
    std::int64_t persistentTaskExpireTime() const { return zPersistentExpire; }
    const Vimu::NetParams::Connection& workerConnection() const { return zWorkerConnection; }

private:
    int main() override;
    void zAppendTask(const Vimu::Queue::Msg& msg);
    void zTableRequest(const Vimu::Queue::Msg& msg);
    void zTaskAction(const Vimu::Queue::Msg& msg);
    void zFetchTable(const Vimu::Queue::Msg& msg);
    bool zOffer(const Vimu::Queue::Msg& msg);
    void zAnswerFileInfo(std::uint32_t token, const Vimu::Error& result);
    // The thread is over: senders waiting for an answer fail.
    void zEnd();
    // The run of an attempt: one stream or several, by the count the request carries.
    std::unique_ptr<RunTaskBody> zMakeRun(const RunRequest& request);

    struct FileInfoWait {
        bool done = false;
        Vimu::Error result;
    };

    const xMan& zConf;
    Vimu::String zName;
    Acceptor& zAcceptor;
    Hub& zHub;
    Catalog& zCatalog;
    SiteStatistics& zStatistics;
    Archivist& zArchivist;
    const Vimu::SyncEvent& zStop;
    std::int64_t zTemporalExpire;
    std::int64_t zPersistentExpire;
    double zWaitFirstResponse;
    double zWaitResponse;
    double zPersistentErrorRestart;
    std::int32_t zTableKind;
    Vimu::Queue zMessages;
    Vimu::Timer zSaveTimer;
    int zRunLimitMain;
    int zRunLimitAux;
    int zMaxTaskSites;
    Vimu::NetParams::Connection zWorkerConnection;
    Vimu::NetParams::Thread zWorkerThread;
    std::map<std::int32_t, std::uint64_t> zTableStamps;
    int zPriority;
    std::unique_ptr<FiledQueue> zMainQueue;
    std::map<std::int32_t, Vimu::Ref<XQueue>> zClientQueues;
    RunFactory zRunFactory;
    std::mutex zWaitLock;
    std::condition_variable zWaitChanged;
    std::map<std::uint32_t, std::shared_ptr<FileInfoWait>> zWaits;
    std::uint32_t zNextWait = 0;
    bool zEnded = false;
};

class DownMan : public XMan {
public:
    DownMan(const xMan& conf, Acceptor& acceptor, Hub& hub, Catalog& catalog, SiteStatistics& statistics,
            Archivist& archivist, const Vimu::Path& queueFile, const Vimu::Path& tempDir,
            const Vimu::NetParams::Proxy* proxy, const Vimu::SyncEvent& stop);
    bool isDownload() const override { return true; }
    const Vimu::Path& tempDir() const { return zTempDir; }

private:
    Vimu::Path zTempDir;
};

class UpMan : public XMan {
public:
    UpMan(const xMan& conf, Acceptor& acceptor, Hub& hub, Catalog& catalog, SiteStatistics& statistics,
          Archivist& archivist, const Vimu::Path& queueFile, const Vimu::NetParams::Proxy* proxy,
          const Vimu::SyncEvent& stop);
    bool isDownload() const override { return false; }
    double sendTimeSlice() const { return zSendTimeSlice; }
    std::int32_t sendGranulaSize() const { return zSendGranulaSize; }

private:
    double zSendTimeSlice;
    std::int32_t zSendGranulaSize;
};

} // namespace Durnavel
