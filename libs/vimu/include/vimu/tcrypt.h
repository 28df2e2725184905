// tcrypt: the check value, the block cipher, the content digest and random values.
//
// These are fixed formats, not general-purpose cryptography. Stored passwords, the content
// digests that name files in the file storage and the records that storage peers exchange
// depend on every bit of them, so none of them is the common form of its algorithm:
// - Crc32 feeds each byte in at bits 8-15 of the register (not 24), reflects nothing,
//   starts at 0 and inverts nothing; it is not the CRC-32 of zlib.
// - GostContext is a GOST 28147-89 style 64-bit block cipher with a 256-bit key, used
//   block by block (simple replacement). Its S-boxes are a constant of this system, and
//   its round function sign-extends the substitution bytes, as stored data demands.
// - Hash is the 32-byte digest of a file's contents: the running state is the cipher key
//   and every encryption writes back into it. No length and no padding go in, so a
//   digest fed in chunks equals the one-call digest only when every chunk but the last
//   holds a multiple of 32 bytes.
//
//     tcrypt::Hash id = tcrypt::Hash::calc(data, size);
//     Vimu::String name = id.asStr(Vimu::Base32);
//
//     tcrypt::GostHash engine;                      // a file, in 128 KiB chunks
//     engine.go(chunk, 131072 / 32);
//     engine.finish(last, lastSize, nullptr);
//     tcrypt::Hash fileId(engine);
//
//     tcrypt::GostContext cipher(key);              // key: a Hash or eight words
//     cipher.encrypt(record, 1);                    // one group: four 64-bit blocks
//
// The types are plain values with no virtual operations. Cipher and digest engines wipe
// themselves when destroyed, since they hold keys. A keyed GostContext may encrypt on
// several threads at once; everything else belongs to one thread at a time.
#pragma once

#include <vimu/binbase.h>
#include <vimu/global.h>

#include <cstdint>

namespace Vimu {
class Variant;
}

namespace tcrypt {

class Hash;
class GostHash;

// The 32-bit check value of transfer segments and enciphered records.
class VIMU_EXPORT Crc32 {
public:
    Crc32() noexcept : zReg(0) {}

    void init(std::uint32_t value) noexcept { zReg = value; }
    // Each word enters from its bits 24-31 down to 0-7.
    std::uint32_t go(const std::uint32_t* words, std::uint32_t count) noexcept;
    // Groups of four bytes enter as little-endian words; a tail of k bytes enters as one
    // word holding 4 - k zero bytes and then the tail in memory order.
    std::uint32_t go(const void* data, std::uint32_t count) noexcept;
    // The byte form of go over a register that starts at 0.
    static std::uint32_t calc(const void* data, std::uint32_t count) noexcept;

    std::uint32_t currenet() const noexcept { return zReg; }
    operator std::uint32_t() const noexcept { return zReg; }

private:
    std::uint32_t zReg;
};

// The block cipher; a block is two words (N1 first), a group four blocks.
class VIMU_EXPORT GostContext {
public:
    // Key of eight zero words.
    GostContext() noexcept;
    explicit GostContext(const std::uint32_t key[8]) noexcept;
    // Keyed by the digest's eight words; the login windows key stored passwords this way.
    explicit GostContext(const Hash& key) noexcept;
    GostContext(const GostContext& other) noexcept = default;
    GostContext& operator=(const GostContext& other) noexcept = default;
    ~GostContext();

    void setKey(const std::uint32_t key[8]) noexcept;

    // In place, each block on its own; a count of 0 changes nothing.
    void encrypt(std::uint32_t (*blocks)[2], std::uint64_t count) const noexcept;
    void encrypt(std::uint32_t (*groups)[8], std::uint64_t count) const noexcept;
    void decrypt(std::uint32_t (*blocks)[2], std::uint64_t count) const noexcept;
    void decrypt(std::uint32_t (*groups)[8], std::uint64_t count) const noexcept;

private:
    friend class GostHash;

    static std::uint32_t f(const GostContext& ctx, std::uint32_t x) noexcept;
    static void gostcrypt(const GostContext& ctx, std::uint32_t* n1, std::uint32_t* n2) noexcept;
    static void gostdecrypt(const GostContext& ctx, std::uint32_t* n1, std::uint32_t* n2) noexcept;
    static void kboxinit(GostContext& ctx) noexcept;

    std::uint32_t zKey[8];
    // Two S-boxes per table, one table per byte of the round input (bits 24-31 first). The
    // entries are read as signed bytes.
    unsigned char zT0[256];
    unsigned char zT1[256];
    unsigned char zT2[256];
    unsigned char zT3[256];
};

// The content digest: eight words, whose byte image is each word little-endian in turn.
class VIMU_EXPORT Hash {
public:
    // All zero, the null digest.
    constexpr Hash() noexcept : words{} {}
    explicit Hash(const std::uint32_t w[8]) noexcept;
    // The engine's state so far.
    Hash(const GostHash& engine) noexcept;
    // Decodes a text form; anything but exactly 32 bytes (a partial last group of digits
    // included, such as 63 hexadecimal digits) throws errInvalidArgument "Convert string to
    // hash failed", and the other decoding errors pass through.
    Hash(const Vimu::String& text, Vimu::BinBase base);
    // A 32-byte byte array; anything else throws errFormatError "Can not convert Variant to
    // Hash" (or the variant's own 6008 when it has no byte form).
    explicit Hash(const Vimu::Variant& value);

    // Word by word as unsigned numbers: the order of the words, not of the byte image.
    int cmp(const Hash& other) const noexcept;
    bool operator==(const Hash& other) const noexcept { return cmp(other) == 0; }
    bool operator!=(const Hash& other) const noexcept { return cmp(other) != 0; }
    bool operator<(const Hash& other) const noexcept { return cmp(other) < 0; }

    bool isNull() const noexcept { return cmp(null()) == 0; }
    // The digest of empty input: 32 zero bytes.
    static const Hash& null() noexcept;

    Hash operator^(const Hash& other) const noexcept;
    Hash& operator^=(const Hash& other) noexcept;

    // The text form of the 32-byte image. Base32 is RFC 4648's, padded: 56 characters ending
    // in "====". Digests name files and travel in URLs in this form, so it follows the one
    // encoding rule of the library's byte texts, not the unpadded Base32 that some
    // descriptions of stored names show: a name written once must read back the same.
    Vimu::String asStr(Vimu::BinBase base) const;
    // A byte array of the 32-byte image, as a Variant built from the digest holds.
    Vimu::Variant asVariant() const;

    // Copies the 32-byte image from memory.
    static Hash fromBin(const void* image) noexcept;
    static Hash calc(const void* data, std::uint64_t size) noexcept;
    // Continues this digest: a size that is a multiple of 32 adds whole blocks, any other
    // size ends with the byte-wise tail.
    Hash& go(const void* data, std::uint64_t size) noexcept;
    // A fresh random value, for identifiers.
    static Hash fromRand();

    std::uint32_t words[8];
};

// The engine of the digest: the cipher whose key is the running state.
class VIMU_EXPORT GostHash {
public:
    // State of eight zero words.
    GostHash() noexcept = default;
    explicit GostHash(const std::uint32_t state[8]) noexcept : zCtx(state) {}

    // Starts again from the given state.
    void init(const std::uint32_t state[8]) noexcept;
    // Absorbs `count` whole 32-byte blocks (no alignment needed).
    void go(const void* blocks, std::uint64_t count) noexcept;
    // Absorbs `size` bytes: the whole blocks, then each remaining byte on its own. The
    // state goes to `out` unless it is null; the engine stays usable.
    void finish(const void* data, std::uint64_t size, std::uint32_t* out) noexcept;
    void get(std::uint32_t out[8]) const noexcept;

private:
    void tailByte(std::uint32_t byte) noexcept;

    // Destroying the context wipes the state.
    GostContext zCtx;
};

// The digest of `size` bytes from a zero state.
VIMU_EXPORT void gostEvalHash(std::uint32_t out[8], const void* data, std::uint64_t size) noexcept;

// Eight words from the kernel's random source: upload identifiers, fresh digest values and
// all the randomness of RSA key generation. Throws the system error in the unlikely case
// that the kernel refuses, rather than hand out a guessable value.
VIMU_EXPORT void genRandVal(std::uint32_t out[8]);

static_assert(sizeof(Hash) == 32, "a digest is its 32-byte image and nothing else");

} // namespace tcrypt
