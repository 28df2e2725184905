// Vimu::NetListener: a listening TCP port served by a network thread.
//
// When a peer connects, the home thread first applies the port's access rules: a peer that
// they deny (or whose address cannot be read) is closed at once and reported to onError with
// spotAccept; the subclass never sees it. For an admitted peer it asks onAccept for the
// connection object and the thread that is to serve it, hands the socket to that connection
// and posts it to that thread, where it is attached and reports onConnect(true). The home
// thread does not wait for that: it goes back to accepting at once. A thread that does not
// come to the new connection within handOverTimeout (held up in a callback) is passed over:
// the listener takes the connection back and its onHandOverTimeout may name another thread,
// else the connection is offered to the first one again. The peer is refused when that
// second offer is not taken within lastHandOverWait either.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <vimu/global.h>
#include <vimu/netparams.h>
#include <vimu/netsocket.h>
#include <vimu/netthread.h>
#include <vimu/ref.h>

namespace Vimu {

class VIMU_EXPORT NetListener : public NetSocket {
public:
    // What onAccept gives the home thread for one incoming connection.
    struct Accepted {
        // The new connection object; destroyed (its socket closed) when the hand-over fails.
        NetConnection* connection = nullptr;
        // The thread to attach it to; when null, the one in threadRef.
        NetThread* thread = nullptr;
        Ref<NetThread> threadRef;
        // The socket starts with header reads (4 bytes at a time) for a delayed hand-over.
        bool delayed = false;
    };

    ~NetListener() override;

    const NetParams::Listener& params() const noexcept { return zParams; }

    // A connection object for an admitted peer, and its thread (home thread).
    virtual Accepted onAccept() = 0;
    // Another thread for the connection in `accepted`, which `busy` did not take in time
    // (home thread). False, as here: the connection keeps waiting for `busy`.
    virtual bool onHandOverTimeout(Accepted& accepted, NetThread* busy);

    static constexpr double defHandOverTimeout = 0.5;
    static constexpr double lastHandOverWait = 30.0;
    double handOverTimeout() const noexcept { return zHandOverTimeout.load(std::memory_order_relaxed); }
    void setHandOverTimeout(double seconds) noexcept { zHandOverTimeout.store(seconds, std::memory_order_relaxed); }

    // Home thread, for the accept step: posts the connection to the thread `accepted` names
    // and keeps the offer until that thread has taken it. Raises when the thread takes no
    // offers (stopping, queue full): the connection is then still the caller's.
    void handOver(const Accepted& accepted);
    // Home thread, every turn of its loop: offers taken are forgotten, and connections
    // not taken in time go elsewhere (or are refused). Milliseconds to the next deadline.
    std::uint32_t reviewOffers();

    void doChangeInternal(const InternalRef& internal, bool attaching) override;
    // A listener never receives data: errNetGetConnFailed "NetListener::doRecv".
    void doRecv(const IpAddr& from, const Bytes& data) override;

protected:
    NetListener(bool deleteOnDetach, const NetParams::Listener& params, bool packetPrefix);

    // Home thread. True while a connection taken back from `thread` (it had not come to it
    // in time) still waits in its queue: the thread is held up in a callback.
    bool lagging(const NetThread* thread) const;
    // Home thread. Connections offered to `thread` that it has not attached yet, as far as
    // this listener knows (at most a few it has just attached are counted twice).
    int offersTo(const NetThread* thread) const;

private:
    struct Offer {
        NetHandOver* offer;
        NetThread* target;
        // Holds the target when the listener named it by reference.
        Ref<NetThread> keep;
        Timer deadline;
        // The second offer of the connection: past its deadline the peer is refused.
        bool last;
    };
    void post(NetConnection* connection, NetThread* target, const Ref<NetThread>& keep, double seconds, bool last);

    std::vector<Offer> zOffers;
    NetParams::Listener zParams;
    std::atomic<double> zHandOverTimeout{defHandOverTimeout};
};

} // namespace Vimu
