// Hash texts from the server and from plug-ins: any bytes either give the 32-byte hash of a
// 64-digit text, which writes back as the same digits, or a 6005 error; never a partial hash.
#include <ifaceDurno/hashtext.h>

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (Vimu::init(true), true);
    (void)started;
    Vimu::String text;
    try {
        text = Vimu::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    } catch (const Vimu::Error&) {
        // Not UTF-8: no text reaches the reader.
        return 0;
    }
    try {
        const tcrypt::Hash hash = hashFromText(text);
        const std::string back = hashText(hash).utf8();
        const std::string given(reinterpret_cast<const char*>(data), size);
        if (back.size() != 64 || given.size() != 64)
            std::abort();
        for (std::size_t i = 0; i < 64; ++i)
            if (std::toupper(static_cast<unsigned char>(given[i])) != back[i])
                std::abort();
        (void)convertHashText(text, Vimu::Base32);
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeInvalidArgument && e.code() != Vimu::Error::codeTextConvert
            && e.code() != Vimu::Error::codeBadCharacter)
            std::abort();
    }
    return 0;
}
