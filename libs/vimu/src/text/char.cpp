// Char: property lookups over the generated Unicode 10.0.0 tables, case mapping and the
// UTF-8 form of one code point; LatinChar and LatinConst.
#include <vimu/char.h>

#include <vimu/error.h>
#include <vimu/strcur.h>

#include "text/unicode_tables_p.h"

namespace Vimu {

namespace {

using UnicodeTables::propertiesOf;

constexpr unsigned int kCodeEnd = 0x110000;
constexpr unsigned int kHangulFirst = 0xAC00;
constexpr unsigned int kHangulLast = 0xD7A3;

unsigned int mapCase(unsigned int ucs4, UnicodeTables::CaseKind kind) noexcept
{
    if (ucs4 >= kCodeEnd)
        return ucs4;
    const int field = propertiesOf(ucs4).caseDiff[kind];
    if ((field & 1) == 0)
        return ucs4 + static_cast<unsigned int>(field >> 1);
    // A special case: only a mapping to one character can be answered with one Char.
    const std::uint16_t* entry = UnicodeTables::specialCase + (field >> 1);
    return entry[0] == 1 ? entry[1] : ucs4;
}

} // namespace

char Char::toAscii() const
{
    if (ucs_ == EndOfString)
        return 0;
    // The local code page is always UTF-8 here, so exactly the ASCII range is one byte.
    if (ucs_ >= 0x80)
        throw Error(Error::codeBadCharacter, "toAscii()") << ucs_;
    return static_cast<char>(ucs_);
}

Char Char::fromAscii(char c)
{
    // A byte of 0x80 or above only ever starts or continues a UTF-8 sequence.
    if (static_cast<unsigned char>(c) >= 0x80)
        throw Error(Error::codeBadCharacter, "fromAscii()") << static_cast<int>(static_cast<signed char>(c));
    return Char(static_cast<unsigned int>(c));
}

int Char::utf8(unsigned char* out) const
{
    const unsigned int c = ucs_;
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    // The four-byte pattern holds 21 bits, so codes past U+10FFFF up to 0x1FFFFF are
    // written like any other; the decoder is the one that refuses them.
    if (c > 0x1FFFFF)
        throw errBadCharacter("Char::utf8()");
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

Char::Category Char::category(unsigned int ucs4) noexcept
{
    if (ucs4 >= kCodeEnd)
        return Other_NotAssigned;
    return static_cast<Category>(propertiesOf(ucs4).category);
}

Char::Direction Char::direction(unsigned int ucs4) noexcept
{
    if (ucs4 >= kCodeEnd)
        return DirL;
    return static_cast<Direction>(propertiesOf(ucs4).direction);
}

unsigned char Char::combiningClass(unsigned int ucs4) noexcept
{
    if (ucs4 >= kCodeEnd)
        return 0;
    return propertiesOf(ucs4).combiningClass;
}

Char::Decomposition Char::decompositionTag(unsigned int ucs4) noexcept
{
    using namespace UnicodeTables;
    // Hangul syllables decompose algorithmically, so the table leaves them out.
    if (ucs4 >= kHangulFirst && ucs4 <= kHangulLast)
        return Canonical;
    if (ucs4 >= decompositionEnd)
        return NoDecomposition;
    const unsigned int at = ucs4 < decompositionSplit
        ? decompositionIndex[ucs4 >> decompositionLowShift]
              + (ucs4 & ((1u << decompositionLowShift) - 1))
        : decompositionIndex[((ucs4 - decompositionSplit) >> decompositionHighShift) + decompositionHighBase]
              + (ucs4 & ((1u << decompositionHighShift) - 1));
    return static_cast<Decomposition>(decompositionBlocks[at]);
}

int Char::digitValue(unsigned int ucs4) noexcept
{
    if (ucs4 >= kCodeEnd)
        return -1;
    return propertiesOf(ucs4).digitValue;
}

Char::JoiningType Char::joiningType(unsigned int ucs4) noexcept
{
    if (ucs4 >= kCodeEnd)
        return Joining_None;
    return static_cast<JoiningType>(propertiesOf(ucs4).joiningType);
}

Char::Joining Char::joining(unsigned int ucs4) noexcept
{
    switch (joiningType(ucs4)) {
    case Joining_Causing:
        return Center;
    case Joining_Dual:
        return Dual;
    case Joining_Right:
        return Right;
    default:
        return OtherJoining;
    }
}

Char::Script Char::script(unsigned int ucs4) noexcept
{
    if (ucs4 >= kCodeEnd)
        return Script_Unknown;
    return static_cast<Script>(propertiesOf(ucs4).script);
}

Char::UnicodeVersion Char::unicodeVersion(unsigned int ucs4) noexcept
{
    if (ucs4 >= kCodeEnd)
        return Unicode_Unassigned;
    return static_cast<UnicodeVersion>(propertiesOf(ucs4).unicodeVersion);
}

unsigned int Char::mirroredChar(unsigned int ucs4) noexcept
{
    if (ucs4 >= kCodeEnd)
        return ucs4;
    return ucs4 + static_cast<unsigned int>(propertiesOf(ucs4).mirrorDiff);
}

bool Char::hasMirrored(unsigned int ucs4) noexcept
{
    return ucs4 < kCodeEnd && propertiesOf(ucs4).mirrorDiff != 0;
}

unsigned int Char::toLower(unsigned int ucs4) noexcept
{
    return mapCase(ucs4, UnicodeTables::LowerCase);
}

unsigned int Char::toUpper(unsigned int ucs4) noexcept
{
    return mapCase(ucs4, UnicodeTables::UpperCase);
}

unsigned int Char::toTitleCase(unsigned int ucs4) noexcept
{
    return mapCase(ucs4, UnicodeTables::TitleCase);
}

unsigned int Char::toCaseFolded(unsigned int ucs4) noexcept
{
    return mapCase(ucs4, UnicodeTables::CaseFold);
}

bool Char::isMark(unsigned int ucs4) noexcept
{
    const Category c = category(ucs4);
    return c >= Mark_NonSpacing && c <= Mark_Enclosing;
}

bool Char::isPrint(unsigned int ucs4) noexcept
{
    const Category c = category(ucs4);
    return c < Other_Control || c > Other_NotAssigned;
}

bool Char::isPunct(unsigned int ucs4) noexcept
{
    const Category c = category(ucs4);
    return c >= Punctuation_Connector && c <= Punctuation_Other;
}

bool Char::isSymbol(unsigned int ucs4) noexcept
{
    const Category c = category(ucs4);
    return c >= Symbol_Math && c <= Symbol_Other;
}

bool Char::isLetter_helper(unsigned int ucs4) noexcept
{
    const Category c = category(ucs4);
    return c >= Letter_Uppercase && c <= Letter_Other;
}

bool Char::isLetterOrNumber_helper(unsigned int ucs4) noexcept
{
    const Category c = category(ucs4);
    return (c >= Letter_Uppercase && c <= Letter_Other) || (c >= Number_DecimalDigit && c <= Number_Other);
}

bool Char::isNumber_helper(unsigned int ucs4) noexcept
{
    const Category c = category(ucs4);
    return c >= Number_DecimalDigit && c <= Number_Other;
}

bool Char::isSpace_helper(unsigned int ucs4) noexcept
{
    const Category c = category(ucs4);
    return c >= Separator_Space && c <= Separator_Paragraph;
}

void LatinChar::throwNotLatin(char c)
{
    throw Error(Error::codeBadCharacter, "LatinChar::LatinChar") << static_cast<int>(static_cast<signed char>(c));
}

LatinConst::LatinConst(const char* text, int length) : text_(text), length_(length)
{
    if (!text) {
        length_ = -1;
    } else if (length < 0) {
        bool latin = false;
        length_ = Internal::strlen(text, latin);
    }
}

} // namespace Vimu
