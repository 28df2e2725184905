#include <vimu/netlistener.h>

#include <vimu/log.h>
#include <vimu/netconnection.h>

#include "net/netthread_p.h"

#include <algorithm>

namespace Vimu {

NetListener::NetListener(bool deleteOnDetach, const NetParams::Listener& params, bool packetPrefix)
    : NetSocket(kindListener, deleteOnDetach, params.timer, packetPrefix), zParams(params)
{
}

NetListener::~NetListener()
{
    // Offers still pending stay with their threads, which attach or close the connections.
    for (Offer& o : zOffers)
        o.offer->release();
}

void NetListener::doChangeInternal(const InternalRef& internal, bool)
{
    setInternal(internal);
}

bool NetListener::onHandOverTimeout(Accepted&, NetThread*)
{
    return false;
}

void NetListener::doRecv(const IpAddr&, const Bytes&)
{
    throw errNetGetConnFailed("NetListener::doRecv");
}

void NetListener::handOver(const Accepted& accepted)
{
    NetThread* target = accepted.thread ? accepted.thread : accepted.threadRef.obj();
    if (!accepted.connection || !target)
        throw errNetConnOffline("accept: no connection or thread");
    post(accepted.connection, target, accepted.threadRef, handOverTimeout(), false);
}

void NetListener::post(NetConnection* connection, NetThread* target, const Ref<NetThread>& keep, double seconds,
                       bool last)
{
    // Room first: once posted, the offer must be kept.
    zOffers.reserve(zOffers.size() + 1);
    NetHandOver* offer = target->offer(connection);
    zOffers.push_back({offer, target, keep, Timer(seconds), last});
}

std::uint32_t NetListener::reviewOffers()
{
    std::uint32_t due = Timer::zMsInfinite;
    if (zOffers.empty())
        return due;
    // Second offers join the list after the walk, which callbacks may read meanwhile.
    std::vector<Offer> added;
    std::vector<bool> done(zOffers.size(), false);
    for (std::size_t i = 0; i < zOffers.size(); ++i) {
        const Offer& o = zOffers[i];
        const int state = o.offer->current();
        if (state == NetHandOver::withdrawn)
            continue; // its thread has not come to it yet: lagging
        if (state == NetHandOver::taken)
            continue; // being attached: still counted as on its way
        if (state != NetHandOver::pending) {
            done[i] = true;
            continue;
        }
        if (!o.deadline.expired()) {
            due = std::min(due, o.deadline.restMiliSecs());
            continue;
        }
        if (!o.offer->withdraw())
            continue; // taken at the last moment
        // The connection is ours again: it goes elsewhere, or the peer is refused.
        auto* connection = static_cast<NetConnection*>(o.offer->socket);
        Error failure;
        if (o.last) {
            failure = errTimeout("accept: no worker thread took the connection in time");
        } else {
            try {
                Accepted again;
                again.connection = connection;
                NetThread* next = o.target;
                Ref<NetThread> keep = o.keep;
                if (onHandOverTimeout(again, o.target)) {
                    if (NetThread* other = again.thread ? again.thread : again.threadRef.obj()) {
                        next = other;
                        keep = again.threadRef;
                    }
                }
                added.reserve(added.size() + 1);
                NetHandOver* offer = next->offer(connection);
                added.push_back({offer, next, keep, Timer(lastHandOverWait), true});
                due = std::min(due, added.back().deadline.restMiliSecs());
            } catch (const Error& e) {
                failure = e;
            }
        }
        if (failure.code()) {
            try {
                delete connection;
            } catch (const Error& e) {
                printError(e, String("NetListener: closing a refused connection"));
            }
            try {
                onError(spotAccept, failure);
            } catch (const Error& e) {
                printError(e, String("NetListener::onError"));
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < zOffers.size(); ++i) {
        if (done[i])
            zOffers[i].offer->release();
        else
            zOffers[kept++] = std::move(zOffers[i]);
    }
    zOffers.erase(zOffers.begin() + static_cast<std::ptrdiff_t>(kept), zOffers.end());
    for (Offer& o : added)
        zOffers.push_back(std::move(o));
    return due;
}

bool NetListener::lagging(const NetThread* thread) const
{
    return std::any_of(zOffers.begin(), zOffers.end(), [thread](const Offer& o) {
        return o.target == thread && o.offer->current() == NetHandOver::withdrawn;
    });
}

int NetListener::offersTo(const NetThread* thread) const
{
    int count = 0;
    for (const Offer& o : zOffers) {
        const int state = o.offer->current();
        if (o.target == thread && (state == NetHandOver::pending || state == NetHandOver::taken))
            ++count;
    }
    return count;
}

} // namespace Vimu
