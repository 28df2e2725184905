#include <vimu/netlistener.h>

namespace Vimu {

NetListener::NetListener(bool deleteOnDetach, const NetParams::Listener& params, bool packetPrefix)
    : NetSocket(kindListener, deleteOnDetach, params.timer, packetPrefix), zParams(params)
{
}

NetListener::~NetListener() = default;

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

} // namespace Vimu
