// Positions in a String that know their String: readers to step and cut, writers to
// replace one character.
//
// A StringReader is a String pointer plus a position (StrCur: byte offset and character
// index). The searches of String return one, so a reader both answers "was it found" and
// is the place to cut at:
//
//     Vimu::StringReader dot = path.lastIndexOf(Vimu::Char('.'));
//     if (dot.is())
//         ext = (dot + 1).right(-1);                 // everything behind the dot
//     for (auto r = text.begin(); r.is(); ++r)
//         use(*r);
//
// Neither readers nor writers count their String: it must outlive them, and it must not be
// edited by other means while a position is in use (positions are byte offsets into it).
// {-1, -1} is the invalid position; a reader stands on a character when its position is
// valid and before the end.
#pragma once

#include <vimu/char.h>
#include <vimu/global.h>
#include <vimu/strcur.h>
#include <vimu/string.h>

namespace Vimu {

class VIMU_EXPORT StringReader {
public:
    StringReader(const String& str, const StrCur& pos) noexcept : zStr(&str), zPos(pos), zCache() {}

    // Readers at the start and at the end of the same String.
    StringReader begin() const { return zStr->begin(); }
    StringReader end() const { return zStr->end(); }
    const String& str() const noexcept { return *zStr; }
    const StrCur& cur() const noexcept { return zPos; }
    // A reader serves wherever a position is wanted (s.part(reader, n), s[reader]).
    operator const StrCur&() const noexcept { return zPos; }
    int chars() const noexcept { return zPos.chars(); }
    int bytes() const noexcept { return zPos.bytes(); }

    // On a character: valid and before the end.
    bool is() const noexcept
    {
        return zPos.chars() >= 0 && zPos.bytes() >= 0 && zPos.bytes() < zStr->size().bytes();
    }
    bool operator~() const noexcept { return is(); }
    bool operator!() const noexcept { return !is(); }

    // The character at the position; Char::EndOfString when not on one.
    Char get() const { return (*zStr)[zPos]; }
    Char operator*() const { return get(); }
    const Char* operator->() const
    {
        zCache = get();
        return &zCache;
    }
    // UTF-8 length of the character at the position; 0 when not on one.
    int chnum() const;

    // Moves by characters; leaving the text (or starting at the end) gives the invalid
    // position. A negative count moves the other way.
    StringReader& operator++() { return *this += 1; }
    StringReader& operator--() { return *this -= 1; }
    StringReader operator++(int)
    {
        StringReader before(*this);
        *this += 1;
        return before;
    }
    StringReader operator--(int)
    {
        StringReader before(*this);
        *this -= 1;
        return before;
    }
    StringReader& operator+=(int n);
    StringReader& operator-=(int n);
    StringReader operator+(int n) const { return StringReader(*this) += n; }
    StringReader operator-(int n) const { return StringReader(*this) -= n; }
    // Both fields, unchecked: for callers that know the size of what they skip.
    StringReader& operator+=(const StrCur& delta) noexcept
    {
        zPos += delta;
        return *this;
    }
    StringReader& operator-=(const StrCur& delta) noexcept
    {
        zPos -= delta;
        return *this;
    }

    // Equality takes both fields, the order character indices only.
    bool operator==(const StrCur& pos) const noexcept { return zPos == pos; }
    bool operator!=(const StrCur& pos) const noexcept { return zPos != pos; }
    bool operator<(const StrCur& pos) const noexcept { return zPos < pos; }
    bool operator<=(const StrCur& pos) const noexcept { return zPos <= pos; }
    bool operator>(const StrCur& pos) const noexcept { return zPos > pos; }
    bool operator>=(const StrCur& pos) const noexcept { return zPos >= pos; }
    bool operator==(const StringReader& o) const noexcept { return zPos == o.zPos; }
    bool operator!=(const StringReader& o) const noexcept { return zPos != o.zPos; }
    bool operator<(const StringReader& o) const noexcept { return zPos < o.zPos; }
    bool operator<=(const StringReader& o) const noexcept { return zPos <= o.zPos; }
    bool operator>(const StringReader& o) const noexcept { return zPos > o.zPos; }
    bool operator>=(const StringReader& o) const noexcept { return zPos >= o.zPos; }

    // Pieces share the String's storage. left: the `n` that ends here (everything before
    // the position when n is negative or too long); right: the `n` that starts here (the
    // rest when negative or too long). Both give null for an empty String or an invalid
    // position.
    String left(StrCur n) const;
    String right(StrCur n) const;
    // From here up to `other`, which must stand on a character at or after this one; else null.
    String between(const StringReader& other) const;
    // From the position to the end; the invalid position stays invalid.
    StrCur sizeLeft() const noexcept;

    // Searches from the position; an invalid position finds nothing.
    StringReader indexOf(const String& pattern, bool caseSensitive = true) const;
    StringReader indexOf(Char c, bool caseSensitive = true) const;
    StringReader lastIndexOf(const String& pattern, bool caseSensitive = true) const;
    StringReader lastIndexOf(Char c, bool caseSensitive = true) const;

private:
    const String* zStr;
    StrCur zPos;
    // Filled by operator-> so that it has something to point to.
    mutable Char zCache;
};

class VIMU_EXPORT StringWriter {
public:
    StringWriter(String& str, const StrCur& pos) noexcept : zStr(&str), zPos(pos) {}

    String& str() const noexcept { return *zStr; }
    const StrCur& cur() const noexcept { return zPos; }
    operator const StrCur&() const noexcept { return zPos; }
    bool is() const noexcept
    {
        return zPos.chars() >= 0 && zPos.bytes() >= 0 && zPos.bytes() < zStr->size().bytes();
    }

    // Replaces the character at the position (which must stand on one); the text behind it
    // moves when the UTF-8 lengths differ.
    StringWriter& operator=(Char c)
    {
        zStr->setCh(zPos, c);
        return *this;
    }

private:
    String* zStr;
    StrCur zPos;
};

} // namespace Vimu
