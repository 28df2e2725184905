// The task request payload of a client over arbitrary bytes: every outcome is a request or
// the refusal a client gets back (a short payload, a bad site list, broken text).

#include "transfer/taskrequest.h"

#include <vimu/error.h>
#include <vimu/queue.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Durnavel::LocalSites local(Vimu::String("site1;127.0.0.2:45431"));
    const Vimu::Queue::Payload payload(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Vimu::BufOut<128> in(payload);
    try {
        const Durnavel::TaskRequest request = Durnavel::parseTaskRequest(in, 30, local);
        if (request.sites.size() > 30 || (!request.persistent && request.errorLimit != 1))
            __builtin_trap();
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeNetProtocolViolated && e.code() != Vimu::Error::codeInvalidArgument &&
            e.code() != Vimu::Error::codeBadCharacter)
            __builtin_trap();
    }
    return 0;
}
