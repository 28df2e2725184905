#include <vimu/tcrypt.h>
#include <vimu/variant.h>

#include "support/expecterror.h"
#include "support/tcrypt_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

using tcrypt::GostHash;
using tcrypt::Hash;

namespace {

std::string hex(const Hash& h)
{
    return VimuTest::text(h.asStr(Vimu::Base16));
}

std::vector<unsigned char> pattern(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> data(size);
    std::uint32_t x = seed;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    return data;
}

Hash fromWords(std::initializer_list<std::uint32_t> words)
{
    std::uint32_t w[8] = {};
    std::size_t i = 0;
    for (std::uint32_t v : words)
        w[i++] = v;
    return Hash(w);
}

} // namespace

TEST(GostHash, PinnedDigests)
{
    // These pin the S-box set and every step of the construction: stored digests name files
    // in the storage, so any change here breaks every catalog. Both values agreed with the
    // Python model when pinned; the model is too slow to hash a mebibyte on every run.
    EXPECT_EQ(hex(Hash::calc(nullptr, 0)), std::string(64, '0'));
    EXPECT_TRUE(Hash::calc(nullptr, 0).isNull());
    EXPECT_EQ(hex(Hash::calc("abc", 3)), "17C511A529B1A77E78C9AE7530B1902F1DA1AA60C3164264757ED418A7BB1302");
    const auto mib = pattern(1 << 20, 1);
    EXPECT_EQ(hex(Hash::calc(mib.data(), mib.size())), "649368119975124B00949F68B45402537E407945C1514B4685A955D6BF30D22E");
}

TEST(GostHash, TailsOfZeroBytesKeepFilesApart)
{
    // Zip archives and many other files end in a run of zero bytes. Under a poor S-box set
    // the tail steps drove such states to zero, and files of different content shared the
    // null digest, so the storage handed out one file for another.
    std::set<std::string> seen;
    for (std::size_t tail = 1; tail < 32; ++tail) {
        for (unsigned prefix = 0; prefix < 16; ++prefix) {
            auto data = pattern(32 * (1 + prefix % 3), prefix * 131 + static_cast<unsigned>(tail));
            data.resize(data.size() + tail, 0);
            const Hash digest = Hash::calc(data.data(), data.size());
            EXPECT_FALSE(digest.isNull()) << "tail " << tail << ", prefix " << prefix;
            EXPECT_TRUE(seen.insert(hex(digest)).second) << "tail " << tail << ", prefix " << prefix;
        }
    }
}

TEST(GostHash, AgreesWithModelOnRandomChunkedInput)
{
    // Each case is fed through Hash::go chunk by chunk, as received data is. Chunks of a
    // multiple of 32 add blocks; any other chunk ends with byte-wise tail steps, and what
    // follows continues from that state. The zero-extending model must disagree, or the
    // inputs would not reach the sign extension of the round function.
    std::mt19937 rng(42);
    struct Case {
        std::vector<unsigned char> data;
        std::vector<std::size_t> chunks;
    };
    std::vector<Case> cases;
    for (std::size_t size : {0, 1, 2, 31, 32, 33, 63, 64, 65, 96})
        cases.push_back({pattern(size, static_cast<unsigned>(size) + 3), {size}});
    for (int i = 0; i < 30; ++i) {
        Case c;
        const std::size_t pieces = 1 + rng() % 4;
        for (std::size_t p = 0; p < pieces; ++p) {
            // Mostly whole blocks, sometimes a chunk with a tail in the middle.
            const std::size_t size = (rng() % 4 == 0) ? rng() % 70 : 32 * (rng() % 4);
            c.chunks.push_back(size);
        }
        std::size_t total = 0;
        for (std::size_t s : c.chunks)
            total += s;
        c.data = pattern(total, static_cast<unsigned>(rng()));
        cases.push_back(std::move(c));
    }

    std::string commands;
    for (const Case& c : cases) {
        std::string sizes;
        for (std::size_t s : c.chunks)
            sizes += (sizes.empty() ? "" : ",") + std::to_string(s);
        const std::string args = " " + sizes + " " + VimuTest::hexBytes(c.data.data(), c.data.size()) + "\n";
        commands += "hash" + args + "hash0" + args;
    }
    const auto answers = VimuTest::runTcryptModel(commands);
    ASSERT_EQ(answers.size(), 2 * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Hash h;
        std::size_t pos = 0;
        for (std::size_t s : c.chunks) {
            h.go(c.data.data() + pos, s);
            pos += s;
        }
        EXPECT_EQ(hex(h), answers[2 * i]) << "case " << i << ", " << c.data.size() << " bytes";
        if (!c.data.empty()) {
            EXPECT_NE(hex(h), answers[2 * i + 1]) << "case " << i;
        }
        // A single chunk is the one-call digest.
        if (c.chunks.size() == 1) {
            EXPECT_EQ(h, Hash::calc(c.data.data(), c.data.size())) << "case " << i;
        }
    }
}

TEST(GostHash, ChunkingRule)
{
    const auto data = pattern(2 * 131072 + 5, 9);
    const Hash whole = Hash::calc(data.data(), data.size());

    // The storage agent's file pass: whole chunks through go, the last through finish.
    GostHash engine;
    engine.go(data.data(), 131072 / 32);
    engine.go(data.data() + 131072, 131072 / 32);
    std::uint32_t out[8];
    engine.finish(data.data() + 2 * 131072, 5, out);
    EXPECT_EQ(Hash(out), whole);
    EXPECT_EQ(Hash(engine), whole);

    Hash running;
    running.go(data.data(), 131072).go(data.data() + 131072, 131072).go(data.data() + 2 * 131072, 5);
    EXPECT_EQ(running, whole);

    std::uint32_t evaluated[8];
    tcrypt::gostEvalHash(evaluated, data.data(), data.size());
    EXPECT_EQ(Hash(evaluated), whole);

    // A first part that is not a multiple of 32 ends with tail steps, so once the whole
    // reaches a full block the two ways part: "abc" + B is not "abc" continued with B.
    // (Below 32 bytes in all, every byte is a tail step either way, and they agree.)
    const auto abcB = pattern(3 + 61, 4);
    Hash abc = Hash::calc(abcB.data(), 3);
    EXPECT_NE(abc.go(abcB.data() + 3, 61), Hash::calc(abcB.data(), abcB.size()));
    Hash shortAbc = Hash::calc("abc", 3);
    EXPECT_EQ(shortAbc.go("defg", 4), Hash::calc("abcdefg", 7));

    // Size 0 leaves a digest alone; finish with a null output only absorbs.
    Hash same = whole;
    EXPECT_EQ(same.go(nullptr, 0), whole);
    GostHash quiet;
    quiet.finish("abc", 3, nullptr);
    EXPECT_EQ(Hash(quiet), Hash::calc("abc", 3));

    // The engine stays usable after finish, continuing from its state.
    quiet.finish("defg", 4, out);
    EXPECT_EQ(Hash(out), Hash::calc("abc", 3).go("defg", 4));
}

TEST(GostHash, StateAndLifecycle)
{
    const Hash start = Hash::calc("seed", 4);
    GostHash fromState(start.words);
    EXPECT_EQ(Hash(fromState), start);
    const auto block = pattern(64, 5);
    fromState.go(block.data(), 2);
    Hash continued = start;
    EXPECT_EQ(Hash(fromState), continued.go(block.data(), 64));

    // init restarts; copies carry the whole state.
    GostHash copy;
    copy = fromState;
    EXPECT_EQ(Hash(copy), Hash(fromState));
    copy.init(start.words);
    EXPECT_EQ(Hash(copy), start);

    // Destruction wipes the state and the tables.
    alignas(GostHash) unsigned char storage[sizeof(GostHash)];
    auto* engine = new (storage) GostHash(start.words);
    engine->go(block.data(), 2);
    engine->~GostHash();
    for (unsigned char b : storage)
        ASSERT_EQ(b, 0);
}

TEST(Hash, OrderAndXor)
{
    // Words compare as unsigned numbers, in word order, not in byte-image order.
    EXPECT_EQ(fromWords({0x80000000}).cmp(fromWords({0x7FFFFFFF})), 1);
    EXPECT_EQ(fromWords({0x7FFFFFFF}).cmp(fromWords({0x80000000})), -1);
    EXPECT_LT(fromWords({0x000001FF}), fromWords({0x00000200}));    // byte 0: 0xFF > 0x00
    EXPECT_LT(fromWords({5, 1}), fromWords({5, 2}));
    EXPECT_EQ(fromWords({5, 1}).cmp(fromWords({5, 1})), 0);
    EXPECT_TRUE(fromWords({5, 1}) == fromWords({5, 1}));
    EXPECT_TRUE(fromWords({5, 1}) != fromWords({5, 1, 0, 0, 0, 0, 0, 1}));

    EXPECT_TRUE(Hash().isNull());
    EXPECT_TRUE(Hash::null().isNull());
    EXPECT_FALSE(fromWords({0, 0, 0, 0, 0, 0, 0, 1}).isNull());

    const Hash a = Hash::calc("a", 1);
    const Hash b = Hash::calc("b", 1);
    EXPECT_TRUE((a ^ a).isNull());
    Hash c = a;
    c ^= b;
    EXPECT_EQ(c, a ^ b);
    EXPECT_EQ(c ^ b, a);
    EXPECT_TRUE(Hash::null().isNull());
}

TEST(Hash, TextForms)
{
    // Bytes 0..31 as the image: word 0 is 0x03020100.
    unsigned char image[32];
    for (int i = 0; i < 32; ++i)
        image[i] = static_cast<unsigned char>(i);
    const Hash h = Hash::fromBin(image);
    EXPECT_EQ(h.words[0], 0x03020100u);

    struct Form {
        Vimu::BinBase base;
        std::size_t length;
        const char* tail;
    };
    const Form forms[] = {
        {Vimu::Base16, 64, "1E1F"},
        {Vimu::Base32, 56, "==="},
        {Vimu::Base32Crockford, 56, "~~~"},
        {Vimu::Base64, 44, "="},
        {Vimu::Base64Alt, 44, "~"},
    };
    for (const Form& f : forms) {
        const std::string text = VimuTest::text(h.asStr(f.base));
        EXPECT_EQ(text.size(), f.length) << f.base;
        EXPECT_EQ(text.substr(text.size() - std::strlen(f.tail)), f.tail) << f.base;
        EXPECT_EQ(Hash(h.asStr(f.base), f.base), h) << f.base;
    }
    EXPECT_EQ(hex(h), "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");

    // Hexadecimal import takes either case.
    EXPECT_EQ(Hash(Vimu::String("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), Vimu::Base16), h);
}

TEST(Hash, TextImportFailures)
{
    const std::string digits(64, 'A');
    // A whole text of the wrong size.
    EXPECT_VIMU_ERROR(Hash(Vimu::String(digits.substr(0, 62).c_str()), Vimu::Base16), 6005,
                      "Convert string to hash failed");
    EXPECT_VIMU_ERROR(Hash(Vimu::String(""), Vimu::Base16), 6005, "Convert string to hash failed");
    EXPECT_VIMU_ERROR(Hash(Vimu::String(), Vimu::Base16), 6005, "Convert string to hash failed");
    // A partial last group is a text of the wrong length too, whatever the base.
    EXPECT_VIMU_ERROR(Hash(Vimu::String(digits.substr(0, 63).c_str()), Vimu::Base16), 6005,
                      "Convert string to hash failed");
    const std::string base32 = VimuTest::text(Hash::null().asStr(Vimu::Base32));
    EXPECT_VIMU_ERROR(Hash(Vimu::String(base32.substr(0, 55).c_str()), Vimu::Base32), 6005,
                      "Convert string to hash failed");
    // Failures of the decoder pass through: a text too long for 32 bytes, a character
    // outside the alphabet.
    EXPECT_VIMU_ERROR(Hash(Vimu::String((digits + "AA").c_str()), Vimu::Base16), 6002, nullptr);
    EXPECT_VIMU_ERROR(Hash(Vimu::String(("G" + digits.substr(1)).c_str()), Vimu::Base16), 6005, nullptr);
}

TEST(Hash, Variants)
{
    const Hash h = Hash::calc("variant", 7);
    const Vimu::Variant v = h.asVariant();
    EXPECT_EQ(v.type(), Vimu::Variant::tpByteArray);
    EXPECT_TRUE(v == Vimu::Variant(h));
    EXPECT_EQ(Hash(v), h);

    EXPECT_VIMU_ERROR(Hash(Vimu::Variant(Vimu::Variant::ByteArray("short", 5))), 6008,
                      "Can not convert Variant to Hash");
    EXPECT_VIMU_ERROR(Hash{Vimu::Variant()}, 6008, "Can not convert Variant to Hash");
    EXPECT_VIMU_ERROR(Hash(Vimu::Variant(true)), 6008, "Convert to 'ByteArray' failed");
}

TEST(Hash, CipherKeyedByDigest)
{
    const Hash key = Hash::calc("password key", 12);
    std::uint32_t a[1][2] = {{1, 2}};
    std::uint32_t b[1][2] = {{1, 2}};
    tcrypt::GostContext(key).encrypt(a, 1);
    tcrypt::GostContext(key.words).encrypt(b, 1);
    EXPECT_EQ(a[0][0], b[0][0]);
    EXPECT_EQ(a[0][1], b[0][1]);
}
