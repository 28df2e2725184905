// XML-RPC messages: the writers' texts byte for byte, the readers' rules and failures, round
// trips through both, and both directions against Python's xmlrpc.client.
#include <vimu/binbase.h>
#include <vimu/table.h>
#include <vimu/xmlrpcmsg.h>

#include "support/expecterror.h"
#include "support/scopedtz.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Vimu;
using namespace Vimu::XmlRpc;

namespace {

Buffer<char, 1024> bytes(const std::string& text) { return Buffer<char, 1024>(text.data(), static_cast<int>(text.size())); }

Buffer<char, 1024> bytes(const String& text) { return bytes(VimuTest::text(text)); }

std::string str(const String& s) { return VimuTest::text(s); }

RequestParser call(const std::string& text) { return RequestParser(bytes(text)); }

RequestParser callWith(const std::string& params)
{
    return call("<methodCall><methodName>m</methodName><params>" + params + "</params></methodCall>");
}

TimeStamp utcStamp(int y, int mo, int d, int h, int mi, int s)
{
    return TimeStamp(DateTime(Date(y, static_cast<Date::Month>(mo), d), Time(h, mi, s)), true);
}

const char* const kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kTableHead = std::string(kHead) + "<methodResponse>\n\t<params><param>\n\t\t<value><array><data>\n";
const std::string kTableTail = "\t\t</data></array></value>\n\t</param></params>\n</methodResponse>";

std::string row(const std::string& cells) { return "\t\t\t <value><array><data> " + cells + " </data></array></value>\n"; }

// Python's xmlrpc.client as the peer; its output, or a test failure.
std::string runPeer(const std::string& mode, const std::string& input = std::string())
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vimu-xmlrpc-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        ADD_FAILURE() << "mkstemp failed";
        return {};
    }
    const bool written = ::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(fd);
    std::string output;
    if (!written) {
        ADD_FAILURE() << "could not write the peer's input";
    } else {
        const std::string command = std::string("'") + TEST_PYTHON + "' '" + TEST_SOURCE_DIR
                                    + "/support/xmlrpc_peer.py' " + mode + " < '" + path + "'";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buf[65536];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
                output.append(buf, n);
            EXPECT_EQ(pclose(pipe), 0) << "peer " << mode << " failed on:\n" << input;
        } else {
            ADD_FAILURE() << "popen failed";
        }
    }
    unlink(path.c_str());
    return output;
}

} // namespace

// ---- Writing ----

TEST(XmlRpcWrite, TextsAreByteExact)
{
    VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
    const unsigned char raw[] = {0x00, 0x01, 0x02, 0xFE, 0xFF};
    Table table("id, name");
    table.push_back(Table::RowRef(new Table::Row{Variant(1), Variant("x")}));
    table.push_back(Table::RowRef(new Table::Row{Variant(2), Variant("y&z")}));
    TableRef noNames(new Table);

    struct Case {
        const char* what;
        String written;
        std::string expected;
    };
    const Case cases[] = {
        {"four values", RequestParser::requset("m", {Variant(7), Variant(7LL), Variant("a<b"), Variant()}),
         std::string(kHead) + "<methodCall><methodName>m</methodName>\n<params>\n"
             "<param> <value><i4>7</i4></value> </param><param> <value><int>7</int></value> </param>"
             "<param> <value><string>a&lt;b</string></value> </param><param><nil/></param></params>\n</methodCall>"},
        {"no values", RequestParser::requset("ping", {}),
         std::string(kHead) + "<methodCall><methodName>ping</methodName>\n<params>\n</params>\n</methodCall>"},
        {"other types",
         RequestParser::requset("m", {Variant(true), Variant(false), Variant(3.14159265), Variant(-1e300),
                                      Variant(Variant::ByteArray(reinterpret_cast<const char*>(raw), 5)),
                                      Variant(utcStamp(2024, 2, 7, 9, 5, 3)), Variant(String("\"q\" 'a' ]]>"))}),
         std::string(kHead) + "<methodCall><methodName>m</methodName>\n<params>\n"
             "<param> <value><boolean>true</boolean></value> </param>"
             "<param> <value><boolean>false</boolean></value> </param>"
             "<param> <value><double>3.14159</double></value> </param>"
             "<param> <value><double>-1e+300</double></value> </param>"
             "<param> <value><string>AAEC_v8~</string></value> </param>"
             "<param> <value><dateTime.iso8601>2024-02-07T09:05:03</dateTime.iso8601></value> </param>"
             "<param> <value><string>\"q\" 'a' ]]&gt;</string></value> </param>"
             "</params>\n</methodCall>"},
        // A method name is text like any other and is escaped.
        {"markup in the method name", RequestParser::requset("a<b&c", {}),
         std::string(kHead) + "<methodCall><methodName>a&lt;b&amp;c</methodName>\n<params>\n</params>\n</methodCall>"},
        // Typed nulls have no text their element could carry; empty texts and bytes do.
        {"typed nulls",
         RequestParser::requset("m", {Variant(Variant::tpInt64), Variant(Variant::tpBool), Variant(Variant::tpDouble),
                                      Variant(Variant::tpTimeStamp), Variant(TimeStamp()), Variant(String()),
                                      Variant(Variant::tpByteArray)}),
         std::string(kHead) + "<methodCall><methodName>m</methodName>\n<params>\n"
             "<param><nil/></param><param><nil/></param><param><nil/></param><param><nil/></param>"
             "<param><nil/></param><param> <value><string></string></value> </param>"
             "<param> <value><string></string></value> </param></params>\n</methodCall>"},
        {"table", ResponseParser::replyTable(table),
         kTableHead + row(" <value><string>id</string></value>  <value><string>name</string></value> ")
             + row(" <value><i4>1</i4></value>  <value><string>x</string></value> ")
             + row(" <value><i4>2</i4></value>  <value><string>y&amp;z</string></value> ") + kTableTail},
        {"table without columns or rows", ResponseParser::replyTable(Table()), kTableHead + kTableTail},
        {"protocol names of an empty reference", ResponseParser::replyTable(TableRef(), {"a<b", "c"}),
         kTableHead + row(" <value><string>a&lt;b</string></value>  <value><string>c</string></value> ")
             + kTableTail},
        {"protocol names of a table without names", ResponseParser::replyTable(noNames, {"n"}),
         kTableHead + row(" <value><string>n</string></value> ") + kTableTail},
        {"own names that match the protocol", ResponseParser::replyTable(TableRef(new Table(table)), {"id", "name"}),
         str(ResponseParser::replyTable(table))},
        {"own names without protocol", ResponseParser::replyTable(TableRef(new Table(table)), {}),
         str(ResponseParser::replyTable(table))},
        {"fault", ResponseParser::replyError(Error(6005, "x & y")),
         std::string(kHead)
             + "<methodResponse>\n  <fault>\n\t <value>\n\t   <struct>\n\t\t <member>\n\t\t   <name>faultCode</name>\n"
               "\t\t   <value><int>6005</int></value>\n\t\t </member>\n\t\t <member>\n\t\t   <name>faultString</name>\n"
               "\t\t   <value><string>x &amp; y</string></value>\n\t\t </member>\n\t   </struct>\n\t </value>\n"
               "  </fault>\n</methodResponse>"},
        {"fault with a negative code and no text", ResponseParser::replyError(Error(-3)),
         std::string(kHead)
             + "<methodResponse>\n  <fault>\n\t <value>\n\t   <struct>\n\t\t <member>\n\t\t   <name>faultCode</name>\n"
               "\t\t   <value><int>-3</int></value>\n\t\t </member>\n\t\t <member>\n\t\t   <name>faultString</name>\n"
               "\t\t   <value><string></string></value>\n\t\t </member>\n\t   </struct>\n\t </value>\n"
               "  </fault>\n</methodResponse>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(c.written), c.expected) << c.what;
    // The fault template is 331 characters: "6005" stands for "$CODE$" and "x &amp; y" for "$STR$".
    EXPECT_EQ(ResponseParser::replyError(Error(6005, "x & y")).size().bytes(), 331 - 6 + 4 - 5 + 9);
}

TEST(XmlRpcWrite, UnwritableValuesAndTablesFail)
{
    for (const Variant& v : {Variant(1.5f), Variant(Variant::StringList{"a"}), Variant(Date(2024, Date::May, 1)),
                             Variant(Time(1, 2, 3))})
        EXPECT_VIMU_ERROR(RequestParser::requset("m", {Variant(1), v}), 6008,
                          "Can't convert Vimu::Variant to RPC-XML type");

    Table rowsOnly;
    rowsOnly.push_back(Table::RowRef(new Table::Row{Variant(1)}));
    EXPECT_VIMU_ERROR(ResponseParser::replyTable(rowsOnly), 6008, "table(): table.columns must be defined");
    EXPECT_VIMU_ERROR(ResponseParser::replyTable(TableRef(new Table(rowsOnly)), {}), 6008,
                      "table(): columns must be defined");

    const TableRef named(new Table("a, b"));
    for (const std::vector<String>& protocol : std::vector<std::vector<String>>{{"a"}, {"a", "B"}, {"b", "a"}, {"a", "b", "c"}})
        EXPECT_VIMU_ERROR(ResponseParser::replyTable(named, protocol), 6008,
                          "returning table columns differs from protocol");

    Table floats("f");
    floats.push_back(Table::RowRef(new Table::Row{Variant(1.0f)}));
    EXPECT_VIMU_ERROR(ResponseParser::replyTable(floats), 6008, "Can't convert Vimu::Variant to RPC-XML type");
}

// A table without names of its own goes out under the protocol's names, with as many cells
// of each row as there are names; a row that falls short is refused.
TEST(XmlRpcWrite, NamelessTableUsesTheProtocolNames)
{
    TableRef t(new Table);
    t->push_back(Table::RowRef(new Table::Row{Variant(1), Variant("x"), Variant(9)}));
    const ResponseParser back(bytes(ResponseParser::replyTable(t, {"id", "name"})));
    const TableRef rows = back.responseTable();
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows[0][0].asInt64(), 1);
    EXPECT_EQ(str(rows[0][1].asString()), "x");

    EXPECT_VIMU_ERROR(ResponseParser::replyTable(t, {"a", "b", "c", "d"}), 6008, "row is inconsistent with table");
}

// ---- Round trips ----

TEST(XmlRpcRoundTrip, EveryValueTypeThroughACall)
{
    // Date-times are written in UTC and must come back as the same instant in any zone.
    VimuTest::ScopedTZ zone(VimuTest::kZoneEST);
    const char raw[] = "\x00\x01<>&\xff";
    const TimeStamp when = utcStamp(2024, 7, 1, 23, 59, 58);
    const String text = String::fromUtf8("a<b & c>d \"q\" \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ]]>");
    const std::vector<Variant> values = {Variant(true), Variant(false), Variant(-2147483647), Variant(9223372036854775807LL),
                                         Variant(-4.25), Variant(123456789.0), Variant(text), Variant(String("")),
                                         Variant(Variant::ByteArray(raw, 7)), Variant(when), Variant(),
                                         Variant(Variant::tpInt32), Variant(String())};
    const RequestParser back(bytes(RequestParser::requset("do.it", values)));
    EXPECT_EQ(str(back.method()), "do.it");
    const Array& p = back.params();
    ASSERT_EQ(p.size(), static_cast<int>(values.size()));

    struct Expect {
        Variant::Type type;
        std::string text;
    };
    const Expect expected[] = {
        {Variant::tpBool, "true"},
        {Variant::tpBool, "false"},
        {Variant::tpInt64, "-2147483647"},
        {Variant::tpInt64, "9223372036854775807"},
        {Variant::tpDouble, "-4.25"},
        // Six significant digits travel.
        {Variant::tpDouble, "1.23457e+08"},
        {Variant::tpString, str(text)},
        {Variant::tpString, ""},
        // Bytes travel as their Base64Alt text.
        {Variant::tpString, str(binExport(Base64Alt, raw, 7))},
        {Variant::tpTimeStamp, ""},
        // Nulls keep their places.
        {Variant::tpNone, "<null>"},
        {Variant::tpNone, "<null>"},
        {Variant::tpString, ""},
    };
    for (int i = 0; i < p.size(); ++i) {
        const Variant v = p[i].scalarValue();
        EXPECT_EQ(v.type(), expected[i].type) << i;
        if (expected[i].type != Variant::tpTimeStamp) {
            EXPECT_EQ(str(v.asString()), expected[i].text) << i;
        }
    }
    EXPECT_EQ(p[9].scalarValue().asTimeStamp(), when);
    EXPECT_TRUE(p[10].scalarValue().isNull());
    EXPECT_FALSE(p[12].scalarValue().isNull()); // a null text reads back as the empty text
}

TEST(XmlRpcRoundTrip, TableThroughAReply)
{
    VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
    const char raw[] = "\x01\x02\x03";
    const TimeStamp when = utcStamp(2024, 2, 7, 9, 5, 3);
    Table t("id, name, ratio, data, when, none");
    t.push_back(Table::RowRef(new Table::Row{Variant(1), Variant("a<b"), Variant(3.14159265),
                                             Variant(Variant::ByteArray(raw, 3)), Variant(when), Variant()}));
    t.push_back(Table::RowRef(new Table::Row{Variant(2LL), Variant(Variant::tpString), Variant(Variant::tpDouble),
                                             Variant(Variant::tpByteArray), Variant(Variant::tpTimeStamp),
                                             Variant(Variant::tpInt32)}));
    const ResponseParser reply(bytes(ResponseParser::replyTable(t)));
    EXPECT_EQ(reply.status().code(), 0);
    const TableRef back = reply.responseTable();
    ASSERT_EQ(back->columns().size(), t.columns().size());
    for (std::size_t c = 0; c < t.columns().size(); ++c)
        EXPECT_EQ(str(back->columns()[c]), str(t.columns()[c]));
    ASSERT_EQ(back->size(), 2);

    const Table::Row& first = back->row(0);
    EXPECT_EQ(first[0].type(), Variant::tpInt64);
    EXPECT_EQ(first[0].asInt64(), 1);
    EXPECT_EQ(str(first[1].asString()), "a<b");
    EXPECT_EQ(first[2].asDouble(), 3.14159);
    EXPECT_EQ(str(first[3].asString()), str(binExport(Base64Alt, raw, 3)));
    // The same instant, not shifted by the zone.
    EXPECT_EQ(first[4].asTimeStamp(), when);
    EXPECT_TRUE(first[5].isNull());

    // Null cells keep their columns.
    const Table::Row& second = back->row(1);
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(second[0].asInt64(), 2);
    EXPECT_EQ(str(second[1].asString()), "");
    EXPECT_TRUE(second[2].isNull());
    EXPECT_EQ(str(second[3].asString()), "");
    EXPECT_TRUE(second[4].isNull());
    EXPECT_TRUE(second[5].isNull());
}

TEST(XmlRpcRoundTrip, FaultThroughAReply)
{
    const ResponseParser fault(bytes(ResponseParser::replyError(Error(6005, "x & y <z>"))));
    EXPECT_EQ(fault.status().code(), 6005);
    EXPECT_EQ(str(fault.status().msg()), "x & y <z>");
    EXPECT_EQ(fault.params().size(), 0);
}

// ---- Reading ----

TEST(XmlRpcRead, CallShapes)
{
    const RequestParser ping = call("<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>ping</methodName>\n</methodCall>");
    EXPECT_EQ(str(ping.method()), "ping");
    EXPECT_EQ(ping.params().size(), 0);

    // An untyped value is no value, so the next one moves up; an unknown element and all
    // inside it are skipped.
    const RequestParser p = callWith("<param><value>abc</value></param>"
                                     "<param><value><i8><array><data><value>1</value></data></array></i8></value></param>"
                                     "<param><value><int>12</int></value></param>"
                                     "<param><value><i4> 12 </i4></value></param>");
    ASSERT_EQ(p.params().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.params()[i].scalarValue().type(), Variant::tpInt64);
        EXPECT_EQ(p.params()[i].scalarValue().asInt64(), 12);
    }

    // A method name of a response is ignored; a fault of a call is dropped.
    const RequestParser withFault = call("<methodCall><methodName>m</methodName><fault><value><int>1</int></value>"
                                         "</fault></methodCall>");
    EXPECT_EQ(withFault.params().size(), 0);
    const ResponseParser named(bytes(std::string("<methodResponse><methodName>x</methodName><params><param><value>"
                                                 "<string>r</string></value></param></params></methodResponse>")));
    EXPECT_EQ(named.status().code(), 0);
    EXPECT_EQ(str(named.params()[0].scalarValue().asString()), "r");
}

// Nil is a null value in its place: wrapped in a value (the standard, Python's form) or bare
// (our own writer), in parameters, arrays and structs.
TEST(XmlRpcRead, NilKeepsItsPlace)
{
    const RequestParser p = callWith("<param><value><nil/></value></param>"
                                     "<param><nil/></param>"
                                     "<param><value><array><data><value><int>1</int></value><value><nil/></value><nil/>"
                                     "<value><int>4</int></value></data></array></value></param>"
                                     "<param><value><struct><member><name>n</name><value><nil/></value></member>"
                                     "</struct></value></param>"
                                     "<param><value><int>5</int></value></param>");
    const Array& root = p.params();
    ASSERT_EQ(root.size(), 5);
    EXPECT_EQ(root[0].scalarValue().type(), Variant::tpNone);
    EXPECT_EQ(root[1].scalarValue().type(), Variant::tpNone);
    const Array& list = root[2].castArray();
    ASSERT_EQ(list.size(), 4);
    EXPECT_TRUE(list[1].scalarValue().isNull());
    EXPECT_TRUE(list[2].scalarValue().isNull());
    EXPECT_EQ(list[3].scalarValue().asInt64(), 4);
    EXPECT_TRUE(root[3].castStruct().value().at(String("n"))->scalarValue().isNull());
    EXPECT_EQ(root[4].scalarValue().asInt64(), 5);
}

TEST(XmlRpcRead, ScalarTexts)
{
    for (const char* yes : {"true", "1", "on", "t", "TRUE", "On", "T"})
        EXPECT_TRUE(callWith(std::string("<param><value><boolean>") + yes + "</boolean></value></param>")
                        .params()[0]
                        .scalarValue()
                        .asBool())
            << yes;
    for (const char* no : {"false", "0", "off", "f"})
        EXPECT_FALSE(callWith(std::string("<param><value><boolean>") + no + "</boolean></value></param>")
                         .params()[0]
                         .scalarValue()
                         .asBool())
            << no;

    const RequestParser p = callWith("<param><value><double>-1.5e3</double></value></param>"
                                     "<param><value><string>a&amp;b&#x20AC;<![CDATA[<c>]]></string></value></param>"
                                     "<param><value><string></string></value></param>");
    EXPECT_EQ(p.params()[0].scalarValue().asDouble(), -1500.0);
    EXPECT_EQ(str(p.params()[1].scalarValue().asString()), "a&b\xE2\x82\xAC<c>");
    EXPECT_FALSE(p.params()[2].scalarValue().isNull());

    // Both Base64 alphabets, with or without line breaks.
    const RequestParser b = callWith("<param><value><base64>AAEC/v8=</base64></value></param>"
                                     "<param><value><base64>AAEC_v8~</base64></value></param>"
                                     "<param><value><base64>\nAAEC\r\n/v8=\n</base64></value></param>"
                                     "<param><value><base64></base64></value></param>");
    const std::string expected("\x00\x01\x02\xFE\xFF", 5);
    for (int i = 0; i < 3; ++i) {
        const Variant v = b.params()[i].scalarValue();
        ASSERT_EQ(v.type(), Variant::tpByteArray);
        const Variant::ByteArray data = v.asByteArray();
        EXPECT_EQ(std::string(data.constData(), static_cast<std::size_t>(data.size())), expected) << i;
    }
    EXPECT_EQ(b.params()[3].scalarValue().asByteArray().size(), 0);

    // Texts that do not convert fail in the conversion.
    for (const char* bad : {"<int>abc</int>", "<int></int>", "<double>x</double>", "<boolean>maybe</boolean>",
                            "<dateTime.iso8601>yesterday</dateTime.iso8601>", "<base64>AB$=</base64>",
                            "<base64>ABC</base64>", "<dateTime.iso8601>20240207T09:05:03+5</dateTime.iso8601>"}) {
        try {
            callWith(std::string("<param><value>") + bad + "</value></param>");
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Error& e) {
            EXPECT_TRUE(e.code() == 6005 || e.code() == 6008) << bad << ": " << e.code();
        }
    }
}

TEST(XmlRpcRead, DateTimesWithoutAZoneAreUtc)
{
    VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
    const TimeStamp noon = utcStamp(2024, 2, 7, 12, 0, 0);
    struct Case {
        const char* text;
        TimeStamp expected;
    };
    const Case cases[] = {
        {"2024-02-07T12:00:00Z", noon},
        {"2024-02-07T12:00:00", noon},
        {"20240207T12:00:00", noon},
        {" 2024-02-07 12:00:00 ", noon},
        {"2024-02-07T13:00:00+01:00", noon},
        {"2024-02-07T07:00:00-0500", noon},
        {"2024-02-07T14:00:00+02", noon},
        {"2024-02-07T12:00:00.5", utcStamp(2024, 2, 7, 12, 0, 0) += 0.5},
    };
    for (const Case& c : cases) {
        const RequestParser p =
            callWith(std::string("<param><value><dateTime.iso8601>") + c.text + "</dateTime.iso8601></value></param>");
        EXPECT_EQ(p.params()[0].scalarValue().asTimeStamp(), c.expected) << c.text;
    }
}

TEST(XmlRpcRead, MalformedMessagesFail)
{
    struct Case {
        const char* what;
        std::string text;
        int code;
        const char* message;
    };
    const std::string fault = "<fault><value><struct></struct></value></fault>";
    const std::string params = "<params><param><value><int>1</int></value></param></params>";
    const Case cases[] = {
        {"not XML", "<methodCall><methodName>m</methodName>", 6202, nullptr},
        {"empty", "", 6202, nullptr},
        {"no method name", "<methodCall><params/></methodCall>", 6202, "method name is empty"},
        {"empty method name", "<methodCall><methodName></methodName></methodCall>", 6202, "method name is empty"},
        {"method name twice", "<methodCall><methodName>a</methodName><methodName>b</methodName></methodCall>", 6202,
         "methodName specified twice"},
        {"fault after params", "<methodResponse>" + params + fault + "</methodResponse>", 6202,
         "failed response contains payload"},
        {"params after fault", "<methodResponse>" + fault + params + "</methodResponse>", 6202,
         "payload with fail-section"},
        {"param outside params", "<methodCall><methodName>m</methodName><param/></methodCall>", 6202,
         "<param> node is not under <params> section"},
        {"param inside an unknown element",
         "<methodCall><methodName>m</methodName><params><x><param/></x></params></methodCall>", 6202,
         "<param> node is not under <params> section"},
        {"scalar outside value", "<methodCall><methodName>m</methodName><params><param><int>1</int></param></params>"
                                 "</methodCall>",
         6202, "<data> node is not under <value> section"},
        {"scalar inside an unknown element",
         "<methodCall><methodName>m</methodName><params><param><value><i8><int>1</int></i8></value></param></params>"
         "</methodCall>",
         6202, "<data> node is not under <value> section"},
        {"value inside a value", "<methodCall><methodName>m</methodName><params><param><value><string><value><int>1"
                                 "</int></value></string></value></param></params></methodCall>",
         6202, "onElementEnd: Value inside Value is not permitted"},
        {"name outside a struct", "<methodCall><methodName>m</methodName><params><param><value><array><data><name>n"
                                  "</name></data></array></value></param></params></methodCall>",
         6005, "Entry is not Struct"},
        {"name outside everything", "<methodCall><methodName>m</methodName><name>n</name></methodCall>", 6005,
         "Entry is not Struct"},
        {"nesting beyond reason",
         "<methodCall><methodName>m</methodName><params><param>" + [] {
             std::string deep;
             for (int i = 0; i < 200; ++i)
                 deep += "<value><array><data>";
             return deep;
         }() + "</param></params></methodCall>",
         6202, "XML-RPC message is nested too deep"},
    };
    for (const Case& c : cases) {
        try {
            call(c.text);
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.what << ": " << str(e.msg());
            if (c.message) {
                EXPECT_EQ(str(e.msg()), c.message) << c.what;
            }
        }
    }

    // Expat's verdict names the line and ends with a line feed.
    try {
        call("<methodCall>\n<methodName>m</methodName>\n</wrong>");
        ADD_FAILURE() << "accepted a mismatched tag";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 6202);
        EXPECT_EQ(str(e.msg()), "mismatched tag\nline: 3\n");
    }

    // Real nesting well inside the limit reads.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<value><array><data>";
    deep += "<value><int>1</int></value>";
    for (int i = 0; i < 40; ++i)
        deep += "</data></array></value>";
    const RequestParser nested = callWith("<param>" + deep + "</param>");
    const Entry* e = &nested.params()[0];
    for (int i = 0; i < 39; ++i)
        e = &e->castArray()[0];
    EXPECT_EQ(e->castArray()[0].scalarValue().asInt64(), 1);
}

TEST(XmlRpcRead, FaultStatus)
{
    const auto response = [](const std::string& faultValue) {
        return ResponseParser(bytes("<methodResponse><fault>" + faultValue + "</fault></methodResponse>"));
    };
    const auto member = [](const char* name, const std::string& value) {
        return std::string("<member><name>") + name + "</name><value>" + value + "</value></member>";
    };
    struct Case {
        const char* what;
        std::string faultValue;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"empty fault", "", 6000, "UNKNOWN ERROR (Can not deduce error message)"},
        {"code and text",
         "<value><struct>" + member("faultString", "<string>bad</string>") + member("faultCode", "<int>42</int>")
             + "</struct></value>",
         42, "bad"},
        {"code only", "<value><struct>" + member("faultCode", "<i4>-7</i4>") + "</struct></value>", -7,
         "UNKNOWN ERROR (Can not deduce error message)"},
        {"text only", "<value><struct>" + member("faultString", "<string>only</string>") + "</struct></value>", 6000,
         "only"},
        {"names match exactly", "<value><struct>" + member("faultcode", "<int>1</int>") + "</struct></value>", 6000,
         "UNKNOWN ERROR (Can not deduce error message)"},
        // A member that does not read is reported in the status, not thrown.
        {"code is no number",
         "<value><struct>" + member("faultCode", "<string>x</string>") + member("faultString", "<string>s</string>")
             + "</struct></value>",
         6000, "s"},
        {"code is no scalar", "<value><struct>" + member("faultCode", "<array><data/></array>") + "</struct></value>",
         6000, nullptr},
    };
    for (const Case& c : cases) {
        const ResponseParser r = response(c.faultValue);
        EXPECT_EQ(r.status().code(), c.code) << c.what;
        if (c.text) {
            EXPECT_EQ(str(r.status().msg()), c.text) << c.what;
        }
        EXPECT_EQ(r.params().size(), 0) << c.what;
    }
    const ResponseParser notScalar = response(cases[6].faultValue);
    EXPECT_NE(str(notScalar.status().msg()).find("Entry is not Scalar"), std::string::npos);

    EXPECT_VIMU_ERROR(response("<value><int>3</int></value>"), 6005, "Entry is not Struct");
    EXPECT_EQ(ResponseParser(bytes(std::string("<methodResponse><params/></methodResponse>"))).status().code(), 0);
}

TEST(XmlRpcRead, ResultTableShapes)
{
    const auto table = [](const std::string& params) {
        return ResponseParser(bytes("<methodResponse><params>" + params + "</params></methodResponse>")).responseTable();
    };
    const auto p = [](const std::string& value) { return "<param><value>" + value + "</value></param>"; };
    const auto a = [](const std::string& values) { return "<array><data>" + values + "</data></array>"; };
    const auto v = [](const std::string& value) { return "<value>" + value + "</value>"; };
    const std::string names = v(a(v("<string>a</string>") + v("<string>b</string>")));
    struct Case {
        const char* what;
        std::string params;
        const char* text;
    };
    const Case cases[] = {
        {"no result", "", "Result must contain only 1 parameter"},
        {"two results", p(a(names)) + p(a(names)), "Result must contain only 1 parameter"},
        {"result is no array", p("<int>1</int>"), "Entry is not Array"},
        {"empty result", p(a("")), "Result is empty"},
        {"names are no array", p(a(v("<string>a</string>"))), "Entry is not Array"},
        {"no names", p(a(v(a("")))), "Table has no columns"},
        {"name is no scalar", p(a(v(a(v(a("")))))), "Entry is not Scalar"},
        {"row is no array", p(a(names + v("<int>1</int>"))), "Entry is not Array"},
        {"short row", p(a(names + v(a(v("<int>1</int>"))))), "Row has different column size"},
        {"cell is no scalar", p(a(names + v(a(v("<int>1</int>") + v(a("")))))), "Entry is not Scalar"},
    };
    for (const Case& c : cases) {
        try {
            table(c.params);
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 6005) << c.what;
            EXPECT_EQ(str(e.msg()), c.text) << c.what;
        }
    }
    EXPECT_VIMU_ERROR(ResponseParser(bytes(ResponseParser::replyTable(Table()))).responseTable(), 6005,
                      "Result is empty");
    const TableRef namesOnly = table(p(a(names)));
    EXPECT_EQ(namesOnly->columns().size(), 2u);
    EXPECT_EQ(namesOnly->size(), 0);
}

// ---- Against Python's xmlrpc.client ----

// Booleans are left out: ours are written "true" and "false", which Python refuses.
TEST(XmlRpcPython, LoadsWhatWeWrite)
{
    if (access(TEST_PYTHON, X_OK) != 0)
        GTEST_SKIP() << "no " << TEST_PYTHON;
    VimuTest::ScopedTZ zone(VimuTest::kZoneCET);
    const char raw[] = "\x00\xff";
    const std::vector<Variant> values = {
        Variant(7), Variant(-9223372036854775807LL - 1), Variant(0.1), Variant(-1e300),
        Variant(String::fromUtf8("a<b & c>d ]]> \"q\" 'a' \xC3\xA9\xE2\x82\xAC")), Variant(String("")),
        Variant(Variant::ByteArray(raw, 2)), Variant(utcStamp(2024, 2, 7, 9, 5, 3)), Variant(), Variant(Variant::tpInt64)};
    EXPECT_EQ(runPeer("load", str(RequestParser::requset("ns.m<&>", values))),
              "method:\"ns.m<&>\"\n"
              "int:7\n"
              "int:-9223372036854775808\n"
              "double:0.1\n"
              "double:-1e+300\n"
              "str:\"a<b & c>d ]]> \\\"q\\\" 'a' \\u00e9\\u20ac\"\n"
              "str:\"\"\n"
              "str:\"AP8~\"\n"
              "date:2024-02-07T09:05:03\n"
              "nil\n"
              "nil\n");

    Table t("id, a<b");
    t.push_back(Table::RowRef(new Table::Row{Variant(1), Variant("x&y")}));
    t.push_back(Table::RowRef(new Table::Row{Variant(2), Variant()}));
    EXPECT_EQ(runPeer("load", str(ResponseParser::replyTable(t))),
              "method:null\n[[str:\"id\",str:\"a<b\"],[int:1,str:\"x&y\"],[int:2,nil]]\n");
    EXPECT_EQ(runPeer("load", str(ResponseParser::replyTable(Table()))), "method:null\n[]\n");
    EXPECT_EQ(runPeer("load", str(ResponseParser::replyError(Error(6005, "x & <y>")))), "fault:6005:\"x & <y>\"\n");
}

TEST(XmlRpcPython, ReadsWhatPythonDumps)
{
    if (access(TEST_PYTHON, X_OK) != 0)
        GTEST_SKIP() << "no " << TEST_PYTHON;
    VimuTest::ScopedTZ zone(VimuTest::kZoneEST);

    const RequestParser c(bytes(runPeer("call")));
    EXPECT_EQ(str(c.method()), "echo.values");
    const Array& p = c.params();
    ASSERT_EQ(p.size(), 17);
    EXPECT_EQ(p[0].scalarValue().asInt64(), 0);
    EXPECT_EQ(p[1].scalarValue().asInt64(), -2147483648LL);
    EXPECT_EQ(p[2].scalarValue().asInt64(), 2147483647LL);
    EXPECT_EQ(p[3].scalarValue().asDouble(), 1.5);
    EXPECT_EQ(p[4].scalarValue().asDouble(), -0.25);
    EXPECT_EQ(p[5].scalarValue().asDouble(), 1e300);
    EXPECT_EQ(str(p[6].scalarValue().asString()), "a<b & c>d ]]> \"q\" 'a'");
    EXPECT_EQ(str(p[7].scalarValue().asString()), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(str(p[8].scalarValue().asString()), "");
    EXPECT_TRUE(p[9].scalarValue().asBool());
    EXPECT_FALSE(p[10].scalarValue().asBool());
    const Variant::ByteArray blob = p[11].scalarValue().asByteArray();
    ASSERT_EQ(blob.size(), 80);
    const unsigned char pattern[] = {0, 1, 0xFE, 0xFF};
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(static_cast<unsigned char>(blob.constData()[i]), pattern[i % 4]) << i;
    EXPECT_EQ(p[12].scalarValue().type(), Variant::tpByteArray);
    EXPECT_EQ(p[12].scalarValue().asByteArray().size(), 0);
    EXPECT_EQ(p[13].scalarValue().asTimeStamp(), utcStamp(2024, 2, 7, 9, 5, 3));

    const Array& list = p[14].castArray();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].scalarValue().asInt64(), 1);
    EXPECT_EQ(str(list[1].scalarValue().asString()), "two");
    EXPECT_EQ(list[2].castArray()[0].scalarValue().asDouble(), 3.0);
    EXPECT_TRUE(list[3].scalarValue().isNull());

    const Struct::Members& members = p[15].castStruct().value();
    ASSERT_EQ(members.size(), 3u);
    auto it = members.begin();
    EXPECT_EQ(str(it->first), "a");
    EXPECT_EQ(str(it->second->scalarValue().asString()), "x");
    ++it;
    EXPECT_EQ(str(it->first), "b");
    EXPECT_EQ(it->second->scalarValue().asInt64(), 1);
    ++it;
    EXPECT_EQ(str(it->first), "n");
    EXPECT_TRUE(it->second->scalarValue().isNull());
    EXPECT_TRUE(p[16].scalarValue().isNull());

    const TableRef t = ResponseParser(bytes(runPeer("table"))).responseTable();
    ASSERT_EQ(t->columns().size(), 3u);
    EXPECT_EQ(str(t->columns()[1]), "name");
    ASSERT_EQ(t->size(), 2);
    EXPECT_EQ(str(t[0][1].asString()), "a&b");
    EXPECT_EQ(t[0][2].asTimeStamp(), utcStamp(2024, 2, 7, 9, 5, 3));
    EXPECT_EQ(t[1][0].asInt64(), 2);
    EXPECT_TRUE(t[1][1].isNull());
    EXPECT_TRUE(t[1][2].isNull());

    const ResponseParser f(bytes(runPeer("fault")));
    EXPECT_EQ(f.status().code(), 4711);
    EXPECT_EQ(str(f.status().msg()), "bad <thing> & more");
}
