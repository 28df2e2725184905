// The shortcut for plain number texts against the general formatter and reader: for any
// value and any plain form the two must write the same bytes, and for any text the two
// readers must agree on success and on the value.
//
// Input: one selector byte (which plain format), eight bytes of a value (taken as a 64-bit
// integer and as the bits of a double), then a text to read.
#include <vimu/string.h>
#include <vimu/strnumber.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Internal = Vimu::Internal;
using Vimu::StrCur;

namespace {

// The formats the shortcut takes, and a few beside them that it must leave alone.
const char* const kDoubleFormats[] = {nullptr, "%.6g", "%.2f", "%.0f", "%.0g", "%.1g", "%.17g", "%.15g",
                                      "%.10f", "%.99f", "%.99g", "%.3f", "%.12g", "%.6G", "%6g", "%.6e"};
const char* const kIntegerFormats[] = {nullptr, "%d", "d", "%i"};

void sameText(const Vimu::String& fast, const Vimu::String& general)
{
    if (fast.size() != general.size()
        || std::memcmp(fast.constData(), general.constData(), static_cast<std::size_t>(fast.size().bytes())) != 0)
        std::abort();
}

void sameDouble(double a, double b)
{
    if (std::isnan(a) != std::isnan(b) || (!std::isnan(a) && std::memcmp(&a, &b, sizeof a) != 0))
        std::abort();
}

void compareReaders(const unsigned char* p, int n)
{
    const StrCur size(n);
    bool ok1 = false, ok2 = false;
    const long long a = Internal::stringToLongLong(p, size, 10, &ok1, false);
    const long long b = Internal::stringToLongLongGeneral(p, size, 10, &ok2, false);
    if (ok1 != ok2 || a != b)
        std::abort();
    const unsigned long long c = Internal::stringToUnsLongLong(p, size, 10, &ok1, false);
    const unsigned long long d = Internal::stringToUnsLongLongGeneral(p, size, 10, &ok2, false);
    if (ok1 != ok2 || c != d)
        std::abort();
    const double e = Internal::stringToDouble(p, size, &ok1, false);
    const double f = Internal::stringToDoubleGeneral(p, size, &ok2, false);
    if (ok1 != ok2)
        std::abort();
    sameDouble(e, f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    const uint8_t selector = data[0];
    std::uint64_t bits;
    std::memcpy(&bits, data + 1, sizeof bits);
    double real;
    std::memcpy(&real, &bits, sizeof real);
    const long long integer = static_cast<long long>(bits);

    const char* intFormat = kIntegerFormats[selector & 3];
    sameText(Internal::longLongToString(integer, intFormat), Internal::longLongToStringGeneral(integer, intFormat));
    sameText(Internal::unsLongLongToString(bits, intFormat), Internal::unsLongLongToStringGeneral(bits, intFormat));
    // Small integers as doubles too: the bits of a random double are rarely a round number.
    const double values[] = {real, static_cast<double>(integer % 100000), static_cast<double>(integer) / 1024.0};
    const char* doubleFormat = kDoubleFormats[(selector >> 4) & 15];
    for (double v : values) {
        const Vimu::String fast = Internal::doubleToString(v, doubleFormat);
        sameText(fast, Internal::doubleToStringGeneral(v, doubleFormat));
        compareReaders(fast.constData(), fast.size().bytes());
    }
    const Vimu::String written = Internal::longLongToString(integer, nullptr);
    compareReaders(written.constData(), written.size().bytes());

    // A copy of exactly the text, so that any read past it is caught by the sanitizer.
    std::vector<unsigned char> text(data + 9, data + size);
    if (!text.empty())
        compareReaders(text.data(), static_cast<int>(text.size()));
    return 0;
}
