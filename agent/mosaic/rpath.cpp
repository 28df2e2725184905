#include "mosaic/rpath.h"

#include <vimu/datetime.h>
#include <vimu/error.h>

#include <string>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool wellFormed(const std::string& bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= bytes.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            const unsigned lo = k == 1 ? low : 0x80;
            const unsigned hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi)
                return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The UTF-8 bytes of a text; a text holding bytes that are not UTF-8 (a name in another
// encoding) is refused, since it would not read back as itself.
std::string bytesOf(const String& text)
{
    const int length = text.size().bytes();
    std::string bytes = length > 0 ? std::string(text.utf8(), static_cast<std::size_t>(length)) : std::string();
    if (!wellFormed(bytes))
        throw Error(Error::codeInvalidArgument, "Invalid character in path");
    return bytes;
}

} // namespace

Vimu::Path checkedRootPath(const String& relative)
{
    const std::string bytes = bytesOf(relative);
    if (bytes.find('\0') != std::string::npos)
        throw Error(Error::codeInvalidArgument, "Invalid character in path");
    // Windows clients may write back-slashes; both separate components here.
    std::string clean("/");
    std::size_t at = 0;
    while (at <= bytes.size()) {
        std::size_t end = bytes.find_first_of("/\\", at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string part = bytes.substr(at, end - at);
        if (part == "." || part == "..")
            throw Error(Error::codeInvalidArgument, "Invalid path component") << relative;
        if (!part.empty()) {
            if (clean.size() > 1)
                clean += '/';
            clean += part;
        }
        at = end + 1;
    }
    // A path whose text the path type would change (control characters, trailing dots or
    // blanks) is refused: what is checked must be what is used.
    const Vimu::Path path(String::fromUtf8(clean.data(), static_cast<int>(clean.size())));
    if (bytesOf(*path) != clean)
        throw Error(Error::codeInvalidArgument, "Invalid character in path") << relative;
    return path;
}

RPath RPath::parse(const String& text)
{
    const std::string bytes = bytesOf(text);
    const std::size_t colon = bytes.find(':');
    if (colon == std::string::npos)
        throw Error(Error::codeInvalidArgument, "Path does not contain root divider") << text;
    RPath result;
    result.root = String::fromUtf8(bytes.data(), static_cast<int>(colon));
    std::size_t rest = colon + 1;
    if (rest < bytes.size() && bytes[rest] == '/')
        ++rest;
    result.path = checkedRootPath(String::fromUtf8(bytes.data() + rest, static_cast<int>(bytes.size() - rest)));
    return result;
}

String RPath::text() const
{
    String out(root);
    out << ":" << *path;
    return out;
}

bool RPath::operator==(const RPath& other) const { return root == other.root && *path == *other.path; }

String makeVersionName(const String& given, int maxLength)
{
    String name(given);
    if (name.isEmpty()) {
        const Vimu::DateTime now = Vimu::TimeStamp::now().local();
        name = String("%1-%2-%3_%4.%5.%6")
                   .a(now.year(), "04d")
                   .a(static_cast<int>(now.month()), "02d")
                   .a(now.day(), "02d")
                   .a(now.hour(), "02d")
                   .a(now.minute(), "02d")
                   .a(now.second(), "02d");
    }
    if (maxLength > 0 && name.size().chars() > maxLength)
        name = name.left(maxLength);
    std::string bytes = bytesOf(name);
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) < '0' && c != ',' && c != '.' && c != '(' && c != ')')
            c = '_';
    if (bytes.empty() || bytes[0] == '.')
        throw Error(Error::codeInvalidArgument, "Invalid version name") << given;
    return String::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace Durnavel
