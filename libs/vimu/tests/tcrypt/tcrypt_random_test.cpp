#include <vimu/tcrypt.h>

#include <gtest/gtest.h>

TEST(GenRandVal, FreshValuesOverEveryBit)
{
    std::uint32_t first[8];
    std::uint32_t second[8];
    tcrypt::genRandVal(first);
    tcrypt::genRandVal(second);
    EXPECT_NE(tcrypt::Hash(first), tcrypt::Hash(second));

    // Every one of the 256 bits takes both values over a few dozen draws: no word is left
    // unfilled or stuck (each bit stays fixed by chance with probability 2^-63).
    std::uint32_t seenOne[8] = {};
    std::uint32_t seenZero[8] = {};
    for (int i = 0; i < 64; ++i) {
        const tcrypt::Hash h = tcrypt::Hash::fromRand();
        for (int w = 0; w < 8; ++w) {
            seenOne[w] |= h.words[w];
            seenZero[w] |= ~h.words[w];
        }
    }
    for (int w = 0; w < 8; ++w) {
        EXPECT_EQ(seenOne[w], 0xFFFFFFFFu) << "word " << w;
        EXPECT_EQ(seenZero[w], 0xFFFFFFFFu) << "word " << w;
    }
}
