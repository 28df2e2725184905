// Every number and boolean reader on arbitrary bytes: none may crash or read past the
// text, and a number that reads back must survive a round trip through its text.
//
// Input: one control byte (base, group separators, how the size is counted), then the text.
#include <vimu/error.h>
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

const int kBases[] = {10, 16, 0, 8, 2, 36, 1, 37};

void roundTrip(double v)
{
    if (std::isnan(v))
        return;
    const Vimu::String text = Internal::doubleToString(v, ".17g");
    bool ok = false;
    const double back = Internal::stringToDouble(text.constData(), text.size(), &ok, false);
    if (!ok || back != v)
        std::abort();
}

void roundTrip(long long v)
{
    const Vimu::String text = Internal::longLongToString(v, "'d");
    bool ok = false;
    if (Internal::stringToLongLong(text.constData(), text.size(), 10, &ok, true) != v || !ok)
        std::abort();
}

template <typename F> void withAndWithoutOk(F read)
{
    bool ok = true;
    read(&ok);
    try {
        read(nullptr);
    } catch (const Vimu::Error& e) {
        // Failures by design: the conversion error only.
        if (e.code() != Vimu::Error::codeFormatError)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const int base = kBases[control & 7];
    const bool groups = control & 8;
    // A copy of exactly the text, so that any read past it is caught by the sanitizer.
    std::vector<unsigned char> text(data + 1, data + size);
    const int n = static_cast<int>(text.size());
    const unsigned char* p = n > 0 ? text.data() : reinterpret_cast<const unsigned char*>("");
    StrCur length(n);
    if (control & 16) {
        try {
            length = StrCur::size(p, n);
        } catch (const Vimu::Error&) {
            // Not UTF-8: read it as one character per byte.
        }
    }
    if ((control & 0xE0) == 0xE0)
        p = nullptr, length = StrCur(-1, -1);

    withAndWithoutOk([&](bool* ok) { Internal::stringToUnsLongLong(p, length, base, ok, groups); });
    withAndWithoutOk([&](bool* ok) { Internal::toInt(p, length, base, ok, groups); });
    withAndWithoutOk([&](bool* ok) { Internal::toShort(p, length, base, ok, groups); });
    withAndWithoutOk([&](bool* ok) { Internal::toUInt(p, length, base, ok, groups); });
    withAndWithoutOk([&](bool* ok) { Internal::toUShort(p, length, base, ok, groups); });
    withAndWithoutOk([&](bool* ok) { Internal::toBool(p, length, ok); });

    bool ok = false;
    const long long ll = Internal::stringToLongLong(p, length, base, &ok, groups);
    if (ok)
        roundTrip(ll);
    withAndWithoutOk([&](bool* flag) { Internal::stringToLongLong(p, length, base, flag, groups); });
    const double d = Internal::stringToDouble(p, length, &ok, groups);
    if (ok)
        roundTrip(d);
    withAndWithoutOk([&](bool* flag) { Internal::stringToDouble(p, length, flag, groups); });

    // The same bytes as a format text: any format gives some text and never fails. Widths
    // and precisions of five digits and more only ask for big texts, not new paths.
    int digitRun = 0, longestRun = 0;
    for (int i = 0; i < n; ++i) {
        digitRun = text[static_cast<size_t>(i)] >= '0' && text[static_cast<size_t>(i)] <= '9' ? digitRun + 1 : 0;
        longestRun = digitRun > longestRun ? digitRun : longestRun;
    }
    if (n > 0 && n < 64 && longestRun < 5 && !std::memchr(text.data(), 0, static_cast<size_t>(n))) {
        std::vector<char> format(text.begin(), text.end());
        format.push_back(0);
        Internal::longLongToString(static_cast<long long>(control) - 128, format.data());
        Internal::unsLongLongToString(control, format.data());
        Internal::doubleToString(static_cast<double>(control) / 7.0, format.data());
    }
    return 0;
}
