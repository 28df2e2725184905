#include <vimu/tcrypt.h>

#include "support/tcrypt_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <vector>

using tcrypt::GostContext;

namespace {

void fillRandom(std::mt19937& rng, std::uint32_t* words, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        words[i] = static_cast<std::uint32_t>(rng());
}

} // namespace

TEST(GostContext, RoundTripsInBothForms)
{
    std::mt19937 rng(7);
    std::uint32_t key[8];
    fillRandom(rng, key, 8);
    const GostContext cipher(key);

    std::uint32_t plain[6][8];
    fillRandom(rng, &plain[0][0], 48);

    std::uint32_t groups[6][8];
    std::memcpy(groups, plain, sizeof plain);
    cipher.encrypt(groups, 6);
    EXPECT_NE(std::memcmp(groups, plain, sizeof plain), 0);

    // The group form is the block form over four times as many blocks.
    std::uint32_t blocks[24][2];
    std::memcpy(blocks, plain, sizeof plain);
    cipher.encrypt(blocks, 24);
    EXPECT_EQ(std::memcmp(blocks, groups, sizeof plain), 0);

    // Simple replacement: equal blocks give equal ciphertext, wherever they sit.
    std::uint32_t twins[2][2] = {{1, 2}, {1, 2}};
    cipher.encrypt(twins, 2);
    EXPECT_EQ(twins[0][0], twins[1][0]);
    EXPECT_EQ(twins[0][1], twins[1][1]);

    cipher.decrypt(groups, 6);
    EXPECT_EQ(std::memcmp(groups, plain, sizeof plain), 0);
    cipher.decrypt(blocks, 24);
    EXPECT_EQ(std::memcmp(blocks, plain, sizeof plain), 0);

    // A count of 0 changes nothing.
    cipher.encrypt(blocks, 0);
    cipher.encrypt(groups, 0);
    EXPECT_EQ(std::memcmp(blocks, plain, sizeof plain), 0);
    EXPECT_EQ(std::memcmp(groups, plain, sizeof plain), 0);
}

TEST(GostContext, KeysAndCopies)
{
    std::uint32_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const GostContext byWords(key);
    const GostContext byDigest(tcrypt::Hash{key});
    GostContext byDefault;
    std::uint32_t zeroKey[8] = {};
    const GostContext zero(zeroKey);

    auto enc = [](const GostContext& c) {
        std::uint32_t block[1][2] = {{0xDEADBEEF, 0x01234567}};
        c.encrypt(block, 1);
        return std::vector<std::uint32_t>{block[0][0], block[0][1]};
    };
    EXPECT_EQ(enc(byWords), enc(byDigest));
    EXPECT_EQ(enc(byDefault), enc(zero));
    EXPECT_NE(enc(byDefault), enc(byWords));

    byDefault.setKey(key);
    EXPECT_EQ(enc(byDefault), enc(byWords));
    GostContext assigned;
    assigned = byWords;
    EXPECT_EQ(enc(assigned), enc(byWords));
}

TEST(GostContext, AgreesWithModelIncludingSignExtension)
{
    // Random round inputs hit table bytes of 0x80 and more all the time, so a cipher that
    // zero-extended them would part from the model at once; the zero-extending model
    // shows that the inputs really do exercise that path.
    std::mt19937 rng(11);
    struct Case {
        std::uint32_t key[8];
        std::uint32_t blocks[4][2];
    };
    std::vector<Case> cases(12);
    std::string commands;
    for (Case& c : cases) {
        fillRandom(rng, c.key, 8);
        fillRandom(rng, &c.blocks[0][0], 8);
        std::string args;
        for (std::uint32_t k : c.key)
            args += " " + VimuTest::hexWord(k);
        for (auto& b : c.blocks)
            args += " " + VimuTest::hexWord(b[0]) + " " + VimuTest::hexWord(b[1]);
        commands += "encrypt" + args + "\nencrypt0" + args + "\n";
    }
    const auto answers = VimuTest::runTcryptModel(commands);
    ASSERT_EQ(answers.size(), 2 * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        GostContext(c.key).encrypt(c.blocks, 4);
        std::string got;
        for (auto& b : c.blocks)
            got += (got.empty() ? "" : " ") + VimuTest::hexWord(b[0]) + " " + VimuTest::hexWord(b[1]);
        EXPECT_EQ(got, answers[2 * i]) << "case " << i;
        EXPECT_NE(got, answers[2 * i + 1]) << "case " << i;
    }
}

TEST(GostContext, WipesItselfWhenDestroyed)
{
    alignas(GostContext) unsigned char storage[sizeof(GostContext)];
    const std::uint32_t key[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                                  0x55555555, 0x66666666, 0x77777777, 0x88888888};
    auto* cipher = new (storage) GostContext(key);
    std::uint32_t block[1][2] = {{1, 2}};
    cipher->encrypt(block, 1);
    cipher->~GostContext();
    for (unsigned char b : storage)
        ASSERT_EQ(b, 0);
}
