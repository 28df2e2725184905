#include <vimu/tcrypt.h>

#include "support/tcrypt_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using tcrypt::Crc32;

TEST(Crc32, KnownValues)
{
    // The byte enters at bits 8-15 and nothing is reflected or inverted: none of these is
    // the zlib value.
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 0x00610000},
        {"abc", 0xCA07DB20},
        {"123456789", 0xE53B2D40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc32::calc(c.text, static_cast<std::uint32_t>(std::strlen(c.text))), c.value) << c.text;
}

TEST(Crc32, ByteOrderOfWordsAndTails)
{
    // Four bytes are one little-endian word, taken from its top byte down.
    const std::uint32_t word = 0x64636261;
    Crc32 words;
    EXPECT_EQ(words.go(&word, 1), Crc32::calc("abcd", 4));

    // A tail of k bytes runs 4 - k zero bytes first, which leave a zero register alone;
    // the tail itself goes in memory order.
    const std::uint32_t packedTail = 0x00616263;   // "abc" packed as t = t << 8 | byte
    Crc32 tail;
    EXPECT_EQ(tail.go(&packedTail, 1), Crc32::calc("abc", 3));
}

TEST(Crc32, RunningRegister)
{
    const std::string data = "the quick brown fox jumps over the lazy dog";
    const auto size = static_cast<std::uint32_t>(data.size());

    // Chunks of whole words continue the register; the last chunk may end in a tail.
    Crc32 running;
    running.go(data.data(), 8);
    running.go(data.data() + 8, 16);
    const std::uint32_t last = running.go(data.data() + 24, size - 24);
    EXPECT_EQ(last, Crc32::calc(data.data(), size));
    EXPECT_EQ(running.currenet(), last);
    EXPECT_EQ(static_cast<std::uint32_t>(running), last);

    // init sets the start; copies carry the register.
    Crc32 seeded;
    seeded.init(0x12345678);
    Crc32 copy;
    copy = seeded;
    EXPECT_EQ(copy.go(data.data(), 0), 0x12345678u);
    EXPECT_NE(copy.go(data.data(), size), Crc32::calc(data.data(), size));
}

TEST(Crc32, AgreesWithModel)
{
    std::mt19937 rng(20240207);
    std::vector<std::vector<unsigned char>> inputs;
    std::string commands;
    for (int i = 0; i < 60; ++i) {
        std::vector<unsigned char> data(i < 12 ? i : rng() % 300);
        for (auto& b : data)
            b = static_cast<unsigned char>(rng());
        commands += "crc " + VimuTest::hexBytes(data.data(), data.size()) + "\n";
        inputs.push_back(std::move(data));
    }
    const auto answers = VimuTest::runTcryptModel(commands);
    ASSERT_EQ(answers.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto& d = inputs[i];
        EXPECT_EQ(VimuTest::hexWord(Crc32::calc(d.data(), static_cast<std::uint32_t>(d.size()))), answers[i])
            << "input " << i << " of " << d.size() << " bytes";
    }
}
