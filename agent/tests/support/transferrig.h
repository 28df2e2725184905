// The transfer engine in one process, for tests and benchmarks: configuration, catalog,
// acceptor (its gates closed unless asked for), tasks archive, site statistics, hub and both
// managers, with the managers' threads not started, so that a test drives them message by
// message (XMan::handle, XMan::dispatchQueues) on its own thread.
//
//     AgentTest::TransferRig rig(dir.str());
//     rig.down().handle(AgentTest::taskMessage(7, request));   // a client's task request
//     rig.down().dispatchQueues();
//
// Attempts run through a stand-in instead of a transfer: it reports the result a test chose
// (StandInRuns::result) through mk_siteState, as a real run reports its end.
#pragma once

#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "config/durnaconfig.h"
#include "endpoints/acceptor.h"
#include "endpoints/archivist.h"
#include "endpoints/lunvexsessions.h"
#include "endpoints/uploadentries.h"
#include "transfer/hub.h"
#include "transfer/sitestatistics.h"
#include "transfer/taskrequest.h"
#include "transfer/xman.h"

#include <vimu/queue.h>
#include <vimu/sync.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace AgentTest {

// What the stand-in runs report and how many were started.
struct StandInRuns {
    // The code a run reports when it starts; -1000: it reports nothing (a run under way).
    std::atomic<int> result{0};
    std::atomic<int> started{0};
    std::atomic<int> lastStreams{0};
};

class TransferRig {
public:
    // `configure` may change the configuration before anything is built.
    explicit TransferRig(const std::string& folder,
                         const std::function<void(Durnavel::xDurnaConfig&)>& configure = nullptr);
    ~TransferRig();

    Durnavel::xDurnaConfig& conf() { return *zConf; }
    Durnavel::Catalog& catalog() { return *zCatalog; }
    Durnavel::Acceptor& acceptor() { return *zAcceptor; }
    Durnavel::Archivist& archivist() { return *zArchivist; }
    Durnavel::SiteStatistics& statistics() { return zStatistics; }
    Durnavel::Hub& hub() { return *zHub; }
    Durnavel::XMan& down() { return *zDown; }
    Durnavel::XMan& up() { return *zUp; }
    StandInRuns& runs() { return zRuns; }
    // The agent's stop event, which both managers watch.
    Vimu::SyncEvent& stopEvent() { return zStop; }
    std::string root() const { return zFolder + "/root"; }
    // Takes every message waiting in the manager's queue and handles it, as its thread would.
    int drain(Durnavel::XMan& manager);

private:
    std::string zFolder;
    Vimu::SyncEvent zStop;
    std::unique_ptr<Durnavel::xDurnaConfig> zConf;
    std::unique_ptr<Durnavel::DBCatalog> zStore;
    std::unique_ptr<Durnavel::Catalog> zCatalog;
    std::unique_ptr<Durnavel::Archivist> zArchivist;
    Durnavel::SiteStatistics zStatistics;
    Durnavel::UploadEntries zUploads;
    Durnavel::LunvexSessions zSessions;
    std::unique_ptr<Durnavel::Acceptor> zAcceptor;
    std::unique_ptr<Durnavel::Hub> zHub;
    std::unique_ptr<Durnavel::DownMan> zDown;
    std::unique_ptr<Durnavel::UpMan> zUp;
    StandInRuns zRuns;
};

// A task request payload; `flags` bit 0 persistent, bit 1 to the top.
Vimu::Queue::Payload requestPayload(const tcrypt::Hash& hash, std::uint32_t flags, std::int32_t errorLimit,
                                    const std::string& user, const std::string& url, const std::string& sites);
// Message kind 4 of client `clientId` with that payload.
Vimu::Queue::Msg taskMessage(std::int32_t clientId, const Vimu::Queue::Payload& payload);
// A hash made from a number, for tasks of distinct files.
tcrypt::Hash numberedHash(int n);

} // namespace AgentTest
