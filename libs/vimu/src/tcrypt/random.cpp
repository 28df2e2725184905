// Random values. They become upload identifiers, fresh digest values and the primes of RSA
// keys, so they come straight from the kernel: a seed made of a counter and clock readings
// would let anyone who saw one value guess the next.
#include <vimu/error.h>
#include <vimu/tcrypt.h>

#include "platform/cryptosys.h"

namespace tcrypt {

void genRandVal(std::uint32_t out[8])
{
    if (const int err = Vimu::Platform::randomBytes(out, 8 * sizeof(std::uint32_t)))
        throw Vimu::Error::lastSysErr("genRandVal", err);
}

Hash Hash::fromRand()
{
    Hash h;
    genRandVal(h.words);
    return h;
}

} // namespace tcrypt
