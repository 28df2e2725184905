// Command-line tables: registration, parsing, help and schema texts, and collapsing the
// values back into a command line.
#include <vimu/cmdline.h>

#include <vimu/vimu.h>

#include <algorithm>
#include <string>

namespace Vimu {

namespace {

bool isName(const String& name)
{
    return !name.isEmpty();
}

// Unset names are filed under the null string, so "" and null cannot make two positional
// arguments.
String indexKey(const String& name)
{
    return isName(name) ? name : String();
}

String emptyText()
{
    return String("");
}

const char* typeSuffix(CmdArgs::Arg::Type type)
{
    switch (type) {
    case CmdArgs::Arg::Int:
        return ": int";
    case CmdArgs::Arg::Int64:
        return ": int64";
    case CmdArgs::Arg::Double:
        return ": float";
    case CmdArgs::Arg::Str:
        return ": str";
    default:
        return "";
    }
}

// " -D, --daemon ", " --keep ", "  <implicit>".
String nameCell(const CmdArgs::Arg& arg)
{
    String cell(" ");
    const bool hasShort = isName(arg.shortName());
    const bool hasLong = isName(arg.longName());
    if (hasShort)
        cell << arg.shortName();
    if (hasShort && hasLong)
        cell << ", ";
    if (hasLong)
        cell << arg.longName();
    cell << " ";
    if (!hasShort && !hasLong)
        cell << "<implicit>";
    return cell;
}

// name, a blank, the value, a blank for each value; trimmed at both ends.
template <class T, class Writer> String joinValues(const CmdArgs::Arg& arg, const std::vector<T>& values, Writer write)
{
    String text = emptyText();
    const String name = arg.name();
    for (const T& value : values) {
        if (isName(name))
            text << name;
        text << ' ';
        write(text, value);
        text << ' ';
    }
    return text.trim();
}

} // namespace

// ---- XmlSchemaSource ----

XmlSchemaSource::~XmlSchemaSource() = default;

String XmlSchemaSource::xFilePath() const
{
    return String();
}

String XmlSchemaSource::xFindGlobalCfg(bool) const
{
    return String();
}

String XmlSchemaSource::xFindPersonalCfg(bool) const
{
    return String();
}

// ---- Arg ----

CmdArgs::Arg::Arg(Type type, const char* shortName, const char* longName, const String& description,
                  bool hasDefault)
    : zType(type),
      zLongName(longName),
      zShortName(shortName),
      zDescription(description),
      zHasDefault(hasDefault),
      zMultiValued(false),
      zTable(nullptr)
{
}

CmdArgs::Arg::Arg(const Arg& other)
    : zType(other.zType),
      zLongName(other.zLongName),
      zShortName(other.zShortName),
      zDescription(other.zDescription),
      zHasDefault(other.zHasDefault),
      zMultiValued(other.zMultiValued),
      zTable(nullptr)
{
}

CmdArgs::Arg::~Arg()
{
    if (zTable)
        zTable->zRemove(this);
}

String CmdArgs::Arg::name() const
{
    if (isName(zLongName))
        return zLongName;
    if (isName(zShortName))
        return zShortName;
    return String();
}

bool CmdArgs::Arg::isImplicit() const
{
    return !isName(zLongName) && !isName(zShortName);
}

CmdArgs::Arg& CmdArgs::Arg::setDescription(const String& description)
{
    zDescription = description;
    return *this;
}

CmdArgs::Arg& CmdArgs::Arg::setMultiValued(bool on)
{
    zMultiValued = on;
    return *this;
}

// ---- Argument texts ----

template <> String CmdArgs::ArgVal<bool>::asStr() const
{
    return value() ? name() : emptyText();
}

template <> String CmdArgs::ArgVal<int>::asStr() const
{
    return joinValues(*this, zValues, [](String& text, int value) { text << value; });
}

template <> String CmdArgs::ArgVal<long long>::asStr() const
{
    return joinValues(*this, zValues, [](String& text, long long value) { text << value; });
}

template <> String CmdArgs::ArgVal<double>::asStr() const
{
    return joinValues(*this, zValues, [](String& text, double value) { text << String::number(value, "%.6g"); });
}

template <> String CmdArgs::ArgVal<String>::asStr() const
{
    return joinValues(*this, zValues, [](String& text, const String& value) {
        if (value.containsSpaces())
            text << '"' << value << '"';
        else
            text << value;
    });
}

// ---- CmdArgs ----

const Error CmdArgs::errUnknownKey(Error::codeInvalidArgument, "Unknown argument(s). (May be incorrect case?)");

CmdArgs::CmdArgs(const String& description, int nameWidth, int descriptionColumn)
    : zDescription(description), zNameWidth(nameWidth), zDescColumn(descriptionColumn)
{
}

CmdArgs::~CmdArgs()
{
    // The arguments usually go before the table (they are members of the derived class);
    // those that outlive it must not come back to it.
    for (Arg* arg : zDeclared)
        arg->zTable = nullptr;
}

void CmdArgs::zAdd(Arg* arg)
{
    const bool hasLong = isName(arg->zLongName);
    const bool hasShort = isName(arg->zShortName);
    const String longKey = indexKey(arg->zLongName);
    // Every check runs before anything is filed: an argument refused here is destroyed by
    // its failed constructor and must leave no trace in the indexes.
    if ((hasLong || !hasShort) && zLongNames.count(longKey))
        throw Error(Error::codeInvalidArgument, "argument's long name is duplicated") << arg->zLongName;
    if (hasLong && hasShort
        && (zLongNames.count(arg->zShortName) || arg->zShortName.compare(arg->zLongName, false) == 0))
        throw Error(Error::codeInvalidArgument, "argument's short name conflicted with long name") << arg->zShortName;
    if (hasShort && zShortNames.count(arg->zShortName))
        throw Error(Error::codeInvalidArgument, "argument's short name is duplicated") << arg->zShortName;
    if (hasLong && hasShort && zShortNames.count(arg->zLongName))
        throw Error(Error::codeInvalidArgument, "argument's long name conflicted with short name") << arg->zLongName;

    zDeclared.reserve(zDeclared.size() + 1);
    if (hasLong || !hasShort)
        zLongNames.emplace(longKey, arg);
    if (hasShort)
        zShortNames.emplace(arg->zShortName, arg);
    zDeclared.push_back(arg);
    arg->zTable = this;
}

void CmdArgs::zRemove(Arg* arg)
{
    const auto at = std::find(zDeclared.begin(), zDeclared.end(), arg);
    if (at == zDeclared.end())
        return;
    zDeclared.erase(at);
    // The names go too: a removed argument may be destroyed next.
    const auto longAt = zLongNames.find(indexKey(arg->zLongName));
    if (longAt != zLongNames.end() && longAt->second == arg)
        zLongNames.erase(longAt);
    if (isName(arg->zShortName)) {
        const auto shortAt = zShortNames.find(arg->zShortName);
        if (shortAt != zShortNames.end() && shortAt->second == arg)
            zShortNames.erase(shortAt);
    }
    arg->zTable = nullptr;
}

CmdArgs::Arg* CmdArgs::zFind(const String& word) const
{
    const auto shortAt = zShortNames.find(word);
    if (shortAt != zShortNames.end())
        return shortAt->second;
    const auto longAt = zLongNames.find(word);
    if (longAt != zLongNames.end())
        return longAt->second;
    const auto implicitAt = zLongNames.find(String());
    return implicitAt != zLongNames.end() ? implicitAt->second : nullptr;
}

void CmdArgs::zThrowMultiple(const Arg& arg)
{
    throw Error(Error::codeInvalidArgument, "Value has multiple values") << arg.name();
}

void CmdArgs::zThrowUndefined(const Arg& arg)
{
    throw Error(Error::codeInvalidArgument, "Value has not been defined") << arg.name();
}

void CmdArgs::zThrowDefinedTwice(const Arg& arg)
{
    throw Error(Error::codeInvalidArgument, String("Key has been defined twice. Key ") << arg.name());
}

void CmdArgs::parse(const std::list<String>& words)
{
    static const String helpShort("-h");
    static const String helpLong("--help");
    static const String helpQuestion("-?");
    static const String describeKey(xmlDescKey);

    auto it = words.begin();
    if (it != words.end())
        ++it;
    for (; it != words.end(); ++it) {
        const String& word = *it;
        if (word.isEmpty())
            throw errTextConvert();
        if (word == helpShort || word == helpLong || word == helpQuestion)
            zThrowSyntax();
        if (word == describeKey) {
            const auto next = std::next(it);
            if (next != words.end())
                zThrowXmlDesc(*next);
            zThrowSyntax();
        }

        Arg* arg = zFind(word);
        if (!arg) {
            zUnknown.push_back(word);
            continue;
        }
        if (arg->type() == Arg::Bool) {
            static_cast<ArgVal<bool>*>(arg)->addValue(true);
            continue;
        }

        String text;
        if (arg->isImplicit()) {
            text = word;
        } else {
            const auto next = std::next(it);
            if (next == words.end())
                throw Error(Error::codeInvalidArgument, String("Data field is omit. Key ") << word);
            it = next;
            text = *it;
        }
        // The value is stored even when it does not convert, as the 0 the conversion gives.
        bool ok = true;
        switch (arg->type()) {
        case Arg::Int:
            static_cast<ArgVal<int>*>(arg)->addValue(text.asInt(&ok));
            break;
        case Arg::Int64:
            static_cast<ArgVal<long long>*>(arg)->addValue(text.asLongLong(&ok));
            break;
        case Arg::Double:
            static_cast<ArgVal<double>*>(arg)->addValue(text.asDouble(&ok));
            break;
        default:
            static_cast<ArgVal<String>*>(arg)->addValue(text);
            break;
        }
        if (!ok) {
            // Joined rather than filled in through placeholders: a word that holds "%1"
            // must come out as typed.
            String message(". Trying to assign :  ");
            message << word << " = <" << text << ">";
            throw Error(Error::codeTextConvert, message);
        }
    }

    if (!zUnknown.empty()) {
        Error error(errUnknownKey);
        for (const String& word : zUnknown) {
            String quoted("'");
            quoted << word << "'";
            error << quoted;
        }
        throw error;
    }

    Error missing(Error::codeInvalidArgument, "Essential argument(s) has not defined :");
    bool anyMissing = false;
    for (const Arg* arg : zDeclared) {
        if (arg->isSet() || arg->hasDefault())
            continue;
        missing << (arg->isImplicit() ? String("<implicit>") : arg->name());
        anyMissing = true;
    }
    if (anyMissing)
        throw missing;
}

void CmdArgs::parse(int argc, char** argv)
{
    parse(args(argc, argv));
}

void CmdArgs::parse(int argc, wchar_t** argv)
{
    parse(args(argc, argv));
}

std::list<String> CmdArgs::args(int argc, char** argv)
{
    std::list<String> words;
    for (int i = 0; i < argc && argv; ++i)
        words.push_back(String(argv[i]));
    return words;
}

std::list<String> CmdArgs::args(int argc, wchar_t** argv)
{
    std::list<String> words;
    for (int i = 0; i < argc && argv; ++i)
        words.push_back(argv[i] ? String::fromWChar_t(argv[i]) : String());
    return words;
}

std::list<String> CmdArgs::splitCommandLine(const String& line)
{
    std::list<String> words;
    if (line.isEmpty())
        return words;
    // The separators and quotes are 7-bit, so the UTF-8 bytes can be walked one by one.
    const char* s = reinterpret_cast<const char*>(line.constData());
    const char* const end = s + line.size().bytes();
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto push = [&words](const std::string& word) {
        words.push_back(String::fromUtf8(word.data(), static_cast<int>(word.size())));
    };

    std::string word;
    if (*s == '"') {
        ++s;
        while (s < end && *s != '"')
            word += *s++;
        if (s < end)
            ++s;
    } else {
        while (s < end && !isBlank(*s))
            word += *s++;
    }
    push(word);
    while (s < end && isBlank(*s))
        ++s;
    if (s == end)
        return words;

    // quotes: 1 inside a quoted group; backslashes: the run just before the current byte.
    int quotes = 0;
    int backslashes = 0;
    word.clear();
    while (s < end) {
        if (isBlank(*s) && quotes == 0) {
            push(word);
            word.clear();
            backslashes = 0;
            while (s < end && isBlank(*s))
                ++s;
            if (s == end)
                return words;
            continue;
        }
        if (*s == '\\') {
            word += *s++;
            ++backslashes;
            continue;
        }
        if (*s == '"') {
            if (backslashes % 2 == 0) {
                word.resize(word.size() - backslashes / 2);
                ++quotes;
            } else {
                word.resize(word.size() - backslashes / 2 - 1);
                word += '"';
            }
            ++s;
            backslashes = 0;
            // A run of quotes: every third one is a literal quote.
            while (s < end && *s == '"') {
                if (++quotes == 3) {
                    word += '"';
                    quotes = 0;
                }
                ++s;
            }
            if (quotes == 2)
                quotes = 0;
            continue;
        }
        word += *s++;
        backslashes = 0;
    }
    push(word);
    return words;
}

String CmdArgs::collapseToStr() const
{
    String line = emptyText();
    bool first = true;
    for (const Arg* arg : zDeclared) {
        if (!arg->isSet())
            continue;
        const String text = arg->asStr();
        if (text.isEmpty())
            continue;
        if (!first)
            line << ' ';
        line << text;
        first = false;
    }
    return line;
}

std::list<String> CmdArgs::collapseToWords() const
{
    std::list<String> words;
    for (const Arg* arg : zDeclared) {
        if (!arg->isSet())
            continue;
        const String name = arg->name();
        auto add = [&](const String& value) {
            if (isName(name))
                words.push_back(name);
            words.push_back(value);
        };
        switch (arg->type()) {
        case Arg::Bool:
            // The same checks as the text form: a flag held twice has no single meaning.
            if (static_cast<const ArgVal<bool>*>(arg)->value())
                words.push_back(name);
            break;
        case Arg::Int:
            for (int value : static_cast<const ArgVal<int>*>(arg)->values())
                add(String::number(value));
            break;
        case Arg::Int64:
            for (long long value : static_cast<const ArgVal<long long>*>(arg)->values())
                add(String::number(value));
            break;
        case Arg::Double:
            for (double value : static_cast<const ArgVal<double>*>(arg)->values())
                add(String::number(value, "%.6g"));
            break;
        default:
            for (const String& value : static_cast<const ArgVal<String>*>(arg)->values())
                add(value.isNull() ? emptyText() : value);
            break;
        }
    }
    return words;
}

void CmdArgs::addXmlSchemaInfo(const XmlSchemaSource& root, const String& name, const String& description)
{
    String header("\n<!--\n");
    header << description;
    if (root.xIsDoubleRooted()) {
        header << ". Config is double routed" << "\n";
        header << "... base file name: " << root.xFindGlobalCfg(true) << "\n";
        header << "... personal file name: " << root.xFindPersonalCfg(true) << "\n";
    } else {
        header << ". Config is single rooted" << "\n";
        header << "... file name: " << root.xFilePath() << "\n";
    }
    header << "Config schema: " << "\n" << "\n-->\n";
    zSchemas.push_back(SchemaEntry{name, description, root.xSchema(header)});
}

void CmdArgs::zThrowSyntax() const
{
    String text = zDescription;
    text << "\n\n" << "VIMU Library : " << build() << "\n\n";

    text << "Essential arguments are:\n";
    bool any = false;
    for (const Arg* arg : zDeclared) {
        if (arg->hasDefault())
            continue;
        String line = nameCell(*arg);
        line.leftJustify(zNameWidth);
        line << typeSuffix(arg->type());
        line.leftJustify(zDescColumn);
        line << " - " << arg->desciption() << "\n";
        text << line;
        any = true;
    }
    if (!any)
        text << "   NONE\n";

    text << "\nOptional arguments are:\n";
    any = false;
    for (const Arg* arg : zDeclared) {
        if (!arg->hasDefault())
            continue;
        String line = nameCell(*arg);
        line.leftJustify(zNameWidth);
        switch (arg->type()) {
        case Arg::Int:
            line << "= " << static_cast<const ArgVal<int>*>(arg)->defaultValue();
            break;
        case Arg::Int64:
            line << "= " << static_cast<const ArgVal<long long>*>(arg)->defaultValue();
            break;
        case Arg::Double:
            line << "= " << static_cast<const ArgVal<double>*>(arg)->defaultValue();
            break;
        case Arg::Str:
            line << '"' << static_cast<const ArgVal<String>*>(arg)->defaultValue() << '"';
            break;
        default:
            break;
        }
        line.leftJustify(zDescColumn);
        line << " - " << arg->desciption() << "\n";
        text << line;
        any = true;
    }
    if (!any)
        text << "   NONE\n";

    text << "\nConfiguration files :\n";
    for (const SchemaEntry& entry : zSchemas) {
        String line(" ");
        line << xmlDescKey << " " << entry.name;
        line.leftJustify(zDescColumn);
        line << "- " << entry.description << "\n";
        text << line;
    }
    if (zSchemas.empty())
        text << "   NONE\n";

    throw Error(Error::codeNoError, text);
}

void CmdArgs::zThrowXmlDesc(const String& name) const
{
    for (const SchemaEntry& entry : zSchemas) {
        if (entry.name.compare(name) == 0) {
            String text("\n");
            text << entry.schema;
            throw Error(Error::codeNoError, text);
        }
    }
    throw Error(Error::codeInvalidArgument, "Invalid XML config name for description") << name;
}

} // namespace Vimu
