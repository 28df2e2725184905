// Forward iterators over a text: ItStringWords yields the words, separated by whitespace,
// where a word enclosed in one of the given brackets (quotes, parentheses...) may hold
// whitespace; ItStringBrackets yields the contents of the outermost sections enclosed by
// one kind of bracket, which may hold nested pairs of the same kind.
//
// Command lines, variable names and search texts are cut into words with them. The blocks
// are parts of the iterated text and share its storage.
//
//     Vimu::ItStringWords words(Vimu::String("run \"my file\" now"), "\"");
//     for (Vimu::String w = words.next(false); !w.isNull(); w = words.next(false))
//         use(w);                               // "run", "my file", "now"
//
//     auto list = Vimu::ItStringWords::splitToWords(text, "\"", Vimu::ItStringWords::SkipEmpty);
//
//     Vimu::ItStringBrackets sections(Vimu::String("f(a(b)c) g(d)"), '(');
//     sections.next();                          // "a(b)c"; then "d", then null
//
// The bracket characters are not copied: they must outlive the iterator. Scanning failures
// are Error 6005 (see <vimu/strsplit.h>).
#pragma once

#include <vimu/char.h>
#include <vimu/global.h>
#include <vimu/strcur.h>
#include <vimu/string.h>

#include <list>

namespace Vimu {

class VIMU_EXPORT ItStringWords {
public:
    // Flags of splitToWords.
    static constexpr unsigned int SkipEmpty = 1;    // drop "" (an empty bracket pair)
    static constexpr unsigned int KeepBrackets = 2; // bracketed words keep their brackets

    // `brackets`: the opening characters that count (0-terminated), or null for none.
    ItStringWords(String text, const char* brackets, StrCur start = StrCur());
    ItStringWords(const ItStringWords& other) = default;
    ItStringWords& operator=(const ItStringWords& other) = default;
    ~ItStringWords() = default;

    // Scans the next word and returns it (curBlock); a null String when no word is left.
    String next(bool withBrackets);
    // The current word; a bracketed one without its brackets unless `withBrackets`. A null
    // String when there is no current word.
    String curBlock(bool withBrackets) const;
    // Where what curBlock(withBrackets) returns starts in the text, and its length; {-1, -1}
    // for both when there is no current word.
    StrCur curStart(bool withBrackets) const;
    StrCur curLength(bool withBrackets) const;
    // Moves the cursor to `pos` and forgets the current word.
    void reset(const StrCur& pos);

    // All the words of `text`, in order.
    static std::list<String> splitToWords(const String& text, const char* brackets, unsigned int flags = 0);

private:
    LatinConst zBrackets;
    String zText;
    StrCur zCursor;
    StrCur zWordStart;
    bool zBracketed;
};

class VIMU_EXPORT ItStringBrackets {
public:
    // `bracket`: the opening character of the sections sought; it is checked when scanning
    // (Error 6005 "Invalid bracket" for one that opens nothing).
    ItStringBrackets(String text, char bracket, StrCur start = StrCur());
    ItStringBrackets(const ItStringBrackets& other) = default;
    ItStringBrackets& operator=(const ItStringBrackets& other) = default;
    ~ItStringBrackets() = default;

    // Scans the next section and returns its content (curBlock); a null String when no
    // section is left. A text that ends inside a section throws 6005 "Closing bracket
    // missed : " and the closing character.
    String next();
    // The current section's content, its brackets excluded; a null String when there is
    // none, the empty one for an empty pair.
    String curBlock() const;
    // Where the content starts (one past the opening bracket) and its length; {-1, -1} for
    // both when there is no current section.
    StrCur curStart() const;
    StrCur curLength() const;
    // Moves the cursor to `pos` and forgets the current section.
    void reset(const StrCur& pos);

private:
    String zText;
    StrCur zCursor;
    StrCur zSectionStart;
    char zBracket;
};

} // namespace Vimu
