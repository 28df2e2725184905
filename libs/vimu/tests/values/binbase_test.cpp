// Base16/32/64 export and import: the alphabets, padding, room checks and bad input, and
// agreement with Python's base64 module on random data.
#include <vimu/binbase.h>
#include <vimu/error.h>
#include <vimu/string.h>

#include "support/expecterror.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using Vimu::BinBase;
using Vimu::Error;

namespace {

constexpr auto& str = VimuTest::text;

std::vector<unsigned char> bytes(std::initializer_list<int> list)
{
    std::vector<unsigned char> v;
    for (int b : list)
        v.push_back(static_cast<unsigned char>(b));
    return v;
}

std::vector<unsigned char> fromText(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

std::string exportRaw(BinBase base, const std::vector<unsigned char>& data)
{
    std::vector<char> out(Vimu::binExportNeededLen(base, static_cast<int>(data.size())) + 1, '#');
    const int n = Vimu::binExport(base, out.data(), static_cast<int>(out.size()) - 1, data.data(), static_cast<int>(data.size()));
    return std::string(out.data(), n);
}

std::vector<unsigned char> importRaw(BinBase base, const std::string& text)
{
    std::vector<unsigned char> out(Vimu::binImportNeededLen(base, static_cast<int>(text.size())));
    const int n = Vimu::binImport(base, out.data(), static_cast<int>(out.size()), text.data(), static_cast<int>(text.size()));
    out.resize(n);
    return out;
}

using VimuTest::thrown;

std::string hex(const std::vector<unsigned char>& data)
{
    std::string s;
    char buf[3];
    for (unsigned char b : data) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

} // namespace

TEST(BinBase, ExportAndImportKnownTexts)
{
    struct Case {
        BinBase base;
        std::vector<unsigned char> data;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Vimu::Base16, bytes({0x00, 0xAB, 0xFF}), "00ABFF"},
        {Vimu::Base16, {}, ""},
        {Vimu::Base64, bytes({0xFF}), "/w=="},
        {Vimu::Base64, bytes({0x66, 0x6F}), "Zm8="},
        {Vimu::Base64, fromText("foo"), "Zm9v"},
        {Vimu::Base64, fromText("foobar"), "Zm9vYmFy"},
        {Vimu::Base64, bytes({0xFB, 0xFF}), "+/8="},
        {Vimu::Base64Alt, bytes({0xFF}), "_w~~"},
        {Vimu::Base64Alt, bytes({0xFB, 0xFF}), "-_8~"},
        {Vimu::Base32, bytes({0x66}), "MY======"},
        {Vimu::Base32, fromText("fo"), "MZXQ===="},
        {Vimu::Base32, fromText("foo"), "MZXW6==="},
        {Vimu::Base32, fromText("foob"), "MZXW6YQ="},
        {Vimu::Base32, fromText("fooba"), "MZXW6YTB"},
        {Vimu::Base32, fromText("foobar"), "MZXW6YTBOI======"},
        // Crockford's digits stand where RFC 4648's letters do: same bits, other symbols.
        {Vimu::Base32Crockford, bytes({0x66}), "CR~~~~~~"},
        {Vimu::Base32Crockford, fromText("fooba"), "CSQPYRK1"},
        {Vimu::Base32Crockford, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "ZZZZZZZZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(exportRaw(c.base, c.data), c.text);
        EXPECT_EQ(str(Vimu::binExport(c.base, c.data.data(), static_cast<int>(c.data.size()))), c.text);
        EXPECT_EQ(importRaw(c.base, c.text), c.data);
        std::vector<unsigned char> back(16, 0xEE);
        const int n = Vimu::binImport(c.base, back.data(), static_cast<int>(c.data.size()), Vimu::String(c.text.c_str()));
        back.resize(n);
        EXPECT_EQ(back, c.data);
    }
    // The String form is an empty (not null) text for no bytes.
    const Vimu::String none = Vimu::binExport(Vimu::Base64, "", 0);
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(none.isEmpty());
}

TEST(BinBase, ImportReadsEveryAcceptedSpelling)
{
    struct Case {
        BinBase base;
        std::string text;
        std::vector<unsigned char> data;
    };
    const std::vector<Case> cases = {
        {Vimu::Base16, "00abff", bytes({0x00, 0xAB, 0xFF})},
        {Vimu::Base16, "aBcD", bytes({0xAB, 0xCD})},
        {Vimu::Base32, "mzxw6ytb", fromText("fooba")},
        {Vimu::Base32, "my======", bytes({0x66})},
        // O reads as 0, I and L as 1, in either case.
        {Vimu::Base32Crockford, "OOOOOOOO", bytes({0, 0, 0, 0, 0})},
        {Vimu::Base32Crockford, "0000000L", bytes({0, 0, 0, 0, 1})},
        {Vimu::Base32Crockford, "0000000i", bytes({0, 0, 0, 0, 1})},
        {Vimu::Base32Crockford, "csqpyrk1", fromText("fooba")},
        {Vimu::Base64, "Zm8=", fromText("fo")},
        {Vimu::Base64Alt, "Zm8~", fromText("fo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(importRaw(c.base, c.text), c.data);
        std::vector<unsigned char> out(16);
        EXPECT_EQ(Vimu::binImport(c.base, out.data(), 16, Vimu::String(c.text.c_str())), static_cast<int>(c.data.size()));
    }
}

TEST(BinBase, NeededLengths)
{
    struct Case {
        BinBase base;
        int length;
        int exportLen;
    };
    const std::vector<Case> cases = {
        {Vimu::Base16, 0, 0},   {Vimu::Base16, 3, 6},   {Vimu::Base32, 1, 9},         {Vimu::Base32, 5, 8},
        {Vimu::Base32, 6, 17},  {Vimu::Base32Crockford, 10, 16}, {Vimu::Base64, 1, 5}, {Vimu::Base64, 3, 4},
        {Vimu::Base64Alt, 4, 9}, {Vimu::Base64, 32, 46},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vimu::binExportNeededLen(c.base, c.length), c.exportLen) << c.base << " " << c.length;

    EXPECT_EQ(Vimu::binImportNeededLen(Vimu::Base16, 4), 2);
    EXPECT_EQ(Vimu::binImportNeededLen(Vimu::Base32, 16), 10);
    EXPECT_EQ(Vimu::binImportNeededLen(Vimu::Base64Alt, 8), 6);
    EXPECT_EQ(Vimu::binImportNeededLen(Vimu::Base64, 0), 0);

    const Error bad = thrown([] { Vimu::binImportNeededLen(Vimu::Base64, 6); });
    EXPECT_EQ(bad.code(), 6005);
    EXPECT_EQ(str(bad.msg()), "sting data in Base64 has bad length");
    EXPECT_EQ(thrown([] { Vimu::binImportNeededLen(Vimu::Base32Crockford, 12); }).code(), 6005);
    EXPECT_EQ(thrown([] { Vimu::binImportNeededLen(Vimu::Base16, 3); }).code(), 6005);
    // A length whose text would not fit an int is refused rather than wrapped.
    EXPECT_EQ(thrown([] { Vimu::binExportNeededLen(Vimu::Base64, 0x7FFFFFFF); }).code(), 6005);
}

TEST(BinBase, ExportWritesTheZeroByteOnlyWhenThereIsRoom)
{
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    char out[10];
    // Exactly the needed room, and the text fills it: no 0 byte.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Vimu::binExport(Vimu::Base32, out, 8, five, 5), 8);
    EXPECT_EQ(out[8], '#');
    // One more: the 0 byte follows.
    EXPECT_EQ(Vimu::binExport(Vimu::Base32, out, 9, five, 5), 8);
    EXPECT_EQ(out[8], 0);
    // One byte of Base32 needs 9 characters of room although the text takes 8.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Vimu::binExport(Vimu::Base32, out, 9, five, 1), 8);
    EXPECT_EQ(out[8], 0);

    const Error small = thrown([&] { Vimu::binExport(Vimu::Base32, out, 8, five, 1); });
    EXPECT_EQ(small.code(), 6002);
    EXPECT_EQ(str(small.msg()), "binExportGeneric() : Buffer for Base32 too small");
    EXPECT_EQ(thrown([&] { Vimu::binExport(Vimu::Base16, out, 5, five, 3); }).code(), 6002);
}

TEST(BinBase, ImportChecksRoomBeforeWriting)
{
    unsigned char out[8];
    // Whole groups before the last: their bytes must fit before anything is decoded.
    const Error small = thrown([&] { Vimu::binImport(Vimu::Base64, out, 2, "Zm9vYmFy", 8); });
    EXPECT_EQ(small.code(), 6002);
    EXPECT_EQ(str(small.msg()), "binImportGeneric() : Buffer for Base64 too small");
    // The last group's bytes are checked one by one: "Zm8=" gives 2, room for 1 is not enough.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(thrown([&] { Vimu::binImport(Vimu::Base64, out, 1, "Zm8=", 4); }).code(), 6002);
    EXPECT_EQ(out[1], 0xEE);
    // Padding gives fewer bytes than binImportNeededLen reserves; that room is enough.
    EXPECT_EQ(Vimu::binImport(Vimu::Base64, out, 2, "Zm8=", 4), 2);
    EXPECT_EQ(Vimu::binImport(Vimu::Base16, out, 3, "00abff", 6), 3);
    EXPECT_EQ(thrown([&] { Vimu::binImport(Vimu::Base16, out, 2, "00abff", 6); }).code(), 6002);
}

TEST(BinBase, BadInputIsRefused)
{
    struct Case {
        BinBase base;
        std::string text;
        int code;
        std::string message; // start of the error text; empty: not checked
    };
    const std::vector<Case> cases = {
        {Vimu::Base32Crockford, "U0000000", 6005, "Invalid Base32-Crockford character"},
        {Vimu::Base16, "0G", 6005, "Invalid Base16 character"},
        {Vimu::Base16, "abc", 6005, "sting data in Base16 has bad length"},
        {Vimu::Base64, "Zm9", 6005, "sting data in Base64 has bad length"},
        {Vimu::Base64, "Zm-v", 6005, "Invalid Base64 character"},
        {Vimu::Base64Alt, "Zm+v", 6005, "Invalid Base64Alt character"},
        {Vimu::Base64, "Zm8~", 6005, "Invalid Base64 character"},
        {Vimu::Base32, "MY1=====", 6005, "Invalid Base32 character"},
        // Padding before the last group, inside a group, or more of it than a byte allows.
        {Vimu::Base64, "Zm==Zm9v", 6005, "Invalid Base64 character"},
        {Vimu::Base64, "Z=m=", 6005, ""},
        {Vimu::Base64, "Z===", 6005, ""},
        {Vimu::Base64, "====", 6005, ""},
        {Vimu::Base32, "MZX=====", 6005, ""},
        {Vimu::Base32, "========", 6005, ""},
        {Vimu::Base16, std::string("a\0", 2), 6005, "Invalid Base16 character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[16];
        const Error e = thrown([&] { Vimu::binImport(c.base, out, 16, c.text.data(), static_cast<int>(c.text.size())); });
        EXPECT_EQ(e.code(), c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(str(e.msg()).rfind(c.message, 0), 0u) << str(e.msg());
        }
    }
    // The character is named in the text.
    unsigned char out[8];
    const Error e = thrown([&] { Vimu::binImport(Vimu::Base32Crockford, out, 8, "U0000000", 8); });
    EXPECT_EQ(str(e.msg()).back(), 'U') << str(e.msg());

    // Only 7-bit Strings can be Base text.
    const Error notLatin = thrown([&] { Vimu::binImport(Vimu::Base64, out, 8, Vimu::String("Zm\xC3\xA9")); });
    EXPECT_EQ(notLatin.code(), 6005);
    EXPECT_EQ(str(notLatin.msg()), "binImport() bad string for Base64");
    EXPECT_EQ(Vimu::binImport(Vimu::Base64, out, 8, Vimu::String()), 0);
    EXPECT_EQ(Vimu::binImport(Vimu::Base64, out, 8, Vimu::String("")), 0);

    // An unknown base, in every function.
    const BinBase unknown = static_cast<BinBase>(5);
    EXPECT_EQ(thrown([&] { Vimu::binExportNeededLen(unknown, 1); }).code(), 6005);
    EXPECT_EQ(thrown([&] { Vimu::binImportNeededLen(unknown, 4); }).code(), 6005);
    char text[8];
    EXPECT_EQ(thrown([&] { Vimu::binExport(unknown, text, 8, out, 1); }).code(), 6005);
    EXPECT_EQ(thrown([&] { Vimu::binExport(unknown, out, 1); }).code(), 6005);
    EXPECT_EQ(thrown([&] { Vimu::binImport(unknown, out, 8, "AAAA", 4); }).code(), 6005);
    EXPECT_EQ(thrown([&] { Vimu::binImport(static_cast<BinBase>(-1), out, 8, Vimu::String("AAAA")); }).code(), 6005);
}

// Python's base64 module is the reference for all five alphabets: the URL-safe one with "~"
// as padding, Crockford's by mapping RFC 4648 Base32 digit for digit.
TEST(BinBase, AgreesWithPythonOnRandomData)
{
    std::mt19937 rng(20240611);
    std::vector<std::vector<unsigned char>> inputs;
    for (int length = 0; length <= 40; ++length)
        for (int k = 0; k < 4; ++k) {
            std::vector<unsigned char> data(length);
            for (unsigned char& b : data)
                b = static_cast<unsigned char>(rng());
            inputs.push_back(data);
        }

    char path[] = "/tmp/vimu_binbase_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    {
        std::string lines;
        for (const auto& data : inputs)
            lines += hex(data) + "\n";
        ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        close(fd);
    }
    const std::string script =
        "import base64,sys\n"
        "t=bytes.maketrans(b'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567=',b'0123456789ABCDEFGHJKMNPQRSTVWXYZ~')\n"
        "for line in open(sys.argv[1]):\n"
        "  d=bytes.fromhex(line.strip())\n"
        "  r=[base64.b16encode(d),base64.b32encode(d),base64.b32encode(d).translate(t),\n"
        "     base64.b64encode(d),base64.urlsafe_b64encode(d).replace(b'=',b'~')]\n"
        "  print(' '.join('['+x.decode()+']' for x in r))\n";
    const std::string command = std::string(TEST_PYTHON) + " -c \"$VIMU_PY\" " + path;
    setenv("VIMU_PY", script.c_str(), 1);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        output.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0);
    unlink(path);

    std::istringstream lines(output);
    std::string line;
    size_t index = 0;
    const BinBase bases[] = {Vimu::Base16, Vimu::Base32, Vimu::Base32Crockford, Vimu::Base64, Vimu::Base64Alt};
    while (std::getline(lines, line)) {
        ASSERT_LT(index, inputs.size());
        const auto& data = inputs[index++];
        std::istringstream words(line);
        for (BinBase base : bases) {
            std::string word;
            words >> word;
            ASSERT_GE(word.size(), 2u);
            const std::string expected = word.substr(1, word.size() - 2);
            SCOPED_TRACE(hex(data) + " base " + std::to_string(base));
            EXPECT_EQ(exportRaw(base, data), expected);
            EXPECT_EQ(importRaw(base, expected), data);
        }
    }
    EXPECT_EQ(index, inputs.size());
}
