// Raw RSA with public exponent 3, in the two sizes the server speaks.
//
// The block itself is the number raised to the exponent: there is no padding scheme,
// because the server's session-start function expects exactly this. Big keys have a
// 33-word modulus (2^1024 <= n < 2^1026) and work on 32-word blocks; small keys a 9-word
// modulus (2^256 <= n < 2^258) and 8-word blocks. A transformed block comes out up to two
// bits wider than it went in; those two bits travel in "odd data words", sixteen blocks to
// a word (block i at bits 2 * (i % 16) and 2 * (i % 16) + 1 of odd word i / 16).
//
// Numbers are arrays of 32-bit words, least significant first; key structures are plain
// data that callers may fill directly.
//
//     tcrypt::RsaBigPublicKey key;                 // modulus words from the server, e = 3
//     uint32_t buf[33];                            // one block and its odd word behind it
//     key.encrypt(buf + 32, buf, 1);               // then send the 132 bytes
//
//     tcrypt::RsaBigKeyPair pair = tcrypt::RsaKeyGenerator::make();
//     pair.privateKey.decrypt(buf + 32, buf, 1);
//
// The block operations return false, touching nothing, for a key that is not set (a top
// modulus word of 0) or whose modulus lies beyond the block format (a top word above 3),
// and false when the arithmetic itself fails. They may run on any thread.
#pragma once

#include <vimu/global.h>

#include <cstdint>

namespace tcrypt {

struct VIMU_EXPORT RsaPublicKey {
    static constexpr int kWords = 8;     // words of a block

    RsaPublicKey() noexcept = default;
    RsaPublicKey(const std::uint32_t modulus[9], std::uint32_t exponent) noexcept;

    // blocks: count × 8 words; oddWords: oddDataWords(count) words, written.
    bool encrypt(std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const;
    // Inverse of a private key's sign; oddWords are only read.
    bool unsign(const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const;
    static std::uint32_t oddDataWords(std::uint32_t count) noexcept { return count / 16 + (count % 16 != 0); }

    std::uint32_t n[9] = {};
    std::uint32_t e = 0;
};

struct VIMU_EXPORT RsaPrivateKey {
    static constexpr int kWords = 8;

    RsaPrivateKey() noexcept = default;
    RsaPrivateKey(const std::uint32_t exponent[9], const std::uint32_t modulus[9]) noexcept;

    bool sign(std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const;
    bool decrypt(const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const;

    std::uint32_t d[9] = {};
    std::uint32_t n[9] = {};
};

struct VIMU_EXPORT RsaKeyPair {
    RsaPublicKey publicKey;
    RsaPrivateKey privateKey;
};

struct VIMU_EXPORT RsaBigPublicKey {
    static constexpr int kWords = 32;

    RsaBigPublicKey() noexcept = default;
    // The exponent comes first here, unlike the small key.
    RsaBigPublicKey(std::uint32_t exponent, const std::uint32_t modulus[33]) noexcept;

    // blocks: count × 32 words; oddWords: oddDataWords(count) words, written.
    bool encrypt(std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const;
    bool unsign(const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const;
    static std::uint32_t oddDataWords(std::uint32_t count) noexcept { return count / 16 + (count % 16 != 0); }

    std::uint32_t n[33] = {};
    std::uint32_t e = 0;
};

struct VIMU_EXPORT RsaBigPrivateKey {
    static constexpr int kWords = 32;

    RsaBigPrivateKey() noexcept = default;
    RsaBigPrivateKey(const std::uint32_t exponent[33], const std::uint32_t modulus[33]) noexcept;

    bool sign(std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const;
    bool decrypt(const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const;

    std::uint32_t d[33] = {};
    std::uint32_t n[33] = {};
};

struct VIMU_EXPORT RsaBigKeyPair {
    RsaBigPublicKey publicKey;
    RsaBigPrivateKey privateKey;
};

// A modulus completed with a random prime exponent and its inverse modulo the group order.
struct VIMU_EXPORT RsaCompleteKey {
    std::uint32_t modulus[9] = {};
    std::uint32_t invExp[9] = {};
    std::uint32_t primeExp[9] = {};
};

// Makes keys. Each generator has its own arithmetic context, so one generator serves one
// thread at a time; rsaKeyFactory is the process-wide one.
class VIMU_EXPORT RsaKeyGenerator {
public:
    RsaKeyGenerator();
    ~RsaKeyGenerator();
    RsaKeyGenerator(const RsaKeyGenerator&) = delete;
    RsaKeyGenerator& operator=(const RsaKeyGenerator&) = delete;

    // Fresh primes until a pair comes out; true when the modulus is set (false only when
    // the arithmetic fails, and then the pair is all zero).
    bool makeKey(RsaBigKeyPair& pair) const;
    bool makeKey(RsaKeyPair& pair) const;
    // A random prime exponent c that does not divide `order` and its inverse modulo
    // `order`; false (key untouched) when five primes in a row divide it or no inverse
    // exists.
    bool makeKey(RsaCompleteKey& key, const std::uint32_t modulus[9], const std::uint32_t order[9]) const;

    // A big pair from a generator of its own; all zero when generation failed.
    static RsaBigKeyPair make();

private:
    struct Context;
    Context* zCtx;
};

VIMU_EXPORT extern RsaKeyGenerator rsaKeyFactory;

static_assert(sizeof(RsaKeyPair) == 28 * 4, "key pairs are plain words");
static_assert(sizeof(RsaBigKeyPair) == 100 * 4, "key pairs are plain words");
static_assert(sizeof(RsaCompleteKey) == 27 * 4, "keys are plain words");

} // namespace tcrypt
