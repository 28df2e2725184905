// String comparison and search: three-way comparison, prefix and suffix tests, forward and
// backward search for texts and characters, and the Boyer-Moore byte search.
#include <vimu/strcompare.h>

#include <vimu/string.h>
#include <vimu/stringreader.h>

#include "text/strutil_p.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace Vimu {

namespace {

constexpr StrCur kNotFound(-1);
constexpr unsigned int kEnd = Char::EndOfString;

inline bool isNullText(const unsigned char* p, const StrCur& size) noexcept
{
    return !p || size.bytes() < 0 || size.chars() < 0;
}

inline bool isLatinText(const StrCur& size) noexcept { return size.bytes() == size.chars(); }

// One code point folded for caseless matching; the ASCII range needs no table.
inline unsigned int fold(unsigned int c) noexcept
{
    if (c < 0x80)
        return c - 'A' < 26u ? c + 32 : c;
    return Char(c).lower().ucs();
}

// Characters are read leniently (a broken sequence is one "?") rather than through the
// one-byte rule, which would throw on a stray high byte in a text counted as one-byte.
inline unsigned int step(StrCur& pos, const unsigned char* p, const StrCur& size)
{
    return pos.next(p, size.bytes(), false).ucs();
}

inline unsigned int stepBack(StrCur& pos, const unsigned char* p)
{
    return pos.prev(p, 0, false).ucs();
}


inline int byteOrder(const unsigned char* l, const unsigned char* r, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (l[i] != r[i])
            return static_cast<int>(l[i]) - static_cast<int>(r[i]);
    return 0;
}

// The result once one text has run out before the other: the difference of the character
// counts, as long as it points the same way (counts given with the bytes need not match
// them), else just the side.
inline int shorterFirst(int side, const StrCur& ls, const StrCur& rs) noexcept
{
    const int d = ls.chars() - rs.chars();
    return (d < 0) == (side < 0) && d != 0 ? d : side;
}

// Orders decided before any character is read: by null, emptiness and n. Null sorts
// before the empty text and equals only null, so the order is total.
bool trivialOrder(const unsigned char* l, const StrCur& ls, const unsigned char* r, const StrCur& rs, int n,
                  int& result) noexcept
{
    if (l == r && ls == rs) {
        result = 0;
        return true;
    }
    const bool lNull = isNullText(l, ls);
    const bool rNull = isNullText(r, rs);
    if (lNull || rNull) {
        result = lNull == rNull ? 0 : lNull ? -1 : 1;
        return true;
    }
    const bool lEmpty = ls.chars() == 0 || ls.bytes() == 0;
    const bool rEmpty = rs.chars() == 0 || rs.bytes() == 0;
    if ((lEmpty && rEmpty) || n == 0) {
        result = 0;
        return true;
    }
    if (lEmpty || rEmpty) {
        result = lEmpty ? -1 : 1;
        return true;
    }
    return false;
}

// A byte that does not begin a well-formed character within the text, as a unit of the
// character-wise order: above every code point, ordered by its value.
constexpr unsigned int kRawByte = 0x200000;

// The next unit of the character-wise order, kEnd once the text's bytes are used up. The
// units of a text depend on that text alone, never on the one it is compared with: that is
// what keeps the order consistent (maps keyed by texts that peers send hold broken bytes
// too). A well-formed character is one unit; every other byte (a broken or cut-off
// sequence, a stray continuation byte, an overlong form, a surrogate) is one unit of its
// own, so that no such text passes for another. A text counted as one-byte is read one
// byte per character, as the String reads it.
template <bool Fold>
inline unsigned int nextUnit(StrCur& pos, const unsigned char* p, const StrCur& size, bool latin)
{
    const int at = pos.bytes();
    if (at >= size.bytes())
        return kEnd;
    const unsigned char b = p[at];
    if (b < 0x80) {
        pos += StrCur(1);
        return Fold ? fold(b) : b;
    }
    if (!latin && b >= 0xC0 && b < 0xF8) {
        const int n = StrCur::chnum(b);
        if (n <= size.bytes() - at && Internal::checkUTf8(p + at, n)) {
            const unsigned int c = pos.next(p, size.bytes(), false).ucs();
            return Fold ? fold(c) : c;
        }
    }
    pos += StrCur(1);
    return kRawByte + b;
}

// Unit by unit; used for every caseless comparison and for bounded comparison of
// multi-byte text.
template <bool Fold>
int compareChars(const unsigned char* l, const StrCur& ls, const unsigned char* r, const StrCur& rs, int n)
{
    if (n < 0)
        n = INT_MAX;
    const bool lLatin = isLatinText(ls);
    const bool rLatin = isLatinText(rs);
    StrCur lp, rp;
    for (; n > 0; --n) {
        const unsigned int a = nextUnit<Fold>(lp, l, ls, lLatin);
        const unsigned int b = nextUnit<Fold>(rp, r, rs, rLatin);
        if (a == kEnd || b == kEnd)
            return a == b ? 0 : shorterFirst(a == kEnd ? -1 : 1, ls, rs);
        if (a != b)
            return static_cast<int>(a) - static_cast<int>(b);
    }
    return 0;
}

inline int compareN(const unsigned char* l, const StrCur& ls, const unsigned char* r, const StrCur& rs, int n,
                    bool caseSensitive)
{
    return caseSensitive ? Internal::strcmp(l, ls, r, rs, n) : Internal::stricmp(l, ls, r, rs, n);
}

// The weight of a window's outgoing character in the rolling hash: 2^(m-1) mod 2^32.
inline std::uint32_t topWeight(int m) noexcept { return m <= 32 ? std::uint32_t(1) << (m - 1) : 0; }

// The first byte of the pattern found with memchr and the rest compared in place, as the
// standard library's own find does: for texts and patterns as people write them that beats
// memmem's set-up and stride. Inputs that make it compare much and advance little (long
// runs of one byte) go over to memmem, which stays linear.
const unsigned char* searchBytes(const unsigned char* from, const unsigned char* end, const unsigned char* pat,
                                 int patBytes) noexcept
{
    const std::size_t rest = static_cast<std::size_t>(patBytes - 1);
    const unsigned char* start = from;
    std::size_t compared = 0;
    while (static_cast<std::size_t>(end - from) > rest) {
        const auto* hit = static_cast<const unsigned char*>(
            std::memchr(from, pat[0], static_cast<std::size_t>(end - from) - rest));
        if (!hit)
            return nullptr;
        // The second byte first, inline: most candidates fail there without a call.
        if (rest == 0 || (hit[1] == pat[1] && std::memcmp(hit + 2, pat + 2, rest - 1) == 0))
            return hit;
        from = hit + 1;
        compared += rest;
        if (compared > 2 * static_cast<std::size_t>(from - start) + 1024)
            return static_cast<const unsigned char*>(
                ::memmem(from, static_cast<std::size_t>(end - from), pat, static_cast<std::size_t>(patBytes)));
    }
    return nullptr;
}

// Case-sensitive forward search: UTF-8 byte order is code point order, so a byte match
// that starts on a character is a character match.
StrCur findBytes(const unsigned char* p, const StrCur& size, const unsigned char* pat, int patBytes, StrCur from)
{
    const bool latin = isLatinText(size);
    int pos = from.bytes();
    while (size.bytes() - pos >= patBytes) {
        const unsigned char* hit = searchBytes(p + pos, p + size.bytes(), pat, patBytes);
        if (!hit)
            return kNotFound;
        const int at = static_cast<int>(hit - p);
        if (latin)
            return StrCur(from.chars() + (at - from.bytes()), at);
        if (Internal::isCont(p[at])) {
            pos = at + 1;
            continue;
        }
        return StrCur(from.chars() + Internal::countChars(p, from.bytes(), at), at);
    }
    return kNotFound;
}

// Rabin-Karp over code points (folded when caseless). Forward, the first character of a
// window is weighted most and windows start at `from` and after it; backward, the first
// character is weighted 1 and windows start at `from` and before it. Either way the hashes
// are built from the end the search comes from, so that sliding drops the heaviest
// character.
template <bool Forward>
StrCur rollingSearch(const unsigned char* p, const StrCur& size, const unsigned char* pat, const StrCur& patSize,
                     StrCur from, bool caseSensitive)
{
    const auto key = [caseSensitive](unsigned int c) { return caseSensitive ? c : fold(c); };
    const int m = patSize.chars();
    StrCur start = from;
    StrCur end = Forward ? from : from.winded(p, m, size.bytes(), isLatinText(size));
    if (!end)
        return kNotFound;
    std::uint32_t patHash = 0;
    std::uint32_t hash = 0;
    StrCur pp = Forward ? StrCur() : patSize;
    StrCur tp = end;
    for (int k = 0; k < m; ++k) {
        const unsigned int pc = Forward ? step(pp, pat, patSize) : stepBack(pp, pat);
        const unsigned int tc = Forward ? step(tp, p, size) : stepBack(tp, p);
        if (tc == kEnd || pc == kEnd)
            return kNotFound;
        patHash = patHash * 2 + key(pc);
        hash = hash * 2 + key(tc);
    }
    if (Forward)
        end = tp;
    const std::uint32_t weight = topWeight(m);
    for (;;) {
        if (hash == patHash && compareN(p + start.bytes(), size - start, pat, patSize, m, caseSensitive) == 0)
            return start;
        if (Forward ? end.chars() >= size.chars() : start.chars() <= 0)
            return kNotFound;
        const unsigned int out = Forward ? step(start, p, size) : stepBack(end, p);
        const unsigned int in = Forward ? step(end, p, size) : stepBack(start, p);
        if (in == kEnd || !start)
            return kNotFound;
        hash = (hash - key(out) * weight) * 2 + key(in);
    }
}

// A character with no other case form that folds onto it can be searched byte-wise.
inline bool caseMatters(unsigned int c) noexcept
{
    if (c < 0x80)
        return (c | 0x20) - 'a' < 26u;
    return true;
}

// The first character of a text (its first character only, whatever follows).
inline Char firstChar(const unsigned char* p, const StrCur& size)
{
    StrCur pos;
    return Char(step(pos, p, size));
}

} // namespace

namespace Internal {

// Sixty-four bytes a round, sixteen to a vector, with the compiler's vector types (SSE2 on
// x86-64, NEON on ARM): read as signed, continuation bytes (0x80-0xBF) are exactly those
// below -64.
int countChars(const unsigned char* p, int from, int to) noexcept
{
    typedef signed char Bytes16 __attribute__((vector_size(16)));
    typedef unsigned char Counts16 __attribute__((vector_size(16)));
    p += from;
    const int n = to - from;
    int continuations = 0;
    int i = 0;
    while (n - i >= 64) {
        // Per-lane counters hold at most 255 before they are summed up: 63 rounds of four.
        Counts16 lanes = {};
        const int rounds = std::min((n - i) / 64, 63);
        for (int k = 0; k < rounds; ++k, i += 64) {
            Bytes16 v0, v1, v2, v3;
            std::memcpy(&v0, p + i, sizeof v0);
            std::memcpy(&v1, p + i + 16, sizeof v1);
            std::memcpy(&v2, p + i + 32, sizeof v2);
            std::memcpy(&v3, p + i + 48, sizeof v3);
            // True lanes are -1.
            lanes -= reinterpret_cast<Counts16>(v0 < -64) + reinterpret_cast<Counts16>(v1 < -64)
                     + reinterpret_cast<Counts16>(v2 < -64) + reinterpret_cast<Counts16>(v3 < -64);
        }
        for (int lane = 0; lane < 16; ++lane)
            continuations += lanes[lane];
    }
    if (n - i >= 16) {
        Counts16 lanes = {};
        for (; n - i >= 16; i += 16) {
            Bytes16 v;
            std::memcpy(&v, p + i, sizeof v);
            lanes -= reinterpret_cast<Counts16>(v < -64);
        }
        for (int lane = 0; lane < 16; ++lane)
            continuations += lanes[lane];
    }
    for (; i < n; ++i)
        continuations += Internal::isCont(p[i]);
    return n - continuations;
}

int strcmp(const unsigned char* lhs, const StrCur& lhsSize, const unsigned char* rhs, const StrCur& rhsSize, int n)
{
    int result;
    if (trivialOrder(lhs, lhsSize, rhs, rhsSize, n, result))
        return result;
    if (n < 0) {
        const int d = byteOrder(lhs, rhs, std::min(lhsSize.bytes(), rhsSize.bytes()));
        if (d)
            return d;
        // The shorter byte sequence first, whatever the counts say (a text counted as
        // one-byte and its UTF-8 twin hold the same bytes under different counts); equal
        // bytes under different counts still differ.
        if (lhsSize.bytes() != rhsSize.bytes())
            return shorterFirst(lhsSize.bytes() < rhsSize.bytes() ? -1 : 1, lhsSize, rhsSize);
        return lhsSize.chars() - rhsSize.chars();
    }
    if (isLatinText(lhsSize) && isLatinText(rhsSize)) {
        const int d = byteOrder(lhs, rhs, std::min({n, lhsSize.bytes(), rhsSize.bytes()}));
        if (d)
            return d;
        if (lhsSize.bytes() >= n && rhsSize.bytes() >= n)
            return 0;
        return lhsSize.chars() - rhsSize.chars();
    }
    return compareChars<false>(lhs, lhsSize, rhs, rhsSize, n);
}

int stricmp(const unsigned char* lhs, const StrCur& lhsSize, const unsigned char* rhs, const StrCur& rhsSize, int n)
{
    int result;
    if (trivialOrder(lhs, lhsSize, rhs, rhsSize, n, result))
        return result;
    return compareChars<true>(lhs, lhsSize, rhs, rhsSize, n);
}

bool startsWith(const unsigned char* data, const StrCur& size, const unsigned char* prefix, const StrCur& prefixSize,
                bool caseSensitive)
{
    if (isNullText(data, size) || size.chars() < 1)
        return prefixSize.chars() < 1;
    if (isNullText(prefix, prefixSize) || prefixSize.chars() < 1)
        return false;
    if (prefixSize.chars() > size.chars() || (isLatinText(size) && !isLatinText(prefixSize)))
        return false;
    if (caseSensitive)
        return prefixSize.bytes() <= size.bytes()
               && std::memcmp(data, prefix, static_cast<std::size_t>(prefixSize.bytes())) == 0;
    return compareChars<true>(data, size, prefix, prefixSize, prefixSize.chars()) == 0;
}

bool endsWith(const unsigned char* data, const StrCur& size, const unsigned char* suffix, const StrCur& suffixSize,
              bool caseSensitive)
{
    if (isNullText(data, size))
        return suffixSize.chars() < 0;
    if (isNullText(suffix, suffixSize) || suffixSize.chars() > size.chars())
        return false;
    if (isLatinText(size) && !isLatinText(suffixSize))
        return false;
    if (caseSensitive) {
        if (size.bytes() < suffixSize.bytes())
            return false;
        return std::memcmp(data + size.bytes() - suffixSize.bytes(), suffix,
                           static_cast<std::size_t>(suffixSize.bytes()))
               == 0;
    }
    if (suffixSize.chars() == 0)
        return true;
    StrCur tp = size;
    StrCur sp = suffixSize;
    for (int k = 0; k < suffixSize.chars(); ++k) {
        const unsigned int a = stepBack(tp, data);
        const unsigned int b = stepBack(sp, suffix);
        if (a == kEnd || b == kEnd || fold(a) != fold(b))
            return false;
    }
    return true;
}

StrCur indexOf(const unsigned char* data, const StrCur& size, const unsigned char* pattern, const StrCur& patternSize,
               StrCur from, bool caseSensitive)
{
    const int m = patternSize.chars();
    if (isNullText(data, size) || size.chars() < 1 || isNullText(pattern, patternSize) || m < 1)
        return kNotFound;
    if (from.chars() < 0 || from.bytes() < 0 || from.bytes() > size.bytes() || from.chars() > size.chars() - m)
        return kNotFound;
    if (isLatinText(size) && !isLatinText(patternSize))
        return kNotFound;
    if (m == 1)
        return indexOf(data, size, firstChar(pattern, patternSize), from, caseSensitive);
    if (caseSensitive)
        return findBytes(data, size, pattern, patternSize.bytes(), from);
    return rollingSearch<true>(data, size, pattern, patternSize, from, caseSensitive);
}

StrCur indexOf(const unsigned char* data, const StrCur& size, Char c, StrCur from, bool caseSensitive)
{
    if (isNullText(data, size) || from.chars() < 0 || from.bytes() < 0 || from.chars() >= size.chars()
        || from.bytes() >= size.bytes())
        return kNotFound;
    const unsigned int code = c.ucs();
    if (caseSensitive || !caseMatters(code)) {
        if (code >= 0x80) {
            if (isLatinText(size) || code > 0x1FFFFF)
                return kNotFound;
            unsigned char seq[4];
            const int n = c.utf8(seq);
            return findBytes(data, size, seq, n, from);
        }
        // A 7-bit byte never occurs inside a multi-byte sequence.
        const void* hit = std::memchr(data + from.bytes(), static_cast<int>(code),
                                      static_cast<std::size_t>(size.bytes() - from.bytes()));
        if (!hit)
            return kNotFound;
        const int at = static_cast<int>(static_cast<const unsigned char*>(hit) - data);
        if (isLatinText(size))
            return StrCur(from.chars() + (at - from.bytes()), at);
        return StrCur(from.chars() + Internal::countChars(data, from.bytes(), at), at);
    }
    const unsigned int want = fold(code);
    StrCur pos = from;
    for (;;) {
        const StrCur at = pos;
        const unsigned int got = step(pos, data, size);
        if (got == kEnd || at.chars() >= size.chars())
            return kNotFound;
        if (fold(got) == want)
            return at;
    }
}

StrCur lastIndexOf(const unsigned char* data, const StrCur& size, const unsigned char* pattern,
                   const StrCur& patternSize, StrCur from, bool caseSensitive)
{
    const int m = patternSize.chars();
    if (isNullText(data, size) || size.chars() < 1 || isNullText(pattern, patternSize) || m < 1)
        return kNotFound;
    if (from.chars() < 0 || from.bytes() < 0 || size.chars() < m)
        return kNotFound;
    if (isLatinText(size) && !isLatinText(patternSize))
        return kNotFound;
    // A window that would reach past the end starts at the last place where one fits.
    if (from.chars() > size.chars() - m || from.bytes() >= size.bytes())
        from = size.unwinded(data, m, isLatinText(size));
    if (!from)
        return kNotFound;
    if (m == 1)
        return lastIndexOf(data, size, firstChar(pattern, patternSize), from, caseSensitive);
    return rollingSearch<false>(data, size, pattern, patternSize, from, caseSensitive);
}

StrCur lastIndexOf(const unsigned char* data, const StrCur& size, Char c, StrCur from, bool caseSensitive)
{
    if (isNullText(data, size) || from.chars() < 0 || from.bytes() < 0 || from.chars() >= size.chars()
        || from.bytes() >= size.bytes())
        return kNotFound;
    const unsigned int code = c.ucs();
    if ((caseSensitive || !caseMatters(code)) && code < 0x80) {
        const void* hit = ::memrchr(data, static_cast<int>(code), static_cast<std::size_t>(from.bytes()) + 1);
        if (!hit)
            return kNotFound;
        const int at = static_cast<int>(static_cast<const unsigned char*>(hit) - data);
        if (isLatinText(size))
            return StrCur(from.chars() - (from.bytes() - at), at);
        return StrCur(from.chars() - Internal::countChars(data, at + 1, from.bytes() + 1), at);
    }
    const unsigned int want = caseSensitive ? code : fold(code);
    StrCur pos = from;
    unsigned int got = pos.get(data).ucs();
    while (~pos) {
        if ((caseSensitive ? got : fold(got)) == want)
            return pos;
        got = stepBack(pos, data);
    }
    return kNotFound;
}

void subStr_buildTable(const unsigned char* pattern, int len, std::vector<int>& goodSuffix, int (&badChar)[256])
{
    if (len < 0)
        len = 0;
    goodSuffix.assign(static_cast<std::size_t>(len), 0);
    std::fill(std::begin(badChar), std::end(badChar), -1);
    for (int i = 0; i + 1 < len; ++i)
        badChar[pattern[i]] = i;
    // n bytes matched at the end, mismatch at len-1-n: shift to the rightmost place where
    // the matched suffix (or the part of it that still overlaps) occurs again.
    for (int n = 0; n < len; ++n) {
        int m = len;
        for (; m >= 1; --m) {
            if (n >= m) {
                if (std::memcmp(pattern + len - m, pattern, static_cast<std::size_t>(m)) == 0)
                    break;
            } else if (pattern[len - n - 1] != pattern[m - n - 1]
                       && std::memcmp(pattern + m - n, pattern + len - n, static_cast<std::size_t>(n)) == 0) {
                break;
            }
        }
        goodSuffix[static_cast<std::size_t>(len - 1 - n)] = len - m;
    }
}

const unsigned char* subStr_Find(const unsigned char* text, int textLen, const unsigned char* pattern, int len,
                                 const std::vector<int>& goodSuffix, const int (&badChar)[256])
{
    if (len < 1 || textLen < len || goodSuffix.size() < static_cast<std::size_t>(len))
        return nullptr;
    int s = 0;
    while (s <= textLen - len) {
        int i = len - 1;
        while (i >= 0 && pattern[i] == text[s + i])
            --i;
        if (i < 0)
            return text + s;
        s += std::max(goodSuffix[static_cast<std::size_t>(i)], i - badChar[text[s + i]]);
    }
    return nullptr;
}

} // namespace Internal

bool CaselessCmpPredicate::operator()(const String& lhs, const String& rhs) const
{
    return lhs.compare(rhs, false) < 0;
}

// ---- String members ----

int String::compare(const String& other, bool caseSensitive) const
{
    return caseSensitive ? Internal::strcmp(constData(), zSize, other.constData(), other.zSize, -1)
                         : Internal::stricmp(constData(), zSize, other.constData(), other.zSize, -1);
}

bool String::operator==(const String& other) const
{
    // Equal texts have equal sizes: most unequal pairs are told apart without reading.
    if (zSize != other.zSize)
        return false;
    // Texts of one size are equal when their bytes are.
    if (zSize.bytes() > 0 && zSize.chars() > 0)
        return std::memcmp(constData(), other.constData(), static_cast<std::size_t>(zSize.bytes())) == 0;
    return compare(other, true) == 0;
}

bool String::operator!=(const String& other) const { return !(*this == other); }
bool String::operator<(const String& other) const { return compare(other, true) < 0; }
bool String::operator<=(const String& other) const { return compare(other, true) <= 0; }
bool String::operator>(const String& other) const { return compare(other, true) > 0; }
bool String::operator>=(const String& other) const { return compare(other, true) >= 0; }

bool String::startsWith(const String& prefix, bool caseSensitive) const
{
    return Internal::startsWith(constData(), zSize, prefix.constData(), prefix.zSize, caseSensitive);
}

bool String::endsWith(const String& suffix, bool caseSensitive) const
{
    return Internal::endsWith(constData(), zSize, suffix.constData(), suffix.zSize, caseSensitive);
}

StringReader String::indexOf(const String& pattern, const StrCur& from, bool caseSensitive) const
{
    return StringReader(*this,
                        Internal::indexOf(constData(), zSize, pattern.constData(), pattern.zSize, from, caseSensitive));
}

StringReader String::indexOf(Char c, const StrCur& from, bool caseSensitive) const
{
    return StringReader(*this, Internal::indexOf(constData(), zSize, c, from, caseSensitive));
}

namespace {
// A negative start means the last character; none for an empty or null text.
StrCur lastStart(const String& s, StrCur from)
{
    if (from.chars() >= 0)
        return from;
    if (s.isEmpty())
        return kNotFound;
    return s.size().unwinded(s.constData(), 1, s.isLatin());
}
} // namespace

StringReader String::lastIndexOf(const String& pattern, StrCur from, bool caseSensitive) const
{
    from = lastStart(*this, from);
    return StringReader(
        *this, Internal::lastIndexOf(constData(), zSize, pattern.constData(), pattern.zSize, from, caseSensitive));
}

StringReader String::lastIndexOf(Char c, StrCur from, bool caseSensitive) const
{
    from = lastStart(*this, from);
    return StringReader(*this, Internal::lastIndexOf(constData(), zSize, c, from, caseSensitive));
}

bool String::contains(const String& pattern, bool caseSensitive) const
{
    const StrCur at = Internal::indexOf(constData(), zSize, pattern.constData(), pattern.zSize, StrCur(), caseSensitive);
    return at.bytes() >= 0 && at.bytes() < zSize.bytes();
}

bool String::contains(Char c, bool caseSensitive) const
{
    const StrCur at = Internal::indexOf(constData(), zSize, c, StrCur(), caseSensitive);
    return at.bytes() >= 0 && at.bytes() < zSize.bytes();
}

bool String::containsSpaces() const
{
    if (isEmpty())
        return false;
    const unsigned char* p = constData();
    if (isLatin()) {
        for (int i = 0; i < zSize.bytes(); ++i)
            if (Char::isSpace(p[i]))
                return true;
        return false;
    }
    StrCur pos;
    for (unsigned int c = step(pos, p, zSize); c != kEnd; c = step(pos, p, zSize))
        if (Char::isSpace(c))
            return true;
    return false;
}

} // namespace Vimu
