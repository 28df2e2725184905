// Base16, Base32 and Base64 in their five alphabets: one group loop for all of them.
#include <vimu/binbase.h>

#include <vimu/error.h>

#include <climits>
#include <cstdint>

namespace Vimu {

namespace {

struct Alphabet {
    const char* name;
    const char* digits;
    char pad; // 0: the encoding has no padding
    int groupChars;
    int groupBytes;
    int bitsPerChar;
};

constexpr Alphabet kAlphabets[] = {
    {"Base16", "0123456789ABCDEF", 0, 2, 1, 4},
    {"Base32", "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", '=', 8, 5, 5},
    {"Base32-Crockford", "0123456789ABCDEFGHJKMNPQRSTVWXYZ", '~', 8, 5, 5},
    {"Base64", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", '=', 4, 3, 6},
    {"Base64Alt", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", '~', 4, 3, 6},
};
constexpr int kBaseCount = sizeof kAlphabets / sizeof kAlphabets[0];

constexpr signed char kInvalid = -1;
constexpr signed char kPadding = -2;

struct DecodeTable {
    signed char value[256];
};

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr DecodeTable makeDecodeTable(int base)
{
    DecodeTable t{};
    for (signed char& v : t.value)
        v = kInvalid;
    const Alphabet& a = kAlphabets[base];
    const int size = 1 << a.bitsPerChar;
    for (int i = 0; i < size; ++i) {
        const char c = a.digits[i];
        t.value[static_cast<unsigned char>(c)] = static_cast<signed char>(i);
        // The Base64 alphabets tell the cases apart; the others read either case.
        if (base != Base64 && base != Base64Alt)
            t.value[static_cast<unsigned char>(asciiLower(c))] = static_cast<signed char>(i);
    }
    if (base == Base32Crockford) {
        // Crockford's alphabet reads the look-alikes of its digits as those digits.
        for (char c : {'I', 'i', 'L', 'l'})
            t.value[static_cast<unsigned char>(c)] = 1;
        for (char c : {'O', 'o'})
            t.value[static_cast<unsigned char>(c)] = 0;
    }
    if (a.pad)
        t.value[static_cast<unsigned char>(a.pad)] = kPadding;
    return t;
}

constexpr DecodeTable kDecode[] = {makeDecodeTable(0), makeDecodeTable(1), makeDecodeTable(2),
                                   makeDecodeTable(3), makeDecodeTable(4)};

const Alphabet& alphabet(BinBase base, const char* context)
{
    if (static_cast<unsigned>(base) >= static_cast<unsigned>(kBaseCount))
        throw Error(Error::err(Error::codeInvalidArgument)) << context;
    return kAlphabets[base];
}

String message(const char* before, const Alphabet& a, const char* after)
{
    String text(before);
    text << a.name << after;
    return text;
}

[[noreturn]] void throwTooSmall(const char* context, const Alphabet& a)
{
    throw Error(Error::codeBufferTooSmall, message(context, a, " too small"));
}

[[noreturn]] void throwBadChar(const Alphabet& a, unsigned char c)
{
    throw Error(Error::codeInvalidArgument, message("Invalid ", a, " character : ")) << Char(static_cast<unsigned int>(c));
}

[[noreturn]] void throwBadLength(const Alphabet& a)
{
    throw Error(Error::codeInvalidArgument, message("sting data in ", a, " has bad length"));
}

// Exact length of the text of `length` bytes, padding included.
std::int64_t textLength(const Alphabet& a, std::int64_t length)
{
    return (length + a.groupBytes - 1) / a.groupBytes * a.groupChars;
}

// Writes the text (no terminator); `out` has room for textLength characters.
int exportGroups(const Alphabet& a, char* out, const unsigned char* in, int length)
{
    char* const start = out;
    const unsigned mask = (1u << a.bitsPerChar) - 1;
    const int groupBits = a.groupBytes * 8;
    int left = length;
    while (left > 0) {
        const int take = left < a.groupBytes ? left : a.groupBytes;
        std::uint64_t acc = 0;
        for (int i = 0; i < a.groupBytes; ++i)
            acc = (acc << 8) | (i < take ? in[i] : 0u);
        // Characters that carry at least one bit of the bytes taken; the rest is padding.
        const int chars = (take * 8 + a.bitsPerChar - 1) / a.bitsPerChar;
        for (int i = 0; i < a.groupChars; ++i) {
            if (i < chars)
                *out++ = a.digits[(acc >> (groupBits - (i + 1) * a.bitsPerChar)) & mask];
            else
                *out++ = a.pad;
        }
        in += take;
        left -= take;
    }
    return static_cast<int>(out - start);
}

} // namespace

int binExportNeededLen(BinBase base, int length)
{
    const Alphabet& a = alphabet(base, "binExportNeededLen");
    if (length <= 0)
        return 0;
    const std::int64_t bits = static_cast<std::int64_t>(length) * a.groupChars;
    std::int64_t need = bits / a.groupBytes;
    if (bits % a.groupBytes != 0)
        need += a.groupChars;
    if (need > INT_MAX)
        throw Error(Error::err(Error::codeInvalidArgument)) << "binExportNeededLen";
    return static_cast<int>(need);
}

int binExport(BinBase base, char* out, int capacity, const void* data, int length)
{
    const Alphabet& a = alphabet(base, "binExport");
    if (!data || length < 0)
        length = 0;
    if (capacity < binExportNeededLen(base, length))
        throwTooSmall("binExportGeneric() : Buffer for ", a);
    const int n = exportGroups(a, out, static_cast<const unsigned char*>(data), length);
    if (n < capacity)
        out[n] = 0;
    return n;
}

String binExport(BinBase base, const void* data, int length)
{
    const Alphabet& a = alphabet(base, "binExport");
    if (!data || length < 0)
        length = 0;
    const std::int64_t n = textLength(a, length);
    if (n > INT_MAX)
        throw Error(Error::err(Error::codeInvalidArgument)) << "binExport";
    // A reservation of n 7-bit characters, written in place: no second copy of the text.
    String text(Char(Char::EndOfString), static_cast<int>(n));
    if (n > 0)
        exportGroups(a, reinterpret_cast<char*>(const_cast<unsigned char*>(text.constData())),
                     static_cast<const unsigned char*>(data), length);
    return text;
}

int binImportNeededLen(BinBase base, int length)
{
    const Alphabet& a = alphabet(base, "binImportNeededLen");
    if (length <= 0)
        return 0;
    if (length % a.groupChars != 0)
        throwBadLength(a);
    return length / a.groupChars * a.groupBytes;
}

int binImport(BinBase base, void* out, int capacity, const char* text, int length)
{
    const Alphabet& a = alphabet(base, "binImport");
    if (!text || length <= 0)
        return 0;
    // Sizing through binImportNeededLen rejects such lengths; reading a partial group here
    // would mean guessing at bytes the writer never meant.
    if (length % a.groupChars != 0)
        throwBadLength(a);
    if (capacity < 0)
        capacity = 0;
    const signed char* const table = kDecode[base].value;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    unsigned char* dst = static_cast<unsigned char*>(out);
    const int groups = length / a.groupChars;
    const int groupBits = a.groupBytes * 8;

    if (capacity < (groups - 1) * a.groupBytes)
        throwTooSmall("binImportGeneric() : Buffer for ", a);

    int written = 0;
    for (int g = 0; g < groups - 1; ++g) {
        std::uint64_t acc = 0;
        for (int i = 0; i < a.groupChars; ++i) {
            const signed char v = table[in[i]];
            if (v < 0)
                throwBadChar(a, in[i]);
            acc = (acc << a.bitsPerChar) | static_cast<unsigned>(v);
        }
        for (int i = 0; i < a.groupBytes; ++i)
            dst[written++] = static_cast<unsigned char>(acc >> (groupBits - (i + 1) * 8));
        in += a.groupChars;
    }

    // The last group: digits, then nothing but padding.
    std::uint64_t acc = 0;
    int digits = 0;
    for (int i = 0; i < a.groupChars; ++i) {
        const signed char v = table[in[i]];
        if (v == kPadding) {
            continue;
        }
        if (v < 0 || digits != i)
            throwBadChar(a, v < 0 ? in[i] : static_cast<unsigned char>(a.pad));
        acc = (acc << a.bitsPerChar) | static_cast<unsigned>(v);
        ++digits;
    }
    acc <<= (a.groupChars - digits) * a.bitsPerChar;
    // RFC 4648 allows only the padding lengths that end on a whole byte: as many bytes as
    // the digits carry, and no digit beyond them.
    const int bytes = digits * a.bitsPerChar / 8;
    if (bytes == 0 || (bytes * 8 + a.bitsPerChar - 1) / a.bitsPerChar != digits)
        throwBadChar(a, static_cast<unsigned char>(a.pad));
    for (int i = 0; i < bytes; ++i) {
        if (written >= capacity)
            throwTooSmall("binImportGeneric() : Buffer for ", a);
        dst[written++] = static_cast<unsigned char>(acc >> (groupBits - (i + 1) * 8));
    }
    return written;
}

int binImport(BinBase base, void* out, int capacity, const String& text)
{
    const Alphabet& a = alphabet(base, "binImport");
    if (text.isEmpty())
        return 0;
    if (!text.isLatin())
        throw Error(Error::codeInvalidArgument, message("binImport() bad string for ", a, ""));
    return binImport(base, out, capacity, reinterpret_cast<const char*>(text.constData()), text.size().bytes());
}

} // namespace Vimu
