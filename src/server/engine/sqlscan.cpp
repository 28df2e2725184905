#include "engine/sqlscan.h"

#include <type_traits>

namespace {

template <class Unit> bool isAsciiLetter(Unit c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <class Unit> bool isDigit(Unit c)
{
    return c >= '0' && c <= '9';
}

// Beyond ASCII: a byte of a UTF-8 sequence or a UTF-16 unit; both belong to identifiers.
template <class Unit> bool isWide(Unit c)
{
    return static_cast<unsigned long>(static_cast<std::make_unsigned_t<Unit>>(c)) >= 0x80;
}

template <class Unit> bool identifierUnit(Unit c)
{
    return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '$' || isWide(c);
}

// The length of the dollar quote's tag that starts at i ("$$", "$body$"), or 0.
template <class Unit> std::size_t dollarTag(std::basic_string_view<Unit> s, std::size_t i)
{
    if (i > 0 && identifierUnit(s[i - 1]))
        return 0;
    std::size_t j = i + 1;
    if (j < s.size() && isDigit(s[j]))
        return 0;
    for (; j < s.size() && s[j] != '$'; ++j) {
        const Unit c = s[j];
        if (!(isAsciiLetter(c) || isDigit(c) || c == '_' || isWide(c)))
            return 0;
    }
    return j < s.size() ? j - i + 1 : 0;
}

// Where the quoted string, quoted identifier, dollar quote or comment that starts at i ends
// (one past it, or the end of the text); i when none starts there.
template <class Unit> std::size_t skipQuoted(std::basic_string_view<Unit> s, std::size_t i)
{
    const std::size_t n = s.size();
    const Unit c = s[i];
    if (c == '\'' || c == '"') {
        // E'...' takes backslash escapes; every form takes the doubled quote.
        const bool escapes = c == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e')
                             && (i < 2 || !identifierUnit(s[i - 2]));
        std::size_t j = i + 1;
        while (j < n) {
            if (escapes && s[j] == '\\') {
                j += 2;
                continue;
            }
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        const std::size_t end = s.find(Unit('\n'), i);
        return end == std::basic_string_view<Unit>::npos ? n : end + 1;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        int depth = 1;
        std::size_t j = i + 2;
        while (j < n && depth > 0) {
            if (s[j] == '/' && j + 1 < n && s[j + 1] == '*') {
                ++depth;
                j += 2;
            } else if (s[j] == '*' && j + 1 < n && s[j + 1] == '/') {
                --depth;
                j += 2;
            } else {
                ++j;
            }
        }
        return j < n ? j : n;
    }
    if (c == '$') {
        const std::size_t tag = dollarTag(s, i);
        if (tag) {
            const std::size_t end = s.find(s.substr(i, tag), i + tag);
            return end == std::basic_string_view<Unit>::npos ? n : end + tag;
        }
    }
    return i;
}

template <class Unit> std::vector<std::size_t> placeholders(std::basic_string_view<Unit> s)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t end = skipQuoted(s, i);
        if (end > i) {
            i = end;
            continue;
        }
        if (s[i] == '?')
            at.push_back(i);
        ++i;
    }
    return at;
}

} // namespace

std::vector<std::size_t> sqlPlaceholderOffsets(std::string_view text)
{
    return placeholders(text);
}

std::vector<std::size_t> sqlPlaceholderOffsets(std::u16string_view text)
{
    return placeholders(text);
}
