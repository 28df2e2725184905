// Control connections: the agent's server side of the storage control protocol.
//
// LocalControl serves the program's own file-storage client on the local gate: it greets
// the client, answers queries (resolve a content hash to its stored file, status, delete,
// size limits, usage, the client configuration), takes transfer tasks and table requests
// for the transfer engine and passes the agent's task-completion records (207) to the
// client. RemoteControl serves another agent or storage server on the foreign gate as a
// hub would: it answers whether this agent holds a file (sending small ones at once) and
// the usage of a universe.
//
// Both read the records of a packet one after the other. A failed record is sent back as
// an error record (connection-level failures excepted) and closes the connection; the
// last records received (five minutes' worth) are dumped to the log with the failure.
#pragma once

#include "endpoints/unknownconn.h"
#include "transfer/clientrecords.h"

#include <vimu/netsend.h>
#include <vimu/string.h>

#include <cstdint>
#include <deque>

namespace Durnavel {

class Catalog;
class XMan;

// The queue message kinds a control connection takes.
enum ControlMessage : int { cmPacket = 0, cmHubUniverseSize = 3, cmTaskComply = 13 };

class SrvControl : public AgentConnection {
public:
    // The 28-byte head of a query.
    struct QueryHead {
        std::uint32_t kind = 0;
        std::uint32_t requestId = 0;
        std::uint32_t unid = 0;
        std::uint32_t tag = 0;
    };

    ~SrvControl() override;

    int protocolVersion() const { return zProtocolVersion; }
    int minorVersion() const { return zMinorVersion; }

    void onMessage(const Vimu::Queue::Msg& msg) override;
    void onError(Spot spot, const Vimu::Error& error) override;
    void onRecv(Vimu::NetReceiver& in) override;
    void onDisconnect(bool byPeer) override;

protected:
    SrvControl(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort, KindTag tag,
               int protocolVersion, int minorVersion);

    // Queue messages of the task-completion broadcast are not for this connection.
    virtual bool skipsTaskComply() const = 0;
    // Sends the server's hello (pc_hubHello) with this connection's versions and kind.
    void sendHubHello(int minor, int protocol, std::uint32_t kind);
    // The log dump of the records received: "<peer>, id:<id> : <text>", then one line each.
    void dumpHistory(const Vimu::String& text, bool asWarning) const;
    // A 6106 "Protocol version mismatch. Server:<expected>, client:<given>" unless equal.
    void checkProtocol(int expected) const;

    // Task records and table requests; here (and on a remote control) 6005.
    virtual void recvDownloadTask(Vimu::NetReceiver& in);
    virtual void recvUploadTask(Vimu::NetReceiver& in);
    virtual void recvQueryTable(Vimu::NetReceiver& in);
    virtual void recvTaskAction(Vimu::NetReceiver& in);
    virtual void recvDropClient(Vimu::NetReceiver& in);

    // The queries: each appends its result head and body to `out` (which holds the record
    // type already) and returns its error (code 0: success). Here 6005.
    virtual Vimu::Error queryResolve(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out);
    virtual Vimu::Error queryCheckExist(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out);
    virtual Vimu::Error queryStat(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out);
    virtual Vimu::Error queryDelete(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out);
    virtual Vimu::Error querySetLimit(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out);
    // Both classes: a universe's usage here, or the question to a named site.
    virtual Vimu::Error queryUniverseSize(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out);
    virtual Vimu::Error queryClientConf(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out);

    // The result head: the kind, request id, unid and tag of the query, the status.
    static void putResultHead(RecordPacket& out, const QueryHead& head, std::uint32_t status,
                              std::uint32_t kind = 0);
    void setHistoryDetail(std::int32_t detail);

    Catalog& zCatalog;

private:
    struct HistoryEntry {
        double time;
        std::int32_t type;
        std::int32_t detail;
        std::int32_t x;
    };

    void zQuery(Vimu::NetReceiver& in);

    int zProtocolVersion;
    int zMinorVersion;
    std::deque<HistoryEntry> zHistory;
    static constexpr int historyAge = 300;
};

class LocalControl : public SrvControl {
public:
    LocalControl(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                 int protocolVersion, int minorVersion, const Vimu::String& clientName);
    ~LocalControl() override;

    // Greets: pc_hubHello {1, 8, kind 1}, then pc_startReply with the local port, the
    // imports allowed at once and the welcome text. 6106 on the foreign gate or for a
    // protocol other than 8.
    void onConnect(bool accepted) override;
    const Vimu::String& clientName() const { return zClientName; }

protected:
    bool skipsTaskComply() const override { return false; }
    void recvDownloadTask(Vimu::NetReceiver& in) override;
    void recvUploadTask(Vimu::NetReceiver& in) override;
    void recvQueryTable(Vimu::NetReceiver& in) override;
    void recvTaskAction(Vimu::NetReceiver& in) override;
    void recvDropClient(Vimu::NetReceiver& in) override;
    Vimu::Error queryResolve(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out) override;
    Vimu::Error queryStat(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out) override;
    Vimu::Error queryDelete(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out) override;
    Vimu::Error querySetLimit(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out) override;
    Vimu::Error queryClientConf(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out) override;

private:
    // The manager of a task record or action (1 downloads, 2 uploads); 6005 when the
    // agent runs without it.
    XMan& zManager(std::uint32_t which) const;
    void zDropTasks() noexcept;

    Vimu::String zClientName;
};

class RemoteControl : public SrvControl {
public:
    RemoteControl(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                  int protocolVersion, int minorVersion);

    // Greets with pc_hubHello {232, 3, kind 0}. 6106 on the local gate or for a protocol
    // other than 3.
    void onConnect(bool accepted) override;

protected:
    bool skipsTaskComply() const override { return true; }
    Vimu::Error queryCheckExist(const QueryHead& head, Vimu::NetReceiver& in, RecordPacket& out) override;
};

} // namespace Durnavel
