// String editing beyond the storage primitives: replace-all, case conversion, trimming,
// justification and the escapes for shell, HTML and JSON.
#include <vimu/strcompare.h>
#include <vimu/string.h>

#include <vimu/error.h>

#include "text/strutil_p.h"

#include <algorithm>
#include <cstring>

namespace Vimu {

namespace {

using Block = CowBuffer<unsigned char>;

constexpr unsigned int kEnd = Char::EndOfString;

// Occurrences of a replacement whose length changes are applied this many at a time, so
// the block is resized at most twice per batch instead of once per occurrence.
constexpr int kReplaceBatch = 128;

constexpr const char* kTooLong = "String::replace: text too long";

bool changesCase(unsigned int c, bool upper)
{
    if (c < 0x80)
        return upper ? c - 'a' < 26u : c - 'A' < 26u;
    return (upper ? Char(c).upper() : Char(c).lower()).ucs() != c;
}

String convertCase(const String& source, bool upper)
{
    if (source.isEmpty())
        return source;
    // From the end: the last character that changes bounds the work, and nothing changes
    // in the (often long) stretch behind it.
    const unsigned char* p = source.constData();
    StrCur at = source.size();
    Char c;
    for (;;) {
        c = at.prev(p, 0, false);
        if (!at)
            return source;
        if (changesCase(c.ucs(), upper))
            break;
    }
    String result(source);
    // Back to front, so that a change of UTF-8 length moves only text already converted
    // and the positions still ahead stay right.
    while (~at) {
        if (changesCase(c.ucs(), upper))
            result.setCh(at, upper ? c.upper() : c.lower());
        c = at.prev(result.constData(), 0, false);
    }
    return result;
}

} // namespace

namespace Internal {

StrCur replace(CowBuffer<unsigned char>* block, const StrCur& begin, const StrCur& size, const unsigned char* what,
               const StrCur& whatSize, const unsigned char* with, StrCur withSize, bool caseSensitive)
{
    StrCur current = size;
    if (!block || current.bytes() <= 0 || current.chars() <= 0 || !what || whatSize.bytes() <= 0
        || whatSize.chars() <= 0)
        return current;
    if (!with || withSize.bytes() < 0 || withSize.chars() < 0)
        withSize = StrCur();
    const int diffChars = withSize.chars() - whatSize.chars();
    auto text = [&] { return block->data() + begin.bytes(); };
    // A caseless match can differ from the pattern in bytes (U+212A KELVIN SIGN matches
    // "k"): each occurrence is replaced by what it really spans.
    auto matchedBytes = [&](const StrCur& at) {
        if (caseSensitive)
            return whatSize.bytes();
        const StrCur end = at.winded(text(), whatSize.chars(), current.bytes(), false);
        return end.bytes() - at.bytes();
    };

    int positions[kReplaceBatch];
    int lengths[kReplaceBatch];
    StrCur from;
    for (;;) {
        // Occurrences as long as `with` are overwritten where they stand; the others are
        // collected and applied together.
        int count = 0;
        StrCur scan = from;
        while (count < kReplaceBatch) {
            const StrCur at = indexOf(text(), current, what, whatSize, scan, caseSensitive);
            if (!at)
                break;
            const int length = matchedBytes(at);
            if (length == withSize.bytes()) {
                std::memcpy(text() + at.bytes(), with, static_cast<std::size_t>(length));
                current += StrCur(diffChars, 0);
                scan = at + withSize;
                continue;
            }
            positions[count] = at.bytes();
            lengths[count] = length;
            ++count;
            scan = at + StrCur(whatSize.chars(), length);
        }
        if (count == 0)
            break;
        // Applied from the last to the first, so the positions still ahead stay right; the
        // block must hold the longest text met on the way.
        long long grow = 0;
        long long peak = 0;
        for (int i = count - 1; i >= 0; --i) {
            grow += withSize.bytes() - lengths[i];
            peak = std::max(peak, grow);
        }
        const int oldEnd = current.bytes();
        const int newEnd = Internal::checkedBytes(oldEnd + grow, kTooLong);
        const std::uint64_t room = static_cast<std::uint64_t>(begin.bytes()) + Internal::checkedBytes(oldEnd + peak, kTooLong) + 1;
        if (block->capacity() < room)
            block->reserve(room, true);
        unsigned char* t = text();
        int end = oldEnd;
        for (int i = count - 1; i >= 0; --i) {
            const int tail = positions[i] + lengths[i];
            const int diff = withSize.bytes() - lengths[i];
            std::memmove(t + tail + diff, t + tail, static_cast<std::size_t>(end - tail));
            if (withSize.bytes() > 0)
                std::memcpy(t + positions[i], with, static_cast<std::size_t>(withSize.bytes()));
            end += diff;
        }
        const StrCur change(count * diffChars, newEnd - oldEnd);
        current += change;
        if (newEnd < oldEnd) {
            const std::uint64_t need = static_cast<std::uint64_t>(begin.bytes()) + newEnd + 1;
            if (Block::reserveCapacity(need, false) < block->capacity())
                block->reserve(need, false);
        }
        from = scan + change;
        if (count < kReplaceBatch)
            break;
    }
    if (static_cast<std::uint64_t>(begin.bytes()) + current.bytes() < block->capacity())
        text()[current.bytes()] = 0;
    return current;
}

} // namespace Internal

// ---- Replacement ----

String& String::replace(const String& what, const String& with, bool caseSensitive)
{
    if (isEmpty() || what.isEmpty())
        return *this;
    // Nothing to replace: the storage, and any sharing of it, stays as it is.
    if (!Internal::indexOf(constData(), zSize, what.constData(), what.zSize, StrCur(), caseSensitive))
        return *this;
    // Either argument may share this String's storage (or be this String): hold them first,
    // so that making the storage private copies it away from under them.
    const String pattern(what);
    const String replacement(with);
    castToDynamic();
    zSize = Internal::replace(zBlock, zStart, zSize, pattern.constData(), pattern.zSize, replacement.constData(),
                              replacement.isNull() ? StrCur() : replacement.zSize, caseSensitive);
    return *this;
}

String& String::replace(const StrCur& start, const StrCur& length, const String& with)
{
    const String replacement(with);
    erase(start, length);
    return insert(start, replacement);
}

String& String::replace(const StrCur& pos, Char c) { return setCh(pos, c); }

// ---- Case ----

String String::asLower() const { return convertCase(*this, false); }

String String::asUpper() const { return convertCase(*this, true); }

// ---- Trimming and justification ----

String& String::trim()
{
    if (isEmpty())
        return *this;
    const unsigned char* p = constData();
    // Most texts have nothing to trim; a visible 7-bit character at each end is no space.
    const auto visible = [](unsigned char c) { return c > 0x20 && c < 0x7F; };
    if (visible(p[0]) && visible(p[zSize.bytes() - 1])) {
        if (!zBlock)
            writeEOS();
        return *this;
    }
    StrCur end = zSize;
    for (;;) {
        StrCur before = end;
        const Char c = before.prev(p, 0, false);
        if (!before || !c.isSpace())
            break;
        end = before;
    }
    if (end.chars() <= 0) {
        zSize = StrCur();
        // The bytes behind a window into a block may belong to other holders too.
        if (!zBlock)
            writeEOS();
        return *this;
    }
    StrCur start;
    for (;;) {
        StrCur after = start;
        const Char c = after.next(p, end.bytes(), false);
        if (c.ucs() == kEnd || !c.isSpace())
            break;
        start = after;
    }
    if (start.bytes() == 0) {
        zSize = end;
        if (!zBlock)
            writeEOS();
        return *this;
    }
    if (zBlock) {
        zStart += start;
        zSize = end - start;
    } else {
        std::memmove(zLocal, zLocal + start.bytes(), static_cast<std::size_t>((end - start).bytes()));
        zSize = end - start;
        writeEOS();
    }
    return *this;
}

String& String::trimEOL()
{
    if (isEmpty())
        return *this;
    const unsigned char* p = constData();
    int bytes = zSize.bytes();
    while (bytes > 0 && (p[bytes - 1] == '\n' || p[bytes - 1] == '\r'))
        --bytes;
    // CR and LF are single bytes, and no multi-byte sequence holds such a byte.
    zSize -= StrCur(zSize.bytes() - bytes);
    return *this;
}

String String::trimmed() const
{
    String result(*this);
    result.trim();
    return result;
}

String& String::leftJustify(int width, Char fill, bool cut)
{
    const int chars = std::max(zSize.chars(), 0);
    if (chars < width)
        append(String(fill, width - chars));
    else if (cut && width >= 0 && chars > width)
        truncate(width);
    return *this;
}

String& String::rightJustify(int width, Char fill, bool cut)
{
    const int chars = std::max(zSize.chars(), 0);
    if (chars < width) {
        prepend(String(fill, width - chars));
    } else if (cut && width >= 0 && chars > width) {
        const int drop = chars - width;
        const StrCur head = isLatin() ? StrCur(drop) : StrCur(drop, constData(), zSize.bytes());
        erase(StrCur(), head);
    }
    return *this;
}

// ---- Quoting ----

namespace {

// What one byte becomes: length -1 keeps the byte, 0 drops it.
struct Escape {
    char text[7];
    int length;
};

constexpr Escape kKeep{{0}, -1};

// Bytes of 0x80 and above are always kept, so multi-byte characters pass unchanged and the
// character count moves with the byte count. Returns the number of bytes added (negative
// when bytes are dropped), or false when no byte has an escape.
template <typename EscapeOf> bool measureEscapes(const String& s, EscapeOf escapeOf, long long& grow)
{
    const unsigned char* p = s.constData();
    bool any = false;
    grow = 0;
    for (int i = 0; i < s.size().bytes(); ++i) {
        const Escape e = escapeOf(p[i]);
        if (e.length >= 0) {
            grow += e.length - 1;
            any = true;
        }
    }
    return any;
}

template <typename EscapeOf> void writeEscapes(const String& s, EscapeOf escapeOf, unsigned char* out)
{
    const unsigned char* p = s.constData();
    for (int i = 0; i < s.size().bytes(); ++i) {
        const Escape e = escapeOf(p[i]);
        if (e.length < 0) {
            *out++ = p[i];
        } else {
            std::memcpy(out, e.text, static_cast<std::size_t>(e.length));
            out += e.length;
        }
    }
}

Escape bashEscape(unsigned char b) { return b == '\'' ? Escape{"'\\''", 4} : kKeep; }

Escape htmlEscape(unsigned char b)
{
    switch (b) {
    case '&': return Escape{"&amp;", 5};
    case '<': return Escape{"&lt;", 4};
    case '>': return Escape{"&gt;", 4};
    // No character reference may stand for NUL in XML: it is dropped.
    case 0: return Escape{"", 0};
    default: return kKeep;
    }
}

Escape jsonEscape(unsigned char b)
{
    static const char hex[] = "0123456789abcdef";
    switch (b) {
    case '\\': return Escape{"\\\\", 2};
    case '"': return Escape{"\\\"", 2};
    case '\b': return Escape{"\\b", 2};
    case '\f': return Escape{"\\f", 2};
    case '\n': return Escape{"\\n", 2};
    case '\r': return Escape{"\\r", 2};
    case '\t': return Escape{"\\t", 2};
    default:
        // JSON allows no raw control character inside a string.
        if (b < 0x20)
            return Escape{{'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15], 0}, 6};
        return kKeep;
    }
}

} // namespace

// The quoting members rebuild the text in one pass, sized once by measureEscapes; a text
// with nothing to escape keeps its storage.

String& String::quoteBash(int flags)
{
    // Whatever the caller meant to escape, one form is safe for every text: a single shell
    // word in apostrophes, inside which nothing is special but the apostrophe itself.
    (void)flags;
    long long grow = 0;
    if (!isEmpty())
        measureEscapes(*this, bashEscape, grow);
    const int bytes = std::max(zSize.bytes(), 0);
    String out(Char(Char::EndOfString), Internal::checkedBytes(bytes + grow + 2, kTooLong));
    unsigned char* o = out.data();
    o[0] = '\'';
    writeEscapes(*this, bashEscape, o + 1);
    o[out.zSize.bytes() - 1] = '\'';
    out.zSize = StrCur(std::max(zSize.chars(), 0) + static_cast<int>(grow) + 2, out.zSize.bytes());
    *this = std::move(out);
    return *this;
}

String& String::quoteHTML()
{
    long long grow = 0;
    if (isEmpty() || !measureEscapes(*this, htmlEscape, grow))
        return *this;
    String out(Char(Char::EndOfString), Internal::checkedBytes(zSize.bytes() + grow, kTooLong));
    writeEscapes(*this, htmlEscape, out.data());
    out.zSize = StrCur(zSize.chars() + static_cast<int>(grow), out.zSize.bytes());
    *this = std::move(out);
    return *this;
}

String& String::quoteJSON()
{
    long long grow = 0;
    if (isEmpty() || !measureEscapes(*this, jsonEscape, grow))
        return *this;
    String out(Char(Char::EndOfString), Internal::checkedBytes(zSize.bytes() + grow, kTooLong));
    writeEscapes(*this, jsonEscape, out.data());
    out.zSize = StrCur(zSize.chars() + static_cast<int>(grow), out.zSize.bytes());
    *this = std::move(out);
    return *this;
}

} // namespace Vimu
