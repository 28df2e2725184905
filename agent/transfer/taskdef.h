// The definition of a transfer task, shared by the managers' queued tasks (XTask), the
// transfers other agents started here (IOTable::IO) and the tasks archive: which file
// (its content hash), for whom, under which url, which sites may serve it and in which
// status the task is.
//
// Clients watch tasks through tables (record 203): every row starts with the task's hash;
// its definition part follows when the definition changed at or after the tick the client
// last saw, its progress part when anything changed. A task of the built-in user is hidden
// unless the request asks for hidden rows.
//
//     Durnavel::TaskDef task(hash, "bob", "proj/a.mov");
//     task.addSite(Durnavel::SiteEntry("B", "127.0.0.3:45431", Vimu::String(), 0));
//     task.setStatus(Durnavel::tsCompleted);       // final: nothing changes it any more
//     task.writeRow(packet, since, 0);              // its row of a table record
//
// Tasks are saved in the engine's files (taskfile.h) as their persisted form; reading one
// back merges sites of one address and brings a task that was under way back to ready.
#pragma once

#include "transfer/records.h"
#include "transfer/taskfile.h"

#include <vimu/error.h>
#include <vimu/string.h>
#include <vimu/table.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <vector>

namespace Durnavel {

enum TaskStatus : std::int32_t {
    tsReady = 10,
    tsFirstCheck = 20,
    tsInstantDown = 30,
    tsSecondCheck = 40,
    tsConnecting = 50,
    tsRun = 60,
    tsRestarting = 70,
    tsCompleted = 80,
    tsStopped = 90,
    tsError = 0x7FFFFFFF
};

// Statuses 20 to 60 count against a queue's run limit.
inline bool isActiveStatus(std::int32_t status) { return status >= tsFirstCheck && status <= tsRun; }

// Row flags of a table request: bit 0 adds the client queues, bit 1 the hidden tasks.
enum RowFlags : std::uint32_t { rowClientQueues = 1, rowHidden = 2 };

// Tasks of this user are left out of tables unless hidden rows are asked for.
inline constexpr const char* hiddenTaskUser = "durnavel.system";

// The record type of a task table.
inline constexpr std::uint32_t pc_taskTable = 203;
// Appends the head of a table record: the type, the current tick, the kind, 32 zero bytes.
void putTableHead(Vimu::NetSendBuffer& out, std::uint32_t kind);

// One candidate site of a task.
struct SiteEntry {
    SiteEntry() = default;
    // Never tried.
    SiteEntry(const Vimu::String& name, const Vimu::String& address, const Vimu::String& cert, std::int32_t skey);

    // Back to never tried.
    void reset();
    // One attempt of run `seq`: a positive code counts (666 when fatal), a non-zero one is
    // kept as the last error; 0 leaves both.
    void recordResult(std::int32_t seq, const Vimu::Error& error, bool fatal);

    Vimu::String name;
    Vimu::String address;
    std::int32_t attempts = 0;
    std::int32_t lastSeq = -1;
    // Seconds since 1970; 0 for never.
    std::int64_t lastTime = 0;
    Vimu::Error lastError{-1};
    // Never logged: certificate and key of the site's TLS.
    Vimu::String cert;
    std::int32_t skey = 0;
};

struct TaskHash {
    tcrypt::Hash hash;
};

struct TaskFace : TaskHash {
    Vimu::String user;
    Vimu::String url;
    // Seconds since 1970 (UTC).
    std::int64_t creationTime = 0;
    Vimu::String fileName;
    std::int64_t fileSize = 0;
};

class TaskDef : public TaskFace {
public:
    // An empty definition; the reader fills it.
    TaskDef();
    // A new task: created now, ready, no sites.
    TaskDef(const tcrypt::Hash& hash, const Vimu::String& user, const Vimu::String& url);
    TaskDef(const TaskDef&) = default;
    TaskDef& operator=(const TaskDef&) = default;
    virtual ~TaskDef();

    // Bytes transferred so far; a bare definition is whole.
    virtual std::int64_t fileOfs() const { return fileSize; }
    virtual std::uint32_t transferFlags() const { return 0; }
    // The progress stamp goes to now, the definition stamp too when it changed.
    virtual void touch(bool definitionChanged);

    static const char* statusName(std::int32_t status);
    const char* statusName() const { return statusName(status); }
    // A completed task keeps its status; a stopped or failed one takes only tsRestarting.
    void setStatus(std::int32_t newStatus);
    bool isHidden() const;
    bool isActive() const { return isActiveStatus(status); }

    // Appends the task's row; false for a hidden task left out, else whether the row
    // carries a part (something changed at or after `since`).
    bool writeRow(Vimu::NetSendBuffer& out, std::uint64_t since, std::uint32_t rowFlags) const;
    // Adds the row (columns of taskTableColumns); false for a hidden task left out.
    bool fillRow(Vimu::Table& table, std::int32_t tableKind, std::uint32_t rowFlags) const;
    static const char* taskTableColumns;

    // The last component of `path` becomes the file name.
    void setFile(const Vimu::String& path, std::int64_t size);
    // Merges an entry of a known address into that site's name; appends any other.
    void addSite(const SiteEntry& entry);
    void forgetCertificates();
    // "name/1A2B..9F3C" and "url/name", "?" for a name not known yet.
    Vimu::String shortName() const;
    Vimu::String longName() const;

    // The persisted form (version 3); `version` 1 to 3 when read, as the file's magic says.
    void writeRecord(TaskFileWriter& out) const;
    void readRecord(TaskFileReader& in, int version);

    std::vector<SiteEntry> sites;
    std::uint64_t definitionStamp = 0;
    std::uint64_t progressStamp = 0;
    std::int32_t status = tsReady;
};

} // namespace Durnavel
