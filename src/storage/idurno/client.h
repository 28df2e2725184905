// The program's storage client: one connection to a storage agent's control port (the
// in-process agent's local gate or a storage server), over which the program asks for
// transfers, exports files, mirrors the transfer tables and asks questions.
//
//     auto client = IDurno::Client::create(userName, delegate, IDurno::Client::interfaceVersion);
//     client->setAddresses("127.0.0.1:45430");            // dials at once, retries every 3 s
//     if (client->waitConnected(Vimu::Timer(5.0)))
//         client->requestTransfer(IDurno::ioUploads, hash, "proj/a.mov", {"127.0.0.3:45431?B"}, false, false);
//
// Every operation may be called from any thread: requests reach the client's network
// thread ("iDurno.client") as queue messages. The delegate's callbacks run on that thread.
#pragma once

#include "idurno/export.h"
#include "idurno/iotable.h"
#include "idurno/query.h"

#include <vimu/error.h>
#include <vimu/netaddr.h>
#include <vimu/path.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <vector>

namespace IDurno {

class Client;

// What a client reports to onStatus.
enum ClientStatus : int {
    csInfo = 0,
    csHelloAccepted = 1,
    csError = 2,
    csHelloRefused = 3,
    csHalted = 10
};

// Directions of onFileEvent.
enum Direction : int { dirDownload = 1, dirUpload = 2 };

class ClientDelegate {
public:
    // Held by counted reference, so it goes through its own destructor.
    virtual ~ClientDelegate() = default;
    // The connection is up; the hello is not sent yet.
    virtual void onConnected(Client* client) = 0;
    // The connection went down; pending queries are dropped after this call.
    virtual void onDisconnected(Client* client) = 0;
    // On the caller's thread, right after requestTransfer posted its request.
    virtual void onTransferRequested(int kind, const tcrypt::Hash& hash, const Vimu::String& path,
                                     const std::vector<Vimu::String>& sites, bool persistent, bool toTop) = 0;
    // The agent finished a transfer (pc_taskComply).
    virtual void onFileEvent(int direction, const tcrypt::Hash& hash, const Vimu::Path& path) = 0;
    virtual void onStatus(Client* client, int status, const Vimu::String& text) = 0;
};

class Client {
public:
    static constexpr int interfaceVersion = 4;

    // 6005 "Wrong client version requested" for any version but 4.
    static Vimu::Ref<Client> create(const Vimu::String& name, const Vimu::Ref<ClientDelegate>& delegate, int version);

    // Drops the exports and queries, then stops the network thread.
    virtual ~Client() = default;

    // Drops every export and query, then dials the ";"-separated addresses in turn.
    virtual void setAddresses(const Vimu::String& addresses) = 0;
    virtual Vimu::String peerAddressText() const = 0;
    virtual Vimu::IpAddr peerAddress() const = 0;
    // root, "/" folder when there is one, "/" name when both are there.
    virtual Vimu::String composePath(const Vimu::String& root, const Vimu::String& folder,
                                     const Vimu::String& name) const = 0;

    // The export starts once the agent allows one more at a time. `hashedName` false files
    // the upload by the agent's thumbnail template.
    virtual Vimu::Ref<Export> createExportSingle(const Vimu::Ref<ExportDelegate>& delegate, const Vimu::String& name,
                                                 int unid, const Vimu::Path& source, bool hashedName) = 0;
    // `files` relative to `base`, packed into one archive named `source` at deflate `level`.
    virtual Vimu::Ref<Export> createExportMulti(const Vimu::Ref<ExportDelegate>& delegate, const Vimu::String& name,
                                                int unid, const Vimu::String& source,
                                                const std::vector<Vimu::String>& files, const Vimu::Path& base,
                                                int level) = 0;
    // 6005 "Export with the ID (<id>) has not found".
    virtual Vimu::Ref<Export> getExport(int id) const = 0;
    // Cancels and forgets the export; false when there is none with this id.
    virtual bool dropExport(int id) = 0;

    // Kind 1 downloads, any other uploads. 6102 off line, 6005 "site list is empty".
    virtual void requestTransfer(int kind, const tcrypt::Hash& hash, const Vimu::String& path,
                                 const std::vector<Vimu::String>& sites, bool temporary, bool toTop) = 0;
    virtual void dropAuxQueues() = 0;

    virtual Vimu::Ref<AbstractQuery> getQuery(int id) const = 0;
    virtual bool dropQuery(int id) = 0;
    virtual Vimu::Ref<QueryResolve> queryResolve(const tcrypt::Hash& hash, const Vimu::String& name,
                                                 const Vimu::Ref<QueryDelegate>& delegate,
                                                 const Vimu::Timer& timeout) = 0;
    // The password is turned into its key at once; the client neither keeps nor logs it.
    virtual Vimu::Ref<QueryDelFile> queryDelFile(const tcrypt::Hash& hash, const Vimu::String& password,
                                                 const Vimu::Ref<QueryDelegate>& delegate,
                                                 const Vimu::Timer& timeout) = 0;
    virtual Vimu::Ref<QuerySetUniverseQuota> querySetUniverseQuota(int unid, std::int64_t quota,
                                                                   const Vimu::String& password,
                                                                   const Vimu::Ref<QueryDelegate>& delegate,
                                                                   const Vimu::Timer& timeout) = 0;
    virtual Vimu::Ref<QueryUniverse> queryUniverse(int unid, const Vimu::String& site, const Vimu::String& certificate,
                                                   const Vimu::Ref<QueryDelegate>& delegate,
                                                   const Vimu::Timer& timeout) = 0;
    virtual Vimu::Ref<QueryStatusInfo> queryStatusInfo(int network, const Vimu::Ref<QueryDelegate>& delegate,
                                                       const Vimu::Timer& timeout) = 0;
    virtual Vimu::Ref<QueryClientConf> queryClientConf(const Vimu::Ref<QueryDelegate>& delegate,
                                                       const Vimu::Timer& timeout) = 0;

    // Connected and greeted.
    virtual bool isConnected() const = 0;
    virtual bool waitConnected(const Vimu::Timer& timeout) const = 0;
    virtual bool hasQueries() const = 0;

    // pc_taskAction for the first table (by ascending kind) holding a task of this hash;
    // only the download and upload tables take actions.
    virtual void taskAction(const tcrypt::Hash& hash, int action, int parameter) = 0;
    virtual void requestTables(int kinds) = 0;
    virtual void setTableRefresh(int kinds, const Vimu::Timer& period) = 0;
    virtual void setTableOptions(bool first, bool second) = 0;
    // 6005 "Invalid ioType value" for a kind without a table.
    virtual Vimu::Ref<IOTable> ioTable(int kind) const = 0;

    // Exports treat the agent as a remote one whatever its address (they then send the
    // running hash with their data); the default follows the address.
    virtual void setAgentRemote(bool remote) = 0;
    // How long an export waits for the agent's confirmation after its last data; 60 s.
    virtual void setConfirmTimeout(double seconds) = 0;
};

} // namespace IDurno
