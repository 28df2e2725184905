// UTF-8 stepping: lead bytes, decoding, counting and the word-at-a-time scans.
#include <vimu/strcur.h>

#include <vimu/error.h>
#include <vimu/string.h>

#include "text/strutil_p.h"

#include <cstdint>
#include <cstring>

namespace Vimu {

namespace {

constexpr unsigned int kEndOfString = Char::EndOfString;

[[noreturn]] void throwLeadByte(unsigned char lead)
{
    throw Error(Error::codeBadCharacter, "_chnum(), char=") << static_cast<int>(lead);
}

// Well-formed continuation bytes that spell an overlong form, a surrogate or a value
// above U+10FFFF are not text: other programs read such bytes differently (or as a
// terminator in disguise), so they are refused rather than passed on.
[[noreturn]] void throwBadSequence(unsigned int code)
{
    throw Error(Error::codeBadCharacter, "utf8: overlong, surrogate or out-of-range sequence, code=") << code;
}

inline int leadLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        throwLeadByte(lead);
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    throwLeadByte(lead);
}

inline bool continuationsOk(const unsigned char* p, int n) noexcept
{
    // Stops at the first byte that is not a continuation byte, so a 0 terminator ends it.
    for (int i = 1; i < n; ++i)
        if (!Internal::isCont(p[i]))
            return false;
    return true;
}

// How a sequence of n > 1 bytes at `pos` reads within `bound` (unsigned: -1 is no bound):
// n when it is whole, 1 when a byte inside the bound is no continuation byte (a broken
// sequence: one "?"), 0 when it runs past the bound with nothing wrong so far (an
// incomplete last sequence). Broken wins over incomplete, so that what a byte reads as
// never depends on bytes beyond the next character's start.
inline int sequenceState(const unsigned char* text, int pos, unsigned bound, int n) noexcept
{
    const unsigned avail = bound - static_cast<unsigned>(pos);
    const int inside = avail < static_cast<unsigned>(n) ? static_cast<int>(avail) : n;
    for (int i = 1; i < inside; ++i)
        if (!Internal::isCont(text[pos + i]))
            return 1;
    return inside < n ? 0 : n;
}

inline bool valueOk(unsigned int code, int n) noexcept
{
    switch (n) {
    case 2:
        return code >= 0x80;
    case 3:
        return code >= 0x800 && (code < 0xD800 || code > 0xDFFF);
    default:
        return code >= 0x10000 && code <= 0x10FFFF;
    }
}

inline unsigned int assemble(const unsigned char* p, int n) noexcept
{
    switch (n) {
    case 2:
        return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    case 3:
        return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    default:
        return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    }
}

// A sequence of n > 1 bytes whose continuation bytes are right: its code, refused when it
// is not a proper character.
inline unsigned int decodeChecked(const unsigned char* p, int n)
{
    const unsigned int code = assemble(p, n);
    if (!valueOk(code, n))
        throwBadSequence(code);
    return code;
}

// The character at p, reading no byte at or beyond `end` (unsigned compare: -1 is no
// bound); "?" for a broken sequence.
inline unsigned int decodeBounded(const unsigned char* text, int pos, int end)
{
    const unsigned char lead = text[pos];
    const int n = leadLength(lead);
    if (n == 1)
        return lead;
    if (static_cast<unsigned>(pos + n) > static_cast<unsigned>(end) || !continuationsOk(text + pos, n))
        return '?';
    return decodeChecked(text + pos, n);
}

} // namespace

int StrCur::chnum(unsigned char lead) { return leadLength(lead); }

StrCur::StrCur(int chars, const unsigned char* text, int length) : zBytes(0), zChars(0)
{
    const unsigned len = static_cast<unsigned>(length);
    for (unsigned left = static_cast<unsigned>(chars); left != 0; --left) {
        if (static_cast<unsigned>(zBytes) >= len)
            break;
        const unsigned char lead = text[zBytes];
        // Without a bound the walk must still end: at the terminator.
        if (length < 0 && lead == 0)
            break;
        int n = leadLength(lead);
        if (n > 1) {
            n = sequenceState(text, zBytes, len, n);
            if (n == 0)
                break;
            if (n > 1)
                decodeChecked(text + zBytes, n);
        }
        zBytes += n;
        ++zChars;
    }
}

Char StrCur::get(const unsigned char* text) const
{
    if (zBytes < 0 || zChars < 0)
        return Char(kEndOfString);
    return Char(decodeBounded(text, zBytes, -1));
}

Char StrCur::zNext(const unsigned char* text, int length, bool latin)
{
    if (static_cast<unsigned>(zBytes) >= static_cast<unsigned>(length))
        return Char(kEndOfString);
    const unsigned char lead = text[zBytes];
    if (latin) {
        // A text of one byte per character may still hold broken sequences: each lead byte
        // of one was counted as a "?" of one byte, and reads so.
        if (lead >= 0xC0 && lead < 0xF8 &&
            sequenceState(text, zBytes, static_cast<unsigned>(length), leadLength(lead)) == 1) {
            ++zBytes;
            ++zChars;
            return Char('?');
        }
        const LatinChar ch(static_cast<char>(lead));
        ++zBytes;
        ++zChars;
        return Char(ch);
    }
    const int n = leadLength(lead);
    if (n == 1) {
        ++zBytes;
        ++zChars;
        return Char(static_cast<unsigned int>(lead));
    }
    const int state = sequenceState(text, zBytes, static_cast<unsigned>(length), n);
    if (state == 0)
        return Char(kEndOfString);
    if (state == 1) {
        ++zBytes;
        ++zChars;
        return Char('?');
    }
    const unsigned int code = decodeChecked(text + zBytes, n);
    zBytes += n;
    ++zChars;
    return Char(code);
}

Char StrCur::prev(const unsigned char* text, int lowest, bool latin)
{
    if (zBytes < 0 || zChars < 0) {
        *this = StrCur(-1);
        return Char(kEndOfString);
    }
    const int from = zBytes;
    if (--zBytes < lowest) {
        *this = StrCur(-1);
        return Char(kEndOfString);
    }
    if (latin) {
        --zChars;
        // A lead byte here is a broken sequence of one byte (see zNext).
        const unsigned char byte = text[zBytes];
        if (byte >= 0xC0 && byte < 0xF8)
            return Char('?');
        return Char(LatinChar(static_cast<char>(byte)));
    }
    int conts = 0;
    while (Internal::isCont(text[zBytes])) {
        if (++conts == 4)
            throw errBadCharacter();
        if (--zBytes < lowest) {
            *this = StrCur(-1);
            return Char(kEndOfString);
        }
    }
    --zChars;
    // Never read behind where the step started: that byte may lie outside the text.
    return Char(decodeBounded(text, zBytes, from));
}

StrCur StrCur::size(const unsigned char* text, int length, int maxChars)
{
    StrCur pos;
    if (length == 0 || !text)
        return pos;
    try {
        while (maxChars != 0) {
            if (length > 0) {
                // Runs of 7-bit bytes without a 0 among them, which most texts are made of,
                // are counted eight at a time.
                while (pos.zBytes <= length - 8 && (maxChars < 0 || maxChars >= 8)) {
                    std::uint64_t w;
                    std::memcpy(&w, text + pos.zBytes, sizeof w);
                    if ((w & 0x8080808080808080ull) != 0 || ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) != 0)
                        break;
                    pos.zBytes += 8;
                    pos.zChars += 8;
                    if (maxChars > 0)
                        maxChars -= 8;
                }
                if (pos.zBytes >= length)
                    break;
                if (maxChars == 0)
                    break;
            }
            const unsigned char b = text[pos.zBytes];
            if (b == 0)
                break;
            if (b < 0x80) {
                ++pos.zBytes;
                ++pos.zChars;
            } else if (pos.zNext(text, length, false).ucs() == kEndOfString) {
                break;
            }
            --maxChars;
        }
    } catch (const Error& e) {
        throw Error(e.code(), e.msg()) << " : utf8.size().dump: "
                                       << Internal::dumpBuffer(reinterpret_cast<const char*>(text), pos.zBytes);
    }
    // A last lead byte that read as "?" only because of the byte behind the counted text
    // would read as an incomplete sequence in the counted text itself, and so would a
    // broken lead byte before it once it is gone: leave them out, so that counting a
    // counted text again gives the same size. (A counted byte of 0xC0 or above is always
    // such a one-byte "?": continuation bytes are below it.) Not when the count asked for
    // stopped the walk: then the text goes on.
    if (maxChars != 0)
        while (pos.zBytes > 0 && text[pos.zBytes - 1] >= 0xC0)
            pos -= StrCur(1);
    return pos;
}

StrCur StrCur::winded(const unsigned char* text, int n, int limit, bool latin) const
{
    const unsigned lim = static_cast<unsigned>(limit);
    if (zBytes < 0 || zChars < 0 || static_cast<unsigned>(zBytes) >= lim)
        return StrCur(-1);
    if (latin) {
        if (limit >= 0 && zChars + n > limit)
            return StrCur(-1);
        return StrCur(zChars + n, zBytes + n);
    }
    if (n <= 0)
        return *this;
    StrCur pos = *this;
    for (int i = 0; i < n; ++i) {
        // Checked before each read: ending exactly at the limit is fine, reading there is not.
        if (static_cast<unsigned>(pos.zBytes) >= lim)
            return StrCur(-1);
        int n = leadLength(text[pos.zBytes]);
        // A broken sequence is one "?" of one byte, as next() reads it, so that winding
        // and stepping agree on every position.
        if (n > 1) {
            n = sequenceState(text, pos.zBytes, lim, n);
            if (n == 0)
                return StrCur(-1);
        }
        pos.zBytes += n;
        ++pos.zChars;
    }
    return pos;
}

StrCur StrCur::unwinded(const unsigned char* text, int n, bool latin) const
{
    if (zBytes < 0 || zChars < 0)
        return StrCur(-1);
    if (latin) {
        if (zChars - n < 0)
            return StrCur(-1);
        return StrCur(zChars - n, zBytes - n);
    }
    if (n <= 0)
        return *this;
    StrCur pos = *this;
    for (int i = 0; i < n; ++i) {
        if (--pos.zBytes < 0)
            return StrCur(-1);
        while (Internal::isCont(text[pos.zBytes]))
            if (--pos.zBytes < 0)
                return StrCur(-1);
        --pos.zChars;
    }
    return pos;
}

namespace Internal {

bool checkUTf8(const unsigned char* text, int length)
{
    if (length <= 0)
        return true;
    int pos = 0;
    while (pos < length) {
        const int n = leadLength(text[pos]);
        if (n > 1) {
            if (pos + n > length || !continuationsOk(text + pos, n) || !valueOk(assemble(text + pos, n), n))
                return false;
        }
        pos += n;
    }
    return true;
}

namespace {
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;
typedef std::uint64_t __attribute__((may_alias)) AliasWord;
} // namespace

// Reads whole aligned words, which may run past the terminator but never past the aligned
// word that holds it (so never into another page); the address sanitizer cannot know that.
__attribute__((no_sanitize_address)) int strlen(const char* text, bool& latin)
{
    latin = true;
    if (!text)
        return 0;
    const char* p = text;
    while (reinterpret_cast<std::uintptr_t>(p) % sizeof(std::uint64_t) != 0) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b == 0)
            return static_cast<int>(p - text);
        if (b & 0x80)
            latin = false;
        ++p;
    }
    for (;;) {
        const std::uint64_t w = *reinterpret_cast<const AliasWord*>(p);
        if (((w - kOnes) & ~w & kHighs) != 0)
            break;
        if (w & kHighs)
            latin = false;
        p += sizeof(std::uint64_t);
    }
    for (;; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b == 0)
            return static_cast<int>(p - text);
        if (b & 0x80)
            latin = false;
    }
}

bool isStrLatin(const char* text, int length)
{
    if (!text || length <= 0)
        return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    if (length >= 9) {
        while (reinterpret_cast<std::uintptr_t>(p) % sizeof(std::uint64_t) != 0)
            if (*p++ & 0x80)
                return false;
        for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t)); p += sizeof(std::uint64_t)) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            if (w & kHighs)
                return false;
        }
    }
    for (; p < end; ++p)
        if (*p & 0x80)
            return false;
    return true;
}

void fill(unsigned char* out, int count, unsigned int code)
{
    if (count <= 0)
        return;
    unsigned char seq[4];
    const int n = Char(code).utf8(seq);
    if (n == 1) {
        std::memset(out, seq[0], static_cast<std::size_t>(count));
        return;
    }
    for (int i = 0; i < count; ++i, out += n)
        std::memcpy(out, seq, static_cast<std::size_t>(n));
}

String dumpBuffer(const char* data, int length)
{
    if (!data)
        return String();
    if (length < 0)
        length = static_cast<int>(std::strlen(data));
    static const char digits[] = "0123456789ABCDEF";
    String out(Char(Char::EndOfString), length * 2);
    unsigned char* p = const_cast<unsigned char*>(out.constData());
    for (int i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        *p++ = static_cast<unsigned char>(digits[b >> 4]);
        *p++ = static_cast<unsigned char>(digits[b & 15]);
    }
    return out;
}

} // namespace Internal

} // namespace Vimu
