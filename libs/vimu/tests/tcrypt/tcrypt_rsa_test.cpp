#include <vimu/tcrypt.h>
#include <vimu/tcrypt_rsa.h>

#include "support/tcrypt_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tcrypt;

namespace {

// Big-endian hex of a little-endian word array, as Python's int(text, 16) reads it.
std::string numHex(const std::uint32_t* words, std::size_t count)
{
    std::string s;
    for (std::size_t i = count; i-- > 0;)
        s += VimuTest::hexWord(words[i]);
    const auto first = s.find_first_not_of('0');
    return first == std::string::npos ? "0" : s.substr(first);
}

std::vector<std::uint32_t> randomWords(std::mt19937& rng, std::size_t count)
{
    std::vector<std::uint32_t> w(count);
    for (auto& x : w)
        x = static_cast<std::uint32_t>(rng());
    return w;
}

// A block and its two odd bits as one number.
std::string blockHex(const std::uint32_t* block, std::size_t words, std::uint32_t bits)
{
    std::vector<std::uint32_t> n(block, block + words);
    n.push_back(bits);
    return numHex(n.data(), n.size());
}

// out = a × b over four-word numbers (out has room for eight).
void mulWords(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out)
{
    for (int i = 0; i < 4; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            const std::uint64_t t = std::uint64_t(a[i]) * b[j] + out[i + j] + carry;
            out[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        out[i + 4] = static_cast<std::uint32_t>(carry);
    }
}

std::uint32_t oddBits(const std::uint32_t* odd, std::uint32_t i)
{
    return (odd[i / 16] >> (2 * (i % 16))) & 3u;
}

const RsaKeyPair& smallPair()
{
    static const RsaKeyPair pair = [] {
        RsaKeyPair p;
        EXPECT_TRUE(rsaKeyFactory.makeKey(p));
        return p;
    }();
    return pair;
}

const RsaBigKeyPair& bigPair()
{
    static const RsaBigKeyPair pair = RsaKeyGenerator::make();
    return pair;
}

// Forward with one half, back with the other: 17 blocks reach bits 0-1 of the second odd
// word. Block 0 is all zeros and stays so under every transform.
template <class Pair>
void roundTrips(const Pair& pair, int words)
{
    std::mt19937 rng(static_cast<unsigned>(words));
    const std::uint32_t count = 17;
    auto plain = randomWords(rng, std::size_t(count) * words);
    std::fill(plain.begin(), plain.begin() + words, 0u);

    std::vector<std::uint32_t> odd(3, 0xA5A5A5A5u);
    auto data = plain;
    ASSERT_TRUE(pair.publicKey.encrypt(odd.data(), data.data(), count));
    EXPECT_EQ(odd[2], 0xA5A5A5A5u) << "odd words beyond the count stay untouched";
    EXPECT_TRUE(std::all_of(data.begin(), data.begin() + words, [](std::uint32_t w) { return w == 0; }));
    EXPECT_EQ(oddBits(odd.data(), 0), 0u);
    EXPECT_NE(data, plain);
    ASSERT_TRUE(pair.privateKey.decrypt(odd.data(), data.data(), count));
    EXPECT_EQ(data, plain);

    ASSERT_TRUE(pair.privateKey.sign(odd.data(), data.data(), count));
    EXPECT_NE(data, plain);
    ASSERT_TRUE(pair.publicKey.unsign(odd.data(), data.data(), count));
    EXPECT_EQ(data, plain);
}

template <class Pair>
void checkGeneratedPair(const Pair& pair, int modWords)
{
    EXPECT_EQ(pair.publicKey.e, 3u);
    EXPECT_GE(pair.publicKey.n[modWords - 1], 1u);
    EXPECT_LE(pair.publicKey.n[modWords - 1], 3u);
    EXPECT_EQ(std::memcmp(pair.publicKey.n, pair.privateKey.n, sizeof pair.publicKey.n), 0);
    EXPECT_NE(pair.privateKey.d[modWords - 2], 0u);
    EXPECT_EQ(pair.publicKey.n[0] & 1u, 1u);
}

} // namespace

TEST(Rsa, OddDataWords)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {32, 2},
                                                             {0xFFFFFFFFu, 0x10000000u}};
    for (auto [count, words] : cases) {
        EXPECT_EQ(RsaPublicKey::oddDataWords(count), words) << count;
        EXPECT_EQ(RsaBigPublicKey::oddDataWords(count), words) << count;
    }
}

TEST(Rsa, GeneratedPairs)
{
    checkGeneratedPair(smallPair(), 9);
    checkGeneratedPair(bigPair(), 33);
    // The same layout the callers fill by hand.
    const RsaBigPublicKey copy(bigPair().publicKey.e, bigPair().publicKey.n);
    EXPECT_EQ(std::memcmp(&copy, &bigPair().publicKey, sizeof copy), 0);
    const RsaPublicKey small(smallPair().publicKey.n, smallPair().publicKey.e);
    EXPECT_EQ(std::memcmp(&small, &smallPair().publicKey, sizeof small), 0);
}

TEST(Rsa, RoundTrips)
{
    roundTrips(smallPair(), 8);
    roundTrips(bigPair(), 32);
}

TEST(Rsa, BlocksAgreeWithPythonPow)
{
    // The server decrypts what encrypt makes with its own arithmetic: every block, with its
    // two odd bits, must be exactly m^3 mod n, and decrypt exactly c^d mod n.
    const RsaBigKeyPair& pair = bigPair();
    std::mt19937 rng(3);
    const std::uint32_t count = 3;
    const auto plain = randomWords(rng, 32 * count);
    auto cipher = plain;
    std::uint32_t odd = 0;
    ASSERT_TRUE(pair.publicKey.encrypt(&odd, cipher.data(), count));

    // A hand-filled key as the login sends it: the block, then its odd word right behind.
    std::uint32_t login[33];
    std::memcpy(login, plain.data(), 128);
    RsaBigPublicKey filled;
    std::memcpy(filled.n, pair.publicKey.n, sizeof filled.n);
    filled.e = 3;
    ASSERT_TRUE(filled.encrypt(login + 32, login, 1));
    EXPECT_EQ(std::memcmp(login, cipher.data(), 128), 0);
    EXPECT_EQ(login[32], odd & 3u);

    const std::string n = numHex(pair.publicKey.n, 33);
    const std::string d = numHex(pair.privateKey.d, 33);
    std::string commands;
    for (std::uint32_t i = 0; i < count; ++i) {
        commands += "pow " + blockHex(&plain[32 * i], 32, 0) + " 3 " + n + "\n";
        commands += "pow " + blockHex(&cipher[32 * i], 32, oddBits(&odd, i)) + " " + d + " " + n + "\n";
    }
    // A small key's signature as well.
    const RsaKeyPair& small = smallPair();
    auto smallBlock = randomWords(rng, 8);
    const auto smallPlain = smallBlock;
    std::uint32_t smallOdd = 0;
    ASSERT_TRUE(small.privateKey.sign(&smallOdd, smallBlock.data(), 1));
    commands += "pow " + blockHex(smallPlain.data(), 8, 0) + " " + numHex(small.privateKey.d, 9) + " " +
                numHex(small.privateKey.n, 9) + "\n";

    const auto answers = VimuTest::runTcryptModel(commands);
    ASSERT_EQ(answers.size(), 2 * count + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(answers[2 * i], blockHex(&cipher[32 * i], 32, oddBits(&odd, i))) << "block " << i;
        EXPECT_EQ(answers[2 * i + 1], blockHex(&plain[32 * i], 32, 0)) << "block " << i;
    }
    EXPECT_EQ(answers[2 * count], blockHex(smallBlock.data(), 8, smallOdd & 3u));
}

TEST(Rsa, UnsetAndUnfitKeys)
{
    std::mt19937 rng(5);
    auto blocks = randomWords(rng, 64);
    const auto before = blocks;
    std::uint32_t odd = 0x12345678;

    // Nothing set: every operation refuses and touches nothing.
    const RsaBigPublicKey noPublic;
    const RsaBigPrivateKey noPrivate;
    EXPECT_FALSE(noPublic.encrypt(&odd, blocks.data(), 2));
    EXPECT_FALSE(noPublic.unsign(&odd, blocks.data(), 2));
    EXPECT_FALSE(noPrivate.sign(&odd, blocks.data(), 2));
    EXPECT_FALSE(noPrivate.decrypt(&odd, blocks.data(), 2));
    EXPECT_FALSE(RsaPublicKey().encrypt(&odd, blocks.data(), 2));
    EXPECT_FALSE(RsaPrivateKey().decrypt(&odd, blocks.data(), 2));

    // A private exponent whose word 31 is 0 counts as unset.
    RsaBigPrivateKey shortExponent = bigPair().privateKey;
    shortExponent.d[31] = 0;
    EXPECT_FALSE(shortExponent.decrypt(&odd, blocks.data(), 2));

    // A modulus of 2^1026 or more would push results past a block and two bits.
    RsaBigPublicKey tooWide = bigPair().publicKey;
    tooWide.n[32] = 4;
    EXPECT_FALSE(tooWide.encrypt(&odd, blocks.data(), 2));
    EXPECT_EQ(blocks, before);
    EXPECT_EQ(odd, 0x12345678u);

    // A count of 0 succeeds and leaves the odd words alone.
    EXPECT_TRUE(bigPair().publicKey.encrypt(&odd, blocks.data(), 0));
    EXPECT_EQ(odd, 0x12345678u);
}

TEST(Rsa, CompleteKey)
{
    // A modulus of two Mersenne primes, p = 2^127 - 1 and q = 2^107 - 1, and its group order.
    const std::uint32_t pMinus1[4] = {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF};
    const std::uint32_t qMinus1[4] = {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0x7FF};
    const std::uint32_t p[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF};
    const std::uint32_t q[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x7FF};
    std::uint32_t n[9] = {};
    std::uint32_t phi[9] = {};
    mulWords(p, q, n);
    mulWords(pMinus1, qMinus1, phi);

    RsaCompleteKey key;
    ASSERT_TRUE(rsaKeyFactory.makeKey(key, n, phi));
    EXPECT_EQ(std::memcmp(key.modulus, n, sizeof n), 0);

    // The exponent is a prime, the other its inverse modulo φ, so the pair undoes itself.
    const std::string c = numHex(key.primeExp, 9);
    const std::string m = "123456789ABCDEF0123456789ABCDEF";
    const auto answers = VimuTest::runTcryptModel("isprime " + c + "\npow " + c + " -1 " + numHex(phi, 9) +
                                                  "\npow " + m + " " + c + " " + numHex(n, 9) + "\n");
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], "1");
    EXPECT_EQ(answers[1], numHex(key.invExp, 9));
    const auto back = VimuTest::runTcryptModel("pow " + answers[2] + " " + numHex(key.invExp, 9) + " " +
                                               numHex(n, 9) + "\n");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], m);

    // Every prime divides an order of 0, and there is no inverse: the key stays as it was.
    const std::uint32_t zero[9] = {};
    RsaCompleteKey untouched = key;
    EXPECT_FALSE(rsaKeyFactory.makeKey(untouched, n, zero));
    EXPECT_EQ(std::memcmp(&untouched, &key, sizeof key), 0);
}

TEST(Rsa, BlockOperationsOnSeveralThreads)
{
    // The block operations share nothing between calls, so one key serves several threads.
    const RsaKeyPair& pair = smallPair();
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pair, &failures, t] {
            std::mt19937 rng(100 + t);
            for (int round = 0; round < 50; ++round) {
                auto plain = randomWords(rng, 8 * 3);
                auto data = plain;
                std::uint32_t odd = 0;
                if (!pair.publicKey.encrypt(&odd, data.data(), 3) || !pair.privateKey.decrypt(&odd, data.data(), 3) ||
                    data != plain)
                    ++failures[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
