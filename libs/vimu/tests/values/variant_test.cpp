// Variant values: the conversion matrix (every source type to every target), null
// handling, equality and ordering across types, copies and byte-array storage.
#include <vimu/error.h>
#include <vimu/variant.h>

#include "support/expecterror.h"
#include "support/scopedtz.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Vimu::Date;
using Vimu::String;
using Vimu::Time;
using Vimu::TimeStamp;
using Vimu::Variant;
using VimuTest::text;

namespace {

constexpr int kBufferTooSmall = 6002;
constexpr int kInvalidArgument = 6005;
constexpr int kNullError = 6007;
constexpr int kConvertError = 6008;
constexpr int kTextConvert = 6010;

const char* const kTypeNames[] = {"Bool", "Int32", "Int64", "Float", "Double", "String",
                                  "StringList", "ByteArray", "Date", "Time", "TimeStamp", "None"};

std::string format(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string hex(const Variant::ByteArray& bytes)
{
    std::string out;
    for (int i = 0; i < bytes.size(); ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", static_cast<unsigned char>(bytes.constData()[i]));
        out += buf;
    }
    return out;
}

// The value with a mark of its type, e.g. "i:-7", "L:a|b", "null:Int32".
std::string describe(const Variant& v)
{
    if (v.type() == Variant::tpNone)
        return "none";
    if (v.isNull())
        return std::string("null:") + kTypeNames[v.type()];
    switch (v.type()) {
    case Variant::tpBool:
        return v.asBool() ? "b:true" : "b:false";
    case Variant::tpInt32:
        return "i:" + std::to_string(v.asInt32());
    case Variant::tpInt64:
        return "l:" + std::to_string(v.asInt64());
    case Variant::tpFloat:
        return "f:" + format("%.9g", v.asFloat());
    case Variant::tpDouble:
        return "d:" + format("%.17g", v.asDouble());
    case Variant::tpString:
        return "s:" + text(v.asStringRef());
    case Variant::tpStringList: {
        std::string out = "L:";
        bool first = true;
        for (const String& s : v.asStringList()) {
            out += (first ? "" : "|") + text(s);
            first = false;
        }
        return out;
    }
    case Variant::tpByteArray: {
        const Variant::ByteArray bytes = v.asByteArray();
        return bytes.size() <= 8 ? "B:" + hex(bytes) : "B:" + std::to_string(bytes.size()) + " bytes";
    }
    case Variant::tpDate:
        return "D:" + text(v.asDate().dateISOString());
    case Variant::tpTime: {
        const Time t = v.asTime();
        return "T:" + text(t.timeISOString(false)) + "." + std::to_string(t.microSec());
    }
    case Variant::tpTimeStamp:
        return "S:" + format("%.17g", v.asTimeStamp().asSecFromMillenium());
    default:
        return "?";
    }
}

// What convert(t) makes of a copy of the value, or the error it raises.
std::string converted(const Variant& v, Variant::Type t)
{
    Variant copy(v);
    try {
        copy.convert(t);
    } catch (const Vimu::Error& e) {
        return "!" + std::to_string(e.code()) + " " + text(e.msg());
    }
    return describe(copy);
}

std::string failed(const char* type)
{
    return std::string("!6008 Convert to '") + type + "' failed";
}

Variant::StringList list(std::vector<const char*> items)
{
    Variant::StringList out;
    for (const char* item : items)
        out.push_back(String(item));
    return out;
}

// Stands for the content digest: 32 bytes and nothing else.
struct Digest {
    unsigned char bytes[32];
};

// 2024-02-07 09:05:03.25 UTC.
const TimeStamp kStamp = TimeStamp::fromMilleniumSec(760611903.25);

} // namespace

TEST(Variant, ConversionMatrix)
{
    // Local readings of time stamps are UTC here.
    VimuTest::ScopedTZ zone("UTC0");
    const std::string fmt = "!6008 String has bad format";
    struct Row {
        Variant value;
        std::vector<std::string> expected; // Bool, Int32, Int64, Float, Double, String,
                                           // StringList, ByteArray, Date, Time, TimeStamp
    };
    const Row rows[] = {
        {Variant(true),
         {"b:true", "i:1", "l:1", failed("Float"), failed("Double"), "s:true", "L:true", failed("ByteArray"),
          failed("Date"), failed("Time"), failed("TimeStamp")}},
        {Variant(-7),
         {"b:true", "i:-7", "l:-7", "f:-7", "d:-7", "s:-7", "L:-7", "B:f9 ff ff ff", failed("Date"), failed("Time"),
          failed("TimeStamp")}},
        {Variant(5000000000LL),
         {"b:true", "!6002 Variant::asInt32", "l:5000000000", "f:5e+09", "d:5000000000", "s:5000000000",
          "L:5000000000", "B:00 f2 05 2a 01 00 00 00", failed("Date"), failed("Time"), failed("TimeStamp")}},
        {Variant(0.1f),
         {failed("Bool"), "i:0", "l:0", "f:0.100000001", "d:0.10000000149011612", "s:0.1", "L:0.1", "B:cd cc cc 3d",
          failed("Date"), failed("Time"), failed("TimeStamp")}},
        {Variant(-2.9),
         {failed("Bool"), "i:-2", "l:-2", "f:-2.9000001", "d:-2.8999999999999999", "s:-2.9", "L:-2.9",
          "B:33 33 33 33 33 33 07 c0", failed("Date"), failed("Time"), "S:-2.8999999999999999"}},
        {Variant("12"),
         {"b:true", "i:12", "l:12", "f:12", "d:12", "s:12", "L:12", "B:31 32 00", fmt, fmt, fmt}},
        {Variant("2024-02-07"),
         {failed("Bool"), failed("Int32"), failed("Int64"), failed("Float"), failed("Double"), "s:2024-02-07",
          "L:2024-02-07", "B:11 bytes", "D:2024-02-07",
          "T:20:24:00.0", // a time reads up to the first "-": "2024"
          fmt}},
        {Variant("2024-02-07T09:05:03Z"),
         {failed("Bool"), failed("Int32"), failed("Int64"), failed("Float"), failed("Double"),
          "s:2024-02-07T09:05:03Z", "L:2024-02-07T09:05:03Z", "B:21 bytes", fmt, "T:20:24:00.0",
          "S:760611903"}},
        {Variant(list({"a", "b"})),
         {failed("Bool"), failed("Int32"), failed("Int64"), failed("Float"), failed("Double"), "s:a,b", "L:a|b",
          failed("ByteArray"), failed("Date"), failed("Time"), failed("TimeStamp")}},
        {Variant(Variant::ByteArray("\x01\x02", 2)),
         {failed("Bool"), failed("Int32"), failed("Int64"), failed("Float"), failed("Double"), failed("String"),
          failed("String"), "B:01 02", failed("Date"), failed("Time"), failed("TimeStamp")}},
        {Variant(Date(2024, Date::February, 7)),
         {failed("Bool"), failed("Int32"), failed("Int64"), failed("Float"), failed("Double"), "s:2024-02-07",
          "L:2024-02-07", failed("ByteArray"), "D:2024-02-07", failed("Time"), failed("TimeStamp")}},
        {Variant(Time(9, 5, 3, 250000)),
         {failed("Bool"), failed("Int32"), failed("Int64"), failed("Float"), failed("Double"), "s:09:05:03",
          "L:09:05:03", failed("ByteArray"), failed("Date"), "T:09:05:03.250000", failed("TimeStamp")}},
        {Variant(kStamp),
         {failed("Bool"), failed("Int32"), failed("Int64"), failed("Float"), failed("Double"),
          "s:2024-02-07T09:05:03", "L:2024-02-07T09:05:03", failed("ByteArray"), "D:2024-02-07",
          "T:09:05:03.250000", "S:760611903.25"}},
        // A null converts to a null of the target, whatever its type.
        {Variant(),
         {"null:Bool", "null:Int32", "null:Int64", "null:Float", "null:Double", "null:String", "null:StringList",
          "null:ByteArray", "null:Date", "null:Time", "null:TimeStamp"}},
        {Variant(Variant::tpInt32),
         {"null:Bool", "null:Int32", "null:Int64", "null:Float", "null:Double", "null:String", "null:StringList",
          "null:ByteArray", "null:Date", "null:Time", "null:TimeStamp"}},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(row.expected.size(), 11u);
        for (unsigned t = 0; t < 11; ++t)
            EXPECT_EQ(converted(row.value, static_cast<Variant::Type>(t)), row.expected[t])
                << describe(row.value) << " -> " << kTypeNames[t];
        EXPECT_EQ(converted(row.value, Variant::tpNone), "none") << describe(row.value);
    }
}

TEST(Variant, NullHandling)
{
    const Variant empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(empty.type(), Variant::tpNone);
    const Variant typed(Variant::tpInt64);
    EXPECT_TRUE(typed.isNull());
    EXPECT_EQ(typed.type(), Variant::tpInt64);
    EXPECT_TRUE(empty == typed);

    // Every value reading of a null raises the null error; texts, lists and bytes read empty.
    for (const Variant& v : {empty, typed, Variant(String()), Variant(Variant::tpDate)}) {
        EXPECT_VIMU_ERROR(v.asBool(), kNullError, "Variant is NULL");
        EXPECT_VIMU_ERROR(v.asInt32(), kNullError, "Variant is NULL");
        EXPECT_VIMU_ERROR(v.asInt64(), kNullError, "Variant is NULL");
        EXPECT_VIMU_ERROR(v.asFloat(), kNullError, "Variant is NULL");
        EXPECT_VIMU_ERROR(v.asDouble(), kNullError, "Variant is NULL");
        EXPECT_VIMU_ERROR(v.asDate(), kNullError, "Variant is NULL");
        EXPECT_VIMU_ERROR(v.asTime(), kNullError, "Variant is NULL");
        EXPECT_VIMU_ERROR(v.asTimeStamp(), kNullError, "Variant is NULL");
        EXPECT_TRUE(v.asString().isNull());
        EXPECT_TRUE(v.asStringList().empty());
        EXPECT_EQ(v.asByteArray().size(), 0);
        EXPECT_VIMU_ERROR(v.asHash<Digest>(), kConvertError, "Can not convert Variant to Hash");
    }

    // A null text is a null tpString in either form; the empty text is a value.
    EXPECT_TRUE(Variant(Variant::tpString).asStringRef().isNull());
    EXPECT_EQ(Variant(String()).type(), Variant::tpString);
    EXPECT_TRUE(Variant(String()) == Variant(Variant::tpString));
    const Variant emptyText(String(""));
    EXPECT_FALSE(emptyText.isNull());
    EXPECT_EQ(hex(emptyText.asByteArray()), "00");
    Variant v(7);
    EXPECT_TRUE(v.setString(String()).isNull());

    // A null time stamp set as a value is no null Variant, but it has no reading.
    Variant stamp;
    stamp.setTimeStamp(TimeStamp());
    EXPECT_FALSE(stamp.isNull());
    EXPECT_VIMU_ERROR(stamp.asString(), kNullError, "TimeStamp object is NULL");
    EXPECT_TRUE(stamp.asTimeStamp().isNull());

    Variant cleared(String("text"));
    cleared.clear();
    EXPECT_EQ(cleared.type(), Variant::tpNone);
    EXPECT_TRUE(cleared.isNull());
    EXPECT_VIMU_ERROR(Variant(3).asStringRef(), kTextConvert, nullptr);
}

TEST(Variant, NumericEdges)
{
    EXPECT_EQ(Variant(-2147483647LL).asInt32(), -2147483647);
    EXPECT_EQ(Variant(2147483647LL).asInt32(), 2147483647);
    EXPECT_VIMU_ERROR(Variant(-2147483648LL).asInt32(), kBufferTooSmall, "Variant::asInt32");
    EXPECT_EQ(Variant(-2.9).asInt32(), -2);
    EXPECT_EQ(Variant(3e10).asInt32(), INT_MIN);
    EXPECT_EQ(Variant(std::nan("")).asInt32(), INT_MIN);
    EXPECT_EQ(Variant(-3e10f).asInt32(), INT_MIN);
    EXPECT_EQ(Variant(1e19).asInt64(), LLONG_MIN);
    EXPECT_EQ(Variant(-9.2e18).asInt64(), -9200000000000000000LL);
    EXPECT_EQ(Variant(false).asInt64(), 0);

    EXPECT_EQ(text(Variant(2.5).asString()), "2.5");
    EXPECT_EQ(text(Variant(0.1f).asString()), "0.1");
    EXPECT_EQ(text(Variant(true).asString()), "true");
    EXPECT_EQ(text(Variant(1e300).asString()), "1e+300");
    EXPECT_EQ(hex(Variant(1).asByteArray()), "01 00 00 00");

    // Text is read whole, without group separators.
    EXPECT_FALSE(Variant("0").asBool());
    EXPECT_TRUE(Variant("On").asBool());
    EXPECT_VIMU_ERROR(Variant("maybe").asBool(), kConvertError, "Convert to 'Bool' failed");
    EXPECT_VIMU_ERROR(Variant("1'000").asInt32(), kConvertError, "Convert to 'Int32' failed");
    EXPECT_VIMU_ERROR(Variant("3000000000").asInt32(), kConvertError, "Convert to 'Int32' failed");
    EXPECT_EQ(Variant(" -12 ").asInt64(), -12);
    EXPECT_EQ(Variant("2.5e3").asDouble(), 2500.0);
    EXPECT_VIMU_ERROR(Variant("2,5").asDouble(), kConvertError, "Convert to 'Double' failed");
}

TEST(Variant, TextBytesAreUtf8)
{
    // Whatever the locale's code page, a text's bytes are its UTF-8 bytes and a zero byte.
    const Variant v(String("Jürgen €"));
    const Variant::ByteArray bytes = v.asByteArray();
    const char expected[] = "J\xC3\xBCrgen \xE2\x82\xAC";
    ASSERT_EQ(bytes.size(), static_cast<int>(sizeof expected));
    EXPECT_EQ(std::memcmp(bytes.constData(), expected, sizeof expected), 0);
    EXPECT_EQ(hex(Variant("abc").asByteArray()), "61 62 63 00");
}

TEST(Variant, Equality)
{
    struct Case {
        Variant a, b;
        bool equal;
    };
    const Case cases[] = {
        {Variant(3), Variant(3.5), true}, // the left operand's type decides
        {Variant(3.5), Variant(3), false},
        {Variant(true), Variant(1), false},
        {Variant(1), Variant(true), false},
        {Variant(2LL), Variant(2.0f), true},
        {Variant(0.1f), Variant(0.1), true},
        {Variant(0.1), Variant(0.1f), false},
        {Variant(std::nan("")), Variant(std::nan("")), false},
        {Variant("a"), Variant("a"), true},
        {Variant("a"), Variant("A"), false},
        {Variant("1"), Variant(1), false},
        {Variant(list({"a", "b"})), Variant(list({"a", "b"})), true},
        {Variant(list({"a", "b"})), Variant(list({"a"})), false},
        {Variant(list({"a", "b"})), Variant("a,b"), false},
        {Variant(Variant::ByteArray("ab", 2)), Variant(Variant::ByteArray("ab", 2)), true},
        {Variant(Variant::ByteArray("ab", 2)), Variant(Variant::ByteArray("ab", 3)), false},
        {Variant(Variant::ByteArray()), Variant(Variant::ByteArray("", 0)), true},
        {Variant(Date(2024, Date::February, 7)), Variant(Date(2024, Date::February, 7)), true},
        {Variant(Time(1, 2, 3, 4)), Variant(Time(1, 2, 3, 5)), false},
        {Variant(kStamp), Variant(kStamp), true},
        {Variant(TimeStamp()), Variant(TimeStamp()), true},
        {Variant(kStamp), Variant(TimeStamp()), false},
        {Variant(), Variant(Variant::tpString), true},
        {Variant(Variant::tpInt32), Variant(0), false},
        {Variant(0), Variant(Variant::tpInt32), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << describe(c.a) << " == " << describe(c.b);
        EXPECT_EQ(c.a != c.b, !c.equal) << describe(c.a) << " != " << describe(c.b);
    }
    EXPECT_VIMU_ERROR((void)(Variant(1) == Variant(5000000000LL)), kBufferTooSmall, "Variant::asInt32");
    EXPECT_TRUE(Variant(5000000000LL) == Variant(5000000000.0));
}

TEST(Variant, Ordering)
{
    struct Case {
        Variant a, b;
        bool less;
    };
    const Case cases[] = {
        {Variant(false), Variant(true), true},
        {Variant(true), Variant(false), false},
        {Variant(-1), Variant(2LL), true},
        {Variant(3), Variant(3.5), false}, // 3.5 read as an Int32 is 3
        {Variant(3.0), Variant(4), true},
        {Variant(2.5f), Variant(2.6), true},
        {Variant(std::nan("")), Variant(1.0), false},
        {Variant(1.0), Variant(std::nan("")), false},
        {Variant("B"), Variant("a"), true}, // case-sensitive
        {Variant("a"), Variant("ab"), true},
        {Variant(Date(2020, Date::June, 1)), Variant(Date(2021, Date::January, 5)), true},
        {Variant(Time(10, 0, 0, 0)), Variant(Time(9, 0, 0, 0)), false},
        {Variant(kStamp), Variant(TimeStamp::fromMilleniumSec(760611904.0)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.cmpLess(c.b), c.less) << describe(c.a) << " < " << describe(c.b);

    EXPECT_VIMU_ERROR(Variant("1").cmpLess(Variant(2)), kInvalidArgument, "type() is incompatible with o.type()");
    EXPECT_VIMU_ERROR(Variant(true).cmpLess(Variant(2)), kInvalidArgument, "type() is incompatible with o.type()");
    EXPECT_VIMU_ERROR(Variant(Variant::ByteArray("a", 1)).cmpLess(Variant(Variant::ByteArray("b", 1))),
                      kInvalidArgument, "Invalid type for Less comparison");
    EXPECT_VIMU_ERROR(Variant(list({"a"})).cmpLess(Variant(list({"b"}))), kInvalidArgument,
                      "Invalid type for Less comparison");
    EXPECT_VIMU_ERROR(Variant(1).cmpLess(Variant(Variant::tpInt32)), kInvalidArgument, "isNull() || o.isNull()");
    EXPECT_VIMU_ERROR(Variant().cmpLess(Variant()), kInvalidArgument, "isNull() || o.isNull()");
    EXPECT_VIMU_ERROR(Variant(TimeStamp()).cmpLess(Variant(kStamp)), kNullError, "TimeStamp object is NULL");
}

TEST(Variant, ConvertInPlace)
{
    Variant v(String("12"));
    EXPECT_EQ(v.convert(Variant::tpInt32).asInt32(), 12);
    EXPECT_EQ(v.type(), Variant::tpInt32);

    Variant x(String("x"));
    EXPECT_VIMU_ERROR(x.convert(Variant::tpInt32), kConvertError, "Convert to 'Int32' failed");
    EXPECT_EQ(x.type(), Variant::tpString);
    EXPECT_EQ(text(x.asStringRef()), "x");

    Variant nullInt(Variant::tpInt32);
    nullInt.convert(Variant::tpString);
    EXPECT_EQ(nullInt.type(), Variant::tpString);
    EXPECT_TRUE(nullInt.isNull());
    EXPECT_TRUE(nullInt.asStringRef().isNull());

    Variant kept(42);
    kept.convert(static_cast<Variant::Type>(12));
    EXPECT_EQ(describe(kept), "i:42");
    kept.convert(Variant::tpNone);
    EXPECT_EQ(describe(kept), "none");
}

TEST(Variant, CopiesAndAssignment)
{
    EXPECT_EQ(Variant::sizeOf, static_cast<int>(sizeof(Variant)));

    Variant v(list({"a", "b"}));
    const Variant& self = v;
    v = self;
    EXPECT_EQ(describe(v), "L:a|b");

    Variant copy(v);
    v.setStringList(list({"c"}));
    EXPECT_EQ(describe(copy), "L:a|b");

    const Variant typedNull(Variant::tpDouble);
    const Variant nullCopy(typedNull);
    EXPECT_EQ(describe(nullCopy), "null:Double");

    Variant target(String("old"));
    target = typedNull;
    EXPECT_EQ(describe(target), "null:Double");
    target = Variant(kStamp);
    EXPECT_EQ(target.asTimeStamp(), kStamp);

    Variant moved(std::move(copy));
    EXPECT_EQ(describe(moved), "L:a|b");
    EXPECT_EQ(copy.type(), Variant::tpNone); // NOLINT: the moved-from value is empty

    // A setter given this Variant's own text reads it before letting it go.
    Variant own(String("a text long enough to live in a storage block of its own, not in place"));
    own.setString(own.asStringRef());
    EXPECT_EQ(text(own.asStringRef()), "a text long enough to live in a storage block of its own, not in place");
}

TEST(Variant, ByteArrayStorage)
{
    const std::string small(63, 's');
    const std::string large(64, 'l');
    const Variant::ByteArray inPlace(small.data(), 63);
    const Variant::ByteArray inBlock(large.data(), 64);

    // Up to 63 bytes a copy takes its own bytes; from 64 on copies share one block.
    const Variant::ByteArray inPlaceCopy(inPlace);
    EXPECT_NE(inPlaceCopy.constData(), inPlace.constData());
    Variant::ByteArray inBlockCopy(inBlock);
    EXPECT_EQ(inBlockCopy.constData(), inBlock.constData());
    const Variant holder(inBlock);
    EXPECT_EQ(holder.asByteArray().constData(), inBlock.constData());

    // Writing makes the block private.
    inBlockCopy.data()[0] = 'X';
    EXPECT_NE(inBlockCopy.constData(), inBlock.constData());
    EXPECT_EQ(inBlock.constData()[0], 'l');
    EXPECT_EQ(inBlockCopy.constData()[0], 'X');

    EXPECT_EQ(Variant::ByteArray("abc", -1).size(), 3);
    EXPECT_EQ(Variant::ByteArray().constData(), nullptr);
    EXPECT_EQ(Variant::ByteArray("abc", 0).constData(), nullptr);
}

TEST(Variant, Digests)
{
    // A digest is 32 bytes, carried as a byte array; any other length is no digest.
    Digest d{};
    for (int i = 0; i < 32; ++i)
        d.bytes[i] = static_cast<unsigned char>(i * 7);
    const tcrypt::Hash& hash = *reinterpret_cast<const tcrypt::Hash*>(d.bytes);

    const Variant v(hash);
    EXPECT_EQ(v.type(), Variant::tpByteArray);
    EXPECT_EQ(v.asByteArray().size(), 32);
    const Digest back = v.asHash<Digest>();
    EXPECT_EQ(std::memcmp(back.bytes, d.bytes, 32), 0);
    Variant set(1);
    set.setHash(hash);
    EXPECT_TRUE(set == v);

    EXPECT_VIMU_ERROR(Variant(Variant::ByteArray("short", 5)).asHash<Digest>(), kConvertError,
                      "Can not convert Variant to Hash");
    EXPECT_VIMU_ERROR(Variant(true).asHash<Digest>(), kConvertError, "Convert to 'ByteArray' failed");
    // A 31-character text has 32 bytes with its zero byte.
    EXPECT_NO_THROW(Variant(std::string(31, 'h').c_str()).asHash<Digest>());
}
