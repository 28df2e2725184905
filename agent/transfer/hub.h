// The hub: the agent's control links to the other storage sites, one per site address,
// made on first use and dropped when dead, replaced (another certificate) or idle. Tasks
// ask the sites through it whether they hold a file; the answers come back on the links'
// threads and go to every transfer manager that ever asked, as manager messages. A local
// client's question about a universe's usage on another site goes the same way and comes
// back to the asking control connection.
//
//     Durnavel::Hub hub(conf.hub, acceptor, statistics, nullptr);
//     hub.queryCheck(seq, downMan, task.sites, task.hash, task.url, 2);   // every waiting site
//     hub.sweepTick();                                                   // the agent's loop
//     hub.stop();                                                        // final
//
// Each link (ClientControl) runs on a network thread of its own ("cc" and the address),
// reconnects by itself, leaves from the agent's bindAddress when it is set, and ends
// itself when no question used it for sweepInactiveClientTime.
#pragma once

#include "transfer/records.h"
#include "transfer/taskrequest.h"

#include <vimu/error.h>
#include <vimu/netconnection.h>
#include <vimu/netparams.h>
#include <vimu/netthread.h>
#include <vimu/queue.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Vimu {
class NetAcceptor;
}

namespace Durnavel {

class Hub;
class SiteStatistics;
class XMan;
class xAcceptor;
class xHub;
struct SiteEntry;

// The acceptor's message kind that carries a universe's usage to the asking connection:
// header integer the universe id; i32 the client's sequence, three i64 figures, then the
// failure's i32 code and text (code 0 when the question was answered).
inline constexpr int am_universeSize = 3;

class ClientControl : public Vimu::NetConnection {
public:
    // Session messages of the link's thread.
    enum SessionMessage : int { sm_checkQuery = 1, sm_universeQuery = 2 };

    // Attaches to a thread of its own and starts connecting to `address`.
    ClientControl(const Vimu::NetParams::Thread& threadParams, const Vimu::NetParams::Connection& params, Hub& hub,
                  const Vimu::String& address, const Vimu::String& name, double reconnectTime,
                  double errnousReconnectTime, std::int64_t sweepInactiveClientTime);
    // Shuts the thread down first.
    ~ClientControl() override;

    void postCheckExists(std::int32_t seq, const tcrypt::Hash& hash, bool download);
    void postGetUniverseSize(std::int32_t connId, std::int32_t unid, std::int32_t clientSeq);

    const Vimu::String& siteAddress() const { return zAddress; }
    const Vimu::String& siteName() const { return zName; }
    Vimu::NetThread& homeThread() { return *zThread; }
    int helloMinor() const { return zHelloMinor; }

    void onAttach() override {}
    void onDetach() override {}
    void onTick() override;
    void onMessage(const Vimu::Queue::Msg& msg) override;
    void onExternalEvent(unsigned) override {}
    void onError(Spot spot, const Vimu::Error& error) override;
    void onRecv(Vimu::NetReceiver& in) override;
    void onConnect(bool accepted) override;
    void onDisconnect(bool byPeer) override;

private:
    void zCheckQuery(const Vimu::Queue::Msg& msg);
    void zUniverseQuery(const Vimu::Queue::Msg& msg);
    void zResultCheckExists(Vimu::NetReceiver& in, const std::int32_t head[5]);
    void zResultInstantDown(Vimu::NetReceiver& in, const std::int32_t head[5]);
    void zResultUniverseSize(Vimu::NetReceiver& in, const std::int32_t head[5]);
    [[noreturn]] void zRecvError(Vimu::NetReceiver& in);
    void zSetReconnect(double seconds);

    std::unique_ptr<Vimu::NetThread> zThread;
    Vimu::String zAddress;
    Vimu::String zName;
    Hub& zHub;
    std::int64_t zLastActivity;
    double zReconnectTime;
    double zErrnousReconnectTime;
    std::int64_t zSweepInactiveClientTime;
    int zHelloMinor = 0;
    Vimu::Error zLastError;
};

class Hub {
public:
    // `proxy` may be null; links leave from the acceptor's bindAddress when it is set.
    Hub(const xHub& conf, const xAcceptor& acceptorConf, Vimu::NetAcceptor& acceptor, SiteStatistics& statistics,
        const Vimu::NetParams::Proxy* proxy);
    // Stops first.
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    const SiteStatistics& statistics() const { return zStatistics; }

    // Phase 1 asks the site the statistics think best of (false when there is none), phase
    // 2 every site whose lastSeq is 0, in random order. False once stopped.
    bool queryCheck(std::int32_t seq, XMan& manager, const std::vector<SiteEntry>& sites, const tcrypt::Hash& hash,
                    const Vimu::String& url, int phase);
    void postCheckReply(std::int32_t seq, const Vimu::String& address, const Vimu::Error& error, std::uint8_t instant,
                        std::uint8_t streamsDown, std::uint8_t streamsUp, std::int64_t size);
    void postInstantDownReply(std::int32_t seq, const Vimu::Error& error, const Vimu::Queue::Payload& payload);
    void postGetUniverseSize(std::int32_t connId, const Vimu::String& address, std::int32_t unid,
                             std::int32_t clientSeq, const Vimu::String& cert);
    // A failed question reaches the asker with its code and text, not as zero figures.
    void postUniverseSizeReply(std::int32_t connId, const Vimu::Error& error, std::int32_t unid,
                               std::int32_t clientSeq, std::int64_t count, std::int64_t size, std::int64_t quota);

    bool isLocalSite(const Vimu::String& name, const Vimu::String& address) const
    {
        return zLocalSites.contains(name, address);
    }
    const LocalSites& localSites() const { return zLocalSites; }
    Vimu::String siteNameByPeer(const Vimu::IpAddr& peer);

    void sweep();
    void sweepTick();
    void stop();
    bool isStopped() const;
    // The number of links held.
    int controlCount() const;

    // Registers the link of a site (the caller holds the lock); public for the tests.
    std::shared_ptr<ClientControl> doRegisterSite(const Vimu::String& address, const Vimu::String& name,
                                                  const Vimu::String& cert);
    Vimu::RecuSpin& lock() const { return zLock; }

private:
    bool zQueryCheck(std::int32_t seq, XMan& manager, const std::vector<SiteEntry>& sites, const tcrypt::Hash& hash,
                     const Vimu::String& url, int phase);
    void zReleaseRetired();

    Vimu::NetAcceptor& zAcceptor;
    std::vector<std::shared_ptr<ClientControl>> zControls;
    // Links taken out under the lock wait here to be shut down outside it.
    std::vector<std::shared_ptr<ClientControl>> zRetired;
    double zReconnectTime;
    double zErrnousReconnectTime;
    std::int64_t zSweepInactiveClientTime;
    LocalSites zLocalSites;
    Vimu::Timer zSweepTimer;
    Vimu::NetParams::Thread zThreadParams;
    Vimu::NetParams::Connection zConnParams;
    mutable Vimu::RecuSpin zLock;
    SiteStatistics& zStatistics;
    std::set<XMan*> zManagers;
    bool zStopped = false;
};

} // namespace Durnavel
