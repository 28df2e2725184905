// The bracket and word readers behind Vimu::String's splitting members and the word
// iterator (Vimu::ItStringWords): raw UTF-8 bytes and a StrCur size in, positions out.
//
// Seven opening characters are brackets, each with its closing partner: the quotation
// mark, "%" and the apostrophe close themselves (and do not nest), "(" ")", "<" ">",
// "[" "]" and "{" "}" nest. A bracket list names the opening characters that count, e.g.
// LatinConst("(\"", 2); a null list (length -1) names none.
//
//     StrCur pos;
//     bool bracketed;
//     for (StrCur w = Internal::nextWord(data, size, pos, list, bracketed); ~w;
//          w = Internal::nextWord(data, size, pos, list, bracketed))
//         use(w, pos);                       // the word runs from w to pos
//
// Failures are Error 6005: a character that is no bracket in the list ("Invalid bracket"),
// a closing bracket without its opening one, a text that ends inside a bracketed part.
#pragma once

#include <vimu/char.h>
#include <vimu/global.h>
#include <vimu/strcur.h>

namespace Vimu {
namespace Internal {

// The position of the outermost `opening` bracket of the next bracketed section at or after
// `pos`, which then moves just after its closing partner; {-1, -1} (pos unchanged) when no
// section is left.
VIMU_EXPORT StrCur bracketSect(const unsigned char* data, const StrCur& size, StrCur& pos, char opening);
// 1 when `c` opens a bracket of the list, -1 when it closes one, 0 otherwise; the list is
// read from its last character to its first and the first hit decides.
VIMU_EXPORT int lookForBracket(Char c, const LatinConst& brackets);
// The start of the next word at or after `pos` ({-1, -1}: none left); pos moves to the end
// of the word. A bracketed word runs to the partner of its opening bracket, both included,
// and sets `bracketed`; a plain word ends before whitespace or an opening bracket.
VIMU_EXPORT StrCur nextWord(const unsigned char* data, const StrCur& size, StrCur& pos, const LatinConst& brackets,
                            bool& bracketed);

} // namespace Internal
} // namespace Vimu
