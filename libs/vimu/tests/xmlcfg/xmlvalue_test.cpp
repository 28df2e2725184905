// The typed configuration values: reading their texts, writing them, defaults in the
// schema, and the range views.
#include <vimu/xmlcfg.h>

#include "support/expecterror.h"
#include "support/scopedtz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using Vimu::Error;
using Vimu::String;
using VimuTest::text;

namespace {

std::string str(const String& s) { return text(s); }

// One root per value type, so that a text can be loaded into the value alone.
template <class V> struct One : Vimu::xmlRoot {
    One() : v(this, "v") {}
    template <class D> explicit One(const D& defaultValue) : v(this, "v", defaultValue) {}
    // Loads <c><v>text</v></c>; the raw text goes in as CDATA so that blanks stay.
    void load(const std::string& t) { xLoadFromString(String(("<c><v><![CDATA[" + t + "]]></v></c>").c_str())); }
    // The value line of the stored text, without tabs.
    std::string line() const
    {
        const std::string all = str(xStoreToString());
        const auto from = all.find("<v>");
        return from == std::string::npos ? std::string() : all.substr(from, all.find('\n', from) - from);
    }
    V v;
};

TEST(XmlValue, Int32Texts)
{
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {" 42 ", true, 42},           {"-17", true, -17},
        {"0x10", true, 16},           {"0X7fffffff", true, 2147483647},
        {"0xFFFFFFFF", true, -1},     {"4294967295", true, -1},
        {" 0x10", false, 0},          {"0x 10", false, 0},
        {"4294967296", false, 0},     {"12abc", false, 0},
    };
    for (const auto& c : cases) {
        One<Vimu::xmlInt> r;
        if (c.ok) {
            r.load(c.text);
            EXPECT_EQ(r.v.xGet(), c.value) << c.text;
        } else {
            EXPECT_VIMU_ERROR(r.load(c.text), 6203, "Convert data to <int32> failed /config/v");
        }
    }
}

TEST(XmlValue, OtherNumberAndBoolTexts)
{
    One<Vimu::xmlInt64> l;
    l.load(" -9223372036854775808 ");
    EXPECT_EQ(l.v.xGet(), std::numeric_limits<long long>::min());
    EXPECT_VIMU_ERROR(l.load("9223372036854775808"), 6203, "Convert data to <int64> failed /config/v");

    One<Vimu::xmlDouble> d;
    d.load(" 2.5e-3 ");
    EXPECT_EQ(d.v.xGet(), 2.5e-3);
    EXPECT_VIMU_ERROR(d.load("1,5"), 6203, "Convert data to <double> failed /config/v");

    const struct {
        const char* text;
        int value; // -1: fails
    } bools[] = {{"ON", 1}, {" t ", 1}, {"2", 1}, {"TRUE", 1}, {"off", 0}, {"F", 0}, {"0", 0}, {"yes", -1}, {"-1", -1}};
    for (const auto& c : bools) {
        One<Vimu::xmlBool> b;
        if (c.value < 0) {
            EXPECT_VIMU_ERROR(b.load(c.text), 6203, "Convert data to <bool> failed /config/v");
        } else {
            b.load(c.text);
            EXPECT_EQ(b.v.xGet(), c.value == 1) << c.text;
        }
    }
}

TEST(XmlValue, WrittenForms)
{
    One<Vimu::xmlInt> i(0);
    i.v.xSet(-5);
    EXPECT_EQ(i.line(), "<v>-5</v>");
    One<Vimu::xmlInt64> l(0LL);
    l.v.xSet(1234567890123LL);
    EXPECT_EQ(l.line(), "<v>1234567890123</v>");
    One<Vimu::xmlDouble> d(0.0);
    d.v.xSet(0.1);
    EXPECT_EQ(d.line(), "<v>0.100000000000000005551115</v>");
    One<Vimu::xmlBool> b(true);
    b.v.xSet(false);
    EXPECT_EQ(b.line(), "<v>false</v>");
    One<Vimu::xmlIpAddrMask> ip;
    ip.v.xSet(Vimu::IpAddrMask::fromStr("10.0.0.0/8"));
    EXPECT_EQ(ip.line(), "<v>10.0.0.0/8</v>");
}

TEST(XmlValue, DoublesThatAreNoNumbersStillReadBack)
{
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 5e-324, 1.7976931348623157e308}) {
        One<Vimu::xmlDouble> a(1.0);
        a.v.xSet(value);
        One<Vimu::xmlDouble> b(1.0);
        b.xLoadFromString(a.xStoreToString());
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(b.v.xGet())) << a.line();
        else
            EXPECT_EQ(b.v.xGet(), value) << a.line();
    }
}

TEST(XmlValue, StringsKeepTheirText)
{
    One<Vimu::xmlString> s(String("def"));
    s.load("  a  ");
    EXPECT_EQ(str(s.v.xGet()), "  a  ");
    // An empty element gives the null string, which is written as an empty element.
    s.xLoadFromString("<c><v></v></c>");
    EXPECT_TRUE(s.v.xGet().isNull());
    EXPECT_EQ(s.line(), "<v></v>");
}

TEST(XmlValue, BinaryIsBase64)
{
    One<Vimu::xmlBinary> b;
    b.v.xSet(Vimu::Buffer<char, 512>("abc", 3));
    EXPECT_EQ(b.line(), "<v>YWJj</v>");
    b.load(" YWJj ");
    EXPECT_EQ(std::string(b.v.xGet().constCharPtr(), 3), "abc");
    EXPECT_VIMU_ERROR(b.load("YWJ"), 6203, "Convert data to <binary> failed /config/v");
    EXPECT_VIMU_ERROR(b.load("YWJjZA"), 6005, nullptr);

    // Writing through the stream defines the value.
    One<Vimu::xmlBinary> w;
    Vimu::BufIn<512> in = w.v.dataIn();
    in << std::int32_t(0x01020304);
    EXPECT_EQ(w.line(), "<v>BAMCAQ==</v>");

    // An empty buffer is an empty element, which leaves the value at its default.
    One<Vimu::xmlBinary> e(Vimu::Buffer<char, 512>("zz", 2));
    e.v.xSet(Vimu::Buffer<char, 512>());
    EXPECT_EQ(e.line(), "<v></v>");
    One<Vimu::xmlBinary> back(Vimu::Buffer<char, 512>("zz", 2));
    back.xLoadFromString(e.xStoreToString());
    EXPECT_EQ(back.v.xGet().length(), 2);
}

TEST(XmlValue, TimeStampsAreStoredInUtc)
{
    VimuTest::ScopedTZ tz("CET-1CEST,M3.5.0,M10.5.0/3");
    One<Vimu::xmlTimeStamp> t;
    t.load("2024-07-01 12:30:00");  // local summer time, two hours ahead
    EXPECT_EQ(t.line(), "<v>2024-07-01T10:30:00Z</v>");
    t.load(" 2024-01-01T00:00:00Z ");
    EXPECT_EQ(t.line(), "<v>2024-01-01T00:00:00Z</v>");
    EXPECT_VIMU_ERROR(t.load("tomorrow"), 6203, "Convert data to <timestamp> failed /config/v");
}

TEST(XmlValue, IpMaskTexts)
{
    One<Vimu::xmlIpAddrMask> ip;
    ip.load(" 192.168.0.0/16 ");
    EXPECT_EQ(str(ip.v.xGet().asStr()), "192.168.0.0/16");
    for (const char* bad : {"192.168.0.0", "256.0.0.0/8", "1.2.3.4/33", "1.2.3/8", "a.b.c.d/1"})
        EXPECT_VIMU_ERROR(ip.load(bad), 6203, "Convert data to <ipmask> failed /config/v");
}

TEST(XmlValue, SchemaShowsDefaults)
{
    struct R : Vimu::xmlRoot {
        R()
            : d(this, "d", 1.0 / 3), t(this, "t", Vimu::TimeStamp()), b(this, "b", true),
              bin(this, "bin", Vimu::Buffer<char, 512>("abc", 3))
        {
        }
        Vimu::xmlDouble d;
        Vimu::xmlTimeStamp t;
        Vimu::xmlBool b;
        Vimu::xmlBinary bin;
    } r;
    EXPECT_EQ(str(r.xSchema(String(""))), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
                                          "\t<d type=\"double\"><!--0.333333--></d>\n"
                                          "\t<t type=\"timestamp\"><!----></t>\n"
                                          "\t<b type=\"bool\"><!--true--></b>\n"
                                          "\t<bin type=\"binary\"><!--YWJj--></bin>\n"
                                          "</config>\n");
}

TEST(XmlValue, RangeViews)
{
    One<Vimu::xmlInt> i;
    const struct {
        int value;
        int asShort; // 0 with tooBig
        bool tooBig;
    } shorts[] = {{40000, -25536, false}, {-65535, 1, false}, {65535, -1, false}, {65536, 0, true}, {-65536, 0, true}};
    for (const auto& c : shorts) {
        i.v.xSet(c.value);
        if (c.tooBig)
            EXPECT_VIMU_ERROR(i.v.xAsShort(), 6005, "xmlConfig. Value is too big /config/v");
        else
            EXPECT_EQ(i.v.xAsShort(), c.asShort) << c.value;
    }
    i.v.xSet(-1);
    EXPECT_VIMU_ERROR(i.v.xAsUnsigned(), 6005, "xmlConfig. Value is negative /config/v");
    i.v.xSet(7);
    EXPECT_EQ(i.v.xAsUnsigned(), 7u);

    One<Vimu::xmlInt64> l;
    l.v.xSet(4294967295LL);
    EXPECT_EQ(l.v.xAsInt(), -1);
    l.v.xSet(-4294967296LL);
    EXPECT_VIMU_ERROR(l.v.xAsInt(), 6005, "xmlConfig. Value is too big /config/v");
    EXPECT_VIMU_ERROR(l.v.xAsUnsigned(), 6005, "xmlConfig. Value is negative /config/v");
}

TEST(XmlValue, MandatoryValuesAndAssignment)
{
    One<Vimu::xmlInt> a;
    EXPECT_VIMU_ERROR(a.v.xGet(), 6201, "Mandatory value absent /config/v");
    One<Vimu::xmlInt> b;
    EXPECT_VIMU_ERROR(b.v = a.v, 6201, "Mandatory value absent /config/v");
    a.v.xSet(3);
    b.v = a.v;
    EXPECT_TRUE(b.v.xIsDefined());
    EXPECT_EQ(b.v.xGet(), 3);
    // Values of different types never compare equal.
    One<Vimu::xmlInt64> c(3LL);
    EXPECT_FALSE(a.v == c.v);
    // A standalone copy keeps the value and the name.
    Vimu::xmlInt copy(a.v);
    EXPECT_EQ(copy.xGet(), 3);
    EXPECT_EQ(str(copy.xNodeName()), "v");
}

} // namespace
