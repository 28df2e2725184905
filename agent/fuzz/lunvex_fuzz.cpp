// The records of media players: setup and data from two players of one session, relayed
// through the session registry.

#include "fuzz/fuzzagent.h"

#include "endpoints/lunvexcontrol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzAgent::Environment& env = FuzzAgent::environment();
    const std::size_t cut = size / 2;
    FuzzAgent::Silent<Durnavel::LunvexControl> first(env.acceptor(), env.params(), false, 2, 1);
    FuzzAgent::Silent<Durnavel::LunvexControl> second(env.acceptor(), env.params(), false, 2, 0);
    FuzzAgent::feed(first, data, cut);
    FuzzAgent::feed(second, data + cut, size - cut);
    return 0;
}
