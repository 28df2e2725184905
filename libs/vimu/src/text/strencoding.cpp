// UTF-16, UTF-32 and the local code page to and from the UTF-8 of Vimu::String.
#include <vimu/strencoding.h>

#include <vimu/error.h>
#include <vimu/string.h>

#include "platform/localcodepage.h"
#include "text/strutil_p.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace Vimu {

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 on this platform");

namespace {

constexpr unsigned int kEndOfString = Char::EndOfString;
// A dump in an error text shows what went wrong; a megabyte of it is plenty.
constexpr int kMaxDumpBytes = 1 << 20;
constexpr const char* kTooLong = "String: text too long";

[[noreturn]] void throwBadUtf16(const char16_t* units, int count)
{
    const int bytes = count <= 0 ? 0 : count > kMaxDumpBytes / 2 ? kMaxDumpBytes : count * 2;
    throw Error(Error::codeBadCharacter, "getUcsFromUtf16(). dump:")
        << (bytes ? Internal::dumpBuffer(reinterpret_cast<const char*>(units), bytes) : String(""));
}

// Walks `count` units (negative: up to the zero unit), handing each code point to `sink`,
// which returns its UTF-8 length. Returns the size of the UTF-8 form.
template <typename Sink> StrCur walkUtf16(const char16_t* units, int count, Sink&& sink)
{
    int bytes = 0;
    int chars = 0;
    if (!units || count == 0)
        return StrCur();
    const bool bounded = count > 0;
    int i = 0;
    for (;;) {
        if (bounded) {
            if (i >= count)
                break;
        } else {
            if (units[i] == 0)
                break;
            if (i >= 2147483646)
                throwBadUtf16(units, -1);
        }
        unsigned int code = units[i++];
        if (Char::isSurrogate(code)) {
            // A low surrogate first, a high one at the end or before anything but a low one:
            // no character can be read from that.
            if (Char::isLowSurrogate(code))
                throwBadUtf16(units, count);
            const unsigned int low = (!bounded || i < count) ? units[i] : 0u;
            if (!Char::isLowSurrogate(low))
                throwBadUtf16(units, count);
            ++i;
            code = Char::surrogateToUcs4(static_cast<unsigned short>(code), static_cast<unsigned short>(low));
        }
        const int n = sink(code);
        if (bytes > INT_MAX / 2 - n)
            throw errMemAllocFailed("String: text too long");
        bytes += n;
        ++chars;
    }
    return StrCur(chars, bytes);
}

// A code that a String may hold: its own stepping refuses surrogates and anything above
// U+10FFFF, so such a code would make a text that no later operation can read.
inline void checkCode(unsigned int code)
{
    if (code > Char::LastValidCodePoint || Char::isSurrogate(code))
        throw Error(Error::err(Error::codeBadCharacter)) << "fromUtf32, code=" << code;
}

template <typename Code> int codeCount(const Code* codes, int count)
{
    if (count >= 0)
        return count;
    int n = 0;
    while (codes[n] != 0) {
        if (n == INT_MAX - 1)
            throw errMemAllocFailed("String: text too long");
        ++n;
    }
    return n;
}

template <typename Code> StrCur sizeFromCodes(const Code* codes, int count)
{
    if (!codes || count == 0)
        return StrCur();
    count = codeCount(codes, count);
    long long bytes = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned int code = static_cast<unsigned int>(codes[i]);
        checkCode(code);
        bytes += Char::chnum(code);
    }
    if (bytes > INT_MAX / 2)
        throw errMemAllocFailed("String: text too long");
    return StrCur(count, static_cast<int>(bytes));
}

template <typename Code> StrCur writeCodes(unsigned char* out, const Code* codes, int count)
{
    if (!codes || count == 0)
        return StrCur();
    count = codeCount(codes, count);
    int bytes = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned int code = static_cast<unsigned int>(codes[i]);
        checkCode(code);
        bytes += Char(code).utf8(out + bytes);
    }
    return StrCur(count, bytes);
}

// One code a character into `out`, as toUtf32 describes.
template <typename Code> int toCodes(Code* out, int capacity, int* written, const unsigned char* text, StrCur size)
{
    if (written)
        *written = 0;
    if (size.chars() < 0 || !out || capacity <= 0)
        return 0;
    const bool latin = size.bytes() == size.chars();
    StrCur pos;
    int n = 0;
    while (n < capacity && n < size.chars()) {
        const Char c = pos.next(text, size.bytes(), latin);
        if (c.ucs() == kEndOfString)
            break;
        out[n++] = static_cast<Code>(c.ucs());
    }
    const int chars = n;
    if (n < capacity)
        out[n++] = 0;
    if (written)
        *written = n;
    return chars;
}

} // namespace

namespace Internal {

StrCur sizeFromUtf16(const char16_t* units, int count)
{
    return walkUtf16(units, count, [](unsigned int code) { return Char::chnum(code); });
}

StrCur fromUtf16(unsigned char* out, const char16_t* units, int count)
{
    return walkUtf16(units, count, [&out](unsigned int code) {
        if (code < 0x80) {
            *out++ = static_cast<unsigned char>(code);
            return 1;
        }
        const int n = Char(code).utf8(out);
        out += n;
        return n;
    });
}

StrCur sizeFromUtf32(const unsigned int* codes, int count) { return sizeFromCodes(codes, count); }

StrCur fromUtf32(unsigned char* out, const unsigned int* codes, int count) { return writeCodes(out, codes, count); }

int toUtf16(char16_t* out, int capacity, int* written, const unsigned char* text, StrCur size)
{
    if (written)
        *written = 0;
    if (size.chars() < 0 || !out || capacity <= 0)
        return 0;
    const bool latin = size.bytes() == size.chars();
    StrCur pos;
    int n = 0;
    int chars = 0;
    while (n < capacity && chars < size.chars()) {
        const unsigned int code = pos.next(text, size.bytes(), latin).ucs();
        if (code == kEndOfString)
            break;
        if (code < 0x10000) {
            out[n++] = static_cast<char16_t>(code);
        } else {
            // Half a pair is no character: stop before it.
            if (capacity - n < 2)
                break;
            out[n++] = static_cast<char16_t>(((code - 0x10000) >> 10) + 0xD800);
            out[n++] = static_cast<char16_t>(((code - 0x10000) & 0x3FF) + 0xDC00);
        }
        ++chars;
    }
    if (n < capacity)
        out[n++] = 0;
    if (written)
        *written = n;
    return chars;
}

int toWChar_t(wchar_t* out, int capacity, int* written, const unsigned char* text, StrCur size)
{
    return toCodes(out, capacity, written, text, size);
}

int toUtf32(unsigned int* out, int capacity, int* written, const unsigned char* text, StrCur size)
{
    return toCodes(out, capacity, written, text, size);
}

bool multiByteIsUTF8()
{
    static const bool utf8 = [] {
        const char* name = Platform::localCodeSetName();
        if (Platform::localCodeSetIsPlain(name))
            return true;
        char lower[64] = {};
        for (std::size_t i = 0; name[i] && i + 1 < sizeof lower; ++i)
            lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        return std::strstr(lower, "utf-8") != nullptr || std::strstr(lower, "utf8") != nullptr;
    }();
    return utf8;
}

StrCur fromLocalMultiByte(unsigned char* out, const char* text, int length)
{
    if (!text || length <= 0)
        return StrCur();
    const unsigned char* src = reinterpret_cast<const unsigned char*>(text);
    try {
        if (multiByteIsUTF8()) {
            // Counting steps through every sequence, so overlong forms and bytes that cannot
            // start one are refused here as everywhere else.
            const StrCur size = StrCur::size(src, length, -1);
            if (checkUTf8(src, size.bytes())) {
                std::memcpy(out, src, static_cast<std::size_t>(size.bytes()));
                return size;
            }
            // Broken sequences: the String gets what its stepping reads for them ("?"), so its
            // bytes and its size tell the same story.
            StrCur pos;
            int bytes = 0;
            while (pos.bytes() < size.bytes()) {
                const Char c = pos.next(src, size.bytes(), false);
                if (c.ucs() == kEndOfString)
                    break;
                bytes += c.utf8(out + bytes);
            }
            return StrCur(pos.chars(), bytes);
        }

        Platform::LocalCodeState state;
        int i = 0;
        int bytes = 0;
        int chars = 0;
        while (i < length) {
            unsigned int code = 0;
            int n = Platform::localToCode(state, text + i, length - i, code);
            if (n == 0) {
                code = 0;
                n = 1;
            } else if (n < 0) {
                // A byte the encoding rejects: one "?" for it, and on with the next byte.
                code = '?';
                n = 1;
            } else if (code > Char::LastValidCodePoint || Char::isSurrogate(code)) {
                code = '?';
            }
            bytes += Char(code).utf8(out + bytes);
            ++chars;
            i += n;
        }
        return StrCur(chars, bytes);
    } catch (const Error& e) {
        throw Error(e.code(), e.msg()) << "fromLocalMultiByte() -> dump:" << dumpBuffer(text, length < kMaxDumpBytes ? length : kMaxDumpBytes);
    }
}

int toLocalMultiByte(char* out, int capacity, int* written, const unsigned char* text, StrCur size)
{
    if (written)
        *written = 0;
    if (size.chars() < 0 || !out || capacity <= 0)
        return 0;
    const bool latin = size.bytes() == size.chars();
    int n = 0;
    int chars = 0;
    if (multiByteIsUTF8()) {
        n = capacity < size.bytes() ? capacity : size.bytes();
        if (n < size.bytes()) {
            // Whole characters only: half a sequence at the end would be read as a broken
            // character by whoever gets the text.
            if (latin) {
                chars = n;
            } else {
                while (n > 0 && Internal::isCont(text[n]))
                    --n;
                for (int i = 0; i < n; ++i)
                    chars += !Internal::isCont(text[i]);
            }
        } else {
            chars = size.chars();
        }
        std::memcpy(out, text, static_cast<std::size_t>(n));
    } else {
        Platform::LocalCodeState state;
        const int maxBytes = Platform::localMaxCharBytes();
        StrCur pos;
        while (chars < size.chars() && n < capacity) {
            const Char c = pos.next(text, size.bytes(), latin);
            if (c.ucs() == kEndOfString)
                break;
            // Near the end of the room a character is tried aside first, so that it goes
            // in whole or not at all.
            char scratch[MB_LEN_MAX];
            const bool inPlace = capacity - n >= maxBytes;
            const int m = Platform::codeToLocal(state, c.ucs(), inPlace ? out + n : scratch);
            if (m < 0)
                break;
            if (!inPlace) {
                if (m > capacity - n)
                    break;
                std::memcpy(out + n, scratch, static_cast<std::size_t>(m));
            }
            n += m;
            ++chars;
        }
    }
    if (n < capacity)
        out[n++] = 0;
    if (written)
        *written = n;
    return chars;
}

} // namespace Internal

// ---- String members ----

String::String(const wchar_t* text, int count) : String()
{
    if (!text)
        return;
    zSize = StrCur();
    if (count == 0)
        return;
    const StrCur size = sizeFromCodes(text, count);
    alloc(size.bytes());
    writeCodes(zBlock ? zBlock->data() : zLocal, text, count);
    zSize = size;
    writeEOS();
}

String String::fromWChar_t(const wchar_t* text, int count) { return String(text, count); }

String String::fromUtf32(const unsigned int* codes, int count)
{
    if (!codes || count == 0)
        return String();
    const StrCur size = sizeFromCodes(codes, count);
    String result(size.bytes());
    writeCodes(result.data(), codes, count);
    result.zSize = size;
    result.writeEOS();
    return result;
}

String String::fromUtf16(const char16_t* units, int count)
{
    if (!units || count == 0)
        return String();
    if (count < 0)
        count = codeCount(units, count);
    // A unit gives at most 3 bytes; a pair (two units) gives 4.
    String result(Internal::checkedBytes(3LL * count, kTooLong));
    const StrCur size = Internal::fromUtf16(result.data(), units, count);
    result.zSize = size;
    result.writeEOS();
    return result;
}

String String::fromLocalMultiByte(const char* text, int length)
{
    if (!text || length == 0)
        return String();
    bool latin = true;
    if (length < 0)
        length = Internal::strlen(text, latin);
    else
        latin = Internal::isStrLatin(text, length);
    if (length > 0 && text[length - 1] == 0)
        --length;
    if (latin)
        return String(reinterpret_cast<const unsigned char*>(text), StrCur(length));
    // UTF-8 is copied (or shrinks where broken); any other encoding gives at most 4 bytes for
    // each source byte.
    String result(Internal::checkedBytes(Internal::multiByteIsUTF8() ? length : 4LL * length, kTooLong));
    const StrCur size = Internal::fromLocalMultiByte(result.data(), text, length);
    result.zSize = size;
    result.writeEOS();
    return result;
}

void String::toUtf16(Buffer<char16_t, 256>& out) const
{
    out.clear();
    if (isNull())
        return;
    // One unit a character first; only texts beyond the basic plane need a second run.
    char16_t* p = out.reserve(Internal::checkedBytes(static_cast<long long>(zSize.chars()) + 1, kTooLong));
    int written = 0;
    int chars = Internal::toUtf16(p, out.capacity(), &written, constData(), zSize);
    if (chars < zSize.chars()) {
        p = out.reserve(Internal::checkedBytes(2LL * zSize.chars() + 1, kTooLong));
        chars = Internal::toUtf16(p, out.capacity(), &written, constData(), zSize);
    }
    out.setLength(written);
}

Buffer<char16_t, 256> String::toUtf16() const
{
    Buffer<char16_t, 256> out;
    toUtf16(out);
    return out;
}

int String::toWChar_t(wchar_t* out, int capacity, int* written) const
{
    return Internal::toWChar_t(out, capacity, written, constData(), zSize);
}

int String::toUtf32(unsigned int* out, int capacity, int* written) const
{
    return Internal::toUtf32(out, capacity, written, constData(), zSize);
}

void String::toLocalMultiByte(Buffer<char, 256>& out) const
{
    out.clear();
    if (isNull())
        return;
    // Room for the longest local form there can be, so the whole text and its 0 byte always
    // fit: a too-small buffer would silently lose the tail.
    const long long room = Internal::multiByteIsUTF8()
                               ? static_cast<long long>(zSize.bytes()) + 1
                               : static_cast<long long>(zSize.chars()) * Platform::localMaxCharBytes() + 1;
    char* p = out.reserve(Internal::checkedBytes(room, kTooLong));
    int written = 0;
    Internal::toLocalMultiByte(p, out.capacity(), &written, constData(), zSize);
    out.setLength(written);
}

Buffer<char, 256> String::toLocalMultiByte() const
{
    Buffer<char, 256> out;
    toLocalMultiByte(out);
    return out;
}

} // namespace Vimu
