// Readers and writers over a String: stepping, pieces and searches from a position.
#include <vimu/stringreader.h>

#include <vimu/strcompare.h>

#include <climits>

namespace Vimu {

namespace {

constexpr StrCur kInvalid(-1);

// n characters on, bounded by the end; the end itself is a valid result.
StrCur forward(const String& s, const StrCur& pos, int n)
{
    if (s.isNull() || pos.chars() < 0 || pos.bytes() < 0)
        return kInvalid;
    return pos.winded(s.constData(), n, s.size().bytes(), s.isLatin());
}

// n characters back, not before the first character.
StrCur backward(const String& s, const StrCur& pos, int n)
{
    // A position beyond the text has no bytes behind it to step over.
    if (s.isNull() || pos.chars() < 0 || pos.bytes() < 0 || pos.bytes() > s.size().bytes()
        || pos.chars() > s.size().chars())
        return kInvalid;
    return pos.unwinded(s.constData(), n, s.isLatin());
}

} // namespace

int StringReader::chnum() const
{
    if (!is())
        return 0;
    if (zStr->isLatin())
        return 1;
    return StrCur::chnum(zStr->constData()[zPos.bytes()]);
}

StringReader& StringReader::operator+=(int n)
{
    if (n == INT_MIN)
        zPos = kInvalid;
    else
        zPos = n >= 0 ? forward(*zStr, zPos, n) : backward(*zStr, zPos, -n);
    return *this;
}

StringReader& StringReader::operator-=(int n)
{
    if (n == INT_MIN)
        zPos = kInvalid;
    else
        zPos = n >= 0 ? backward(*zStr, zPos, n) : forward(*zStr, zPos, -n);
    return *this;
}

String StringReader::left(StrCur n) const
{
    const StrCur& size = zStr->size();
    if (zStr->isEmpty() || zPos.chars() < 0 || zPos.bytes() < 0 || zPos.bytes() > size.bytes())
        return String();
    if (n.chars() < 0 || n.bytes() < 0 || n.chars() > zPos.chars() || n.bytes() > zPos.bytes())
        n = zPos;
    return zStr->part(zPos - n, n);
}

String StringReader::right(StrCur n) const
{
    const StrCur& size = zStr->size();
    if (zStr->isEmpty() || zPos.chars() < 0 || zPos.bytes() < 0 || zPos.bytes() > size.bytes())
        return String();
    const StrCur rest = size - zPos;
    if (n.chars() < 0 || n.bytes() < 0 || n.chars() > rest.chars() || n.bytes() > rest.bytes())
        n = rest;
    return zStr->part(zPos, n);
}

String StringReader::between(const StringReader& other) const
{
    if (other.zStr != zStr || !other.is() || zPos.chars() < 0 || zPos.bytes() < 0 || other.zPos.chars() < zPos.chars()
        || other.zPos.bytes() < zPos.bytes())
        return String();
    return zStr->part(zPos, other.zPos - zPos);
}

StrCur StringReader::sizeLeft() const noexcept
{
    if (zPos.chars() < 0)
        return zPos;
    return zStr->size() - zPos;
}

StringReader StringReader::indexOf(const String& pattern, bool caseSensitive) const
{
    return StringReader(*zStr, Internal::indexOf(zStr->constData(), zStr->size(), pattern.constData(), pattern.size(),
                                                 zPos, caseSensitive));
}

StringReader StringReader::indexOf(Char c, bool caseSensitive) const
{
    return StringReader(*zStr, Internal::indexOf(zStr->constData(), zStr->size(), c, zPos, caseSensitive));
}

StringReader StringReader::lastIndexOf(const String& pattern, bool caseSensitive) const
{
    return StringReader(*zStr, Internal::lastIndexOf(zStr->constData(), zStr->size(), pattern.constData(),
                                                     pattern.size(), zPos, caseSensitive));
}

StringReader StringReader::lastIndexOf(Char c, bool caseSensitive) const
{
    return StringReader(*zStr, Internal::lastIndexOf(zStr->constData(), zStr->size(), c, zPos, caseSensitive));
}

// ---- String members ----

StringReader String::begin() const { return StringReader(*this, isNull() ? kInvalid : StrCur()); }

StringReader String::end() const { return StringReader(*this, isNull() ? kInvalid : zSize); }

StringWriter String::writeBegin() { return StringWriter(*this, isNull() ? kInvalid : StrCur()); }

StringWriter String::writeEnd() { return StringWriter(*this, isNull() ? kInvalid : zSize); }

} // namespace Vimu
