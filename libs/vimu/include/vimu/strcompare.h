// Comparison, search and replacement over raw UTF-8 views.
//
// These are the working parts behind the comparison, search and replacement members of
// Vimu::String; they take a pointer to the first byte and the size as a StrCur {bytes,
// chars} and know nothing of string storage. Code that holds UTF-8 bytes outside a String
// (payloads, mapped files) uses them directly. A null text is a null pointer with size
// {-1, -1}; positions that come back are {-1, -1} when nothing is found.
//
// The Boyer-Moore pair serves code that looks for one byte pattern in many buffers: the
// tables are built once and kept by the caller.
//
//     std::vector<int> goodSuffix;
//     int badChar[256];
//     Vimu::Internal::subStr_buildTable(boundary, boundaryLen, goodSuffix, badChar);
//     for (auto& chunk : chunks)
//         if (auto* hit = Vimu::Internal::subStr_Find(chunk.data, chunk.size, boundary,
//                                                     boundaryLen, goodSuffix, badChar))
//             ...
#pragma once

#include <vimu/char.h>
#include <vimu/cowbuffer.h>
#include <vimu/global.h>
#include <vimu/strcur.h>

#include <vector>

namespace Vimu {
namespace Internal {

// Three-way comparison of at most n characters (the whole texts when n is negative). The
// null text sorts before every other text, the empty text included, and equals only the
// null text. The order is a strict weak order for any bytes, so ordered containers may be
// keyed by received text: a byte that does not begin a well-formed character counts as one
// character of its own, equal to no other character (character by character it sorts after
// every real one).
VIMU_EXPORT int strcmp(const unsigned char* lhs, const StrCur& lhsSize, const unsigned char* rhs,
                       const StrCur& rhsSize, int n = -1);
// The same with both sides folded one code point at a time (Char::lower).
VIMU_EXPORT int stricmp(const unsigned char* lhs, const StrCur& lhsSize, const unsigned char* rhs,
                        const StrCur& rhsSize, int n = -1);

// An empty prefix matches only an empty (or null) text; an empty suffix matches every
// text that is not null.
VIMU_EXPORT bool startsWith(const unsigned char* data, const StrCur& size, const unsigned char* prefix,
                            const StrCur& prefixSize, bool caseSensitive);
VIMU_EXPORT bool endsWith(const unsigned char* data, const StrCur& size, const unsigned char* suffix,
                          const StrCur& suffixSize, bool caseSensitive);

// The first occurrence starting at or after `from`.
VIMU_EXPORT StrCur indexOf(const unsigned char* data, const StrCur& size, const unsigned char* pattern,
                           const StrCur& patternSize, StrCur from, bool caseSensitive);
VIMU_EXPORT StrCur indexOf(const unsigned char* data, const StrCur& size, Char c, StrCur from,
                           bool caseSensitive);
// The last occurrence starting at or before `from`.
VIMU_EXPORT StrCur lastIndexOf(const unsigned char* data, const StrCur& size, const unsigned char* pattern,
                               const StrCur& patternSize, StrCur from, bool caseSensitive);
VIMU_EXPORT StrCur lastIndexOf(const unsigned char* data, const StrCur& size, Char c, StrCur from,
                               bool caseSensitive);

// Boyer-Moore tables for a pattern of len >= 1 bytes: goodSuffix gets one entry per
// pattern byte, badChar the last index (but the final byte) of every byte value, else -1.
VIMU_EXPORT void subStr_buildTable(const unsigned char* pattern, int len, std::vector<int>& goodSuffix,
                                   int (&badChar)[256]);
// The first occurrence of the pattern in textLen bytes, or null.
VIMU_EXPORT const unsigned char* subStr_Find(const unsigned char* text, int textLen, const unsigned char* pattern,
                                             int len, const std::vector<int>& goodSuffix,
                                             const int (&badChar)[256]);

// Replaces every occurrence of `what` by `with` in the text at `begin` of a block that the
// caller owns alone, growing or shrinking the block as needed; returns the text's new size.
VIMU_EXPORT StrCur replace(CowBuffer<unsigned char>* block, const StrCur& begin, const StrCur& size,
                           const unsigned char* what, const StrCur& whatSize, const unsigned char* with,
                           StrCur withSize, bool caseSensitive);

} // namespace Internal

class String;

// The ordering of maps keyed by text without regard to case: the first sorts before the
// second under the caseless comparison.
struct VIMU_EXPORT CaselessCmpPredicate {
    CaselessCmpPredicate() noexcept = default;
    CaselessCmpPredicate(const CaselessCmpPredicate&) noexcept = default;
    CaselessCmpPredicate(CaselessCmpPredicate&&) noexcept = default;
    // Stateless: there is nothing to assign.
    CaselessCmpPredicate& operator=(const CaselessCmpPredicate&) noexcept { return *this; }
    CaselessCmpPredicate& operator=(CaselessCmpPredicate&&) noexcept { return *this; }

    bool operator()(const String& lhs, const String& rhs) const;
};

} // namespace Vimu
