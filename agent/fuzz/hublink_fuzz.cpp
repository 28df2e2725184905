// A hub link's answers from another site over arbitrary bytes: hello replies, failures,
// check answers, instant downloads and universe figures, read as the link reads what
// arrives. Every outcome is an answer handed to the hub or the link's own end; nothing is
// read past the packet.
//
// The link is made once and left without a connection: its first attempt fails on a closed
// port and the long reconnect periods keep its thread from touching it again while the
// inputs are fed on this thread.

#include "fuzzagent.h"

#include "transfer/hub.h"
#include "transfer/sitestatistics.h"

#include <vimu/thread.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Link {
    Link()
    {
        FuzzAgent::Environment& env = FuzzAgent::environment();
        Durnavel::xHub& conf = env.conf().hub;
        conf.reconnectTime.xSet(1000000);
        conf.errnousReconnectTime.xSet(1000000);
        conf.sweepInactiveClientTime.xSet(1000000000);
        hub = std::make_unique<Durnavel::Hub>(conf, env.conf().tcpServer, env.acceptor(), statistics, nullptr);
        Vimu::RecuLocker hold(hub->lock());
        control = hub->doRegisterSite(Vimu::String("127.0.0.1:1"), Vimu::String("fuzz"), Vimu::String(""));
    }

    Durnavel::SiteStatistics statistics;
    std::unique_ptr<Durnavel::Hub> hub;
    std::shared_ptr<Durnavel::ClientControl> control;
};

Link& link()
{
    static Link one;
    return one;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    link();
    // The first connection attempt ends before any input is fed.
    Vimu::Thread::sleep(Vimu::Timer(0.5));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzAgent::feed(*link().control, data, size);
    return 0;
}
