// The text value of the whole system: UTF-8, copy-on-write.
//
// A String is a window on bytes: its start and size (both StrCur, bytes and characters
// together) inside either its own 64-byte local buffer or a counted storage block
// (CowBuffer<unsigned char>) that copies and substrings share. Texts of up to 63 bytes
// never touch the heap; copies and substrings of longer texts cost a count increment, and
// the first write through a holder that shares its block copies the holder's own bytes.
//
// The null string (size {-1, -1}) and the empty string ({0, 0}) are different values;
// both are isEmpty().
//
//     Vimu::String s("name");                 // UTF-8 text, local
//     s << " = " << Vimu::Char(0x20AC);       // size {10, 8}
//     Vimu::String t = s;                     // local text: copied byte by byte
//     Vimu::String u = s.mid(0, 4);           // "name"
//
// A String object is not safe for use by two threads at once; distinct Strings that share
// a block are.
//
// The class is extended by the text operations (comparison, search, replacement, number
// formatting and parsing, encodings, splitting...): each concern declares its members in a
// section of its own below, opened by a one-line comment naming it, and defines them in its
// own source file.
#pragma once

#include <vimu/char.h>
#include <vimu/cowbuffer.h>
#include <vimu/global.h>
#include <vimu/strcur.h>

#include <cstring>
#include <list>

namespace Vimu {

// Positions that know their String (<vimu/stringreader.h>, included at the end).
class StringReader;
class StringWriter;

class VIMU_EXPORT String {
public:
    // Size of the local buffer; local text keeps a 0 byte after it, so 63 bytes fit.
    static constexpr int cacheSize = 64;

    // ---- Storage, construction and copy-on-write (string.cpp) ----

    // The null string.
    String() noexcept;
    String(const String& other) noexcept : zBlock(other.zBlock), zStart(other.zStart), zSize(other.zSize)
    {
        if (zBlock)
            zBlock->share();
        else
            copyLocal(other);
    }
    // Takes the other's block or copies its local bytes; the other becomes null.
    String(String&& other) noexcept : zBlock(other.zBlock), zStart(other.zStart), zSize(other.zSize)
    {
        if (!zBlock)
            copyLocal(other);
        other.zBlock = nullptr;
        other.zStart = StrCur();
        other.zSize = StrCur(-1);
    }
    // The literal's bytes, one character per byte (so the literal must be 7-bit); a literal
    // of length -1 gives the null string.
    String(const LatinConst& latin);
    // A 0-terminated UTF-8 text (a null pointer gives the null string); 7-bit text is only
    // measured, other text is counted as the UTF-8 constructor counts it.
    String(const char* utf8);
    // Counts the bytes with StrCur::size(utf8, length, -1): stops after `length` bytes (no
    // bound when negative), at a 0 byte and before an incomplete last sequence. Throws 6001
    // on bytes that cannot be UTF-8 (bad lead bytes, overlong forms, surrogates, values
    // above U+10FFFF).
    String(const unsigned char* utf8, int length);
    // Copies size.bytes bytes and takes the size as given, without counting or checking.
    String(const unsigned char* utf8, const StrCur& size) : zBlock(nullptr), zStart(), zSize(-1)
    {
        // Short texts (numbers, names, keys) go straight into the local area.
        const int n = size.bytes();
        if (utf8 && n > 0 && n < cacheSize) {
            std::memcpy(zLocal, utf8, static_cast<std::size_t>(n));
            zLocal[n] = 0;
            zSize = size;
        } else {
            zInitBytes(utf8, size);
        }
    }
    // Code points, each encoded as UTF-8; a negative count means up to the first zero code.
    String(const Char* chars, int count);
    // The wide text (UTF-32 here); defined with the other encodings.
    String(const wchar_t* text, int count);
    // `count` copies of `ch`. With Char::EndOfString: an unwritten reservation of `count`
    // bytes, size {count, count}, for the caller to fill.
    String(Char ch, int count);
    ~String() { CowBuffer<unsigned char>::release(zBlock); }

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    static String fromUtf8(const char* utf8, int length = -1);
    // Defined with the other encodings.
    static String fromWChar_t(const wchar_t* text, int count = -1);
    // One process-wide constant String; it is null, not empty.
    static const String& empty();

    const StrCur& size() const noexcept { return zSize; }
    // Text bytes that fit behind the start without moving the text.
    int capacity() const noexcept
    {
        return (zBlock ? static_cast<int>(zBlock->capacity() < 0x7FFFFFFF ? zBlock->capacity() : 0x7FFFFFFF) : cacheSize)
               - zStart.bytes() - 1;
    }
    bool isNull() const noexcept { return zSize.bytes() < 0; }
    bool isEmpty() const noexcept { return zSize.bytes() < 0 || zSize.chars() == 0; }
    bool operator!() const noexcept { return isEmpty(); }
    bool operator~() const noexcept { return !isEmpty(); }
    // Every character is one byte (also true for the null string).
    bool isLatin() const noexcept { return zSize.chars() == zSize.bytes(); }
    bool isDynamic() const noexcept { return zBlock != nullptr; }
    bool isShared() const noexcept { return zBlock && zBlock->references() > 1; }
    // The first text byte; null for the null string. No terminating 0 is guaranteed.
    const unsigned char* constData() const noexcept
    {
        return isNull() ? nullptr : (zBlock ? blockData() : zLocal) + zStart.bytes();
    }
    // The 0-terminated text; null for the null string.
    const char* utf8() const;
    // Makes sure a 0 byte follows the text; the text does not change, only where it lives.
    const String& ensureEOS() const;
    // Moves local text into a block so that later copies share it.
    const String& castToDynamic() const;
    // Makes the String null; a block stays attached for the next write.
    void clear() noexcept;

    // The character whose first byte is at at.bytes.
    Char operator[](const StrCur& at) const;
    // The character at character index `index`; Char::EndOfString outside the text.
    Char at(int index) const;

    // Editing. Positions belong to this String's text and are not adjusted by an edit.
    // Puts the text at `at` (beyond the end: the end; negative: the start).
    String& insert(StrCur at, const String& text);
    String& insert(StrCur at, Char ch);
    String& append(const String& text)
    {
        // Text that this String holds alone, with room behind it, takes the bytes in place
        // (a text shared with `text` is not alone, so the two never overlap).
        const int n = text.zSize.bytes();
        if (n > 0 && &text != this && zSize.bytes() >= 0 && (!zBlock || zBlock->references() == 1)) {
            unsigned char* storage = zBlock ? zBlock->data() : zLocal;
            const std::uint64_t total = zBlock ? zBlock->capacity() : static_cast<std::uint64_t>(cacheSize);
            const int end = zStart.bytes() + zSize.bytes();
            if (static_cast<std::uint64_t>(end) + static_cast<std::uint64_t>(n) < total) {
                std::memcpy(storage + end, text.constData(), static_cast<std::size_t>(n));
                storage[end + n] = 0;
                zSize += text.zSize;
                return *this;
            }
        }
        return zAppend(text);
    }
    String& append(Char ch);
    String& operator+=(const String& text) { return append(text); }
    String& prepend(const String& text);
    String& prepend(Char ch);
    String& operator<<(const String& text) { return append(text); }
    String& operator<<(char ch);
    String& operator<<(const char* latin);
    String& operator<<(const LatinConst& latin);
    String& operator<<(const Char* chars);
    String& operator<<(const wchar_t* text);
    String& operator<<(Char ch) { return append(ch); }
    String& operator<<(Char::SpecialCharacter ch) { return append(Char(ch)); }
    String& operator<<(wchar_t ch) { return append(Char(static_cast<unsigned int>(ch))); }
    // (operator<< for numbers and bool: with number formatting.)
    String operator+(const String& text) const;
    // Removes `count` from `from`; a null or empty String is left alone.
    String& erase(const StrCur& from, const StrCur& count);
    // Replaces the character that starts at `at`; the text behind it moves as needed.
    String& setCh(StrCur at, Char ch);
    // Keeps the first `chars` characters.
    String& truncate(int chars);
    // Keeps the text before `at`.
    String& truncate(const StrCur& at);
    // Removes the last n characters.
    String& chop(int n);

    // Substrings share this String's block when it has one.
    String mid(int from, int count = -1) const;
    String left(int n) const { return mid(0, n); }
    String right(int n) const { return mid(zSize.chars() - n, n); }
    String part(StrCur from, StrCur count, bool = false) const;

    // ---- Sections of other concerns follow; each opens with a one-line comment. ----

    // ---- Comparison and search (strcompare.cpp) ----

    // Searches return a reader on this String (<vimu/stringreader.h>), invalid (!reader)
    // when nothing is found. The raw-view forms are in <vimu/strcompare.h>.
    //     if (auto at = path.lastIndexOf(Char('/')); at.is()) dir = path.part(StrCur(), at);

    // Negative, zero or positive. The null string sorts before every other text, the empty
    // one included, and equals only the null string.
    int compare(const String& other, bool caseSensitive = true) const;
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const;
    bool operator<(const String& other) const;
    bool operator<=(const String& other) const;
    bool operator>(const String& other) const;
    bool operator>=(const String& other) const;
    // An empty prefix matches only an empty text; an empty suffix matches any text but null.
    bool startsWith(const String& prefix, bool caseSensitive = true) const;
    bool endsWith(const String& suffix, bool caseSensitive = true) const;
    // The first occurrence starting at or after `from`.
    StringReader indexOf(const String& pattern, const StrCur& from = StrCur(), bool caseSensitive = true) const;
    StringReader indexOf(Char c, const StrCur& from = StrCur(), bool caseSensitive = true) const;
    // The last occurrence starting at or before `from`; a negative `from` means the last
    // character.
    StringReader lastIndexOf(const String& pattern, StrCur from = StrCur(-1), bool caseSensitive = true) const;
    StringReader lastIndexOf(Char c, StrCur from = StrCur(-1), bool caseSensitive = true) const;
    // An empty pattern is contained nowhere.
    bool contains(const String& pattern, bool caseSensitive = true) const;
    bool contains(Char c, bool caseSensitive = true) const;
    // Any character that Char::isSpace accepts.
    bool containsSpaces() const;

    // ---- String readers and writers (stringreader.cpp) ----

    // At {0, 0} and at the size; both {-1, -1} for the null string.
    StringReader begin() const;
    StringReader end() const;
    StringWriter writeBegin();
    StringWriter writeEnd();

    // ---- Replacement, case, trimming, justification and quoting (strreplace.cpp) ----

    // Every occurrence of `what`, found left to right and never overlapping, becomes `with`
    // (a null `with` removes them); caseless matching still puts `with` in as given.
    String& replace(const String& what, const String& with, bool caseSensitive = true);
    // erase(start, length), then insert(start, with).
    String& replace(const StrCur& start, const StrCur& length, const String& with);
    // The character at `pos` (which must stand on one) becomes `c`.
    String& replace(const StrCur& pos, Char c);
    // Copies with every character mapped one to one; an unchanged text shares the storage.
    String asLower() const;
    String asUpper() const;
    // Whitespace (Char::isSpace) off both ends; nothing but whitespace leaves the empty
    // string. Text in a block is not moved: the window shrinks.
    String& trim();
    // Trailing CR and LF, in any mix, off the end.
    String& trimEOL();
    String trimmed() const;
    // Pads with `fill` at the end (left) or at the front (right) up to `width` characters; a
    // null string counts as empty. With `truncate`, a longer text keeps its first (left) or
    // last (right) `width` characters.
    String& leftJustify(int width, Char fill = Char::Space, bool truncate = false);
    String& rightJustify(int width, Char fill = Char::Space, bool truncate = false);
    // The text as one shell word in apostrophes ("it's" becomes 'it'\''s'), safe for any
    // text in any command line; put it in unquoted. `flags` are kept for older callers and
    // change nothing.
    String& quoteBash(int flags = 0);
    // &, < and > as entities; quotation marks stay; NUL characters are dropped.
    String& quoteHTML();
    // The inside of a JSON string: backslash, quotation mark and every control character
    // escaped (quotation marks around it are not added).
    String& quoteJSON();

    // ---- Number and boolean formatting (strnumber.cpp) ----

    // Formats of <vimu/strnumber.h> ("d", "%04x", "'d", ".6g", "%.2f"...); a null format
    // means "%d" for integers and "%g" for floating point.
    static String number(int value, const char* format = nullptr);
    static String number(unsigned int value, const char* format = nullptr);
    static String number(long value, const char* format = nullptr);
    static String number(unsigned long value, const char* format = nullptr);
    static String number(long long value, const char* format = nullptr);
    static String number(unsigned long long value, const char* format = nullptr);
    static String number(double value, const char* format = nullptr);
    // "true" or "false".
    static String number(bool value);
    // Integers as "%d", floating point as "%.6g", booleans as "true" or "false".
    String& operator<<(short value);
    String& operator<<(unsigned short value);
    String& operator<<(int value);
    String& operator<<(unsigned int value);
    String& operator<<(long value);
    String& operator<<(unsigned long value);
    String& operator<<(long long value);
    String& operator<<(unsigned long long value);
    String& operator<<(float value);
    String& operator<<(double value);
    String& operator<<(bool value);

    // ---- Number and boolean parsing (strparse.cpp) ----

    // The whole text (whitespace around it allowed) as a number; a failure sets *ok false and
    // gives 0, or without `ok` throws Error 6008. Base 0 reads "0x1F" as hex and "017" as octal.
    // The null string reads as 0 for the signed and floating-point readers.
    bool asBool(bool* ok = nullptr) const;
    int asInt(bool* ok = nullptr, int base = 10) const;
    unsigned int asUInt(bool* ok = nullptr, int base = 10) const;
    short asShort(bool* ok = nullptr, int base = 10) const;
    unsigned short asUShort(bool* ok = nullptr, int base = 10) const;
    long long asLongLong(bool* ok = nullptr, int base = 10) const;
    unsigned long long asULongLong(bool* ok = nullptr, int base = 10) const;
    double asDouble(bool* ok = nullptr) const;
    float asFloat(bool* ok = nullptr) const;

    // ---- Argument placeholders (strargs.cpp) ----

    // A copy with every occurrence of the lowest-numbered placeholder (%1, %2...) replaced by
    // the argument, padded with `fill` to |width| characters (width > 0: on the left, < 0: on
    // the right). Without placeholders the copy is this text unchanged.
    //     String("File %1 of %2").a(String("3")).a(7)    // "File 3 of 7"
    String a(const String& text, int width = 0, Char fill = Char::Space) const;
    String a(const wchar_t* text, int width = 0, Char fill = Char::Space) const;
    String a(Char ch, int width = 0, Char fill = Char::Space) const;
    // Numbers are written with the format first (see number()).
    String a(int value, const char* format = nullptr) const;
    String a(unsigned int value, const char* format = nullptr) const;
    String a(long value, const char* format = nullptr) const;
    String a(unsigned long value, const char* format = nullptr) const;
    String a(long long value, const char* format = nullptr) const;
    String a(unsigned long long value, const char* format = nullptr) const;
    String a(const void* pointer, const char* format = nullptr) const;
    String a(double value, const char* format = nullptr) const;
    String a(bool value) const;

    // ---- Conversion to and from other text encodings (strencoding.cpp) ----

    // UTF-16 units (a negative count: up to the first zero unit); a null pointer or a count
    // of 0 gives the null string. A surrogate without its partner throws 6001.
    static String fromUtf16(const char16_t* units, int count = -1);
    // Code points (a negative count: up to the first zero code); a null pointer or a count of
    // 0 gives the null string. Surrogates and codes above U+10FFFF throw 6001.
    static String fromUtf32(const unsigned int* codes, int count = -1);
    // Text in the encoding of the process locale (a negative length: up to the first 0 byte);
    // a null pointer or a length of 0 gives the null string.
    static String fromLocalMultiByte(const char* text, int length = -1);
    // The UTF-16 form and a terminating zero unit, counted in the length; the null string
    // leaves the buffer empty.
    void toUtf16(Buffer<char16_t, 256>& out) const;
    Buffer<char16_t, 256> toUtf16() const;
    // Into caller room, wide text being UTF-32 here: returns the characters converted;
    // `written` (may be null) gets the units written, the zero unit included when it fit.
    int toWChar_t(wchar_t* out, int capacity, int* written = nullptr) const;
    int toUtf32(unsigned int* out, int capacity, int* written = nullptr) const;
    // The local form and a terminating 0 byte, counted in the length; a character that the
    // local encoding lacks ends the text there.
    void toLocalMultiByte(Buffer<char, 256>& out) const;
    Buffer<char, 256> toLocalMultiByte() const;

    // ---- Splitting, joining, sections and words (strsplit.cpp) ----

    // Flag of split(): empty parts are left out.
    static constexpr unsigned int SkipEmptyParts = 1;
    // Flags of section().
    static constexpr unsigned int SectionSkipEmpty = 1;
    static constexpr unsigned int SectionIncludeLeadingSep = 2;
    static constexpr unsigned int SectionIncludeTrailingSep = 4;
    static constexpr unsigned int SectionCaseSensitiveSeps = 8;

    // The parts between separators, in text order; they share this String's storage.
    //     String("a,,b").split(',')                   // "a", "", "b"
    //     String("a,,b").split(',', SkipEmptyParts)   // "a", "b"
    std::list<String> split(Char separator, unsigned int flags = 0, bool caseSensitive = true) const;
    // An empty or null separator gives an empty list.
    std::list<String> split(const String& separator, unsigned int flags = 0, bool caseSensitive = true) const;
    // The non-empty items with the separator between every two items (empty ones included),
    // so "a", "", "b" with "," gives "a,,b"; the null string when nothing was appended.
    static String join(const std::list<String>& list, const String& separator);
    static String join(const std::list<String>& list, char separator);
    // Fields `start` to `end` (negative: counted from the last), with their separators
    // between them; the separator matches caselessly unless SectionCaseSensitiveSeps is set.
    //     String("a/b/c/d").section("/", 1, 2)        // "b/c"
    String section(const String& separator, int start, int end = -1, unsigned int flags = 0) const;
    String section(LatinChar separator, int start, int end = -1, unsigned int flags = 0) const;

private:
    // A bare char text would be taken for a number format or for 8-bit text of unknown
    // encoding; callers say String(...) or LatinConst(...). Gives the null string.
    String a(const char* text, int width = 0, Char fill = Char::Space) const;

    // An empty String with room for `capacity` bytes.
    explicit String(int capacity);
    // Takes the three fields unchanged; the caller has counted the reference.
    String(const CowBuffer<unsigned char>* block, const StrCur& start, const StrCur& size);

    unsigned char* blockData() const noexcept { return zBlock->data(); }
    // Local text begins at 0 and keeps a terminator (null text: nothing to copy).
    void copyLocal(const String& other) noexcept
    {
        zStart = StrCur();
        if (zSize.bytes() >= 0) {
            std::memcpy(zLocal, other.zLocal, static_cast<std::size_t>(zSize.bytes()));
            zLocal[zSize.bytes()] = 0;
        }
    }
    // Room for n text bytes; alloc does not carry local text into a new block, realloc does.
    void alloc(int n) { makeRoom(n, false); }
    void realloc(int n) { makeRoom(n, true); }
    void makeRoom(int n, bool keep);
    // Moves the text between local buffer and block, with room for `length` bytes.
    void bufallo(int length, bool keep, bool forceBlock);
    // Makes a shared block private (copying this String's bytes when it is shared).
    void makePrivate();
    // Detaches, terminates and returns the writable first byte.
    unsigned char* data();
    // Opens (positive delta) or closes (negative) a gap at `at`.
    void move(StrCur& delta, StrCur& at, bool);
    String& zAppend(const String& text);
    // Copies `size.bytes` bytes in as the whole text (construction).
    void initBytes(const unsigned char* bytes, const StrCur& size);
    // The constructor from bytes and a size, for texts that do not fit the local area.
    void zInitBytes(const unsigned char* utf8, const StrCur& size);
    // Puts `size.bytes` bytes that are not this String's own at `at`.
    void insertBytes(StrCur at, const unsigned char* bytes, const StrCur& size);
    void writeEOS() noexcept;

    // Mutable: ensureEOS() and castToDynamic() move the text without changing it.
    mutable CowBuffer<unsigned char>* zBlock;
    mutable StrCur zStart;
    StrCur zSize;
    mutable unsigned char zLocal[cacheSize];
};

} // namespace Vimu

// The searches and the reader members return StringReader values: their callers get the
// whole class with this header.
#include <vimu/stringreader.h>
