// Command-line tables: a program describes its command line as a class derived from
// Vimu::CmdArgs whose members are typed arguments (CmdArgs::ArgVal<T>); each argument files
// itself with the table when it is built, and one parse() checks the whole line.
//
//     struct MyArgs : Vimu::CmdArgs {
//         MyArgs() : CmdArgs("Storage agent.", 18, 36) {}
//         ArgVal<int> port{*this, "-p", "--port", "port to listen on", 8080};
//         ArgVal<bool> keep{*this, nullptr, "--keep", "allow several instances", false};
//         ArgVal<Vimu::String> conf{*this, nullptr, "--conf", "configuration file"};   // essential
//     };
//
//     MyArgs args;
//     try {
//         args.parse(argc, argv);
//     } catch (const Vimu::Error& e) {
//         Vimu::printError(e, Vimu::String());   // code 0: the help text, nothing failed
//         return e.code() ? 1 : 0;
//     }
//     int port = args.port.value();
//
// Every outcome but a clean parse is a thrown Vimu::Error whose text is meant for the user;
// the help text ("-h", "--help", "-?") and the schema of a configuration file
// ("--describe_xml_conf <name>") come the same way with code 0. Long names match without
// regard to case, short names exactly; a word that matches no name goes to the one
// positional argument when the table has one.
//
// The table does not own its arguments. An argument takes itself out of its table when it
// is destroyed first, and a table that goes first lets its arguments know, so neither is
// ever reached after its end.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/strcompare.h>
#include <vimu/string.h>

#include <list>
#include <map>
#include <type_traits>
#include <vector>

namespace Vimu {

// Where the schema of a configuration record comes from, for "--describe_xml_conf". The
// XML configuration roots (single-rooted, or a global file plus a personal one) implement
// it; the table only asks for the texts it prints.
class VIMU_EXPORT XmlSchemaSource {
public:
    virtual ~XmlSchemaSource();
    // "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", the header, then the record tree in
    // schema form.
    virtual String xSchema(const String& header) const = 0;
    // A global file and a personal one (true), or one file.
    virtual bool xIsDoubleRooted() const = 0;
    // The file of a single-rooted record.
    virtual String xFilePath() const;
    // The files of a double-rooted record as found; with fallback, the default paths when
    // none is found.
    virtual String xFindGlobalCfg(bool fallback) const;
    virtual String xFindPersonalCfg(bool fallback) const;
};

class VIMU_EXPORT CmdArgs {
public:
    // The base of every argument.
    struct VIMU_EXPORT Arg {
        // The numbers are fixed: help texts and callers that read type() rely on them.
        enum Type : int { Bool = 0, Int = 1, Int64 = 2, Double = 3, Str = 4 };

        // Copies the description of the argument; the copy belongs to no table.
        Arg(const Arg& other);
        Arg& operator=(const Arg&) = delete;

        // Drops every value held.
        virtual void clear() = 0;
        // At least one value is held.
        virtual bool isSet() const = 0;
        virtual ~Arg();
        // The argument and its values as command-line text; empty when nothing is held.
        virtual String asStr() const = 0;

        Type type() const { return zType; }
        // Names keep their dashes ("--daemon", "-D"); null when the argument has none.
        const String& longName() const { return zLongName; }
        const String& shortName() const { return zShortName; }
        const String& desciption() const { return zDescription; }
        // The long name if set, else the short name if set, else null (the positional one).
        String name() const;
        // Optional arguments have a default; the others are essential.
        bool hasDefault() const { return zHasDefault; }
        bool isMultiVal() const { return zMultiValued; }
        // Neither name: the argument takes the words that match no name.
        bool isImplicit() const;

        Arg& setDescription(const String& description);
        // A multi-valued argument may be given any number of times and keeps every value.
        Arg& setMultiValued(bool on);

    protected:
        // A null character pointer gives a null name.
        Arg(Type type, const char* shortName, const char* longName, const String& description, bool hasDefault);

    private:
        friend class CmdArgs;

        Type zType;
        String zLongName;
        String zShortName;
        String zDescription;
        bool zHasDefault;
        bool zMultiValued;
        // The table that lists the argument; null once it is taken out or the table is gone.
        CmdArgs* zTable;
    };

    // A typed argument: T is bool (a flag without value word), int, long long, double or
    // Vimu::String.
    template <class T> class ArgVal : public Arg {
    public:
        // An essential argument: parse() fails without it.
        ArgVal(CmdArgs& table, const char* shortName, const char* longName, const String& description)
            : Arg(zGetType(), shortName, longName, description, false), zDefault()
        {
            table.zAdd(this);
        }
        // An optional argument with its default value.
        ArgVal(CmdArgs& table, const char* shortName, const char* longName, const String& description,
               const T& defaultValue)
            : Arg(zGetType(), shortName, longName, description, true), zDefault(defaultValue)
        {
            table.zAdd(this);
        }

        void clear() override { zValues.clear(); }
        bool isSet() const override { return !zValues.empty(); }
        String asStr() const override;
        virtual bool isMultiple() const { return zValues.size() > 1; }

        // The one value given, else the default; error 6005 when several were given, or none
        // and there is no default.
        T value() const
        {
            if (zValues.size() > 1)
                CmdArgs::zThrowMultiple(*this);
            if (zValues.empty()) {
                if (!hasDefault())
                    CmdArgs::zThrowUndefined(*this);
                return zDefault;
            }
            return zValues.front();
        }
        // Every value given, in command-line order.
        const std::vector<T>& values() const { return zValues; }
        const T& defaultValue() const { return zDefault; }

        // One more value: appended when none is held yet or the argument is multi-valued;
        // otherwise error 6005 (a named argument given twice) or the unknown-argument error
        // with the value already held (a second positional word).
        void addValue(const T& value)
        {
            if (!zValues.empty() && !isMultiVal()) {
                if (isImplicit()) {
                    const T first = zValues.front();
                    Error error(CmdArgs::errUnknownKey);
                    error << " : ";
                    error << first;
                    throw error;
                }
                CmdArgs::zThrowDefinedTwice(*this);
            }
            zValues.push_back(value);
        }

        static Type zGetType()
        {
            if constexpr (std::is_same_v<T, bool>)
                return Bool;
            else if constexpr (std::is_same_v<T, int>)
                return Int;
            else if constexpr (std::is_same_v<T, long long>)
                return Int64;
            else if constexpr (std::is_same_v<T, double>)
                return Double;
            else {
                static_assert(std::is_same_v<T, String>, "ArgVal takes bool, int, long long, double or String");
                return Str;
            }
        }

    private:
        std::vector<T> zValues;
        T zDefault;
    };

    // The word that asks for a configuration schema; the schema's name follows it.
    static constexpr const char* xmlDescKey = "--describe_xml_conf";
    // Code 6005, "Unknown argument(s). (May be incorrect case?)".
    static const Error errUnknownKey;

    // The description is printed first in the help text; a help line puts the type or the
    // default at nameWidth and the description at descriptionColumn (programs use 18, 36).
    CmdArgs(const String& description, int nameWidth, int descriptionColumn);
    virtual ~CmdArgs();
    CmdArgs(const CmdArgs&) = delete;
    CmdArgs& operator=(const CmdArgs&) = delete;

    // Checks the whole line and stores the values; the first word (the program) is skipped.
    // A table is parsed once: values and unknown words of an earlier call stay.
    void parse(const std::list<String>& words);
    void parse(int argc, char** argv);
    // Wide words are UTF-32 here.
    void parse(int argc, wchar_t** argv);
    // The words of argv as given, the program included; each is UTF-8 text.
    static std::list<String> args(int argc, char** argv);
    static std::list<String> args(int argc, wchar_t** argv);
    // Splits one command-line text into words with the quoting rules that programs started
    // from such a text expect: blanks and tabs separate, double quotes group, 2n
    // backslashes before a quote give n backslashes and a grouping quote, 2n+1 give n
    // backslashes and a literal quote, other backslashes stay; inside quotes "" gives one
    // literal quote and ends the group. The first word (the program) runs to the next
    // blank, or from an opening quote to the closing one, without backslash rules.
    static std::list<String> splitCommandLine(const String& line);

    // The values held, as one command line in declaration order (values with white space
    // in double quotes, quotes inside them as they are); defaults are never written.
    String collapseToStr() const;
    // The same values as separate words, each exactly as given: for building a command line
    // in another syntax without quoting trouble.
    std::list<String> collapseToWords() const;

    // Adds a schema entry that "--describe_xml_conf <name>" prints.
    void addXmlSchemaInfo(const XmlSchemaSource& root, const String& name, const String& description);

    // The words of the last parse that matched nothing.
    const std::list<String>& unknownWords() const { return zUnknown; }

private:
    struct SchemaEntry {
        String name;
        String description;
        String schema;
    };

    void zAdd(Arg* arg);
    // Takes the argument out of the declaration list and the name indexes; an argument that
    // is not listed is left alone.
    void zRemove(Arg* arg);
    [[noreturn]] void zThrowSyntax() const;
    [[noreturn]] void zThrowXmlDesc(const String& name) const;
    Arg* zFind(const String& word) const;

    [[noreturn]] static void zThrowMultiple(const Arg& arg);
    [[noreturn]] static void zThrowUndefined(const Arg& arg);
    [[noreturn]] static void zThrowDefinedTwice(const Arg& arg);

    friend class Daemon;

    String zDescription;
    int zNameWidth;
    int zDescColumn;
    std::map<String, Arg*> zShortNames;
    std::map<String, Arg*, CaselessCmpPredicate> zLongNames;
    std::vector<Arg*> zDeclared;
    std::list<String> zUnknown;
    std::list<SchemaEntry> zSchemas;
};

template <> VIMU_EXPORT String CmdArgs::ArgVal<bool>::asStr() const;
template <> VIMU_EXPORT String CmdArgs::ArgVal<int>::asStr() const;
template <> VIMU_EXPORT String CmdArgs::ArgVal<long long>::asStr() const;
template <> VIMU_EXPORT String CmdArgs::ArgVal<double>::asStr() const;
template <> VIMU_EXPORT String CmdArgs::ArgVal<String>::asStr() const;

} // namespace Vimu
