// The record loop of an import on a temporary catalog: the begin record with its names,
// data blocks with and without hashes, the end record; minor versions 2 and 3.

#include "fuzz/fuzzagent.h"

#include "endpoints/srvincome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzAgent::Environment& env = FuzzAgent::environment();
    if (size == 0)
        return 0;
    {
        FuzzAgent::Silent<Durnavel::ImportIncome> import(env.acceptor(), env.params(), true, 0, 2 + (data[0] & 1));
        // Half the inputs come in two packets, as a client sends the begin record apart.
        const std::size_t cut = (data[0] & 2) ? 1 + (size - 1) / 2 : size;
        FuzzAgent::feed(import, data + 1, cut - 1);
        if (cut < size)
            FuzzAgent::feed(import, data + cut, size - cut);
    }
    env.clean();
    return 0;
}
