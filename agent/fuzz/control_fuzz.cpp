// The record loop of a control connection with every query, local and remote: a packet of
// records is read one after the other until one fails, which ends the connection.

#include "fuzz/fuzzagent.h"

#include "endpoints/srvcontrol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzAgent::Environment& env = FuzzAgent::environment();
    if (size == 0)
        return 0;
    // The first byte chooses the class and the minor version; the rest is one packet.
    if (data[0] & 1) {
        FuzzAgent::Silent<Durnavel::LocalControl> control(env.acceptor(), env.params(), true, 8, (data[0] >> 1) & 1,
                                                          Vimu::String("fuzz"));
        FuzzAgent::feed(control, data + 1, size - 1);
    } else {
        FuzzAgent::Silent<Durnavel::RemoteControl> control(env.acceptor(), env.params(), false, 3, (data[0] >> 1) & 1);
        FuzzAgent::feed(control, data + 1, size - 1);
    }
    env.clean();
    return 0;
}
