// Named text values: environment blocks, name=value lists and the references to them
// inside other texts (%name%, $(name), $name).
//
// A VarMap is filled from texts of name=value entries cut at a separator, expands
// references to its variables, and writes itself back as name=value entries, as UTF-8
// text or as a zero-separated UTF-16 or local-code-page block (the layout of a process
// environment).
//
//     Vimu::VarMap vars(Vimu::String("HOME=/home/ann;TMP=/tmp"), Vimu::Char(';'));
//     vars.add("LOGS", "%TMP%/logs", Vimu::VarMap::substPercent);    // "/tmp/logs"
//     vars.substitute("$(HOME)/bin", Vimu::VarMap::substDollar);     // "/home/ann/bin"
//
// Names are matched exactly first and without regard to case when no exact match exists:
// names that differ only in case (http_proxy and HTTP_PROXY) are separate entries, as the
// process environment has them, while a lookup of %Temp% still finds TEMP. Entries are kept
// and written in caseless order of their names (names equal but for case in byte order).
//
// Failures are Vimu::Error with code 6005. A VarMap has no lock: one writer, or several
// readers at once.
#pragma once

#include <vimu/char.h>
#include <vimu/cowbuffer.h>
#include <vimu/global.h>
#include <vimu/string.h>

#include <map>

namespace Vimu {

class VIMU_EXPORT VarMap {
public:
    // Substitution flags of add, appendFromStrings and substitute; 0 expands nothing.
    enum SubstFlags : int {
        substDollar = 1,        // $(name) and $name
        substPercent = 2,       // %name%
        substStrict = 4,        // a malformed reference throws instead of staying as it is
        substRequireDefined = 8 // a reference to an absent name throws instead of reading empty
    };

    VarMap();
    // The entries of `text` cut at `sep`, without substitution.
    VarMap(const String& text, Char sep);
    VarMap(const VarMap& other);
    VarMap& operator=(const VarMap& other);
    virtual ~VarMap();

    // Stores name = value with the value's references expanded against the entries as they
    // were before (so PATH=%PATH%:/opt/bin extends PATH). An empty name throws "Variable name
    // is empty".
    void add(const String& name, const String& value, int flags = 0);
    // Cuts the text at every `sep`, trims each piece and stores its name=value entry.
    // Empty pieces and pieces that begin with "=" are skipped; a piece without "=" throws
    // "Var Map string is invalid", keeping the entries stored before it.
    void appendFromStrings(const String& text, int flags, Char sep);

    // A copy of the value; the null string for an absent name.
    String value(const String& name) const;
    String operator[](const String& name) const { return value(name); }
    // The value when the name is present (even when that value is null), else `def`.
    String varDefault(const String& name, const String& def) const;
    // The value to modify; an absent name is stored first, with the null string.
    String& var(const String& name);
    bool hasVar(const String& name) const;
    void clear();

    // The text with its references expanded, repeatedly (a value may hold references in
    // turn). More than 1000 expansions in one call throw "Infinity loop detected".
    String substitute(const String& text, int flags) const;

    // The map as name=value entries, each followed by `sep` (an empty map gives the null
    // string). `entries`, when given, receives the address of every run up to a `sep`, then
    // a null pointer; it needs room for one more pointer than there are runs.
    void toUtf8(String& out, const unsigned char** entries, Char sep) const;
    // The same text converted, with a terminating zero unit counted in the length (an empty
    // map gives an empty buffer). `entries` receives the address of every run that a zero
    // unit ends; with sep 0 that is every entry and the empty run before the terminator.
    void toUtf16(Buffer<char16_t, 256>& out, const char16_t** entries, Char sep) const;
    void toLocalMultiByte(Buffer<char, 256>& out, const char** entries, Char sep) const;

protected:
    // Stores the entry of one name=value item.
    void zAppendFromStr(const String& item, int flags);

private:
    // A name to be matched without regard to case alone.
    struct CaselessName {
        const String& name;
    };
    // Caseless order first, exact order between names equal but for case.
    struct NameOrder {
        using is_transparent = void;
        bool operator()(const String& a, const String& b) const;
        bool operator()(const CaselessName& a, const String& b) const;
        bool operator()(const String& a, const CaselessName& b) const;
    };
    using Vars = std::map<String, String, NameOrder>;

    // The entry of the name: the exact one, else the first that matches without case.
    Vars::const_iterator lookup(const String& name) const;

    Vars zVars;
};

} // namespace Vimu
