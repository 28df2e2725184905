// The content digest. It keys the files of the storage, so every step is a stored format:
// the state is the cipher key, each encryption writes back into it, and nothing marks
// the end of the input.
#include <vimu/error.h>
#include <vimu/tcrypt.h>
#include <vimu/variant.h>

#include <bit>
#include <cstring>

namespace tcrypt {

// The byte image of a digest is its words stored little-endian, and the bytes of a block
// are read as little-endian words: on this byte order both are plain memory copies.
static_assert(std::endian::native == std::endian::little, "the digest's byte image is its memory");

namespace {

constexpr Hash kNullHash{};

} // namespace

// ---- GostHash

void GostHash::init(const std::uint32_t state[8]) noexcept
{
    zCtx = GostContext(state);
}

void GostHash::go(const void* blocks, std::uint64_t count) noexcept
{
    const auto* p = static_cast<const unsigned char*>(blocks);
    for (std::uint64_t n = 0; n < count; ++n, p += 32) {
        std::uint32_t m[8];
        std::memcpy(m, p, sizeof m);
        // Each pair is enciphered under the state as it is at that moment, including the
        // pairs of this block already written back.
        for (int i = 0; i < 8; i += 2) {
            GostContext::gostcrypt(zCtx, &m[i], &m[i + 1]);
            zCtx.zKey[i] = m[i];
            zCtx.zKey[i + 1] = m[i + 1];
        }
    }
}

void GostHash::tailByte(std::uint32_t byte) noexcept
{
    // The pair is not reset between the four encryptions: each one enciphers the previous
    // result under the state that result has just changed.
    std::uint32_t x = byte;
    std::uint32_t y = byte;
    for (int j = 0; j < 8; j += 2) {
        GostContext::gostcrypt(zCtx, &x, &y);
        zCtx.zKey[j] = x;
        zCtx.zKey[j + 1] = y;
    }
}

void GostHash::finish(const void* data, std::uint64_t size, std::uint32_t* out) noexcept
{
    const auto* p = static_cast<const unsigned char*>(data);
    const std::uint64_t whole = size / 32;
    go(p, whole);
    for (std::uint64_t i = whole * 32; i < size; ++i)
        tailByte(p[i]);
    if (out)
        get(out);
}

void GostHash::get(std::uint32_t out[8]) const noexcept
{
    std::memcpy(out, zCtx.zKey, sizeof zCtx.zKey);
}

void gostEvalHash(std::uint32_t out[8], const void* data, std::uint64_t size) noexcept
{
    GostHash engine;
    engine.finish(data, size, out);
}

// ---- Hash

Hash::Hash(const std::uint32_t w[8]) noexcept
{
    std::memcpy(words, w, sizeof words);
}

Hash::Hash(const GostHash& engine) noexcept
{
    engine.get(words);
}

Hash::Hash(const Vimu::String& text, Vimu::BinBase base)
{
    // A partial last group of digits can never give the 32 bytes: the text has the wrong
    // length for a digest, which is this failure rather than the decoder's.
    if (!text.isEmpty() && text.isLatin() && static_cast<unsigned>(base) <= static_cast<unsigned>(Vimu::Base64Alt)) {
        try {
            Vimu::binImportNeededLen(base, text.size().bytes());
        } catch (const Vimu::Error&) {
            throw Vimu::errInvalidArgument("Convert string to hash failed");
        }
    }
    unsigned char image[sizeof words];
    if (Vimu::binImport(base, image, sizeof image, text) != static_cast<int>(sizeof image))
        throw Vimu::errInvalidArgument("Convert string to hash failed");
    std::memcpy(words, image, sizeof words);
}

Hash::Hash(const Vimu::Variant& value) : Hash(value.asHash<Hash>()) {}

int Hash::cmp(const Hash& other) const noexcept
{
    for (int i = 0; i < 8; ++i) {
        if (words[i] != other.words[i])
            return words[i] < other.words[i] ? -1 : 1;
    }
    return 0;
}

const Hash& Hash::null() noexcept
{
    return kNullHash;
}

Hash Hash::operator^(const Hash& other) const noexcept
{
    Hash r(*this);
    return r ^= other;
}

Hash& Hash::operator^=(const Hash& other) noexcept
{
    for (int i = 0; i < 8; ++i)
        words[i] ^= other.words[i];
    return *this;
}

Vimu::String Hash::asStr(Vimu::BinBase base) const
{
    // RFC 4648 with padding for Base32 (see the header): file names and URLs carry this text.
    return Vimu::binExport(base, words, sizeof words);
}

Vimu::Variant Hash::asVariant() const
{
    return Vimu::Variant(*this);
}

Hash Hash::fromBin(const void* image) noexcept
{
    Hash h;
    std::memcpy(h.words, image, sizeof h.words);
    return h;
}

Hash Hash::calc(const void* data, std::uint64_t size) noexcept
{
    Hash h;
    gostEvalHash(h.words, data, size);
    return h;
}

Hash& Hash::go(const void* data, std::uint64_t size) noexcept
{
    GostHash engine(words);
    if (size % 32 == 0)
        engine.go(data, size / 32);
    else
        engine.finish(data, size, nullptr);
    engine.get(words);
    return *this;
}

} // namespace tcrypt
