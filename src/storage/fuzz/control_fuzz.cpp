// The client's reader of the agent's control records: hellos, refusals, status, query
// replies of every kind, table records with their entries, file events. A failure ends
// the packet as it ends the connection.

#include "fuzz/fuzzclient.h"

#include <vimu/cowbuffer.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzClient::environment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzClient::Environment& env = FuzzClient::environment();
    const Vimu::Buffer<char, 1024> payload(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Vimu::BufOut<1024> in(payload);
    try {
        env.client->readRecords(in);
    } catch (const Vimu::Error&) {
    }
    return 0;
}
