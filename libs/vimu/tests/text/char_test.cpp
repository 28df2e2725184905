// Code points: properties against the Unicode 10.0.0 data, case mapping, UTF-8 form,
// EndOfString, and the Latin companions.
#include <vimu/char.h>
#include <vimu/error.h>
#include <vimu/string.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Vimu::Char;
using C = Vimu::Char;

struct Expected {
    unsigned int code;
    C::Category category;
    C::Direction direction;
    int combiningClass;
    C::Decomposition decomposition;
    int digit;
    C::JoiningType joiningType;
    C::Script script;
    C::UnicodeVersion version;
    unsigned int mirror, lower, upper, title, folded;
};

// Read off the 10.0.0 sources the generator uses (UnicodeData.txt fields, Scripts,
// BidiMirroring, CaseFolding C+S; age and joining type from the later files where a code
// point was already assigned in 10.0.0). None of these code points has an unconditional
// special casing, so the case columns are the simple mappings.
const Expected kFromDatabase[] = {
        {0x0000, C::Other_Control, C::DirBN, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000},
        {0x0009, C::Other_Control, C::DirS, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009},
        {0x0020, C::Separator_Space, C::DirWS, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020},
        {0x0030, C::Number_DecimalDigit, C::DirEN, 0, C::NoDecomposition, 0, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x0030, 0x0030, 0x0030, 0x0030, 0x0030},
        {0x0039, C::Number_DecimalDigit, C::DirEN, 0, C::NoDecomposition, 9, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x0039, 0x0039, 0x0039, 0x0039, 0x0039},
        {0x0041, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x0041, 0x0061, 0x0041, 0x0041, 0x0061},
        {0x007A, C::Letter_Lowercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x007A, 0x007A, 0x005A, 0x005A, 0x007A},
        {0x0028, C::Punctuation_Open, C::DirON, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x0029, 0x0028, 0x0028, 0x0028, 0x0028},
        {0x005D, C::Punctuation_Close, C::DirON, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x005B, 0x005D, 0x005D, 0x005D, 0x005D},
        {0x00AB, C::Punctuation_InitialQuote, C::DirON, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x00BB, 0x00AB, 0x00AB, 0x00AB, 0x00AB},
        {0x00B2, C::Number_Other, C::DirEN, 0, C::Super, 2, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x00B2, 0x00B2, 0x00B2, 0x00B2, 0x00B2},
        {0x00B5, C::Letter_Lowercase, C::DirL, 0, C::Compat, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x00B5, 0x00B5, 0x039C, 0x039C, 0x03BC},
        {0x00BD, C::Number_Other, C::DirON, 0, C::Fraction, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x00BD, 0x00BD, 0x00BD, 0x00BD, 0x00BD},
        {0x00A0, C::Separator_Space, C::DirCS, 0, C::NoBreak, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x00A0, 0x00A0, 0x00A0, 0x00A0, 0x00A0},
        {0x00C0, C::Letter_Uppercase, C::DirL, 0, C::Canonical, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x00C0, 0x00E0, 0x00C0, 0x00C0, 0x00E0},
        {0x00FF, C::Letter_Lowercase, C::DirL, 0, C::Canonical, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x00FF, 0x00FF, 0x0178, 0x0178, 0x00FF},
        {0x0178, C::Letter_Uppercase, C::DirL, 0, C::Canonical, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x0178, 0x00FF, 0x0178, 0x0178, 0x00FF},
        {0x01C4, C::Letter_Uppercase, C::DirL, 0, C::Compat, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x01C4, 0x01C6, 0x01C4, 0x01C5, 0x01C6},
        {0x01C5, C::Letter_Titlecase, C::DirL, 0, C::Compat, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x01C5, 0x01C6, 0x01C4, 0x01C5, 0x01C6},
        {0x01C6, C::Letter_Lowercase, C::DirL, 0, C::Compat, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x01C6, 0x01C6, 0x01C4, 0x01C5, 0x01C6},
        {0x0300, C::Mark_NonSpacing, C::DirNSM, 230, C::NoDecomposition, -1, C::Joining_Transparent, C::Script_Inherited, C::Unicode_1_1, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300},
        {0x0345, C::Mark_NonSpacing, C::DirNSM, 240, C::NoDecomposition, -1, C::Joining_Transparent, C::Script_Inherited, C::Unicode_1_1, 0x0345, 0x0345, 0x0399, 0x0399, 0x03B9},
        {0x0386, C::Letter_Uppercase, C::DirL, 0, C::Canonical, -1, C::Joining_None, C::Script_Greek, C::Unicode_1_1, 0x0386, 0x03AC, 0x0386, 0x0386, 0x03AC},
        {0x03A3, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Greek, C::Unicode_1_1, 0x03A3, 0x03C3, 0x03A3, 0x03A3, 0x03C3},
        {0x03C2, C::Letter_Lowercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Greek, C::Unicode_1_1, 0x03C2, 0x03C2, 0x03A3, 0x03A3, 0x03C3},
        {0x03F4, C::Letter_Uppercase, C::DirL, 0, C::Compat, -1, C::Joining_None, C::Script_Greek, C::Unicode_3_1, 0x03F4, 0x03B8, 0x03F4, 0x03F4, 0x03B8},
        {0x0410, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Cyrillic, C::Unicode_1_1, 0x0410, 0x0430, 0x0410, 0x0410, 0x0430},
        {0x044F, C::Letter_Lowercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Cyrillic, C::Unicode_1_1, 0x044F, 0x044F, 0x042F, 0x042F, 0x044F},
        {0x0531, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Armenian, C::Unicode_1_1, 0x0531, 0x0561, 0x0531, 0x0531, 0x0561},
        {0x05D0, C::Letter_Other, C::DirR, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Hebrew, C::Unicode_1_1, 0x05D0, 0x05D0, 0x05D0, 0x05D0, 0x05D0},
        {0x05BF, C::Mark_NonSpacing, C::DirNSM, 23, C::NoDecomposition, -1, C::Joining_Transparent, C::Script_Hebrew, C::Unicode_1_1, 0x05BF, 0x05BF, 0x05BF, 0x05BF, 0x05BF},
        {0x0627, C::Letter_Other, C::DirAL, 0, C::NoDecomposition, -1, C::Joining_Right, C::Script_Arabic, C::Unicode_1_1, 0x0627, 0x0627, 0x0627, 0x0627, 0x0627},
        {0x0628, C::Letter_Other, C::DirAL, 0, C::NoDecomposition, -1, C::Joining_Dual, C::Script_Arabic, C::Unicode_1_1, 0x0628, 0x0628, 0x0628, 0x0628, 0x0628},
        {0x0644, C::Letter_Other, C::DirAL, 0, C::NoDecomposition, -1, C::Joining_Dual, C::Script_Arabic, C::Unicode_1_1, 0x0644, 0x0644, 0x0644, 0x0644, 0x0644},
        {0x064B, C::Mark_NonSpacing, C::DirNSM, 27, C::NoDecomposition, -1, C::Joining_Transparent, C::Script_Inherited, C::Unicode_1_1, 0x064B, 0x064B, 0x064B, 0x064B, 0x064B},
        {0x0663, C::Number_DecimalDigit, C::DirAN, 0, C::NoDecomposition, 3, C::Joining_None, C::Script_Arabic, C::Unicode_1_1, 0x0663, 0x0663, 0x0663, 0x0663, 0x0663},
        {0x06F5, C::Number_DecimalDigit, C::DirEN, 0, C::NoDecomposition, 5, C::Joining_None, C::Script_Arabic, C::Unicode_1_1, 0x06F5, 0x06F5, 0x06F5, 0x06F5, 0x06F5},
        {0x0710, C::Letter_Other, C::DirAL, 0, C::NoDecomposition, -1, C::Joining_Right, C::Script_Syriac, C::Unicode_3_0, 0x0710, 0x0710, 0x0710, 0x0710, 0x0710},
        {0x0860, C::Letter_Other, C::DirAL, 0, C::NoDecomposition, -1, C::Joining_Dual, C::Script_Syriac, C::Unicode_10_0, 0x0860, 0x0860, 0x0860, 0x0860, 0x0860},
        {0x0915, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Devanagari, C::Unicode_1_1, 0x0915, 0x0915, 0x0915, 0x0915, 0x0915},
        {0x094D, C::Mark_NonSpacing, C::DirNSM, 9, C::NoDecomposition, -1, C::Joining_Transparent, C::Script_Devanagari, C::Unicode_1_1, 0x094D, 0x094D, 0x094D, 0x094D, 0x094D},
        {0x0966, C::Number_DecimalDigit, C::DirL, 0, C::NoDecomposition, 0, C::Joining_None, C::Script_Devanagari, C::Unicode_1_1, 0x0966, 0x0966, 0x0966, 0x0966, 0x0966},
        {0x0E01, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Thai, C::Unicode_1_1, 0x0E01, 0x0E01, 0x0E01, 0x0E01, 0x0E01},
        {0x0F3A, C::Punctuation_Open, C::DirON, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Tibetan, C::Unicode_2_0, 0x0F3B, 0x0F3A, 0x0F3A, 0x0F3A, 0x0F3A},
        {0x10A0, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Georgian, C::Unicode_1_1, 0x10A0, 0x2D00, 0x10A0, 0x10A0, 0x2D00},
        {0x10D0, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Georgian, C::Unicode_1_1, 0x10D0, 0x10D0, 0x10D0, 0x10D0, 0x10D0},
        {0x13A0, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Cherokee, C::Unicode_3_0, 0x13A0, 0xAB70, 0x13A0, 0x13A0, 0x13A0},
        {0x13F8, C::Letter_Lowercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Cherokee, C::Unicode_8_0, 0x13F8, 0x13F8, 0x13F0, 0x13F0, 0x13F0},
        {0x1E9E, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Latin, C::Unicode_5_1, 0x1E9E, 0x00DF, 0x1E9E, 0x1E9E, 0x00DF},
        {0x200D, C::Other_Format, C::DirBN, 0, C::NoDecomposition, -1, C::Joining_Causing, C::Script_Inherited, C::Unicode_1_1, 0x200D, 0x200D, 0x200D, 0x200D, 0x200D},
        {0x2028, C::Separator_Line, C::DirWS, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x2028, 0x2028, 0x2028, 0x2028, 0x2028},
        {0x2029, C::Separator_Paragraph, C::DirB, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x2029, 0x2029, 0x2029, 0x2029, 0x2029},
        {0x20AC, C::Symbol_Currency, C::DirET, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_2_1_2, 0x20AC, 0x20AC, 0x20AC, 0x20AC, 0x20AC},
        {0x20BF, C::Symbol_Currency, C::DirET, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_10_0, 0x20BF, 0x20BF, 0x20BF, 0x20BF, 0x20BF},
        {0x2155, C::Number_Other, C::DirON, 0, C::Fraction, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x2155, 0x2155, 0x2155, 0x2155, 0x2155},
        {0x2160, C::Number_Letter, C::DirL, 0, C::Compat, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x2160, 0x2170, 0x2160, 0x2160, 0x2170},
        {0x2170, C::Number_Letter, C::DirL, 0, C::Compat, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0x2170, 0x2170, 0x2160, 0x2160, 0x2170},
        {0x2208, C::Symbol_Math, C::DirON, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x220B, 0x2208, 0x2208, 0x2208, 0x2208},
        {0x2460, C::Number_Other, C::DirON, 0, C::Circle, 1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x2460, 0x2460, 0x2460, 0x2460, 0x2460},
        {0x24B6, C::Symbol_Other, C::DirL, 0, C::Circle, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x24B6, 0x24D0, 0x24B6, 0x24B6, 0x24D0},
        {0x2C00, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Glagolitic, C::Unicode_4_1, 0x2C00, 0x2C30, 0x2C00, 0x2C00, 0x2C30},
        {0x3000, C::Separator_Space, C::DirWS, 0, C::Wide, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0x3000, 0x3000, 0x3000, 0x3000, 0x3000},
        {0x3041, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Hiragana, C::Unicode_1_1, 0x3041, 0x3041, 0x3041, 0x3041, 0x3041},
        {0x30A2, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Katakana, C::Unicode_1_1, 0x30A2, 0x30A2, 0x30A2, 0x30A2, 0x30A2},
        {0x4E00, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Han, C::Unicode_1_1, 0x4E00, 0x4E00, 0x4E00, 0x4E00, 0x4E00},
        {0xA640, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Cyrillic, C::Unicode_5_1, 0xA640, 0xA641, 0xA640, 0xA640, 0xA641},
        {0xAC00, C::Letter_Other, C::DirL, 0, C::Canonical, -1, C::Joining_None, C::Script_Hangul, C::Unicode_2_0, 0xAC00, 0xAC00, 0xAC00, 0xAC00, 0xAC00},
        {0xD7A3, C::Letter_Other, C::DirL, 0, C::Canonical, -1, C::Joining_None, C::Script_Hangul, C::Unicode_2_0, 0xD7A3, 0xD7A3, 0xD7A3, 0xD7A3, 0xD7A3},
        {0xD800, C::Other_Surrogate, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_2_0, 0xD800, 0xD800, 0xD800, 0xD800, 0xD800},
        {0xDC00, C::Other_Surrogate, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_2_0, 0xDC00, 0xDC00, 0xDC00, 0xDC00, 0xDC00},
        {0xE000, C::Other_PrivateUse, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_1_1, 0xE000, 0xE000, 0xE000, 0xE000, 0xE000},
        {0xFDD0, C::Other_NotAssigned, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_3_1, 0xFDD0, 0xFDD0, 0xFDD0, 0xFDD0, 0xFDD0},
        {0xFE70, C::Letter_Other, C::DirAL, 0, C::Isolated, -1, C::Joining_None, C::Script_Arabic, C::Unicode_1_1, 0xFE70, 0xFE70, 0xFE70, 0xFE70, 0xFE70},
        {0xFF10, C::Number_DecimalDigit, C::DirEN, 0, C::Wide, 0, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0xFF10, 0xFF10, 0xFF10, 0xFF10, 0xFF10},
        {0xFF21, C::Letter_Uppercase, C::DirL, 0, C::Wide, -1, C::Joining_None, C::Script_Latin, C::Unicode_1_1, 0xFF21, 0xFF41, 0xFF21, 0xFF21, 0xFF41},
        {0xFFFD, C::Symbol_Other, C::DirON, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_1_1, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD},
        {0xFFFF, C::Other_NotAssigned, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_1_1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0x10400, C::Letter_Uppercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Deseret, C::Unicode_3_1, 0x10400, 0x10428, 0x10400, 0x10400, 0x10428},
        {0x1044F, C::Letter_Lowercase, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Deseret, C::Unicode_4_0, 0x1044F, 0x1044F, 0x10427, 0x10427, 0x1044F},
        {0x10D00, C::Other_NotAssigned, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_Unassigned, 0x10D00, 0x10D00, 0x10D00, 0x10D00, 0x10D00},
        {0x11A00, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_ZanabazarSquare, C::Unicode_10_0, 0x11A00, 0x11A00, 0x11A00, 0x11A00, 0x11A00},
        {0x1B170, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Nushu, C::Unicode_10_0, 0x1B170, 0x1B170, 0x1B170, 0x1B170, 0x1B170},
        {0x1D7CE, C::Number_DecimalDigit, C::DirEN, 0, C::Font, 0, C::Joining_None, C::Script_Common, C::Unicode_3_1, 0x1D7CE, 0x1D7CE, 0x1D7CE, 0x1D7CE, 0x1D7CE},
        {0x1E900, C::Letter_Uppercase, C::DirR, 0, C::NoDecomposition, -1, C::Joining_Dual, C::Script_Adlam, C::Unicode_9_0, 0x1E900, 0x1E922, 0x1E900, 0x1E900, 0x1E922},
        {0x1E922, C::Letter_Lowercase, C::DirR, 0, C::NoDecomposition, -1, C::Joining_Dual, C::Script_Adlam, C::Unicode_9_0, 0x1E922, 0x1E922, 0x1E900, 0x1E900, 0x1E922},
        {0x1E944, C::Mark_NonSpacing, C::DirNSM, 230, C::NoDecomposition, -1, C::Joining_Transparent, C::Script_Adlam, C::Unicode_9_0, 0x1E944, 0x1E944, 0x1E944, 0x1E944, 0x1E944},
        {0x1E950, C::Number_DecimalDigit, C::DirR, 0, C::NoDecomposition, 0, C::Joining_None, C::Script_Adlam, C::Unicode_9_0, 0x1E950, 0x1E950, 0x1E950, 0x1E950, 0x1E950},
        {0x1F600, C::Symbol_Other, C::DirON, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_6_1, 0x1F600, 0x1F600, 0x1F600, 0x1F600, 0x1F600},
        {0x1F9E0, C::Symbol_Other, C::DirON, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Common, C::Unicode_10_0, 0x1F9E0, 0x1F9E0, 0x1F9E0, 0x1F9E0, 0x1F9E0},
        {0x20000, C::Letter_Other, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Han, C::Unicode_3_1, 0x20000, 0x20000, 0x20000, 0x20000, 0x20000},
        {0x2F800, C::Letter_Other, C::DirL, 0, C::Canonical, -1, C::Joining_None, C::Script_Han, C::Unicode_3_1, 0x2F800, 0x2F800, 0x2F800, 0x2F800, 0x2F800},
        {0xE0001, C::Other_Format, C::DirBN, 0, C::NoDecomposition, -1, C::Joining_Transparent, C::Script_Common, C::Unicode_3_1, 0xE0001, 0xE0001, 0xE0001, 0xE0001, 0xE0001},
        {0xF0000, C::Other_PrivateUse, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_2_0, 0xF0000, 0xF0000, 0xF0000, 0xF0000, 0xF0000},
        {0x10FFFD, C::Other_PrivateUse, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_2_0, 0x10FFFD, 0x10FFFD, 0x10FFFD, 0x10FFFD, 0x10FFFD},
        {0x0560, C::Other_NotAssigned, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_Unassigned, 0x0560, 0x0560, 0x0560, 0x0560, 0x0560},
        {0x0378, C::Other_NotAssigned, C::DirL, 0, C::NoDecomposition, -1, C::Joining_None, C::Script_Unknown, C::Unicode_Unassigned, 0x0378, 0x0378, 0x0378, 0x0378, 0x0378},
};

TEST(CharProperties, MatchTheUnicodeDatabase)
{
    for (const Expected& e : kFromDatabase) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uppercase << e.code);
        const Char c(e.code);
        EXPECT_EQ(c.category(), e.category);
        EXPECT_EQ(c.direction(), e.direction);
        EXPECT_EQ(c.combiningClass(), e.combiningClass);
        EXPECT_EQ(c.decompositionTag(), e.decomposition);
        EXPECT_EQ(c.digitValue(), e.digit);
        EXPECT_EQ(c.joiningType(), e.joiningType);
        EXPECT_EQ(c.script(), e.script);
        EXPECT_EQ(c.unicodeVersion(), e.version);
        EXPECT_EQ(c.mirroredChar().ucs(), e.mirror);
        EXPECT_EQ(c.hasMirrored(), e.mirror != e.code);
        EXPECT_EQ(c.toLower().ucs(), e.lower);
        EXPECT_EQ(c.toUpper().ucs(), e.upper);
        EXPECT_EQ(c.toTitleCase().ucs(), e.title);
        EXPECT_EQ(c.toCaseFolded().ucs(), e.folded);
        // The static forms answer the same.
        EXPECT_EQ(Char::category(e.code), e.category);
        EXPECT_EQ(Char::toLower(e.code), e.lower);
    }
}

TEST(CharProperties, WholeTableAgreesWithTheDatabaseCounts)
{
    // Totals of UnicodeData.txt 10.0.0 and DerivedAge: a table shifted or cut anywhere
    // changes at least one of them.
    int assigned = 0, newIn10 = 0, upper = 0, lower = 0, decimal = 0, spaces = 0, digits = 0;
    std::set<int> scripts;
    for (unsigned int u = 0; u <= 0x10FFFF; ++u) {
        const C::Category cat = Char::category(u);
        assigned += cat != C::Other_NotAssigned;
        newIn10 += Char::unicodeVersion(u) == C::Unicode_10_0;
        upper += cat == C::Letter_Uppercase;
        lower += cat == C::Letter_Lowercase;
        decimal += cat == C::Number_DecimalDigit;
        spaces += cat == C::Separator_Space;
        digits += Char::digitValue(u) >= 0;
        scripts.insert(Char::script(u));
    }
    EXPECT_EQ(assigned, 276271);
    EXPECT_EQ(newIn10, 8518);
    EXPECT_EQ(upper, 1702);
    EXPECT_EQ(lower, 2063);
    EXPECT_EQ(decimal, 590);
    EXPECT_EQ(spaces, 17);
    EXPECT_EQ(digits, 718);
    EXPECT_EQ(scripts.size(), static_cast<size_t>(C::ScriptCount));
}

TEST(CharProperties, EdgeCases)
{
    EXPECT_EQ(Char(0x378).category(), C::Other_NotAssigned);
    EXPECT_EQ(Char(0x20BF).unicodeVersion(), C::Unicode_10_0);
    EXPECT_EQ(Char(0x0560).unicodeVersion(), C::Unicode_Unassigned);
    EXPECT_EQ(Char::currentUnicodeVersion(), 19);
    EXPECT_EQ(Char(0x2155).digitValue(), -1);
    EXPECT_FALSE(Char(0x2201).hasMirrored());
    EXPECT_EQ(Char(0x0627).direction(), 13);
    EXPECT_EQ(Char(0x0627).joiningType(), 3);
    EXPECT_EQ(Char(0x0627).joining(), C::Right);
    EXPECT_EQ(Char(0x0628).joining(), C::Dual);
    EXPECT_EQ(Char(0x200D).joining(), C::Center);
    EXPECT_EQ(Char(0x0300).joining(), C::OtherJoining); // transparent
    EXPECT_EQ(Char(0x00BD).decompositionTag(), 17);
    EXPECT_EQ(Char(0xAC00).decompositionTag(), 1);
    EXPECT_EQ(Char(0xD7A3).decompositionTag(), C::Canonical);
    EXPECT_EQ(Char(0xD7A4).decompositionTag(), C::NoDecomposition);
    EXPECT_EQ(Char(0x2F800).decompositionTag(), C::Canonical); // last block of the table
    EXPECT_EQ(Char(0x00A0).decompositionTag(), 3);
    EXPECT_EQ(Char(0x3041).script(), 34);
    EXPECT_EQ(Char(0x0300).script(), 1);
    // Noncharacters carry an age though they are never assigned.
    EXPECT_EQ(Char(0xFFFF).category(), C::Other_NotAssigned);
    EXPECT_EQ(Char(0xFFFF).unicodeVersion(), C::Unicode_1_1);
}

TEST(CharProperties, FixedAnswersAboveTheCodeSpace)
{
    for (unsigned int u : {0x110000u, 0xFFFFFEu, 0x1FFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(u);
        const Char c(u);
        EXPECT_EQ(c.category(), C::Other_NotAssigned);
        EXPECT_EQ(c.direction(), C::DirL);
        EXPECT_EQ(c.combiningClass(), 0);
        EXPECT_EQ(c.decompositionTag(), C::NoDecomposition);
        EXPECT_EQ(c.digitValue(), -1);
        EXPECT_EQ(c.joiningType(), C::Joining_None);
        EXPECT_EQ(c.joining(), C::OtherJoining);
        EXPECT_EQ(c.script(), C::Script_Unknown);
        EXPECT_EQ(c.unicodeVersion(), C::Unicode_Unassigned);
        EXPECT_EQ(c.mirroredChar(), c);
        EXPECT_FALSE(c.hasMirrored());
        EXPECT_EQ(c.toLower(), c);
        EXPECT_EQ(c.toUpper(), c);
        EXPECT_EQ(c.toTitleCase(), c);
        EXPECT_EQ(c.toCaseFolded(), c);
        EXPECT_FALSE(c.isPrint());
        EXPECT_FALSE(c.isLetter());
        EXPECT_FALSE(c.isSpace());
    }
}

TEST(CharCase, SimpleAndSpecialMappings)
{
    struct Row { unsigned int code, lower, upper, title, folded; };
    const Row rows[] = {
        {'A', 'a', 'A', 'A', 'a'},
        {0x1E9E, 0x00DF, 0x1E9E, 0x1E9E, 0x00DF},   // capital sharp s folds to U+00DF (S entry)
        {0x00DF, 0x00DF, 0x00DF, 0x00DF, 0x00DF},   // "SS" / "Ss": longer mappings leave it
        {0x0130, 0x0130, 0x0130, 0x0130, 0x0130},   // "i" + dot: left as it is
        {0x01C4, 0x01C6, 0x01C4, 0x01C5, 0x01C6},
        {0x01C6, 0x01C6, 0x01C4, 0x01C5, 0x01C6},
        {0x03C2, 0x03C2, 0x03A3, 0x03A3, 0x03C3},
        {0x1F80, 0x1F80, 0x1F80, 0x1F88, 0x1F80},   // simple upper U+1F88 replaced by a 2-char special
        {0x1F88, 0x1F80, 0x1F88, 0x1F88, 0x1F80},
        {0xFB01, 0xFB01, 0xFB01, 0xFB01, 0xFB01},
        {0x0149, 0x0149, 0x0149, 0x0149, 0x0149},
        // Differences too wide for the 15-bit field go through the special table.
        {0x026A, 0x026A, 0xA7AE, 0xA7AE, 0x026A},
        {0xA7AE, 0x026A, 0xA7AE, 0xA7AE, 0x026A},
        {0x1D79, 0x1D79, 0xA77D, 0xA77D, 0x1D79},
        {0xA77D, 0x1D79, 0xA77D, 0xA77D, 0x1D79},
        // Cherokee lowercase folds to uppercase.
        {0xAB70, 0xAB70, 0x13A0, 0x13A0, 0x13A0},
        {0x10400, 0x10428, 0x10400, 0x10400, 0x10428},
        {0x1E922, 0x1E922, 0x1E900, 0x1E900, 0x1E922},
        // Georgian Mkhedruli has no uppercase before Unicode 11.
        {0x10D0, 0x10D0, 0x10D0, 0x10D0, 0x10D0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << r.code);
        EXPECT_EQ(Char::toLower(r.code), r.lower);
        EXPECT_EQ(Char::toUpper(r.code), r.upper);
        EXPECT_EQ(Char::toTitleCase(r.code), r.title);
        EXPECT_EQ(Char::toCaseFolded(r.code), r.folded);
        EXPECT_EQ(Char(r.code).lower().ucs(), r.lower);
        EXPECT_EQ(Char(r.code).upper().ucs(), r.upper);
    }
}

TEST(CharCase, UppercaseLettersLowerToLowercase)
{
    // Every uppercase letter that lowers at all lowers to a lowercase letter, and both fold
    // alike (Cherokee folds to the uppercase, everything else to the lowercase).
    int checked = 0;
    for (unsigned int u = 0x80; u <= 0x10FFFF; ++u) {
        if (Char::category(u) != C::Letter_Uppercase)
            continue;
        const unsigned int lo = Char::toLower(u);
        if (lo == u)
            continue;
        EXPECT_EQ(Char::category(lo), C::Letter_Lowercase) << std::hex << u;
        EXPECT_EQ(Char::toCaseFolded(u), Char::toCaseFolded(lo)) << std::hex << u;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(CharUtf8, EveryLengthBoundary)
{
    struct Row { unsigned int code; std::vector<unsigned char> bytes; };
    const Row rows[] = {
        {0x00, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xD800, {0xED, 0xA0, 0x80}},          // surrogates are written like any code
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x110000, {0xF4, 0x90, 0x80, 0x80}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.code);
        unsigned char out[8];
        std::memset(out, 0xAA, sizeof out);
        const int n = Char(r.code).utf8(out);
        ASSERT_EQ(n, static_cast<int>(r.bytes.size()));
        EXPECT_EQ(std::vector<unsigned char>(out, out + n), r.bytes);
        EXPECT_EQ(out[n], 0xAA); // nothing written past the form
        EXPECT_EQ(Char(r.code).chnum(), n);
        EXPECT_EQ(Char::chnum(r.code), n);
    }
}

TEST(CharUtf8, DecodesBackForTheWholeCodeSpace)
{
    unsigned char out[4];
    for (unsigned int u = 0; u <= 0x10FFFF; ++u) {
        const int n = Char(u).utf8(out);
        unsigned int back = n == 1 ? out[0] : out[0] & (0x7F >> n);
        for (int i = 1; i < n; ++i) {
            ASSERT_EQ(out[i] & 0xC0, 0x80) << std::hex << u;
            back = (back << 6) | (out[i] & 0x3F);
        }
        ASSERT_EQ(back, u);
        ASSERT_EQ(n, Char::chnum(u));
    }
}

TEST(CharUtf8, BeyondTwentyOneBitsThrows)
{
    unsigned char out[4];
    for (unsigned int u : {0x200000u, static_cast<unsigned int>(Char::EndOfString), 0xFFFFFFFFu}) {
        try {
            Char(u).utf8(out);
            ADD_FAILURE() << "no error for " << std::hex << u;
        } catch (const Vimu::errBadCharacter& e) {
            EXPECT_EQ(e.code(), 6001);
            EXPECT_STREQ(e.msg().utf8(), "Char::utf8()");
        }
    }
}

TEST(CharValue, ConstructionAndBits)
{
    EXPECT_EQ(Char().ucs(), 0u);
    EXPECT_TRUE(Char().isNull());
    EXPECT_FALSE(Char(' ').isNull());
    EXPECT_EQ(Char(-1).ucs(), 0xFFFFFFFFu);
    EXPECT_EQ(Char(Char::Space).ucs(), 0x20u);
    EXPECT_EQ(Char(Char::Null).ucs(), 0u);
    EXPECT_EQ(Char(Vimu::LatinChar('z')).ucs(), 0x7Au);

    Char c(0x1F600);
    EXPECT_EQ(c.cell(), 0x00);
    EXPECT_EQ(c.row(), 0xF6);
    c.setRow(0x12);
    EXPECT_EQ(c.ucs(), 0x1200u);
    c = Char(0x1F641);
    c.setCell(0x42);
    EXPECT_EQ(c.ucs(), 0xF642u);
    c.ucs() = 0x41;
    EXPECT_EQ(c, Char('A'));
    EXPECT_EQ(Char(0x1C1).toLatin(), 'A');
}

TEST(CharValue, EndOfString)
{
    const Char end(Char::EndOfString);
    EXPECT_EQ(end.ucs(), 0xFFFFFEu);
    EXPECT_FALSE(end.isNull());
    EXPECT_EQ(end.lower(), end);
    EXPECT_EQ(end.upper(), end);
    EXPECT_EQ(end.toAscii(), '\0');
    EXPECT_EQ(end.category(), C::Other_NotAssigned);
    EXPECT_FALSE(end.isSpace());
    EXPECT_FALSE(end.isLetterOrNumber());
}

TEST(CharValue, LocaleBytes)
{
    // The local code page is UTF-8: exactly the ASCII range is one byte.
    EXPECT_EQ(Char('A').toAscii(), 'A');
    EXPECT_EQ(Char(0x7F).toAscii(), '\x7F');
    EXPECT_EQ(Char::fromAscii('q').ucs(), 0x71u);
    EXPECT_EQ(Char::fromAscii('\0').ucs(), 0u);
    try {
        Char(0xE9).toAscii();
        ADD_FAILURE();
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6001);
        EXPECT_STREQ(e.msg().utf8(), "toAscii() 233");
    }
    // A code above 16 bits is not truncated into an ASCII byte.
    EXPECT_THROW(Char(0x10041).toAscii(), Vimu::Error);
    try {
        Char::fromAscii('\xC3');
        ADD_FAILURE();
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6001);
        EXPECT_STREQ(e.msg().utf8(), "fromAscii() -61");
    }
}

TEST(CharClass, AsciiAnsweredLikeTheCLocale)
{
    for (unsigned int u = 0; u < 0x80; ++u) {
        SCOPED_TRACE(u);
        EXPECT_EQ(Char::isDigit(u), std::isdigit(static_cast<int>(u)) != 0);
        EXPECT_EQ(Char::isNumber(u), std::isdigit(static_cast<int>(u)) != 0);
        EXPECT_EQ(Char::isLetter(u), std::isalpha(static_cast<int>(u)) != 0);
        EXPECT_EQ(Char::isLetterOrNumber(u), std::isalnum(static_cast<int>(u)) != 0);
        EXPECT_EQ(Char::isLower(u), std::islower(static_cast<int>(u)) != 0);
        EXPECT_EQ(Char::isUpper(u), std::isupper(static_cast<int>(u)) != 0);
        EXPECT_EQ(Char::isSpace(u), std::isspace(static_cast<int>(u)) != 0);
        EXPECT_FALSE(Char::isTitleCase(u));
        EXPECT_EQ(Char::isPunct(u) || Char::isSymbol(u), std::ispunct(static_cast<int>(u)) != 0);
        EXPECT_EQ(Char::isPrint(u), std::isprint(static_cast<int>(u)) != 0);
    }
}

TEST(CharClass, BeyondAscii)
{
    struct Row {
        unsigned int code;
        bool digit, letter, number, lower, upper, title, space, mark, print, punct, symbol;
    };
    const Row rows[] = {
        //         dig    let    num    low    up     title  space  mark   print  punct  sym
        {0x0085, false, false, false, false, false, false, true,  false, false, false, false},
        {0x00A0, false, false, false, false, false, false, true,  false, true,  false, false},
        {0x2028, false, false, false, false, false, false, true,  false, true,  false, false},
        {0x3000, false, false, false, false, false, false, true,  false, true,  false, false},
        {0x200B, false, false, false, false, false, false, false, false, false, false, false},
        {0x0663, true,  false, true,  false, false, false, false, false, true,  false, false},
        {0x1D7CE, true, false, true,  false, false, false, false, false, true,  false, false},
        {0x00B2, false, false, true,  false, false, false, false, false, true,  false, false},
        {0x2160, false, false, true,  false, false, false, false, false, true,  false, false},
        {0x00E9, false, true,  false, true,  false, false, false, false, true,  false, false},
        {0x0410, false, true,  false, false, true,  false, false, false, true,  false, false},
        {0x01C5, false, true,  false, false, false, true,  false, false, true,  false, false},
        {0x4E00, false, true,  false, false, false, false, false, false, true,  false, false},
        {0x0300, false, false, false, false, false, false, false, true,  true,  false, false},
        {0x0903, false, false, false, false, false, false, false, true,  true,  false, false},
        {0x20DD, false, false, false, false, false, false, false, true,  true,  false, false},
        {0x00BF, false, false, false, false, false, false, false, false, true,  true,  false},
        {0x2014, false, false, false, false, false, false, false, false, true,  true,  false},
        {0x20AC, false, false, false, false, false, false, false, false, true,  false, true},
        {0x1F600, false, false, false, false, false, false, false, false, true, false, true},
        {0xD800, false, false, false, false, false, false, false, false, false, false, false},
        {0xE000, false, false, false, false, false, false, false, false, false, false, false},
        {0x0378, false, false, false, false, false, false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << r.code);
        const Char c(r.code);
        EXPECT_EQ(c.isDigit(), r.digit);
        EXPECT_EQ(c.isLetter(), r.letter);
        EXPECT_EQ(c.isNumber(), r.number);
        EXPECT_EQ(c.isLetterOrNumber(), r.letter || r.number);
        EXPECT_EQ(c.isLower(), r.lower);
        EXPECT_EQ(c.isUpper(), r.upper);
        EXPECT_EQ(c.isTitleCase(), r.title);
        EXPECT_EQ(c.isSpace(), r.space);
        EXPECT_EQ(c.isMark(), r.mark);
        EXPECT_EQ(c.isPrint(), r.print);
        EXPECT_EQ(c.isPunct(), r.punct);
        EXPECT_EQ(c.isSymbol(), r.symbol);
    }
}

TEST(CharClass, NonCharactersAndSurrogates)
{
    for (unsigned int u : {0xFDD0u, 0xFDEFu, 0xFFFEu, 0xFFFFu, 0x1FFFEu, 0x10FFFFu})
        EXPECT_TRUE(Char::isNonCharacter(u)) << std::hex << u;
    for (unsigned int u : {0xFDCFu, 0xFDF0u, 0xFFFDu, 0x10000u, 0x0041u})
        EXPECT_FALSE(Char::isNonCharacter(u)) << std::hex << u;

    EXPECT_TRUE(Char(0xD800).isHighSurrogate());
    EXPECT_TRUE(Char(0xDBFF).isHighSurrogate());
    EXPECT_FALSE(Char(0xDC00).isHighSurrogate());
    EXPECT_TRUE(Char(0xDC00).isLowSurrogate());
    EXPECT_TRUE(Char(0xDFFF).isLowSurrogate());
    EXPECT_FALSE(Char(0xE000).isSurrogate());
    EXPECT_FALSE(Char(0xD7FF).isSurrogate());
    EXPECT_TRUE(Char(0xDABC).isSurrogate());
    EXPECT_FALSE(Char(0x1D800).isSurrogate());

    EXPECT_FALSE(Char::requiresSurrogates(0xFFFF));
    EXPECT_TRUE(Char::requiresSurrogates(0x10000));
    EXPECT_EQ(Char::highSurrogate(0x1F600), 0xD83D);
    EXPECT_EQ(Char::lowSurrogate(0x1F600), 0xDE00);
    EXPECT_EQ(Char::surrogateToUcs4(0xD83D, 0xDE00), 0x1F600u);
    EXPECT_EQ(Char::surrogateToUcs4(Char(0xD800), Char(0xDC00)), 0x10000u);
    EXPECT_EQ(Char::surrogateToUcs4(Char(0xDBFF), Char(0xDFFF)), 0x10FFFFu);
    // Only the low 16 bits of each Char count.
    EXPECT_EQ(Char::surrogateToUcs4(Char(0x1D83D), Char(0x2DE00)), 0x1F600u);
    for (unsigned int u : {0x10000u, 0x1F600u, 0x10FFFFu})
        EXPECT_EQ(Char::surrogateToUcs4(Char::highSurrogate(u), Char::lowSurrogate(u)), u);
}

TEST(LatinChar, SevenBitsOnly)
{
    const Vimu::LatinChar a('a');
    EXPECT_EQ(a.latin(), 'a');
    EXPECT_EQ(a.ucs(), 0x61u);
    Vimu::LatinChar b('\x7F');
    b = a;
    EXPECT_EQ(b.latin(), 'a');
    try {
        Vimu::LatinChar bad('\xC3');
        ADD_FAILURE();
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6001);
        EXPECT_STREQ(e.msg().utf8(), "LatinChar::LatinChar -61");
    }
    EXPECT_THROW(Vimu::LatinChar('\x80'), Vimu::Error);
}

TEST(LatinConst, Lengths)
{
    EXPECT_EQ(Vimu::LatinConst(nullptr, 5).size(), -1);
    EXPECT_EQ(Vimu::LatinConst(nullptr, -1).size(), -1);
    EXPECT_EQ(Vimu::LatinConst("abc", -1).size(), 3);
    EXPECT_EQ(Vimu::LatinConst("abcdef", 2).size(), 2);
    EXPECT_EQ(Vimu::LatinConst("", -1).size(), 0);
    EXPECT_EQ(Vimu::LatinConst(7, "ab").size(), 7);       // kept as the caller says
    EXPECT_EQ(Vimu::LatinConst(-1, "ab").size(), -1);
    EXPECT_EQ(Vimu::LatinConst::fromCStr(nullptr).size(), -1);
    EXPECT_EQ(Vimu::LatinConst::fromCStr(nullptr).get(), nullptr);
    const char text[] = "hello, world";
    const Vimu::LatinConst l = Vimu::LatinConst::fromCStr(text);
    EXPECT_EQ(l.size(), 12);
    EXPECT_EQ(l.get(), text);
    EXPECT_EQ(l[7], 'w');
}

} // namespace
