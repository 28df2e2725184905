// URL templates and name cleaning over arbitrary URLs and templates (split at the first
// newline): an expanded path never leads out of the storage root, a cleaned file name holds
// no separator, and the name check refuses whatever could.

#include "transfer/storagepath.h"
#include "fuzzbytes.h"

#include <vimu/error.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using FuzzBytes::bytesOf;
using FuzzBytes::fromBytes;

bool leavesRoot(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return true;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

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
    const Vimu::String url = fromBytes(input.substr(0, cut));
    const Vimu::String templ = fromBytes(cut == std::string::npos ? std::string("$(url[0])/$(date)") : input.substr(cut + 1));

    try {
        const std::string expanded = bytesOf(Durnavel::expandUrlTemplate(url, templ));
        if (leavesRoot(expanded))
            __builtin_trap();
    } catch (const Vimu::Error&) {
        // A template that does not expand (a reference loop) is refused, not followed.
    }

    const std::string clean = bytesOf(Durnavel::sanitizeFileName(url));
    if (clean.find_first_of(std::string("/\\:*?\"<>|\0", 10)) != std::string::npos)
        __builtin_trap();

    try {
        Durnavel::checkStorageName(url);
        // Accepted: joined to a root it stays below it.
        const std::string joined = bytesOf(*(Vimu::Path("/root") / url));
        if (joined.rfind("/root/", 0) != 0 || leavesRoot(joined.substr(6)))
            __builtin_trap();
    } catch (const Vimu::Error& e) {
        // Refused by the check, or text that is no UTF-8 refused by the path value.
        if (e.code() != Vimu::Error::codeInvalidArgument && e.code() != Vimu::Error::codeBadCharacter)
            __builtin_trap();
    }
    return 0;
}
