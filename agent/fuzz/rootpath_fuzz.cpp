// Root paths and version names from arbitrary text: a parsed path never holds a "." or
// ".." component or a NUL, always begins with "/", and reads back the same from its own
// text form; a version name is never empty, hidden, or holds a character below '0' other
// than ",.()", and is never longer than the limit.

#include "mosaic/rpath.h"

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string bytesOf(const Vimu::String& text)
{
    const int length = text.size().bytes();
    return length > 0 ? std::string(text.utf8(), static_cast<std::size_t>(length)) : std::string();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vimu::String text;
    try {
        text = Vimu::String::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    } catch (const Vimu::Error&) {
        return 0;
    }
    try {
        const Durnavel::RPath path = Durnavel::RPath::parse(text);
        const std::string inside = bytesOf(*path.path);
        if (inside.empty() || inside[0] != '/' || inside.find('\0') != std::string::npos)
            __builtin_trap();
        std::size_t from = 1;
        while (from <= inside.size()) {
            std::size_t end = inside.find('/', from);
            if (end == std::string::npos)
                end = inside.size();
            const std::string part = inside.substr(from, end - from);
            if (part == "." || part == "..")
                __builtin_trap();
            from = end + 1;
        }
        if (!(Durnavel::RPath::parse(path.text()) == path))
            __builtin_trap();
    } catch (const Vimu::Error&) {
    }
    try {
        const Vimu::String name = Durnavel::makeVersionName(text, 100);
        const std::string bytes = bytesOf(name);
        if (bytes.empty() || bytes[0] == '.' || name.size().chars() > 100)
            __builtin_trap();
        for (char c : bytes)
            if (static_cast<unsigned char>(c) < '0' && c != ',' && c != '.' && c != '(' && c != ')')
                __builtin_trap();
    } catch (const Vimu::Error&) {
    }
    return 0;
}
