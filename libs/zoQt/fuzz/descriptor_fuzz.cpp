// The names of a virtual-file descriptor block, as another application hands it over.
#include "zodropped.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray block(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList names = DroppedData::descriptorFileNames(block);
    // Never more names than whole records, never a name longer than its field.
    if (names.size() > (block.size() < 4 ? 0 : (block.size() - 4) / 592))
        std::abort();
    for (const QString& name : names)
        if (name.size() > 260)
            std::abort();
    return 0;
}
