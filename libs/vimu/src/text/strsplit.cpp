// Splitting, joining and sections of Vimu::String, and the bracket and word readers.
#include <vimu/strsplit.h>

#include <vimu/error.h>
#include <vimu/strcompare.h>
#include <vimu/string.h>

#include "text/strutil_p.h"

namespace Vimu {

namespace {

constexpr unsigned int kEndOfString = Char::EndOfString;

// The closing partner of an opening bracket; 0 for a character that opens nothing.
char partnerOf(unsigned int opening) noexcept
{
    switch (opening) {
    case '"':
    case '%':
    case '\'':
        return static_cast<char>(opening);
    case '(':
        return ')';
    case '<':
        return '>';
    case '[':
        return ']';
    case '{':
        return '}';
    default:
        return 0;
    }
}

char checkedPartner(unsigned int opening)
{
    const char partner = partnerOf(opening);
    if (!partner)
        throw Error(Error::codeInvalidArgument, "Invalid bracket") << Char(opening);
    return partner;
}

} // namespace

namespace Internal {

int lookForBracket(Char c, const LatinConst& brackets)
{
    if (!brackets.get())
        return 0;
    for (int i = brackets.size() - 1; i >= 0; --i) {
        const unsigned int opening = static_cast<unsigned char>(brackets[i]);
        const char partner = checkedPartner(opening);
        // For quotes the one character both opens and closes; it counts as opening.
        if (c.ucs() == opening)
            return 1;
        if (c.ucs() == static_cast<unsigned char>(partner))
            return -1;
    }
    return 0;
}

StrCur bracketSect(const unsigned char* data, const StrCur& size, StrCur& pos, char opening)
{
    const unsigned int open = static_cast<unsigned char>(opening);
    const unsigned int close = static_cast<unsigned char>(checkedPartner(open));
    if (size.chars() <= 0 || pos.chars() < 0)
        return StrCur(-1);
    const bool latin = size.bytes() == size.chars();
    int depth = 0;
    StrCur start(-1);
    StrCur cur = pos;
    for (;;) {
        const StrCur at = cur;
        const unsigned int c = cur.next(data, size.bytes(), latin).ucs();
        if (c == kEndOfString)
            break;
        if (c == open && (depth == 0 || open != close)) {
            if (++depth == 1)
                start = at;
        } else if (c == close) {
            // A closing bracket before any opening one takes the depth below zero, and the
            // sections behind it are not found: that is how a stray one shows.
            if (--depth == 0) {
                pos = cur;
                return start;
            }
        }
    }
    if (depth != 0)
        throw Error(Error::codeInvalidArgument, "Closing bracket missed : ") << Char(close);
    return StrCur(-1);
}

StrCur nextWord(const unsigned char* data, const StrCur& size, StrCur& pos, const LatinConst& brackets, bool& bracketed)
{
    bracketed = false;
    if (size.chars() <= 0 || pos.chars() < 0)
        return StrCur(-1);
    const bool latin = size.bytes() == size.chars();
    StrCur start(-1);
    unsigned int close = 0;
    for (;;) {
        const StrCur at = pos;
        const Char c = pos.next(data, size.bytes(), latin);
        if (c.ucs() == kEndOfString)
            break;
        if (bracketed) {
            // Nothing nests inside a bracketed word: only the partner ends it.
            if (c.ucs() == close)
                return start;
            continue;
        }
        if (c.isSpace()) {
            if (~start) {
                pos = at;
                return start;
            }
            continue;
        }
        const int kind = lookForBracket(c, brackets);
        if (kind == 1) {
            if (~start) {
                // A bracket right after a plain word begins the next word.
                pos = at;
                return start;
            }
            bracketed = true;
            close = static_cast<unsigned char>(partnerOf(c.ucs()));
            start = at;
            continue;
        }
        if (kind == -1) {
            pos = at;
            throw Error(Error::codeInvalidArgument, "Closing bracket is found before opening one: ") << c;
        }
        if (!start)
            start = at;
    }
    if (bracketed) {
        String text("Closing bracket missed");
        if (brackets.get() && brackets.size() > 0)
            text << brackets;
        throw Error(Error::codeInvalidArgument, text);
    }
    return start;
}

} // namespace Internal

// ---- String members ----

namespace {

// Splits at every match that `find` reports from a position on; `step` moves from a match
// to the start of the next part.
template <typename Find, typename Step>
std::list<String> splitWith(const String& text, bool skipEmpty, Find&& find, Step&& step)
{
    std::list<String> parts;
    StrCur start;
    const StrCur size = text.isNull() ? StrCur() : text.size();
    for (;;) {
        const StrCur hit = start < size ? find(start) : StrCur(-1);
        if (!hit) {
            const StrCur rest = size - start;
            if (!(skipEmpty && rest.chars() <= 0))
                parts.push_back(Internal::nonNullPart(text, start, rest));
            return parts;
        }
        const StrCur count = hit - start;
        if (!(skipEmpty && count.chars() <= 0))
            parts.push_back(Internal::nonNullPart(text, start, count));
        start = step(hit);
    }
}

} // namespace

std::list<String> String::split(Char separator, unsigned int flags, bool caseSensitive) const
{
    const unsigned char* data = constData();
    const StrCur size = zSize;
    const bool latin = isLatin();
    return splitWith(
        *this, (flags & SkipEmptyParts) != 0,
        [&](const StrCur& from) { return Internal::indexOf(data, size, separator, from, caseSensitive); },
        [&](StrCur hit) {
            // One character of the text: a caseless match may differ in length from the
            // separator itself.
            hit.next(data, size.bytes(), latin);
            return hit;
        });
}

std::list<String> String::split(const String& separator, unsigned int flags, bool caseSensitive) const
{
    if (separator.isEmpty())
        return std::list<String>();
    const unsigned char* data = constData();
    const StrCur size = zSize;
    const bool latin = isLatin();
    const int chars = separator.size().chars();
    return splitWith(
        *this, (flags & SkipEmptyParts) != 0,
        [&](const StrCur& from) {
            return Internal::indexOf(data, size, separator.constData(), separator.size(), from, caseSensitive);
        },
        [&](const StrCur& hit) {
            const StrCur next = hit.winded(data, chars, size.bytes(), latin);
            return ~next ? next : size;
        });
}

String String::join(const std::list<String>& list, const String& separator)
{
    String result;
    for (auto it = list.begin(); it != list.end();) {
        if (!it->isEmpty())
            result.append(*it);
        if (++it != list.end())
            result.append(separator);
    }
    return result;
}

String String::join(const std::list<String>& list, char separator)
{
    return join(list, String(Char(static_cast<unsigned int>(static_cast<unsigned char>(separator))), 1));
}

String String::section(const String& separator, int start, int end, unsigned int flags) const
{
    const bool skipEmpty = (flags & SectionSkipEmpty) != 0;
    const std::list<String> parts = split(separator, 0, (flags & SectionCaseSensitiveSeps) != 0);
    if (parts.empty())
        return String();
    const int n = static_cast<int>(parts.size());
    int empties = 0;
    if (skipEmpty)
        for (const String& part : parts)
            empties += part.isEmpty();
    if (start < 0)
        start += n - empties;
    if (end < 0)
        end += n - empties;
    if (end < 0)
        return String();

    String result;
    bool taken = false;
    // Not met on the walk: a negative start took the text from its first section, an end
    // beyond the last section took it to the last.
    int first = 0;
    int last = end;
    int x = 0;
    int index = 0;
    for (auto it = parts.begin(); it != parts.end() && x <= end; ++it, ++index) {
        if (x >= start) {
            taken = true;
            if (x == start)
                first = index;
            if (x == end)
                last = index;
            // Between sections only: a start before the first section puts nothing in front.
            if (x > start && x > 0)
                result.append(separator);
            result.append(*it);
        }
        if (!(skipEmpty && it->isEmpty()))
            ++x;
    }
    if (!taken)
        return String();
    if ((flags & SectionIncludeLeadingSep) && first != 0)
        result.prepend(separator);
    if ((flags & SectionIncludeTrailingSep) && last < n - 1)
        result.append(separator);
    return result;
}

String String::section(LatinChar separator, int start, int end, unsigned int flags) const
{
    return section(String(Char(separator), 1), start, end, flags);
}

} // namespace Vimu
