// Command-line tables: help and schema texts, parsing and its errors, registration,
// collapsing values back into a command line, and the command-line splitter.
#include <vimu/cmdline.h>
#include <vimu/vimu.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Vimu::CmdArgs;
using Vimu::Error;
using Vimu::String;
using VimuTest::text;

namespace {

std::list<String> words(std::initializer_list<const char*> list)
{
    std::list<String> result;
    for (const char* word : list)
        result.push_back(String(word));
    return result;
}

std::vector<std::string> texts(const std::list<String>& list)
{
    std::vector<std::string> result;
    for (const String& s : list)
        result.push_back(text(s));
    return result;
}

// The text of the Error that parse throws; fails the test when it does not throw.
Error parseError(CmdArgs& table, std::initializer_list<const char*> line)
{
    try {
        table.parse(words(line));
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "parse did not throw";
    return Error(-1);
}

// A configuration record as the XML configuration roots describe themselves.
class FakeSchema : public Vimu::XmlSchemaSource {
public:
    explicit FakeSchema(bool doubleRooted) : zDouble(doubleRooted) {}
    String xSchema(const String& header) const override
    {
        String schema("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        schema << header << "<root/>\n";
        return schema;
    }
    bool xIsDoubleRooted() const override { return zDouble; }
    String xFilePath() const override { return String("/etc/app.conf"); }
    String xFindGlobalCfg(bool fallback) const override
    {
        return fallback ? String("/etc/app/global.conf") : String();
    }
    String xFindPersonalCfg(bool fallback) const override
    {
        return fallback ? String("/home/u/.config/app/personal.conf") : String();
    }

private:
    bool zDouble;
};

// Every kind of argument, in the order the help text lists them.
struct FullTable : CmdArgs {
    FullTable() : CmdArgs(String("Test program."), 18, 36)
    {
        addXmlSchemaInfo(single, String("main"), String("Main configuration"));
        addXmlSchemaInfo(twofold, String("user"), String("User settings"));
    }
    FakeSchema single{false};
    FakeSchema twofold{true};
    ArgVal<String> conf{*this, "-c", "--conf", "configuration file"};
    ArgVal<int> port{*this, "-p", "--port", "port", 8080};
    ArgVal<bool> keep{*this, "-k", "--keep", "allow several", false};
    ArgVal<int> longOne{*this, nullptr, "--a-very-long-option-name", "long"};
    ArgVal<double> ratio{*this, nullptr, "--ratio", "ratio", 0.5};
    ArgVal<long long> big{*this, nullptr, "--big", "big", 5000000000LL};
    ArgVal<String> name{*this, nullptr, "--name", "name", String("x y")};
    ArgVal<String> file{*this, nullptr, nullptr, "input file"};
};

// Optional named arguments only, no positional one.
struct SmallTable : CmdArgs {
    SmallTable() : CmdArgs(String("Small."), 18, 36) {}
    ArgVal<int> port{*this, "-p", "--port", "port", 8080};
    ArgVal<bool> keep{*this, nullptr, "--keep", "keep", false};
    ArgVal<String> name{*this, nullptr, "--name", "name", String()};
    ArgVal<long long> count{*this, nullptr, "--count", "count", 0LL};
    ArgVal<double> ratio{*this, nullptr, "--ratio", "ratio", 1.0};
};

std::string helpHead(const char* description)
{
    return std::string(description) + "\n\nVIMU Library : " + Vimu::build() + "\n\n";
}

} // namespace

TEST(CmdArgs, HelpTextListsEveryKindOfArgumentInColumns)
{
    FullTable table;
    const Error help = parseError(table, {"prog", "--help"});
    EXPECT_EQ(help.code(), 0);
    const std::string expected = helpHead("Test program.")
                                 + "Essential arguments are:\n"
                                   " -c, --conf       : str              - configuration file\n"
                                   " --a-very-long-option-name : int     - long\n"
                                   "  <implicit>      : str              - input file\n"
                                   "\n"
                                   "Optional arguments are:\n"
                                   " -p, --port       = 8080             - port\n"
                                   " -k, --keep                          - allow several\n"
                                   " --ratio          = 0.5              - ratio\n"
                                   " --big            = 5000000000       - big\n"
                                   " --name           \"x y\"              - name\n"
                                   "\n"
                                   "Configuration files :\n"
                                   " --describe_xml_conf main           - Main configuration\n"
                                   " --describe_xml_conf user           - User settings\n";
    EXPECT_EQ(text(help.msg()), expected);
}

TEST(CmdArgs, HelpWithoutOptionalArgumentsOrSchemasSaysNone)
{
    struct Table : CmdArgs {
        Table() : CmdArgs(String("One."), 18, 36) {}
        ArgVal<int> level{*this, "-l", nullptr, "level"};
    } table;
    const Error help = parseError(table, {"prog", "-h"});
    EXPECT_EQ(help.code(), 0);
    EXPECT_EQ(text(help.msg()), helpHead("One.")
                                    + "Essential arguments are:\n"
                                      " -l               : int              - level\n"
                                      "\n"
                                      "Optional arguments are:\n"
                                      "   NONE\n"
                                      "\n"
                                      "Configuration files :\n"
                                      "   NONE\n");
}

TEST(CmdArgs, HelpComesBeforeEveryOtherCheck)
{
    // Unknown words and missing essentials are only looked at after the last word.
    FullTable table;
    for (auto line : {words({"prog", "--bogus", "-?"}), words({"prog", "-h", "--port"}),
                      words({"prog", "--describe_xml_conf"})}) {
        try {
            table.parse(line);
            ADD_FAILURE() << "no help";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 0);
            EXPECT_EQ(text(e.msg()).rfind("Test program.\n", 0), 0u);
        }
    }

    // An argument of the table's own named "-h" is never reached.
    struct Shadow : CmdArgs {
        Shadow() : CmdArgs(String("Shadow."), 18, 36) {}
        ArgVal<bool> h{*this, "-h", nullptr, "hidden", false};
    } shadow;
    EXPECT_VIMU_ERROR(shadow.parse(words({"prog", "-h"})), 0, nullptr);
    EXPECT_FALSE(shadow.h.isSet());
}

TEST(CmdArgs, SchemaDescriptionsOfSingleAndDoubleRoots)
{
    FullTable table;
    const Error single = parseError(table, {"prog", "--describe_xml_conf", "main"});
    EXPECT_EQ(single.code(), 0);
    EXPECT_EQ(text(single.msg()), "\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "\n<!--\nMain configuration. Config is single rooted\n"
                                  "... file name: /etc/app.conf\n"
                                  "Config schema: \n"
                                  "\n-->\n<root/>\n");

    const Error twofold = parseError(table, {"prog", "--describe_xml_conf", "user"});
    EXPECT_EQ(twofold.code(), 0);
    EXPECT_EQ(text(twofold.msg()), "\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "\n<!--\nUser settings. Config is double routed\n"
                                   "... base file name: /etc/app/global.conf\n"
                                   "... personal file name: /home/u/.config/app/personal.conf\n"
                                   "Config schema: \n"
                                   "\n-->\n<root/>\n");

    // Schema names match case-sensitively.
    const Error unknown = parseError(table, {"prog", "--describe_xml_conf", "MAIN"});
    EXPECT_EQ(unknown.code(), 6005);
    EXPECT_EQ(text(unknown.msg()), "Invalid XML config name for description : MAIN");
}

TEST(CmdArgs, ParsesNamesFlagsNumbersAndThePositionalWord)
{
    FullTable table;
    table.parse(words({"prog", "--CONF", "a.conf", "-p", "81", "-k", "--a-very-long-option-name", " 7 ", "--Ratio",
                       "2.5", "--big", "-5000000000", "--port=80"}));
    EXPECT_EQ(text(table.conf.value()), "a.conf");
    EXPECT_EQ(table.port.value(), 81);
    EXPECT_TRUE(table.keep.value());
    EXPECT_EQ(table.longOne.value(), 7);
    EXPECT_DOUBLE_EQ(table.ratio.value(), 2.5);
    EXPECT_EQ(table.big.value(), -5000000000LL);
    // A word that matches no name, dashes or not, is the positional value.
    EXPECT_EQ(text(table.file.value()), "--port=80");
    // Left at its default: nothing held, the default read.
    EXPECT_FALSE(table.name.isSet());
    EXPECT_EQ(text(table.name.value()), "x y");
    EXPECT_TRUE(table.unknownWords().empty());
}

TEST(CmdArgs, ProgramNameAloneParsesWhenEverythingHasADefault)
{
    SmallTable table;
    table.parse(words({"prog"}));
    EXPECT_EQ(table.port.value(), 8080);
    EXPECT_FALSE(table.keep.value());
    EXPECT_TRUE(table.name.value().isNull());
    table.parse(std::list<String>());
}

TEST(CmdArgs, ParseErrors)
{
    struct Case {
        std::initializer_list<const char*> line;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {{"prog", ""}, 6010, "Conversion failed"},
        {{"prog", "--port"}, 6005, "Data field is omit. Key --port"},
        {{"prog", "-p", "eighty"}, 6010, ". Trying to assign :  -p = <eighty>"},
        // The word as typed; placeholders in it are not filled in.
        {{"prog", "--PORT", "x%1"}, 6010, ". Trying to assign :  --PORT = <x%1>"},
        {{"prog", "--count", "1.5"}, 6010, ". Trying to assign :  --count = <1.5>"},
        {{"prog", "--ratio", "fast"}, 6010, ". Trying to assign :  --ratio = <fast>"},
        {{"prog", "--keep", "--KEEP"}, 6005, "Key has been defined twice. Key --keep"},
        {{"prog", "-p", "1", "--port", "2"}, 6005, "Key has been defined twice. Key --port"},
        // Short names match exactly, long names in any case; a value must be the next word.
        {{"prog", "-P", "--port=80", "--Keep"}, 6005, "Unknown argument(s). (May be incorrect case?) '-P' '--port=80'"},
        {{"prog", "--describe_xml_conf", "main"}, 6005, "Invalid XML config name for description : main"},
    };
    for (const Case& c : cases) {
        SmallTable table;
        const Error error = parseError(table, c.line);
        EXPECT_EQ(error.code(), c.code) << c.text;
        EXPECT_EQ(text(error.msg()), c.text);
    }

    // A value that does not convert is stored all the same (as 0) before the error.
    SmallTable table;
    parseError(table, {"prog", "--port", "x"});
    EXPECT_EQ(table.port.values(), std::vector<int>{0});
}

TEST(CmdArgs, MissingEssentialsAreNamedInDeclarationOrder)
{
    struct Table : CmdArgs {
        Table() : CmdArgs(String("E."), 18, 36) {}
        ArgVal<String> conf{*this, "-c", "--conf", "conf"};
        ArgVal<int> level{*this, "-l", nullptr, "level"};
        ArgVal<bool> keep{*this, nullptr, "--keep", "keep", false};
        ArgVal<String> file{*this, nullptr, nullptr, "file"};
    };
    Table all;
    const Error error = parseError(all, {"prog", "--keep"});
    EXPECT_EQ(error.code(), 6005);
    EXPECT_EQ(text(error.msg()), "Essential argument(s) has not defined : --conf -l <implicit>");

    Table some;
    const Error one = parseError(some, {"prog", "-c", "x", "in"});
    EXPECT_EQ(text(one.msg()), "Essential argument(s) has not defined : -l");
}

TEST(CmdArgs, SecondPositionalWordIsRefusedWithTheFirstValue)
{
    struct Strings : CmdArgs {
        Strings() : CmdArgs(String("P."), 18, 36) {}
        ArgVal<String> file{*this, nullptr, nullptr, "file", String()};
    } strings;
    const Error error = parseError(strings, {"prog", "a", "b"});
    EXPECT_EQ(error.code(), 6005);
    EXPECT_EQ(text(error.msg()), "Unknown argument(s). (May be incorrect case?): a");

    struct Numbers : CmdArgs {
        Numbers() : CmdArgs(String("P."), 18, 36) {}
        ArgVal<int> n{*this, nullptr, nullptr, "n", 0};
    } numbers;
    EXPECT_VIMU_ERROR(numbers.parse(words({"prog", "1", "2"})), 6005, "Unknown argument(s). (May be incorrect case?): 1");

    // Multi-valued, the positional argument takes every free word.
    Strings many;
    many.file.setMultiValued(true);
    many.parse(words({"prog", "a", "b"}));
    EXPECT_EQ(many.file.values().size(), 2u);
    EXPECT_VIMU_ERROR(many.file.value(), 6005, "Value has multiple values");
}

TEST(CmdArgs, ValueOfMissingOrRepeatedArguments)
{
    struct Table : CmdArgs {
        Table() : CmdArgs(String("V."), 18, 36) {}
        ArgVal<int> n{*this, nullptr, "--n", "n"};
    } table;
    EXPECT_VIMU_ERROR(table.n.value(), 6005, "Value has not been defined --n");
    table.n.setMultiValued(true);
    table.parse(words({"prog", "--n", "1", "--N", "2"}));
    EXPECT_TRUE(table.n.isMultiple());
    EXPECT_VIMU_ERROR(table.n.value(), 6005, "Value has multiple values --n");
    table.n.clear();
    EXPECT_FALSE(table.n.isSet());
}

TEST(CmdArgs, RegistrationConflicts)
{
    struct Case {
        const char* firstShort;
        const char* firstLong;
        const char* secondShort;
        const char* secondLong;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, "--keep", nullptr, "--KEEP", "argument's long name is duplicated --KEEP"},
        {nullptr, "-v", "-V", "--verbose", "argument's short name conflicted with long name -V"},
        {"-v", nullptr, "-v", "--other", "argument's short name is duplicated -v"},
        {"-x", nullptr, "-y", "-x", "argument's long name conflicted with short name -x"},
        {nullptr, nullptr, nullptr, nullptr, "argument's long name is duplicated"},
        // One argument whose two names differ only in case.
        {"-q", "--quiet", "-a", "-A", "argument's short name conflicted with long name -a"},
    };
    for (const Case& c : cases) {
        CmdArgs table(String("R."), 18, 36);
        CmdArgs::ArgVal<bool> first(table, c.firstShort, c.firstLong, "first", false);
        try {
            CmdArgs::ArgVal<bool> second(table, c.secondShort, c.secondLong, "second", false);
            ADD_FAILURE() << "registered: " << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 6005);
            EXPECT_EQ(text(e.msg()), c.text);
        }
        // The refused argument left nothing behind: its names are free and the table only
        // knows the first one.
        CmdArgs::ArgVal<String> probe(table, nullptr, "--probe", "probe", String());
        const char* firstWord = c.firstLong ? c.firstLong : c.firstShort ? c.firstShort : "free";
        table.parse(words({"prog", firstWord}));
        EXPECT_TRUE(first.value());
        EXPECT_EQ(text(table.collapseToStr()), c.firstLong || c.firstShort ? firstWord : "");
    }
}

TEST(CmdArgs, ArgumentsAndTablesMayGoInEitherOrder)
{
    CmdArgs table(String("L."), 18, 36);
    {
        CmdArgs::ArgVal<int> gone(table, nullptr, "--gone", "gone", 1);
    }
    // Its name is free again and the help text does not reach it.
    CmdArgs::ArgVal<int> again(table, nullptr, "--gone", "again", 2);
    EXPECT_VIMU_ERROR(table.parse(words({"prog", "-h"})), 0, nullptr);

    auto outliving = std::make_unique<CmdArgs::ArgVal<bool>>(*std::make_unique<CmdArgs>(String("T."), 18, 36),
                                                             nullptr, "--flag", "flag", false);
    outliving.reset();
}

TEST(CmdArgs, ArgumentTexts)
{
    struct Table : CmdArgs {
        Table() : CmdArgs(String("A."), 18, 36) {}
        ArgVal<bool> keep{*this, nullptr, "--keep", "keep", false};
        ArgVal<int> n{*this, "-n", nullptr, "n", 0};
        ArgVal<long long> big{*this, nullptr, "--big", "big", 0LL};
        ArgVal<double> ratio{*this, nullptr, "--ratio", "ratio", 0.0};
        ArgVal<String> name{*this, nullptr, "--name", "name", String("default")};
        ArgVal<int> free{*this, nullptr, nullptr, "free", 0};
    };
    Table table;
    table.n.setMultiValued(true);
    table.free.setMultiValued(true);
    table.parse(words({"prog", "-n", "1", "--keep", "3", "-n", "2", "4", "--big", "5000000000", "--ratio",
                       "0.0000001", "--name", "x y"}));
    EXPECT_EQ(text(table.keep.asStr()), "--keep");
    EXPECT_EQ(text(table.n.asStr()), "-n 1 -n 2");
    EXPECT_EQ(text(table.free.asStr()), "3  4");
    EXPECT_EQ(text(table.big.asStr()), "--big 5000000000");
    EXPECT_EQ(text(table.ratio.asStr()), "--ratio 1e-07");
    EXPECT_EQ(text(table.name.asStr()), "--name \"x y\"");
    EXPECT_EQ(text(table.collapseToStr()), "--keep -n 1 -n 2 --big 5000000000 --ratio 1e-07 --name \"x y\" 3  4");

    // Defaults are never written; nothing held gives nothing.
    Table none;
    none.parse(words({"prog"}));
    EXPECT_EQ(text(none.name.asStr()), "");
    EXPECT_EQ(text(none.collapseToStr()), "");
    EXPECT_TRUE(none.collapseToWords().empty());

    // A flag held twice has no single text.
    Table twice;
    twice.keep.setMultiValued(true);
    twice.parse(words({"prog", "--keep", "--keep"}));
    EXPECT_VIMU_ERROR(twice.collapseToStr(), 6005, "Value has multiple values --keep");
}

TEST(CmdArgs, CollapseToWordsKeepsEveryValueExactlyAsGiven)
{
    SmallTable table;
    table.parse(words({"prog", "--name", "a \"b\" $c", "--keep", "--PORT", "80", "--ratio", "2.5"}));
    EXPECT_EQ(texts(table.collapseToWords()),
              (std::vector<std::string>{"--port", "80", "--keep", "--name", "a \"b\" $c", "--ratio", "2.5"}));

    SmallTable empty;
    empty.parse(words({"prog", "--name", ""}));
    EXPECT_EQ(texts(empty.collapseToWords()), (std::vector<std::string>{"--name", ""}));
}

TEST(CmdArgs, ArgsTakesArgvAsGiven)
{
    char prog[] = "prog", flag[] = "--name", value[] = "\xC3\xBC x";
    char* argv[] = {prog, flag, value, nullptr};
    EXPECT_EQ(texts(CmdArgs::args(3, argv)), (std::vector<std::string>{"prog", "--name", "\xC3\xBC x"}));

    wchar_t wprog[] = L"prog", wvalue[] = L"\u00FC";
    wchar_t* wargv[] = {wprog, wvalue, nullptr};
    EXPECT_EQ(texts(CmdArgs::args(2, wargv)), (std::vector<std::string>{"prog", "\xC3\xBC"}));

    SmallTable table;
    table.parse(3, argv);
    EXPECT_EQ(text(table.name.value()), "\xC3\xBC x");
}

TEST(CmdArgs, SplitCommandLine)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"prog \"a b c\" d e", {"prog", "a b c", "d", "e"}},
        {"prog \"ab\\\"c\" \"\\\\\" d", {"prog", "ab\"c", "\\", "d"}},
        {"prog a\\\\\\b d\"e f\"g h", {"prog", "a\\\\\\b", "de fg", "h"}},
        {"prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
        {"prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
        // Inside quotes, "" is one quote and ends the group.
        {"prog a\"b\"\" c d", {"prog", "ab\"", "c", "d"}},
        // The program's own word takes no backslash rules.
        {"\"C:\\Program Files\\x.exe\" -p\t1", {"C:\\Program Files\\x.exe", "-p", "1"}},
        {"C:\\a\\\"b c", {"C:\\a\\\"b", "c"}},
        {"prog \"\"", {"prog", ""}},
        {"prog   ", {"prog"}},
        {"prog a\\", {"prog", "a\\"}},
        {"prog \"open end", {"prog", "open end"}},
        {"prog \"\xC3\xBC x\"", {"prog", "\xC3\xBC x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(CmdArgs::splitCommandLine(String(c.line))), c.words) << c.line;
    EXPECT_TRUE(CmdArgs::splitCommandLine(String()).empty());
}
