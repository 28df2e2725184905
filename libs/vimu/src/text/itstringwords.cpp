// The word and section iterators: a cursor over a shared copy of the text, scanned by
// Internal::nextWord and Internal::bracketSect.
#include <vimu/itstringwords.h>

#include <vimu/strsplit.h>

#include "text/strutil_p.h"

#include <utility>

namespace Vimu {

namespace {

// Brackets are one-byte characters: stripping one moves both counts by one.
constexpr StrCur kBracket(1);

} // namespace

ItStringWords::ItStringWords(String text, const char* brackets, StrCur start)
    : zBrackets(brackets, -1), zText(std::move(text)), zCursor(start), zWordStart(-1), zBracketed(false)
{
}

String ItStringWords::next(bool withBrackets)
{
    zWordStart = StrCur(-1);
    if (zText.isEmpty())
        return String();
    zWordStart = Internal::nextWord(zText.constData(), zText.size(), zCursor, zBrackets, zBracketed);
    return curBlock(withBrackets);
}

String ItStringWords::curBlock(bool withBrackets) const
{
    if (!zWordStart)
        return String();
    return Internal::nonNullPart(zText, curStart(withBrackets), curLength(withBrackets));
}

StrCur ItStringWords::curStart(bool withBrackets) const
{
    if (!zWordStart)
        return StrCur(-1);
    return zBracketed && !withBrackets ? zWordStart + kBracket : zWordStart;
}

StrCur ItStringWords::curLength(bool withBrackets) const
{
    if (!zWordStart)
        return StrCur(-1);
    return zBracketed && !withBrackets ? zCursor - zWordStart - kBracket - kBracket : zCursor - zWordStart;
}

void ItStringWords::reset(const StrCur& pos)
{
    zCursor = pos;
    zWordStart = StrCur(-1);
    zBracketed = false;
}

std::list<String> ItStringWords::splitToWords(const String& text, const char* brackets, unsigned int flags)
{
    std::list<String> words;
    ItStringWords it(text, brackets);
    const bool withBrackets = (flags & KeepBrackets) != 0;
    for (;;) {
        String word = it.next(withBrackets);
        if (word.isNull())
            return words;
        if (word.isEmpty() && (flags & SkipEmpty))
            continue;
        words.push_back(std::move(word));
    }
}

// ---- Sections ----

ItStringBrackets::ItStringBrackets(String text, char bracket, StrCur start)
    : zText(std::move(text)), zCursor(start), zSectionStart(-1), zBracket(bracket)
{
}

String ItStringBrackets::next()
{
    zSectionStart = StrCur(-1);
    const StrCur size = zText.isNull() ? StrCur() : zText.size();
    zSectionStart = Internal::bracketSect(zText.constData(), size, zCursor, zBracket);
    if (!zSectionStart) {
        // Nothing left: the cursor stands at the end until reset moves it.
        if (zCursor < size)
            zCursor = size;
        return String();
    }
    return curBlock();
}

String ItStringBrackets::curBlock() const
{
    if (!zSectionStart)
        return String();
    return Internal::nonNullPart(zText, curStart(), curLength());
}

StrCur ItStringBrackets::curStart() const
{
    return !zSectionStart ? StrCur(-1) : zSectionStart + kBracket;
}

StrCur ItStringBrackets::curLength() const
{
    return !zSectionStart ? StrCur(-1) : zCursor - zSectionStart - kBracket - kBracket;
}

void ItStringBrackets::reset(const StrCur& pos)
{
    zCursor = pos;
    zSectionStart = StrCur(-1);
}

} // namespace Vimu
