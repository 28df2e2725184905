// Media tool templates over arbitrary templates and values (split at the first newline): a
// value never changes how many arguments a template makes, and in a plain template it is
// one argument, unchanged, or behind "./" when a tool could read it as an option.

#include "media/cmdqueue.h"
#include "fuzzbytes.h"

#include <vimu/error.h>
#include <vimu/string.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using FuzzBytes::bytesOf;
using FuzzBytes::fromBytes;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const Vimu::String tmpl = fromBytes(input.substr(0, cut));
    const Vimu::String value = fromBytes(cut == std::string::npos ? std::string() : input.substr(cut + 1));
    if (tmpl.isNull() || value.isNull())
        return 0;

    Durnavel::ToolValues values;
    for (const char* path : {"$(src)", "$(dst)"})
        values.paths[Vimu::String(path)] = value;
    for (const char* plain : {"$(binDir)", "$(hash)", "$(width)", "$(height)"})
        values.values[Vimu::String(plain)] = value;
    try {
        const auto bare = Durnavel::toolArgs(tmpl, Durnavel::ToolValues());
        const auto filled = Durnavel::toolArgs(tmpl, values);
        if (bare.size() != filled.size())
            std::abort();
        Durnavel::toolText(tmpl, values);
    } catch (const Vimu::Error&) {
        // Templates that do not scan are refused, whatever the values.
    }

    const auto args = Durnavel::toolArgs(Vimu::String("tool \"$(src)\" end"), values);
    const std::string expected = (bytesOf(value).rfind("-", 0) == 0 ? "./" : "") + bytesOf(value);
    if (args.size() != 3 || bytesOf(args[1]) != expected)
        std::abort();
    return 0;
}
