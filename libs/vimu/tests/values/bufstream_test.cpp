// Payload streams: the exact bytes of the wire encoding, round trips of every type, and the
// refusal of payloads that break the encoding.
#include <vimu/bufstream.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Payload = Vimu::Buffer<char, 1024>;
using In = Vimu::BufIn<1024>;
using Out = Vimu::BufOut<1024>;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes bytesOf(const Payload& payload)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(payload.constData());
    return Bytes(p, p + payload.length());
}

Payload payloadOf(const Bytes& bytes)
{
    return Payload(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// A String as its null flag, size and bytes, so that a mismatch shows what differs.
std::string describe(const Vimu::String& s)
{
    if (s.isNull())
        return "null";
    return "{" + std::to_string(s.size().bytes()) + "," + std::to_string(s.size().chars()) + "} '" +
           std::string(reinterpret_cast<const char*>(s.constData()), s.size().bytes()) + "'";
}

Vimu::String utf8(const char* text) { return Vimu::String(text); }

struct Record {
    std::int32_t id;
    std::int16_t kind;
    // two filler bytes of the compiler's: a record goes out whole
    double weight;
};

} // namespace

TEST(BufStream, WireBytesOfEveryItem)
{
    struct Case {
        const char* name;
        std::function<void(In&)> write;
        Bytes bytes;
    };
    const Case cases[] = {
        {"int32", [](In& in) { in << std::int32_t(7); }, {0x07, 0x00, 0x00, 0x00}},
        {"negative int32", [](In& in) { in << std::int32_t(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int64", [](In& in) { in << std::int64_t(0x0102030405060708); },
         {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"long is 64 bits here", [](In& in) { in << 1L; }, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"uint16", [](In& in) { in << std::uint16_t(0xBEEF); }, {0xEF, 0xBE}},
        {"double", [](In& in) { in << 1.0; }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"bool", [](In& in) { in << true; }, {0x01}},
        {"abc", [](In& in) { in << utf8("abc"); }, {0xFD, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'}},
        {"empty string", [](In& in) { in << utf8(""); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {"null string", [](In& in) { in << Vimu::String(); }, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"one character", [](In& in) { in << utf8("x"); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 'x'}},
        {"two-byte character", [](In& in) { in << utf8("\xC3\xA9"); },
         {0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xC3, 0xA9}},
        {"a literal is a string", [](In& in) { in << "ab"; },
         {0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'a', 'b'}},
        {"zero-terminated abc", [](In& in) { in.putString(utf8("abc"), true); },
         {0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00}},
        {"zero-terminated empty", [](In& in) { in.putString(utf8(""), true); }, {0x01, 0x00, 0x00, 0x00, 0x00}},
        {"zero-terminated null", [](In& in) { in.putString(Vimu::String(), true); }, {0x01, 0x00, 0x00, 0x00, 0x00}},
        {"putStr is zero-terminated", [](In& in) { in.putStr(utf8("a")); }, {0x02, 0x00, 0x00, 0x00, 'a', 0x00}},
        {"putStr counted", [](In& in) { in.putStr(utf8("a"), false); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 'a'}},
        {"error with null text", [](In& in) { in << Vimu::Error(6004); },
         {0x74, 0x17, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"error with empty text", [](In& in) { in.putError(Vimu::Error(6004, utf8(""))); },
         {0x74, 0x17, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {"error with text", [](In& in) { in << Vimu::Error(-3, utf8("no")); },
         {0xFD, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'n', 'o'}},
    };
    for (const Case& c : cases) {
        Payload payload;
        In in(payload);
        c.write(in);
        EXPECT_EQ(bytesOf(payload), c.bytes) << c.name;
    }

    Payload payload;
    In in(payload);
    in << Record{1, 2, 0.5};
    EXPECT_EQ(payload.length(), static_cast<int>(sizeof(Record)));
}

TEST(BufStream, EveryTypeReadsBackAsWritten)
{
    const Vimu::String texts[] = {
        Vimu::String(),
        utf8(""),
        utf8("x"),
        utf8("abc"),
        utf8("a\xC3\xA9" "b\xE2\x82\xAC\xF0\x9F\x98\x80"),
        Vimu::String(Vimu::Char(0x20AC), 400), // 1200 bytes: the payload moves into a block
    };
    Payload payload;
    In in(payload);
    in << std::int8_t(-5) << std::uint8_t(250) << std::int16_t(-300) << std::uint32_t(4000000000u)
       << std::int64_t(LLONG_MIN) << std::uint64_t(ULLONG_MAX) << 2.5f << -0.125 << false << Record{9, -1, 3.75};
    for (const Vimu::String& text : texts) {
        in << text;
        in.putString(text, true);
    }
    in << Vimu::Error(6004) << Vimu::Error(6005, utf8("")) << Vimu::Error(42, utf8("disk \xE2\x82\xAC full"));
    ASSERT_TRUE(payload.isDynamic());

    Out out(payload);
    std::int8_t i8;
    std::uint8_t u8;
    std::int16_t i16;
    std::uint32_t u32;
    std::int64_t i64;
    std::uint64_t u64;
    float f;
    double d;
    bool b = true;
    Record r{};
    out >> i8 >> u8 >> i16 >> u32 >> i64 >> u64 >> f >> d >> b >> r;
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(u8, 250);
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(i64, LLONG_MIN);
    EXPECT_EQ(u64, ULLONG_MAX);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(d, -0.125);
    EXPECT_FALSE(b);
    EXPECT_EQ(r.id, 9);
    EXPECT_EQ(r.kind, -1);
    EXPECT_EQ(r.weight, 3.75);
    for (const Vimu::String& text : texts) {
        Vimu::String counted;
        out >> counted;
        EXPECT_EQ(describe(counted), describe(text));
        // The zero-terminated form keeps no null: a null string comes back empty.
        const Vimu::String terminated = out.str();
        EXPECT_EQ(describe(terminated), describe(text.isNull() ? utf8("") : text));
    }
    Vimu::Error e1, e2, e3;
    out >> e1 >> e2;
    e3 = out.error();
    EXPECT_EQ(e1.code(), 6004);
    EXPECT_TRUE(e1.msg().isNull());
    EXPECT_EQ(e2.code(), 6005);
    EXPECT_EQ(describe(e2.msg()), describe(utf8("")));
    EXPECT_EQ(e3.code(), 42);
    EXPECT_EQ(describe(e3.msg()), describe(utf8("disk \xE2\x82\xAC full")));
    EXPECT_FALSE(out);
    EXPECT_EQ(out.remainSize(), 0);
}

TEST(BufStream, ZeroTerminatedTextEndsAtTheFirstZeroByte)
{
    Payload payload = payloadOf({0x05, 0x00, 0x00, 0x00, 'a', 'b', 0x00, 'c', 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    Out out(payload);
    EXPECT_EQ(describe(out.string()), describe(utf8("ab")));
    EXPECT_EQ(out.pos(), 9);
    EXPECT_EQ(describe(out.string()), describe(utf8("")));
    EXPECT_FALSE(out);
}

// Every item read from a peer is checked against the bytes that are really there; a broken
// item throws 6106 and the reader stays in front of it, here behind a good 32-bit value.
TEST(BufStream, BrokenPayloadsAreProtocolViolations)
{
    struct Case {
        const char* name;
        Bytes item;
        bool asError;
    };
    const Case cases[] = {
        {"nothing left", {}, false},
        {"half a length word", {0xFD, 0xFF}, false},
        {"no count word", {0xFD, 0xFF, 0xFF, 0xFF}, false},
        {"length beyond the data", {0xFD, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 'a', 'b'}, false},
        {"huge length", {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}, false},
        {"count above the bytes", {0xFE, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00, 'a', 'b'}, false},
        {"count below the characters", {0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 'a', 'b'}, false},
        {"count of a two-byte text as bytes", {0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9}, false},
        {"negative count", {0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b'}, false},
        {"one byte, two characters", {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'a', 'b'}, false},
        {"byte that starts nothing", {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF}, false},
        {"broken sequence", {0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xC3, 0x28}, false},
        {"overlong form", {0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x80}, false},
        {"surrogate", {0xFD, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xED, 0xA0, 0x80}, false},
        {"zero-terminated beyond the data", {0x10, 0x00, 0x00, 0x00, 'a', 0x00}, false},
        {"zero-terminated huge", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0x00}, false},
        {"zero-terminated not UTF-8", {0x03, 0x00, 0x00, 0x00, 0xC3, 0x28, 0x00}, false},
        {"zero-terminated Latin-1", {0x03, 0x00, 0x00, 0x00, 'e', 0xE9, 0x00}, false},
        {"error without code", {0x74, 0x17}, true},
        {"error without text", {0x74, 0x17, 0x00, 0x00}, true},
        {"error with a long text", {0x74, 0x17, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00}, true},
        {"error with bad text", {0x74, 0x17, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x80}, true},
    };
    for (const Case& c : cases) {
        Bytes bytes = {0x2A, 0x00, 0x00, 0x00};
        bytes.insert(bytes.end(), c.item.begin(), c.item.end());
        const Payload payload = payloadOf(bytes);
        Out out(payload);
        std::int32_t good = 0;
        out >> good;
        ASSERT_EQ(good, 42) << c.name;
        try {
            if (c.asError)
                out.error();
            else
                out.string();
            ADD_FAILURE() << c.name << ": read without error";
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), Vimu::Error::codeNetProtocolViolated) << c.name;
        }
        EXPECT_EQ(out.pos(), 4) << c.name;
    }
}

TEST(BufStream, TakingMoreBytesThanRemainFailsInPlace)
{
    const Payload payload = payloadOf({1, 2, 3, 4, 5, 6, 7});
    Out out(payload);
    std::int32_t first;
    out >> first;
    EXPECT_EQ(out.remainSize(), 3);
    std::int32_t second = -1;
    try {
        out >> second;
        ADD_FAILURE() << "read 4 bytes of 3";
    } catch (const Vimu::errNetProtocolViolated& e) {
        EXPECT_EQ(e.code(), 6106);
        EXPECT_TRUE(e.msg().isEmpty());
    }
    EXPECT_EQ(second, -1);
    EXPECT_EQ(out.pos(), 4);
    EXPECT_THROW(out += -1, Vimu::errNetProtocolViolated);
    EXPECT_THROW(out.partData(4), Vimu::errNetProtocolViolated);
    EXPECT_EQ(out.pos(), 4);
    const char* p = (out -= 2);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(out.pos(), 6);

    const Payload empty;
    Out none(empty);
    EXPECT_FALSE(none);
    EXPECT_THROW(none.zGetData(0), Vimu::errNetProtocolViolated);
}

TEST(BufStream, SeekStaysInsideTheBuffer)
{
    const Payload payload = payloadOf({1, 2, 3, 4});
    Out out(payload);
    EXPECT_TRUE(out);
    try {
        out.seek(-1);
        ADD_FAILURE() << "seek before the start";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), Vimu::Error::codeOutOfRange);
    }
    EXPECT_EQ(out.pos(), 0);
    out.seek(3);
    EXPECT_THROW(out.seek(2), Vimu::errOutOfRange);
    EXPECT_EQ(out.pos(), 3);
    out.seek(1);
    EXPECT_FALSE(out);
    EXPECT_EQ(out.remainSize(), 0);
    out.seek(-4);
    EXPECT_EQ(out.pos(), 0);
    EXPECT_THROW(out.seek(INT_MIN), Vimu::errOutOfRange);
    out.setToEnd();
    EXPECT_EQ(out.pos(), 4);
}

TEST(BufStream, PartsShareTheBlockOfTheBuffer)
{
    Payload payload;
    In in(payload);
    for (std::int32_t i = 0; i < 600; ++i)
        in << i;
    ASSERT_TRUE(payload.isDynamic());

    Out out(payload);
    out.seek(8);
    const Payload part = out.partData(8);
    EXPECT_EQ(out.pos(), 16);
    EXPECT_TRUE(part.isShared());
    EXPECT_EQ(part.length(), 8);
    Out partOut(part);
    std::int32_t a, b;
    partOut >> a >> b;
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);

    const Payload rest = out.remainData(false);
    EXPECT_EQ(rest.length(), 2400 - 16);
    EXPECT_EQ(out.pos(), 16);
    EXPECT_EQ(out.remainData().length(), 2400 - 16);
    EXPECT_EQ(out.pos(), 2400);
    EXPECT_EQ(out.data(), &payload);
}

TEST(BufStream, WriterClearsAndCloses)
{
    Payload payload;
    In in(&payload);
    in << std::int32_t(1) << utf8("kept");
    EXPECT_EQ(in.data(), &payload);
    in.endArray();
    in.clear();
    EXPECT_EQ(payload.length(), 0);
    in << std::int16_t(2);
    EXPECT_EQ(bytesOf(payload), (Bytes{0x02, 0x00}));
    in.zPutData("xy", 2);
    in.zPutData(nullptr, 5);
    EXPECT_EQ(payload.length(), 4);

    // Queue messages use the small inline area; the encoding is the same.
    Vimu::Buffer<char, 128> small;
    Vimu::BufIn<128>(small) << utf8("q");
    EXPECT_EQ(describe(Vimu::BufOut<128>(small).string()), describe(utf8("q")));
}

TEST(BufStream, StringFromBufferRules)
{
    using Vimu::StrCur;
    const Payload empty;
    EXPECT_TRUE(Vimu::stringFromBuffer(empty).isNull());
    const Payload text = payloadOf({'a', 0xC3, 0xA9, 0x00, 'z'});
    EXPECT_EQ(describe(Vimu::stringFromBuffer(text)), describe(utf8("a\xC3\xA9")));
    const StrCur two(2, 2);
    EXPECT_EQ(describe(Vimu::stringFromBuffer(text, &two)), std::string("{2,2} 'a\xC3'"));
    const StrCur negative(-1);
    const StrCur tooLong(6);
    EXPECT_TRUE(Vimu::stringFromBuffer(text, &negative).isNull());
    EXPECT_TRUE(Vimu::stringFromBuffer(text, &tooLong).isNull());
}

// What counts as a plain value decides whether a value goes out byte for byte or through
// the string encoding, or does not compile at all.
static_assert(Vimu::Internal::isPayloadPlain<int>);
static_assert(Vimu::Internal::isPayloadPlain<double>);
static_assert(Vimu::Internal::isPayloadPlain<Record>);
static_assert(!Vimu::Internal::isPayloadPlain<const char*>);
static_assert(!Vimu::Internal::isPayloadPlain<char[4]>);
static_assert(!Vimu::Internal::isPayloadPlain<Vimu::LatinConst>);
static_assert(!Vimu::Internal::isPayloadPlain<Vimu::String>);
static_assert(!Vimu::Internal::isPayloadPlain<wchar_t>);
static_assert(!Vimu::Internal::isPayloadPlain<long double>);
static_assert(!Vimu::Internal::isPayloadPlain<int*>);
