// Named text values and the expansion of references to them.
#include <vimu/varmap.h>

#include <vimu/error.h>
#include <vimu/strcompare.h>
#include <vimu/stringreader.h>
#include <vimu/strsplit.h>

namespace Vimu {

namespace {

// Expanding a value that refers to itself would never end; this many expansions in one
// call are taken for such a loop.
constexpr int kMaxReplacements = 1000;

// One character: where a reference's brackets are cut off its name.
constexpr StrCur kOneChar(1);

Error varMapError(const char* text)
{
    return Error(Error::codeInvalidArgument, text);
}

// Where `sep` ends the runs of a zero-separated block: the address of every run that a zero
// unit ends within `length`, then a null pointer for a run that no zero unit ends.
template <typename T> void zeroRuns(const T* data, int length, const T** entries)
{
    if (length <= 0) {
        // Callers size the list as entries + 1; the one pointer of an empty map is the null
        // one that ends every list.
        entries[0] = nullptr;
        return;
    }
    int start = 0;
    while (start < length) {
        int end = start;
        while (end < length && data[end] != 0)
            ++end;
        if (end == length) {
            *entries = nullptr;
            return;
        }
        *entries++ = data + start;
        start = end + 1;
    }
}

} // namespace

// ---- Order of names ----

bool VarMap::NameOrder::operator()(const String& a, const String& b) const
{
    const int caseless = a.compare(b, false);
    return caseless != 0 ? caseless < 0 : a.compare(b, true) < 0;
}

bool VarMap::NameOrder::operator()(const CaselessName& a, const String& b) const
{
    return a.name.compare(b, false) < 0;
}

bool VarMap::NameOrder::operator()(const String& a, const CaselessName& b) const
{
    return a.compare(b.name, false) < 0;
}

// ---- Construction ----

VarMap::VarMap() = default;

VarMap::VarMap(const String& text, Char sep)
{
    appendFromStrings(text, 0, sep);
}

VarMap::VarMap(const VarMap& other) = default;

VarMap& VarMap::operator=(const VarMap& other)
{
    if (this != &other) {
        zVars.clear();
        zVars = other.zVars;
    }
    return *this;
}

VarMap::~VarMap() = default;

// ---- Filling ----

void VarMap::add(const String& name, const String& value, int flags)
{
    if (name.isEmpty())
        throw varMapError("Variable name is empty");
    // Expanded before anything is stored: the value may read the entry's old value, and a
    // failed expansion leaves the map as it was.
    String expanded = substitute(value, flags);
    auto it = zVars.find(name);
    if (it != zVars.end())
        it->second = std::move(expanded);
    else
        zVars.emplace(name, std::move(expanded));
}

void VarMap::appendFromStrings(const String& text, int flags, Char sep)
{
    if (text.isEmpty())
        return;
    const StrCur size = text.size();
    StrCur start;
    for (;;) {
        StringReader hit = text.indexOf(sep, start);
        const StrCur end = hit.is() ? hit.cur() : size;
        zAppendFromStr(text.part(start, end - start).trimmed(), flags);
        if (!hit.is())
            return;
        ++hit;
        // A separator at the very end opens no further piece.
        if (!hit.is())
            return;
        start = hit.cur();
    }
}

void VarMap::zAppendFromStr(const String& item, int flags)
{
    const StringReader eq = item.indexOf(Char('='));
    if (eq.is()) {
        // An entry without a name ("=C:=C:\" in a Windows environment block) is not a variable.
        if (eq.chars() == 0)
            return;
        const String name = eq.left(-1);
        String value = (eq + 1).right(-1);
        // "name=" sets the empty value, which differs from an absent one.
        if (value.isNull())
            value = String("");
        add(name, value, flags);
        return;
    }
    if (item.isEmpty())
        return;
    throw varMapError("Var Map string is invalid") << item;
}

// ---- Lookup ----

VarMap::Vars::const_iterator VarMap::lookup(const String& name) const
{
    const auto exact = zVars.find(name);
    if (exact != zVars.end())
        return exact;
    const auto caseless = zVars.lower_bound(CaselessName{name});
    if (caseless != zVars.end() && caseless->first.compare(name, false) == 0)
        return caseless;
    return zVars.end();
}

String VarMap::value(const String& name) const
{
    const auto it = lookup(name);
    return it != zVars.end() ? it->second : String();
}

String VarMap::varDefault(const String& name, const String& def) const
{
    const auto it = lookup(name);
    return it != zVars.end() ? it->second : def;
}

String& VarMap::var(const String& name)
{
    const auto it = lookup(name);
    if (it != zVars.end())
        // A map hands out const iterators from const members; the entry itself is ours.
        return const_cast<String&>(it->second);
    return zVars.emplace(name, String()).first->second;
}

bool VarMap::hasVar(const String& name) const
{
    return lookup(name) != zVars.end();
}

void VarMap::clear()
{
    zVars.clear();
}

// ---- Expansion ----

String VarMap::substitute(const String& text, int flags) const
{
    String w = text;
    if (flags == 0)
        return w;
    const bool strict = (flags & substStrict) != 0;
    const LatinConst noBrackets(0, "");
    int replacements = 0;

    // Every replacement restarts the scan from the first character, so that references the
    // replacement brought in are expanded in turn.
    for (bool restart = true; restart;) {
        restart = false;
        const unsigned char* data = w.constData();
        const StrCur size = w.size();
        if (size.chars() <= 0)
            break;
        const bool latin = w.isLatin();
        StrCur pos;
        Char prev = Char::EndOfString;
        for (;;) {
            const StrCur at = pos;
            const Char c = pos.next(data, size.bytes(), latin);
            if (c.ucs() == Char::EndOfString)
                break;
            StrCur peek = pos;
            const Char next = peek.next(data, size.bytes(), latin);

            // The reference found here: from `at` up to `refEnd`, naming `name`.
            StrCur refEnd(-1);
            String name;
            try {
                if ((flags & substDollar) && c.ucs() == '$' && prev.ucs() != '\\') {
                    StrCur end = pos;
                    if (next.ucs() == '(') {
                        Internal::bracketSect(data, size, end, '(');
                        name = w.part(pos + kOneChar, end - pos - kOneChar - kOneChar);
                        if (name.isEmpty() && strict)
                            throw varMapError("Bracket missed") << text;
                    } else {
                        bool bracketed = false;
                        const StrCur word = Internal::nextWord(data, size, end, noBrackets, bracketed);
                        if (~word)
                            name = w.part(word, end - word);
                        else if (strict)
                            throw varMapError("Variable name can not be extracted") << text;
                    }
                    if (!name.isEmpty())
                        refEnd = end;
                } else if ((flags & substPercent) && c.ucs() == '%' && prev.ucs() != '%' && next.ucs() != '%') {
                    StrCur end = at;
                    Internal::bracketSect(data, size, end, '%');
                    name = w.part(at + kOneChar, end - at - kOneChar - kOneChar);
                    if (!name.isEmpty())
                        refEnd = end;
                    else if (strict)
                        throw varMapError("Closing percent char ('%') missed") << text;
                }
            } catch (const Error& e) {
                // A malformed reference stays in the text as it is, unless asked to fail.
                if (e.code() != Error::codeInvalidArgument || strict)
                    throw;
                refEnd = StrCur(-1);
            }

            if (~refEnd) {
                const auto it = lookup(name);
                if (it == zVars.end() && (flags & substRequireDefined))
                    throw varMapError("VarMapment variable has not been defined: ") << name;
                if (++replacements > kMaxReplacements)
                    throw varMapError("Infinity loop detected") << text;
                w.replace(at, refEnd - at, it != zVars.end() ? it->second : String());
                restart = true;
                break;
            }
            prev = c;
        }
    }
    return w;
}

// ---- Writing ----

void VarMap::toUtf8(String& out, const unsigned char** entries, Char sep) const
{
    String text;
    for (const auto& [name, value] : zVars) {
        text << name << Char('=');
        if (!value.isNull())
            text << value;
        text << sep;
    }
    out = text;
    if (!entries)
        return;
    const unsigned char* data = out.constData();
    const StrCur size = out.size();
    const bool latin = out.isLatin();
    StrCur pos;
    for (;;) {
        StrCur hit = pos < size ? Internal::indexOf(data, size, sep, pos, true) : StrCur(-1);
        if (!hit) {
            *entries = nullptr;
            return;
        }
        *entries++ = data + pos.bytes();
        hit.next(data, size.bytes(), latin);
        pos = hit;
    }
}

void VarMap::toUtf16(Buffer<char16_t, 256>& out, const char16_t** entries, Char sep) const
{
    String text;
    toUtf8(text, nullptr, sep);
    out.clear();
    text.toUtf16(out);
    if (entries)
        zeroRuns(out.constData(), out.length(), entries);
}

void VarMap::toLocalMultiByte(Buffer<char, 256>& out, const char** entries, Char sep) const
{
    String text;
    toUtf8(text, nullptr, sep);
    out.clear();
    text.toLocalMultiByte(out);
    if (entries)
        zeroRuns(out.constData(), out.length(), entries);
}

} // namespace Vimu
