// The record layer's readers over arbitrary packets: hellos and their checks, error
// records, and texts of both forms. Every outcome is a value or a Vimu::Error.

#include "transfer/records.h"

#include <vimu/bufstream.h>
#include <vimu/error.h>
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
    Vimu::Buffer<char, 1024> packet;
    packet.append(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Vimu::BufOut<1024> in(packet);
    try {
        while (in) {
            std::uint32_t type;
            in >> type;
            switch (type) {
            case Durnavel::pc_hello:
            case Durnavel::pc_hubHello:
                Durnavel::checkHelloReply(in, 0, Durnavel::akDownload);
                break;
            case Durnavel::pc_error:
                try {
                    Durnavel::raiseRemoteError(in);
                } catch (const Vimu::Error&) {
                    // The peer's failure, raised here: the loop goes on with the next record.
                }
                break;
            default:
                in.str();
                break;
            }
        }
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeNetProtocolViolated && e.code() != Vimu::Error::codeBadCharacter)
            __builtin_trap();
    }
    return 0;
}
