// The process environment as a VarMap.
#include <vimu/environ.h>

#include <vimu/error.h>
#include <vimu/strcur.h>
#include <vimu/string.h>

#include "platform/environ.h"

namespace Vimu {

namespace {

bool isUtf8(const unsigned char* bytes, int length)
{
    try {
        return Internal::checkUTf8(bytes, length);
    } catch (const Error&) {
        return false;
    }
}

} // namespace

Environ::Environ(bool current)
{
    if (current)
        appendCurrent(0);
}

void Environ::appendCurrent(int flags)
{
    for (const std::string& entry : Platform::environmentEntries()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry.data());
        const int length = static_cast<int>(entry.size());
        // A C environment may hold any bytes and even entries without "=" (getenv never
        // finds those); one such entry must not cost the whole environment.
        if (entry.find('=') == std::string::npos || !isUtf8(bytes, length))
            continue;
        // Taken whole, not trimmed: a value's blanks are part of it.
        zAppendFromStr(String(bytes, length), flags);
    }
}

} // namespace Vimu
