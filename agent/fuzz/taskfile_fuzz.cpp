// The readers of the transfer engine's files over arbitrary bytes: a saved queue (the first
// input byte even) or a tasks archive (odd), each read as its loader reads it. Every
// outcome is a list of tasks or a refusal; nothing is read past the end.

#include "transfer/taskdef.h"
#include "transfer/taskfile.h"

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
    if (size < 1)
        return 0;
    const bool queue = (data[0] & 1) == 0;
    const Durnavel::TaskFileBytes bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    try {
        Durnavel::TaskFileReader in(bytes);
        std::uint32_t word = 0;
        in >> word;
        const int version = queue ? ((word >> 8) == 0xED7392u ? ((word & 0xFF) == 0xB3 ? 1 : int(word & 0xFF)) : -1)
                                  : (word == 0x3D870303u ? 3 : word == 0x3D87A602u ? 2 : -1);
        if (version < 0)
            return 0;
        for (int list = 0; list < (queue ? 1 : 4); ++list) {
            std::uint32_t count = 0;
            in >> count;
            for (std::uint32_t i = 0; i < count; ++i) {
                Durnavel::TaskDef task;
                task.readRecord(in, version);
                if (task.status >= Durnavel::tsFirstCheck && task.status <= Durnavel::tsRestarting)
                    __builtin_trap();
                if (queue) {
                    in.hash();
                    std::int64_t offset = 0;
                    std::int32_t limit = 0;
                    in >> offset >> limit;
                }
            }
        }
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeEOF && e.code() != Vimu::Error::codeBadCharacter)
            __builtin_trap();
    }
    return 0;
}
