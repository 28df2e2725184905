// IDurno::ClientInternal: the storage client's control connection, its network thread
// "iDurno.client" and everything it keeps: the address list it dials in turn, the hello,
// the pending queries, the exports and their scheduler, the transfer tables.
//
// The program's threads reach the connection only through queue messages (kinds below);
// the network thread reads the agent's records and routes each to a query, a table or
// the delegate.
#pragma once

#include "idurno/client.h"

#include <vimu/netconnection.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>
#include <vimu/queue.h>
#include <vimu/sync.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace IDurno {

class ExportInternal;

// The network path in an agent's answer to the status question for it: the text after the
// label "... network path " up to its line's end, or the whole answer of an agent that
// gives the bare path; trimmed.
Vimu::String networkPathIn(const Vimu::String& report);

class ClientInternal : public Client, public Vimu::NetConnection {
public:
    // Queue messages of the connection.
    enum Message : int {
        msgQuery = 0,
        msgRecord = 1,
        msgTransfer = 2,
        msgRunExports = 3,
        msgExportProgress = 4,
        msgExportDone = 5
    };

    ClientInternal(const Vimu::String& name, const Vimu::Ref<ClientDelegate>& delegate);
    ~ClientInternal() override;

    // ---- Client ----
    void setAddresses(const Vimu::String& addresses) override;
    Vimu::String peerAddressText() const override;
    Vimu::IpAddr peerAddress() const override;
    Vimu::String composePath(const Vimu::String& root, const Vimu::String& folder,
                             const Vimu::String& name) const override;
    Vimu::Ref<Export> createExportSingle(const Vimu::Ref<ExportDelegate>& delegate, const Vimu::String& name, int unid,
                                         const Vimu::Path& source, bool hashedName) override;
    Vimu::Ref<Export> createExportMulti(const Vimu::Ref<ExportDelegate>& delegate, const Vimu::String& name, int unid,
                                        const Vimu::String& source, const std::vector<Vimu::String>& files,
                                        const Vimu::Path& base, int level) override;
    Vimu::Ref<Export> getExport(int id) const override;
    bool dropExport(int id) override;
    void requestTransfer(int kind, const tcrypt::Hash& hash, const Vimu::String& path,
                         const std::vector<Vimu::String>& sites, bool temporary, bool toTop) override;
    void dropAuxQueues() override;
    Vimu::Ref<AbstractQuery> getQuery(int id) const override;
    bool dropQuery(int id) override;
    Vimu::Ref<QueryResolve> queryResolve(const tcrypt::Hash& hash, const Vimu::String& name,
                                         const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout) override;
    Vimu::Ref<QueryDelFile> queryDelFile(const tcrypt::Hash& hash, const Vimu::String& password,
                                         const Vimu::Ref<QueryDelegate>& delegate, const Vimu::Timer& timeout) override;
    Vimu::Ref<QuerySetUniverseQuota> querySetUniverseQuota(int unid, std::int64_t quota, const Vimu::String& password,
                                                           const Vimu::Ref<QueryDelegate>& delegate,
                                                           const Vimu::Timer& timeout) override;
    Vimu::Ref<QueryUniverse> queryUniverse(int unid, const Vimu::String& site, const Vimu::String& certificate,
                                           const Vimu::Ref<QueryDelegate>& delegate,
                                           const Vimu::Timer& timeout) override;
    Vimu::Ref<QueryStatusInfo> queryStatusInfo(int network, const Vimu::Ref<QueryDelegate>& delegate,
                                               const Vimu::Timer& timeout) override;
    Vimu::Ref<QueryClientConf> queryClientConf(const Vimu::Ref<QueryDelegate>& delegate,
                                               const Vimu::Timer& timeout) override;
    bool isConnected() const override;
    bool waitConnected(const Vimu::Timer& timeout) const override;
    bool hasQueries() const override;
    void taskAction(const tcrypt::Hash& hash, int action, int parameter) override;
    void requestTables(int kinds) override;
    void setTableRefresh(int kinds, const Vimu::Timer& period) override;
    // The period last set for exactly these kinds, in seconds; -1 when none was set.
    double tableRefresh(int kinds) const;
    void setTableOptions(bool first, bool second) override;
    Vimu::Ref<IOTable> ioTable(int kind) const override;
    void setAgentRemote(bool remote) override { zAgentRemote.store(remote); }
    void setConfirmTimeout(double seconds) override { zConfirmTimeout.store(seconds); }

    // ---- For exports ----
    // Posts a queue message to the connection, waiting at most 10 s for room.
    void postMessage(const Vimu::Queue::Msg& msg);
    // The agent's address with its export port; 6102 while no status record has come.
    Vimu::IpAddr exportAddress() const;
    bool agentRemote() const { return zAgentRemote.load(); }
    // The path under which this computer reaches the agent's storage, as the agent reports
    // it ("" when it has none, or before a remote agent was asked).
    Vimu::String agentNetworkPath() const;
    double confirmTimeout() const { return zConfirmTimeout.load(); }
    const Vimu::String& clientName() const { return zName; }

    // ---- The connection ----
    void onAttach() override {}
    void onDetach() override;
    void onTick() override;
    void onMessage(const Vimu::Queue::Msg& msg) override;
    void onExternalEvent(unsigned) override {}
    void onError(Spot, const Vimu::Error&) override {}
    bool onProtocolViolation() override;
    void onRecv(Vimu::NetReceiver& in) override;
    void onConnect(bool accepted) override;
    void onDisconnect(bool byPeer) override;

    // The records of one received payload; raises what ends the connection (onRecv reports
    // it and drops the connection).
    void readRecords(Vimu::BufOut<1024>& in);
    // The minor version of the agent's accepted hello; 0 before it.
    int helloMinor() const { return zHelloMinor.load(); }

private:
    struct Address {
        Vimu::String text;
        Vimu::Timer retry{3.0, false};
        bool bad = false;
    };

    void zStatus(int status, const Vimu::String& text);
    void zStatus(int status, const Vimu::Error& error, const char* suffix);
    template <class Q> Vimu::Ref<Q> zAddQuery(Q* query, const Vimu::Timer& timeout);
    void zDropAll();
    void zDropAllQueries();
    void zConnectNext();
    void zRunExports();
    bool zNetworkPathSettled();
    void zExpireQueries();
    void zRefreshDueTables();
    Vimu::NetPoster zPoster() const;
    void zAgentHello(Vimu::BufOut<1024>& in);
    void zHelloReply(Vimu::BufOut<1024>& in);
    void zQueryReply(Vimu::BufOut<1024>& in);
    void zSendQuery(int id);
    void zSendTransfer(const Vimu::Queue::Msg& msg);
    Vimu::Ref<ExportInternal> zFindExport(int id) const;

    const Vimu::Ref<ClientDelegate> zDelegate;
    std::atomic<std::uint32_t> zExportPort{0};
    std::atomic<std::uint32_t> zExportLimit{0};
    std::atomic<int> zHelloMinor{0};
    Vimu::RecuSpin zLock;
    const Vimu::String zName;
    std::vector<Vimu::Ref<ExportInternal>> zExports;
    std::map<int, Vimu::Ref<AbstractQuery>> zQueries;
    std::atomic<bool> zFirstOption{false};
    std::atomic<bool> zSecondOption{false};
    std::map<int, std::unique_ptr<TableHolder>> zTables;
    std::map<int, Vimu::Timer> zRefresh;
    Vimu::RecuSpin zAddressLock;
    std::vector<Address> zAddresses;
    int zCurrent = -1;
    bool zHalted = false;
    Vimu::String zPeerText;
    Vimu::IpAddr zPeer;
    std::atomic<bool> zAgentRemote{false};
    // Asked once a connection, before the first export to a remote agent starts.
    Vimu::Ref<QueryStatusInfo> zNetworkPathQuery;
    bool zNetworkPathKnown = false;
    Vimu::String zNetworkPath;
    std::atomic<double> zConfirmTimeout{60.0};
    std::unique_ptr<Vimu::NetThread> zThread;
    int zConnId = 0;
    // For the log when a record breaks the link.
    std::uint32_t zLastRecord = 0;
};

} // namespace IDurno
