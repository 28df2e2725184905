// A control gate's first packet: the hello that chooses the connection (the client name of
// a local control among it), and the connection constructors' own refusals. Every outcome
// is a connection or a Vimu::Error.

#include "fuzz/fuzzagent.h"

#include <vimu/netsend.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzAgent::Environment& env = FuzzAgent::environment();
    static Durnavel::LocalPort local(env.acceptor());
    static Durnavel::ForeignPort foreign(env.acceptor());
    if (size == 0)
        return 0;
    Durnavel::Control& gate = (data[0] & 1) ? static_cast<Durnavel::Control&>(local) : foreign;
    Vimu::Buffer<char, 1024> packet;
    packet.append(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    Vimu::NetReceiver in(packet);
    try {
        delete gate.factoryConnection(in, env.params());
    } catch (const Vimu::Error&) {
    }
    env.clean();
    return 0;
}
