// Positions in UTF-8 text and the rules for stepping through it.
//
// A StrCur is a byte offset and a character index carried together, so that no operation
// has to count characters from the start of a text again. Every position and length inside
// a Vimu::String is one; {-1, -1} is the invalid position (a step that left the text, the
// size of the null string).
//
// The stepping members take the text's first byte and work relative to it. With `latin`
// set (the text's byte count equals its character count) every step is one byte and
// nothing is decoded.
//
//     Vimu::StrCur pos;                                  // {0, 0}
//     for (Vimu::Char c = pos.next(text, length, false); c != Vimu::Char::EndOfString;
//          c = pos.next(text, length, false))
//         use(c);                                        // pos is behind c
//
// Reading is lenient where a sequence is merely broken: a lead byte followed by a wrong
// continuation byte reads as one "?" of one byte. It is strict where the bytes cannot be
// text at all: a byte that cannot start a sequence, and well-formed sequences that encode
// an overlong form, a surrogate or a value above U+10FFFF, raise an Error with the code of
// errBadCharacter (6001).
#pragma once

#include <vimu/char.h>
#include <vimu/global.h>

namespace Vimu {

class String;

namespace Internal {

// Per byte: the length of the well-formed sequence it leads and the range its second byte
// must lie in, which excludes overlong forms, surrogates and values above U+10FFFF. A byte
// that leads no sequence has an empty range and a length no text has left, so that a
// reader tests its second byte only where one exists.
struct Utf8Lead {
    unsigned char length;
    unsigned char low;
    unsigned char high;
};

constexpr Utf8Lead utf8Lead(unsigned b) noexcept
{
    if (b < 0x80)
        return {1, 0x00, 0xFF};
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0xFF, 0xFF, 0x00};
}

struct Utf8Leads {
    Utf8Lead row[256];
    constexpr Utf8Leads() noexcept : row()
    {
        for (unsigned b = 0; b < 256; ++b)
            row[b] = utf8Lead(b);
    }
    constexpr const Utf8Lead& operator[](unsigned b) const noexcept { return row[b]; }
};

inline constexpr Utf8Leads utf8Leads{};

} // namespace Internal

class VIMU_EXPORT StrCur {
public:
    constexpr StrCur() noexcept : zBytes(0), zChars(0) {}
    // {n, n}: a position in 7-bit text.
    constexpr StrCur(int n) noexcept : zBytes(n), zChars(n) {}
    // The character count comes first among the arguments, the byte count first among the fields.
    constexpr StrCur(int chars, int bytes) noexcept : zBytes(bytes), zChars(chars) {}
    // The position of character index `chars` in `text`, found by walking from the start; a
    // negative `chars` walks to the end (or to `length`; a negative length means no bound).
    StrCur(int chars, const unsigned char* text, int length);

    constexpr int bytes() const noexcept { return zBytes; }
    constexpr int chars() const noexcept { return zChars; }

    constexpr StrCur operator+(const StrCur& o) const noexcept { return StrCur(zChars + o.zChars, zBytes + o.zBytes); }
    constexpr StrCur operator-(const StrCur& o) const noexcept { return StrCur(zChars - o.zChars, zBytes - o.zBytes); }
    constexpr StrCur& operator+=(const StrCur& o) noexcept { zBytes += o.zBytes; zChars += o.zChars; return *this; }
    constexpr StrCur& operator-=(const StrCur& o) noexcept { zBytes -= o.zBytes; zChars -= o.zChars; return *this; }

    constexpr bool operator==(const StrCur& o) const noexcept { return zBytes == o.zBytes && zChars == o.zChars; }
    constexpr bool operator!=(const StrCur& o) const noexcept { return !(*this == o); }
    // The order is by character index alone.
    constexpr bool operator<(const StrCur& o) const noexcept { return zChars < o.zChars; }
    constexpr bool operator<=(const StrCur& o) const noexcept { return zChars <= o.zChars; }
    constexpr bool operator>(const StrCur& o) const noexcept { return zChars > o.zChars; }
    constexpr bool operator>=(const StrCur& o) const noexcept { return zChars >= o.zChars; }

    // True for an invalid position.
    constexpr bool operator!() const noexcept { return zChars < 0; }
    // True for a valid position.
    constexpr bool operator~() const noexcept { return zChars >= 0; }

    // Sequence length announced by a lead byte (1 to 4); throws for 0x80-0xBF and 0xF8-0xFF.
    static int chnum(unsigned char lead);

    // The character whose lead byte is at this position. A sequence whose continuation bytes
    // are wrong reads as "?"; reading stops at the first byte that is not a continuation byte.
    Char get(const unsigned char* text) const;
    // The character at this position; the position moves past it. At or past `length`, or
    // before an incomplete last sequence, returns Char::EndOfString and stays.
    Char next(const unsigned char* text, int length, bool latin)
    {
        // Well-formed characters are read here, each lead byte checked against its row of
        // the table; the rest (and every error) goes the long way.
        if (static_cast<unsigned>(zBytes) < static_cast<unsigned>(length)) {
            const unsigned char* p = text + zBytes;
            const unsigned b = p[0];
            if (b < 0x80) {
                ++zBytes;
                ++zChars;
                return Char(b);
            }
            const Internal::Utf8Lead lead = Internal::utf8Leads[b];
            const unsigned left = static_cast<unsigned>(length) - static_cast<unsigned>(zBytes);
            if (!latin && left >= lead.length && p[1] >= lead.low && p[1] <= lead.high) {
                unsigned code = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
                if (lead.length == 2) {
                    zBytes += 2;
                    ++zChars;
                    return Char(code);
                }
                if ((p[2] & 0xC0) == 0x80) {
                    code = ((code & 0x3FFu) << 6) | (p[2] & 0x3Fu);
                    if (lead.length == 3) {
                        zBytes += 3;
                        ++zChars;
                        return Char(code);
                    }
                    if ((p[3] & 0xC0) == 0x80) {
                        zBytes += 4;
                        ++zChars;
                        return Char(((code & 0x7FFFu) << 6) | (p[3] & 0x3Fu));
                    }
                }
            }
        }
        return zNext(text, length, latin);
    }
    // Moves back one character, not below byte offset `lowest`, and returns it; leaving the
    // text makes the position {-1, -1} and returns Char::EndOfString.
    Char prev(const unsigned char* text, int lowest, bool latin);
    // The size of the first maxChars characters (all when negative), stopping at `length`
    // bytes (no bound when negative), at a 0 byte and before an incomplete last sequence
    // (with the broken lead bytes just before it), so that counting the counted bytes again
    // gives the same size. Throws 6001 (with a dump of the bytes counted) on bytes that
    // cannot be UTF-8.
    static StrCur size(const unsigned char* text, int length, int maxChars = -1);
    // This position moved n characters on, not beyond byte offset `limit` (-1: no bound);
    // broken sequences count as next() reads them.
    StrCur winded(const unsigned char* text, int n, int limit, bool latin) const;
    // This position moved n characters back, not below 0.
    StrCur unwinded(const unsigned char* text, int n, bool latin) const;

private:
    Char zNext(const unsigned char* text, int length, bool latin);

    int zBytes;
    int zChars;
};

namespace Internal {

// True when `length` bytes form complete, well-formed sequences (no overlong forms, no
// surrogates, nothing above U+10FFFF); throws for a byte that cannot start a sequence.
VIMU_EXPORT bool checkUTf8(const unsigned char* text, int length);
// Bytes before the first 0 byte; `latin` tells whether none of them is 0x80 or above.
VIMU_EXPORT int strlen(const char* text, bool& latin);
// True when none of the `length` bytes is 0x80 or above.
VIMU_EXPORT bool isStrLatin(const char* text, int length);
// Writes `count` copies of the UTF-8 form of `code` one after the other.
VIMU_EXPORT void fill(unsigned char* out, int count, unsigned int code);
// The Base16 text of `length` bytes (a negative length: up to the first 0 byte), for the
// dumps in error messages.
VIMU_EXPORT String dumpBuffer(const char* data, int length);

} // namespace Internal

} // namespace Vimu
