// The HTTP file API's request grammar over arbitrary texts: the query of a GET (kind,
// hash in both forms, root path, sizes), the Range field and its application to a size,
// and the download name's head lines. Failures are HTTP answers or argument errors.

#include "endpoints/httpio.h"

#include <vimu/error.h>
#include <vimu/url.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string query = input.substr(0, cut);
    const std::string range = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    try {
        const Vimu::Url url(Vimu::String::fromUtf8(("http://h/?" + query).c_str()));
        Durnavel::parseGetTarget([&](const char* name) { return url.arg(Vimu::String(name), Vimu::String("")); });
    } catch (const Vimu::Error& e) {
        if (e.code() < 400 && e.code() != Vimu::Error::codeInvalidArgument && e.code() != Vimu::Error::codeBadCharacter &&
            e.code() != Vimu::Error::codeFormatError)
            __builtin_trap();
    }
    try {
        const Vimu::String field = Vimu::String::fromUtf8(range.c_str());
        const Durnavel::RangeSpec spec = Durnavel::parseRange(field);
        std::int64_t start = 0;
        std::int64_t stop = -1;
        for (const std::int64_t length : {std::int64_t(0), std::int64_t(1000), std::int64_t(1) << 40})
            if (Durnavel::applyRange(spec, length, start, stop) && (start < 0 || start > length || stop > length + 1))
                __builtin_trap();
        const Vimu::String line = Durnavel::contentDispositionLine(field);
        const std::string text = line.isNull() ? std::string() : std::string(line.utf8());
        // One line, whatever the name holds.
        if (text.find('\n') != text.size() - 1 || text.find('\r') != text.size() - 2)
            __builtin_trap();
        Durnavel::mimeTypeOf(field);
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeInvalidArgument && e.code() != Vimu::Error::codeBadCharacter)
            __builtin_trap();
    }
    return 0;
}
