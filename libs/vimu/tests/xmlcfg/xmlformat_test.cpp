// The text form of configuration trees: the writer's exact output, the reader's rules,
// the schema, and files that other XML readers (Python's) accept.
#include <vimu/xmlcfg.h>

#include "support/expecterror.h"
#include "support/fdcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using Vimu::Error;
using Vimu::String;
using VimuTest::text;

using VimuTest::TempDir;

namespace {

std::string str(const String& s) { return text(s); }

struct Sub : Vimu::xmlStruct {
    Sub(Vimu::xmlContainer* parent, const String& name) : xmlStruct(parent, name), s(this, "s") {}
    Vimu::xmlString s;
};

// The record of the format's example: int32 a (default 0), structure sub with a mandatory
// string s, array items/item of int32.
struct Example : Vimu::xmlRoot {
    Example() : a(this, "a", 0), sub(this, "sub"), items(this, "items/item", false) {}
    Vimu::xmlInt a;
    Sub sub;
    Vimu::xmlArray<Vimu::xmlInt> items;
};

TEST(XmlFormat, ExampleIsWrittenByteForByte)
{
    Example e;
    e.a.xSet(5);
    e.sub.s.xSet("x<y");
    e.items.xAppend().xSet(3);
    e.items.xAppend().xSet(4);
    EXPECT_EQ(str(e.xStoreToString()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<config>\n"
              "\t<a>5</a>\n"
              "\t<sub>\n"
              "\t\t<s><![CDATA[x<y]]></s>\n"
              "\t</sub>\n"
              "\t<items>\n"
              "\t\t<item>3</item>\n"
              "\t\t<item>4</item>\n"
              "\t</items>\n"
              "</config>\n");

    Example back;
    back.xLoadFromString(e.xStoreToString());
    EXPECT_EQ(back.a.xGet(), 5);
    EXPECT_EQ(str(back.sub.s.xGet()), "x<y");
    ASSERT_EQ(back.items.xSize(), 2);
    EXPECT_EQ(back.items[1].xGet(), 4);
    EXPECT_TRUE(back == e);
}

TEST(XmlFormat, UnchangedMembersAndEmptyRecordsAreLeftOut)
{
    struct Empty : Vimu::xmlStruct {
        using xmlStruct::xmlStruct;
    };
    struct Root : Vimu::xmlRoot {
        Root() : a(this, "a", 0), empty(this, "empty"), items(this, "items/item", false) {}
        Vimu::xmlInt a;
        Empty empty;
        Vimu::xmlArray<Vimu::xmlInt> items;
    } r;
    r.xSetRootNodeName("settings");
    EXPECT_EQ(str(r.xStoreToString()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n</settings>\n");
}

TEST(XmlFormat, StoringMissingMandatoryValueFailsBeforeAnyText)
{
    Example e;
    EXPECT_VIMU_ERROR(e.xStoreToString(), 6201, "Mandatory value absent /config/sub/s");
}

// Every type through text and back.
struct AllTypes : Vimu::xmlRoot {
    AllTypes()
        : i(this, "i"), l(this, "l"), d(this, "d"), b(this, "b"), s(this, "s"), bin(this, "bin"), t(this, "t"),
          ip(this, "ip")
    {
    }
    Vimu::xmlInt i;
    Vimu::xmlInt64 l;
    Vimu::xmlDouble d;
    Vimu::xmlBool b;
    Vimu::xmlString s;
    Vimu::xmlBinary bin;
    Vimu::xmlTimeStamp t;
    Vimu::xmlIpAddrMask ip;
};

void fill(AllTypes& r, const String& s)
{
    r.i.xSet(-2147483647 - 1);
    r.l.xSet(-9223372036854775807LL - 1);
    r.d.xSet(0.1 + 0.2);
    r.b.xSet(true);
    r.s.xSet(s);
    const char bytes[] = {'\0', '\x01', '\xff', 'a', 'b'};
    r.bin.xSet(Vimu::Buffer<char, 512>(bytes, 5));
    r.t.xSet(Vimu::TimeStamp::fromISOStr("2024-02-07T09:05:03Z"));
    r.ip.xSet(Vimu::IpAddrMask::fromStr("192.168.10.0/23"));
}

TEST(XmlFormat, EveryTypeRoundTripsThroughText)
{
    const char* const texts[] = {
        "plain",
        " blanks around ",
        "tab\there, line\nfeed, quote \" amp & lt < gt >",
        "ends CDATA ]]> in the middle and ]]]]> twice",
        "carriage\rreturn\r\nand CR LF",
        "]]>",
        "\r",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
    };
    for (const char* t : texts) {
        AllTypes a;
        fill(a, String(t));
        const String written = a.xStoreToString();
        AllTypes b;
        b.xLoadFromString(written);
        EXPECT_TRUE(a == b) << t << "\n" << str(written);
        EXPECT_EQ(str(b.s.xGet()), t);
        EXPECT_EQ(b.d.xGet(), 0.1 + 0.2);
        EXPECT_EQ(b.l.xGet(), -9223372036854775807LL - 1);
        EXPECT_EQ(b.bin.xGet().length(), 5);
    }
}

TEST(XmlFormat, CDataTerminatorAndCarriageReturnAreWrittenSafely)
{
    struct R : Vimu::xmlRoot {
        R() : s(this, "s") {}
        Vimu::xmlString s;
    } r;
    r.s.xSet("a]]>b\rc");
    EXPECT_EQ(str(r.xStoreToString()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
                                       "\t<s><![CDATA[a]]]]><![CDATA[>b]]>&#13;<![CDATA[c]]></s>\n</config>\n");
}

TEST(XmlFormat, CharactersXmlCannotCarryAreRefused)
{
    struct R : Vimu::xmlRoot {
        R() : s(this, "s") {}
        Vimu::xmlString s;
    } r;
    const struct {
        String value;
        const char* message;
    } cases[] = {
        {String("bell\x07"), "xmlConfig. Value holds a character that XML cannot carry: U+0007 /config/s"},
        {String(reinterpret_cast<const unsigned char*>("a\0b"), Vimu::StrCur(3)),
         "xmlConfig. Value holds a character that XML cannot carry: U+0000 /config/s"},
        {String("\xef\xbf\xbf"), "xmlConfig. Value holds a character that XML cannot carry: U+FFFF /config/s"},
        // Bytes taken without a check are no UTF-8.
        {String(reinterpret_cast<const unsigned char*>("\xc3("), Vimu::StrCur(2)),
         "xmlConfig. Value holds a character that XML cannot carry: byte 0x28 /config/s"},
    };
    for (const auto& c : cases) {
        r.s.xSet(c.value);
        EXPECT_VIMU_ERROR(r.xStoreToString(), 6005, c.message);
    }
}

TEST(XmlFormat, ReaderRules)
{
    struct Item : Vimu::xmlStruct {
        Item(Vimu::xmlContainer* parent, const String& name) : xmlStruct(parent, name), n(this, "n", 0) {}
        Vimu::xmlInt n;
    };
    struct R : Vimu::xmlRoot {
        R() : i(this, "i", 1), s(this, "s", "def"), items(this, "items/item", false) {}
        Vimu::xmlInt i;
        Vimu::xmlString s;
        Vimu::xmlArray<Item> items;
    };
    const struct {
        const char* doc;
        int i;
        const char* s; // "<null>" for the null string
        int items;
    } cases[] = {
        // Any name for the document element; unknown elements and everything in them ignored.
        {"<whatever><x><i>5</i></x><i>2</i></whatever>", 2, "def", 0},
        // Value attribute, then text: joined in document order.
        {"<c><i Value=\"7\"/></c>", 7, "def", 0},
        {"<c><i Value=\"7\">8</i></c>", 78, "def", 0},
        // Empty elements: a string becomes null, other types keep their value.
        {"<c><i></i><s/></c>", 1, "<null>", 0},
        // An element inside a value drops the text before it.
        {"<c><i>4<b>x</b>3</i></c>", 3, "def", 0},
        {"<c><i>4<b>x</b></i></c>", 1, "def", 0},
        // The string keeps its blanks; comments are ignored.
        {"<c><s> a <!-- note --> b </s></c>", 1, " a  b ", 0},
        // Array elements of another name are ignored.
        {"<c><items><item><n>1</n></item><other/><item/></items></c>", 1, "def", 2},
        // The declared encoding does not matter: UTF-8 is read.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c><s>\xc3\xa9</s></c>", 1, "\xc3\xa9", 0},
    };
    for (const auto& c : cases) {
        R r;
        r.xLoadFromString(c.doc);
        EXPECT_EQ(r.i.xGet(), c.i) << c.doc;
        EXPECT_EQ(str(r.s.xGet()), c.s) << c.doc;
        EXPECT_EQ(r.items.xSize(), c.items) << c.doc;
    }
}

// Names are matched byte for byte, whole: a name that only begins like a member's, or that
// a member's begins like, is someone else's; names and values outside 7 bits read as well.
TEST(XmlFormat, NamesMatchWholeAndOutsideSevenBits)
{
    struct R : Vimu::xmlRoot {
        R() : i(this, "i", 1), ii(this, "ii", 2), accented(this, String("\xc3\xa9t\xc3\xa9"), "def") {}
        Vimu::xmlInt i;
        Vimu::xmlInt ii;
        Vimu::xmlString accented;
    };
    const struct {
        const char* doc;
        int i;
        int ii;
        const char* accented;
    } cases[] = {
        {"<c><iii>9</iii><ii>5</ii><i>4</i></c>", 4, 5, "def"},
        {"<c><I>9</I><\xc3\xa9t>x</\xc3\xa9t><\xc3\xa9t\xc3\xa9s>y</\xc3\xa9t\xc3\xa9s></c>", 1, 2, "def"},
        {"<c><\xc3\xa9t\xc3\xa9>\xe2\x82\xac \xf0\x9f\x98\x80</\xc3\xa9t\xc3\xa9><i>3</i></c>", 3, 2,
         "\xe2\x82\xac \xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        R r;
        r.xLoadFromString(c.doc);
        EXPECT_EQ(r.i.xGet(), c.i) << c.doc;
        EXPECT_EQ(r.ii.xGet(), c.ii) << c.doc;
        EXPECT_EQ(str(r.accented.xGet()), c.accented) << c.doc;
        // Counted as the text's own constructor counts it.
        EXPECT_TRUE(r.accented.xGet() == String(c.accented)) << c.doc;
    }
}

TEST(XmlFormat, LoadErrorsResetTheTree)
{
    struct R : Vimu::xmlRoot {
        R() : i(this, "i", 1), m(this, "m") {}
        Vimu::xmlInt i;
        Vimu::xmlInt m;
    } r;
    r.xLoadFromString("<c><i>5</i><m>1</m></c>");
    ASSERT_EQ(r.i.xGet(), 5);

    EXPECT_VIMU_ERROR(r.xLoadFromString("<c><i>x</i><m>1</m></c>"), 6203,
                      "Convert data to <int32> failed /config/i");
    EXPECT_EQ(r.i.xGet(), 1);
    EXPECT_VIMU_ERROR(r.xLoadFromString("<c><i>5</i></c>"), 6201, "Mandatory value absent /config/m");
    EXPECT_EQ(r.i.xGet(), 1);
    EXPECT_VIMU_ERROR(r.xLoadFromString("<c><i Lock=\"maybe\">5</i></c>"), 6008, "Convert to Bool failed : maybe");
    EXPECT_VIMU_ERROR(r.xLoadFromString("<c><i>5</i>\n<m>1</c>"), 6202,
                      "mismatched tag\nline: 2\n-");
    EXPECT_VIMU_ERROR(r.xLoadFromString(""), 6202, nullptr);
    EXPECT_FALSE(r.m.xIsDefined());
}

TEST(XmlFormat, FileErrorsNameTheFile)
{
    TempDir dir;
    struct R : Vimu::xmlRoot {
        R() : i(this, "i", 1) {}
        Vimu::xmlInt i;
    } r;
    const std::string path = dir.file("broken.conf");
    std::ofstream(path) << "<c><i>5</i>";
    try {
        r.xLoad(Vimu::Path(path.c_str()));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6202);
        const std::string msg = str(e.msg());
        EXPECT_EQ(msg.find("no element found\nline: 1\n" + path), 0u) << msg;
        EXPECT_NE(msg.find("file: " + path), std::string::npos) << msg;
    }
}

TEST(XmlFormat, SchemaShowsTypesDefaultsAndArrayExample)
{
    Example e;
    e.items.xAppend().xSet(9);
    EXPECT_EQ(str(e.xSchema("<!-- header -->\n")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- header -->\n"
              "<config>\n"
              "\t<a type=\"int32\"><!--0--></a>\n"
              "\t<sub>\n"
              "\t\t<s type=\"string\" />\n"
              "\t</sub>\n"
              "\t<items type=\"array\">\n"
              "\t\t<array_element_example> <!-- remove <element_example> node to use example element-->\n"
              "\n"
              "\t\t<item type=\"int32\" />\n"
              "\n"
              "\t\t</array_element_example>\n"
              "\t</items>\n"
              "</config>\n");
    // Printing the schema leaves the tree as it was.
    EXPECT_EQ(e.items.xSize(), 1);
}

// A stored file reads back whole, and Python's own XML reader sees the same values in it.
TEST(XmlFormat, FilesRoundTripAndPythonReadsThem)
{
    TempDir dir;
    AllTypes a;
    fill(a, String("x ]]> y\r\nz \"q\" & <t>\t\xe2\x82\xac"));
    const std::string path = dir.file("all.conf");
    a.xStore(Vimu::Path(path.c_str()));
    AllTypes b;
    b.xLoad(Vimu::Path(path.c_str()));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(str(b.s.xGet()), "x ]]> y\r\nz \"q\" & <t>\t\xe2\x82\xac");
    const std::string script = dir.file("read.py");
    std::ofstream(script) << "import sys, xml.etree.ElementTree as ET\n"
                             "root = ET.parse(sys.argv[1]).getroot()\n"
                             "for child in root:\n"
                             "    sys.stdout.buffer.write((child.tag + '=' + repr(child.text) + '\\n').encode())\n";
    FILE* pipe = popen((std::string(TEST_PYTHON) + " " + script + " " + path + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_EQ(output, "i='-2147483648'\n"
                      "l='-9223372036854775808'\n"
                      "d='0.300000000000000044408921'\n"
                      "b='true'\n"
                      "s='x ]]> y\\r\\nz \"q\" & <t>\\t€'\n"
                      "bin='AAH/YWI='\n"
                      "t='2024-02-07T09:05:03Z'\n"
                      "ip='192.168.10.0/23'\n");
}

} // namespace
