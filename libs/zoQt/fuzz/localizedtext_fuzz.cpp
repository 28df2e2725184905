// Language-tagged texts: the first byte picks the interface language, the rest is the text.
#include "zostyleservices.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kCodes[] = {"en", "ru", "EN", "de", ""};
    const QString code = QString::fromLatin1(kCodes[data[0] % 5]);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString part = localizedText(text, code);
    // The answer is always a piece of the text.
    if (!text.contains(part))
        std::abort();
    return 0;
}
