// The records an export reads from the agent: ready, stored, error and anything else. A
// failure ends the run as it ends the export's connection.

#include "fuzz/fuzzclient.h"

#include <idurno/exportkinds.h>

#include <vimu/cowbuffer.h>
#include <vimu/netsend.h>

#include <fstream>

namespace {

Vimu::Path source()
{
    static const std::string path = [] {
        const std::string name = FuzzClient::environment().dir + "/source.bin";
        std::ofstream(name, std::ios::binary) << std::string(1000, 's');
        return name;
    }();
    return Vimu::Path(Vimu::String(path.c_str()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    source();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzClient::Environment& env = FuzzClient::environment();
    IDurno::ExportSingle exp(env.client, Vimu::Ref<IDurno::ExportDelegate>(), Vimu::String("fuzz.bin"), source(),
                             Vimu::String("fuzz"), false, 1);
    const Vimu::Buffer<char, 1024> payload(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Vimu::NetReceiver in(payload);
    try {
        exp.onRecv(in);
    } catch (const Vimu::Error&) {
    }
    exp.detach();
    return 0;
}
