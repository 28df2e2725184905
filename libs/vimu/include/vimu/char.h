// One Unicode code point and its character properties (Unicode 10.0.0).
//
// Char is what every String operation hands out and takes in when it works character by
// character: stepping through UTF-8 returns a Char (Char::EndOfString past either end),
// case-insensitive comparison folds through toCaseFolded, trimming asks isSpace, number
// parsing asks digitValue. The properties come from constant tables generated from the
// Unicode Character Database (see tools/unicode/gen_tables.py), so every call is safe from
// any thread and costs two indexed reads and a record read at most.
//
//     Vimu::Char c(0x00E9);
//     unsigned char buf[4];
//     int n = c.utf8(buf);                 // 2 bytes: C3 A9
//     if (c.isLetter()) c = c.upper();     // U+00C9
//
// LatinChar is a single 7-bit character and LatinConst a view of a 7-bit literal text;
// Strings are built from both without any decoding.
#pragma once

#include <vimu/global.h>

#include <compare>
#include <cstdint>

namespace Vimu {

class LatinChar;

class VIMU_EXPORT Char {
public:
    // Named code points. EndOfString is no character at all: the text steps return it at or
    // past either end of a text.
    enum SpecialCharacter : unsigned int {
        Null = 0x0000,
        Tabulation = 0x0009,
        LineFeed = 0x000A,
        CarriageReturn = 0x000D,
        Space = 0x0020,
        NextLine = 0x0085,
        Nbsp = 0x00A0,
        SoftHyphen = 0x00AD,
        LineSeparator = 0x2028,
        ParagraphSeparator = 0x2029,
        ObjectReplacementCharacter = 0xFFFC,
        ReplacementCharacter = 0xFFFD,
        ByteOrderMark = 0xFEFF,
        ByteOrderSwapped = 0xFFFE,
        LastValidCodePoint = 0x10FFFF,
        EndOfString = 0xFFFFFE
    };

    // General category; the numbering is fixed (the tables and callers store it).
    enum Category {
        Mark_NonSpacing,          //  0 Mn
        Mark_SpacingCombining,    //  1 Mc
        Mark_Enclosing,           //  2 Me
        Number_DecimalDigit,      //  3 Nd
        Number_Letter,            //  4 Nl
        Number_Other,             //  5 No
        Separator_Space,          //  6 Zs
        Separator_Line,           //  7 Zl
        Separator_Paragraph,      //  8 Zp
        Other_Control,            //  9 Cc
        Other_Format,             // 10 Cf
        Other_Surrogate,          // 11 Cs
        Other_PrivateUse,         // 12 Co
        Other_NotAssigned,        // 13 Cn
        Letter_Uppercase,         // 14 Lu
        Letter_Lowercase,         // 15 Ll
        Letter_Titlecase,         // 16 Lt
        Letter_Modifier,          // 17 Lm
        Letter_Other,             // 18 Lo
        Punctuation_Connector,    // 19 Pc
        Punctuation_Dash,         // 20 Pd
        Punctuation_Open,         // 21 Ps
        Punctuation_Close,        // 22 Pe
        Punctuation_InitialQuote, // 23 Pi
        Punctuation_FinalQuote,   // 24 Pf
        Punctuation_Other,        // 25 Po
        Symbol_Math,              // 26 Sm
        Symbol_Currency,          // 27 Sc
        Symbol_Modifier,          // 28 Sk
        Symbol_Other              // 29 So
    };

    // Bidirectional class.
    enum Direction {
        DirL, DirR, DirEN, DirES, DirET, DirAN, DirCS, DirB, DirS, DirWS, DirON,
        DirLRE, DirLRO, DirAL, DirRLE, DirRLO, DirPDF, DirNSM, DirBN,
        DirLRI, DirRLI, DirFSI, DirPDI
    };

    enum JoiningType {
        Joining_None,        // U
        Joining_Causing,     // C
        Joining_Dual,        // D
        Joining_Right,       // R
        Joining_Left,        // L
        Joining_Transparent  // T
    };

    // The older, coarser form of the joining type.
    enum Joining { OtherJoining, Dual, Right, Center };

    // Tag of the decomposition field of UnicodeData.txt.
    enum Decomposition {
        NoDecomposition, Canonical, Font, NoBreak, Initial, Medial, Final, Isolated,
        Circle, Super, Sub, Vertical, Wide, Narrow, Small, Square, Compat, Fraction
    };

    // The Unicode version in which a code point was assigned.
    enum UnicodeVersion {
        Unicode_Unassigned,
        Unicode_1_1, Unicode_2_0, Unicode_2_1_2, Unicode_3_0, Unicode_3_1, Unicode_3_2,
        Unicode_4_0, Unicode_4_1, Unicode_5_0, Unicode_5_1, Unicode_5_2, Unicode_6_0,
        Unicode_6_1, Unicode_6_2, Unicode_6_3, Unicode_7_0, Unicode_8_0, Unicode_9_0,
        Unicode_10_0
    };

    enum Script {
        Script_Unknown, Script_Inherited, Script_Common, Script_Latin, Script_Greek,
        Script_Cyrillic, Script_Armenian, Script_Hebrew, Script_Arabic, Script_Syriac,
        Script_Thaana, Script_Devanagari, Script_Bengali, Script_Gurmukhi, Script_Gujarati,
        Script_Oriya, Script_Tamil, Script_Telugu, Script_Kannada, Script_Malayalam,
        Script_Sinhala, Script_Thai, Script_Lao, Script_Tibetan, Script_Myanmar,
        Script_Georgian, Script_Hangul, Script_Ethiopic, Script_Cherokee,
        Script_CanadianAboriginal, Script_Ogham, Script_Runic, Script_Khmer,
        Script_Mongolian, Script_Hiragana, Script_Katakana, Script_Bopomofo, Script_Han,
        Script_Yi, Script_OldItalic, Script_Gothic, Script_Deseret, Script_Tagalog,
        Script_Hanunoo, Script_Buhid, Script_Tagbanwa, Script_Coptic, Script_Limbu,
        Script_TaiLe, Script_LinearB, Script_Ugaritic, Script_Shavian, Script_Osmanya,
        Script_Cypriot, Script_Braille, Script_Buginese, Script_NewTaiLue,
        Script_Glagolitic, Script_Tifinagh, Script_SylotiNagri, Script_OldPersian,
        Script_Kharoshthi, Script_Balinese, Script_Cuneiform, Script_Phoenician,
        Script_PhagsPa, Script_Nko, Script_Sundanese, Script_Lepcha, Script_OlChiki,
        Script_Vai, Script_Saurashtra, Script_KayahLi, Script_Rejang, Script_Lycian,
        Script_Carian, Script_Lydian, Script_Cham, Script_TaiTham, Script_TaiViet,
        Script_Avestan, Script_EgyptianHieroglyphs, Script_Samaritan, Script_Lisu,
        Script_Bamum, Script_Javanese, Script_MeeteiMayek, Script_ImperialAramaic,
        Script_OldSouthArabian, Script_InscriptionalParthian, Script_InscriptionalPahlavi,
        Script_OldTurkic, Script_Kaithi, Script_Batak, Script_Brahmi, Script_Mandaic,
        Script_Chakma, Script_MeroiticCursive, Script_MeroiticHieroglyphs, Script_Miao,
        Script_Sharada, Script_SoraSompeng, Script_Takri, Script_CaucasianAlbanian,
        Script_BassaVah, Script_Duployan, Script_Elbasan, Script_Grantha,
        Script_PahawhHmong, Script_Khojki, Script_LinearA, Script_Mahajani,
        Script_Manichaean, Script_MendeKikakui, Script_Modi, Script_Mro,
        Script_OldNorthArabian, Script_Nabataean, Script_Palmyrene, Script_PauCinHau,
        Script_OldPermic, Script_PsalterPahlavi, Script_Siddham, Script_Khudawadi,
        Script_Tirhuta, Script_WarangCiti, Script_Ahom, Script_AnatolianHieroglyphs,
        Script_Hatran, Script_Multani, Script_OldHungarian, Script_SignWriting,
        Script_Adlam, Script_Bhaiksuki, Script_Marchen, Script_Newa, Script_Osage,
        Script_Tangut, Script_MasaramGondi, Script_Nushu, Script_Soyombo,
        Script_ZanabazarSquare,
        ScriptCount
    };

    constexpr Char() noexcept : ucs_(0) {}
    constexpr Char(int code) noexcept : ucs_(static_cast<unsigned int>(code)) {}
    constexpr Char(unsigned int code) noexcept : ucs_(code) {}
    constexpr Char(SpecialCharacter s) noexcept : ucs_(s) {}
    constexpr Char(LatinChar ch) noexcept;

    constexpr Char(const Char&) noexcept = default;
    constexpr Char& operator=(const Char&) noexcept = default;

    constexpr bool operator==(const Char&) const noexcept = default;
    constexpr auto operator<=>(const Char&) const noexcept = default;

    constexpr unsigned int ucs() const noexcept { return ucs_; }
    constexpr unsigned int& ucs() noexcept { return ucs_; }

    constexpr unsigned char cell() const noexcept { return static_cast<unsigned char>(ucs_ & 0xFF); }
    constexpr unsigned char row() const noexcept { return static_cast<unsigned char>((ucs_ >> 8) & 0xFF); }
    // Both keep only the 16-bit code row * 256 + cell: bits above 15 are cleared.
    constexpr void setCell(unsigned char c) noexcept { ucs_ = (ucs_ & 0xFF00u) | c; }
    constexpr void setRow(unsigned char r) noexcept { ucs_ = (static_cast<unsigned int>(r) << 8) | (ucs_ & 0xFFu); }

    constexpr bool isNull() const noexcept { return ucs_ == 0; }

    // The low 7 bits as a byte.
    constexpr char toLatin() const noexcept { return static_cast<char>(ucs_ & 0x7F); }
    // One byte of the process locale (always UTF-8 here, so only codes below 0x80 fit);
    // EndOfString gives 0. Throws errBadCharacter's code when the code is not one byte.
    char toAscii() const;
    // The code of one byte of the process locale; throws errBadCharacter's code when the
    // byte is not a whole character on its own.
    static Char fromAscii(char c);

    // Length of the UTF-8 form.
    constexpr int chnum() const noexcept { return chnum(ucs_); }
    static constexpr int chnum(unsigned int ucs4) noexcept
    {
        return ucs4 < 0x80 ? 1 : ucs4 < 0x800 ? 2 : ucs4 < 0x10000 ? 3 : 4;
    }
    // Writes the UTF-8 form (1 to 4 bytes) to out and returns its length. Surrogates and
    // codes up to 0x1FFFFF are written as they are; above that throws errBadCharacter.
    int utf8(unsigned char* out) const;

    static constexpr UnicodeVersion currentUnicodeVersion() noexcept { return Unicode_10_0; }

    // Properties: fixed answers above 0x10FFFF (Cn, 0, -1, the code itself, false).
    Category category() const noexcept { return category(ucs_); }
    static Category category(unsigned int ucs4) noexcept;
    Direction direction() const noexcept { return direction(ucs_); }
    static Direction direction(unsigned int ucs4) noexcept;
    unsigned char combiningClass() const noexcept { return combiningClass(ucs_); }
    static unsigned char combiningClass(unsigned int ucs4) noexcept;
    Decomposition decompositionTag() const noexcept { return decompositionTag(ucs_); }
    static Decomposition decompositionTag(unsigned int ucs4) noexcept;
    // The numeric digit value of decimal and other digits; -1 for none.
    int digitValue() const noexcept { return digitValue(ucs_); }
    static int digitValue(unsigned int ucs4) noexcept;
    JoiningType joiningType() const noexcept { return joiningType(ucs_); }
    static JoiningType joiningType(unsigned int ucs4) noexcept;
    Joining joining() const noexcept { return joining(ucs_); }
    static Joining joining(unsigned int ucs4) noexcept;
    Script script() const noexcept { return script(ucs_); }
    static Script script(unsigned int ucs4) noexcept;
    UnicodeVersion unicodeVersion() const noexcept { return unicodeVersion(ucs_); }
    static UnicodeVersion unicodeVersion(unsigned int ucs4) noexcept;

    // The Bidi_Mirroring_Glyph, or the code itself when there is none.
    Char mirroredChar() const noexcept { return Char(mirroredChar(ucs_)); }
    static unsigned int mirroredChar(unsigned int ucs4) noexcept;
    bool hasMirrored() const noexcept { return hasMirrored(ucs_); }
    static bool hasMirrored(unsigned int ucs4) noexcept;

    // Single-character case mappings: a mapping to several characters leaves the code as it is.
    Char toLower() const noexcept { return Char(toLower(ucs_)); }
    static unsigned int toLower(unsigned int ucs4) noexcept;
    Char toUpper() const noexcept { return Char(toUpper(ucs_)); }
    static unsigned int toUpper(unsigned int ucs4) noexcept;
    Char toTitleCase() const noexcept { return Char(toTitleCase(ucs_)); }
    static unsigned int toTitleCase(unsigned int ucs4) noexcept;
    Char toCaseFolded() const noexcept { return Char(toCaseFolded(ucs_)); }
    static unsigned int toCaseFolded(unsigned int ucs4) noexcept;
    // As toLower/toUpper, but EndOfString stays itself (the text steps hand it out).
    Char lower() const noexcept { return ucs_ == EndOfString ? *this : toLower(); }
    Char upper() const noexcept { return ucs_ == EndOfString ? *this : toUpper(); }

    // Classification; the ASCII range is answered without the tables.
    bool isDigit() const noexcept { return isDigit(ucs_); }
    static bool isDigit(unsigned int ucs4) noexcept
    {
        return ucs4 <= 0x7F ? (ucs4 - '0') < 10u : category(ucs4) == Number_DecimalDigit;
    }
    bool isLetter() const noexcept { return isLetter(ucs_); }
    static bool isLetter(unsigned int ucs4) noexcept
    {
        return ucs4 <= 0x7F ? ((ucs4 | 0x20) - 'a') < 26u : isLetter_helper(ucs4);
    }
    bool isLetterOrNumber() const noexcept { return isLetterOrNumber(ucs_); }
    static bool isLetterOrNumber(unsigned int ucs4) noexcept
    {
        return ucs4 <= 0x7F ? ((ucs4 | 0x20) - 'a') < 26u || (ucs4 - '0') < 10u
                            : isLetterOrNumber_helper(ucs4);
    }
    bool isNumber() const noexcept { return isNumber(ucs_); }
    static bool isNumber(unsigned int ucs4) noexcept
    {
        return ucs4 <= 0x7F ? (ucs4 - '0') < 10u : isNumber_helper(ucs4);
    }
    bool isLower() const noexcept { return isLower(ucs_); }
    static bool isLower(unsigned int ucs4) noexcept
    {
        return ucs4 <= 0x7F ? (ucs4 - 'a') < 26u : category(ucs4) == Letter_Lowercase;
    }
    bool isUpper() const noexcept { return isUpper(ucs_); }
    static bool isUpper(unsigned int ucs4) noexcept
    {
        return ucs4 <= 0x7F ? (ucs4 - 'A') < 26u : category(ucs4) == Letter_Uppercase;
    }
    bool isTitleCase() const noexcept { return isTitleCase(ucs_); }
    static bool isTitleCase(unsigned int ucs4) noexcept
    {
        return ucs4 > 0x7F && category(ucs4) == Letter_Titlecase;
    }
    bool isSpace() const noexcept { return isSpace(ucs_); }
    static bool isSpace(unsigned int ucs4) noexcept
    {
        if (ucs4 == 0x20 || (ucs4 >= 0x09 && ucs4 <= 0x0D) || ucs4 == 0x85 || ucs4 == 0xA0)
            return true;
        return ucs4 > 0x7F && isSpace_helper(ucs4);
    }
    bool isMark() const noexcept { return isMark(ucs_); }
    static bool isMark(unsigned int ucs4) noexcept;
    bool isPrint() const noexcept { return isPrint(ucs_); }
    static bool isPrint(unsigned int ucs4) noexcept;
    bool isPunct() const noexcept { return isPunct(ucs_); }
    static bool isPunct(unsigned int ucs4) noexcept;
    bool isSymbol() const noexcept { return isSymbol(ucs_); }
    static bool isSymbol(unsigned int ucs4) noexcept;

    constexpr bool isNonCharacter() const noexcept { return isNonCharacter(ucs_); }
    static constexpr bool isNonCharacter(unsigned int ucs4) noexcept
    {
        return ucs4 >= 0xFDD0 && (ucs4 <= 0xFDEF || (ucs4 & 0xFFFE) == 0xFFFE);
    }
    constexpr bool isHighSurrogate() const noexcept { return isHighSurrogate(ucs_); }
    static constexpr bool isHighSurrogate(unsigned int ucs4) noexcept { return (ucs4 & 0xFFFFFC00u) == 0xD800u; }
    constexpr bool isLowSurrogate() const noexcept { return isLowSurrogate(ucs_); }
    static constexpr bool isLowSurrogate(unsigned int ucs4) noexcept { return (ucs4 & 0xFFFFFC00u) == 0xDC00u; }
    constexpr bool isSurrogate() const noexcept { return isSurrogate(ucs_); }
    static constexpr bool isSurrogate(unsigned int ucs4) noexcept { return (ucs4 & 0xFFFFF800u) == 0xD800u; }

    // UTF-16 surrogate arithmetic.
    static constexpr bool requiresSurrogates(unsigned int ucs4) noexcept { return ucs4 > 0xFFFF; }
    static constexpr unsigned short highSurrogate(unsigned int ucs4) noexcept
    {
        return static_cast<unsigned short>((ucs4 >> 10) + 0xD7C0);
    }
    static constexpr unsigned short lowSurrogate(unsigned int ucs4) noexcept
    {
        return static_cast<unsigned short>((ucs4 & 0x3FF) + 0xDC00);
    }
    static constexpr unsigned int surrogateToUcs4(unsigned short high, unsigned short low) noexcept
    {
        return (static_cast<unsigned int>(high) - 0xD800u) * 0x400u + (static_cast<unsigned int>(low) - 0xDC00u) + 0x10000u;
    }
    static constexpr unsigned int surrogateToUcs4(Char high, Char low) noexcept
    {
        return surrogateToUcs4(static_cast<unsigned short>(high.ucs_), static_cast<unsigned short>(low.ucs_));
    }

private:
    static bool isLetter_helper(unsigned int ucs4) noexcept;
    static bool isLetterOrNumber_helper(unsigned int ucs4) noexcept;
    static bool isNumber_helper(unsigned int ucs4) noexcept;
    static bool isSpace_helper(unsigned int ucs4) noexcept;

    unsigned int ucs_;
};

// A single 7-bit character; building one from a byte of 0x80 or above throws.
class VIMU_EXPORT LatinChar {
public:
    constexpr LatinChar(char c) : ch_(c)
    {
        if (static_cast<unsigned char>(c) >= 0x80)
            throwNotLatin(c);
    }
    constexpr LatinChar(const LatinChar&) noexcept = default;
    constexpr LatinChar(LatinChar&&) noexcept = default;
    constexpr LatinChar& operator=(const LatinChar&) noexcept = default;
    constexpr LatinChar& operator=(LatinChar&&) noexcept = default;

    constexpr char latin() const noexcept { return ch_; }
    constexpr unsigned int ucs() const noexcept { return static_cast<unsigned char>(ch_); }

private:
    [[noreturn]] static void throwNotLatin(char c);

    char ch_;
};

constexpr Char::Char(LatinChar ch) noexcept : ucs_(ch.ucs()) {}

// A view of a 7-bit text that the caller keeps alive; length -1 marks the null text.
class VIMU_EXPORT LatinConst {
public:
    // A null text gets length -1; a negative length is measured up to the terminating 0.
    LatinConst(const char* text, int length);
    // Both kept as given, for texts whose length the caller already knows.
    constexpr LatinConst(int length, const char* text) noexcept : text_(text), length_(length) {}

    static LatinConst fromCStr(const char* text) { return LatinConst(text, -1); }

    constexpr const char* get() const noexcept { return text_; }
    constexpr int size() const noexcept { return length_; }
    constexpr char operator[](int i) const noexcept { return text_[i]; }

private:
    const char* text_;
    int length_;
};

} // namespace Vimu
