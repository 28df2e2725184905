// Raw RSA blocks and key generation over the platform's big numbers.
#include <vimu/tcrypt.h>
#include <vimu/tcrypt_rsa.h>

#include "platform/bignum.h"
#include "platform/cryptosys.h"

#include <bit>
#include <cstring>

namespace tcrypt {

using Vimu::Platform::BigNum;
using Vimu::Platform::BigNumScratch;

// Key words go to and from the big numbers as their memory: little-endian words in a row.
static_assert(std::endian::native == std::endian::little, "key words are read as little-endian bytes");

namespace {

// Beyond 2^(32W + 2) a result no longer fits a block and two bits, and the lost bits would
// go unnoticed; below 2^(32W) a block may exceed the modulus. A top word of 1 to 3 is
// exactly the range the format is made for.
template <int W>
bool modulusInRange(const std::uint32_t* n) noexcept
{
    return n[W] != 0 && n[W] <= 3;
}

// Every block i: c = m^x mod n, its low 4W bytes back into the block and the two bits
// above into odd word i / 16.
template <int W>
bool forward(const std::uint32_t* modulus, const std::uint32_t* exponent, int exponentWords, bool secret,
             std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count)
{
    if (count == 0)
        return true;
    BigNumScratch scratch;
    BigNum n, x, m, c;
    if (!scratch.ok() || !n.fromLe(modulus, 4 * (W + 1)) || !x.fromLe(exponent, 4 * exponentWords))
        return false;
    unsigned char out[4 * (W + 1)];
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i) {
        std::uint32_t* block = blocks + std::size_t(i) * W;
        if (i % 16 == 0)
            oddWords[i / 16] = 0;
        ok = m.fromLe(block, 4 * W) && c.modExp(m, x, n, scratch, secret) && c.toLe(out, sizeof out);
        if (ok) {
            std::memcpy(block, out, 4 * W);
            oddWords[i / 16] |= std::uint32_t(out[4 * W] & 3u) << (2 * (i % 16));
        }
    }
    Vimu::Platform::secureZero(out, sizeof out);
    return ok;
}

// Every block i: m = block + bits × 2^(32W), and the low 4W bytes of m^x mod n back into it.
template <int W>
bool inverse(const std::uint32_t* modulus, const std::uint32_t* exponent, int exponentWords, bool secret,
             const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count)
{
    if (count == 0)
        return true;
    BigNumScratch scratch;
    BigNum n, x, m, r;
    if (!scratch.ok() || !n.fromLe(modulus, 4 * (W + 1)) || !x.fromLe(exponent, 4 * exponentWords))
        return false;
    unsigned char buf[4 * (W + 1)];
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i) {
        std::uint32_t* block = blocks + std::size_t(i) * W;
        std::memcpy(buf, block, 4 * W);
        buf[4 * W] = static_cast<unsigned char>((oddWords[i / 16] >> (2 * (i % 16))) & 3u);
        ok = m.fromLe(buf, 4 * W + 1) && r.modExp(m, x, n, scratch, secret) && r.toLe(buf, sizeof buf);
        if (ok)
            std::memcpy(block, buf, 4 * W);
    }
    Vimu::Platform::secureZero(buf, sizeof buf);
    return ok;
}

template <int W, class PublicKey>
bool publicForward(const PublicKey& key, std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count)
{
    return modulusInRange<W>(key.n) && forward<W>(key.n, &key.e, 1, false, oddWords, blocks, count);
}

template <int W, class PublicKey>
bool publicInverse(const PublicKey& key, const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count)
{
    return modulusInRange<W>(key.n) && inverse<W>(key.n, &key.e, 1, false, oddWords, blocks, count);
}

// A private exponent is taken as unset when its word W - 1 is 0, as the key's users
// have always treated it; generated keys never have such an exponent.
template <int W, class PrivateKey>
bool privateUsable(const PrivateKey& key)
{
    return key.d[W - 1] != 0 && modulusInRange<W>(key.n);
}

// Two primes of 128 × slices + 1 bits with p - 1 and q - 1 not divisible by 3, so that
// e = 3 has an inverse; new random starts until a pair comes out.
template <int W, class Pair>
bool makePair(BigNumScratch& scratch, Pair& pair)
{
    constexpr int kSlices = W / 8;
    constexpr int kStartBytes = 16 * kSlices + 1;
    constexpr int kWordBytes = 4 * (W + 1);
    // Only a failing arithmetic makes attempts fail over and over; this many in a row
    // means it will not recover.
    constexpr int kMaxAttempts = 256;
    static const unsigned long kAvoid[] = {3};

    pair = Pair{};
    if (!scratch.ok())
        return false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        unsigned char p0[kStartBytes];
        unsigned char q0[kStartBytes];
        std::uint32_t r[8];
        for (int slice = 0; slice < kSlices; ++slice) {
            genRandVal(r);
            std::memcpy(p0 + 16 * slice, r + 4, 16);
            std::memcpy(q0 + 16 * slice, r, 16);
        }
        p0[kStartBytes - 1] = 1;
        q0[kStartBytes - 1] = 1;
        BigNum p, q;
        const bool loaded = p.fromLe(p0, sizeof p0) && q.fromLe(q0, sizeof q0);
        Vimu::Platform::secureZero(p0, sizeof p0);
        Vimu::Platform::secureZero(q0, sizeof q0);
        Vimu::Platform::secureZero(r, sizeof r);
        if (!loaded)
            return false;

        if (!p.nextProbablePrime(kAvoid, 1, scratch) || !q.nextProbablePrime(kAvoid, 1, scratch))
            continue;
        if (p.cmp(q) == 0)
            continue;
        BigNum n, phi, three, d;
        if (!n.mul(p, q, scratch) || !p.subWord(1) || !q.subWord(1) || !phi.mul(p, q, scratch))
            return false;
        unsigned long phiMod3 = 0;
        if (!phi.modWord(3, phiMod3))
            return false;
        if (phiMod3 == 0)
            continue;
        // Both searches may run past 2^(128 × slices + 1) in theory; the block format needs
        // n < 2^(32W + 2).
        if (n.bitLength() > 32 * W + 2)
            continue;
        if (!three.setWord(3) || !d.modInverse(three, phi, scratch))
            return false;

        Pair made;
        if (!n.toLe(made.publicKey.n, kWordBytes) || !n.toLe(made.privateKey.n, kWordBytes) ||
            !d.toLe(made.privateKey.d, kWordBytes))
            return false;
        made.publicKey.e = 3;
        // The block operations take an exponent with a zero word W - 1 for an unset key.
        if (made.privateKey.d[W - 1] == 0) {
            Vimu::Platform::secureZero(&made, sizeof made);
            continue;
        }
        pair = made;
        Vimu::Platform::secureZero(&made, sizeof made);
        return !n.isZero();
    }
    return false;
}

} // namespace

// ---- Keys

RsaPublicKey::RsaPublicKey(const std::uint32_t modulus[9], std::uint32_t exponent) noexcept : e(exponent)
{
    std::memcpy(n, modulus, sizeof n);
}

bool RsaPublicKey::encrypt(std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const
{
    return publicForward<kWords>(*this, oddWords, blocks, count);
}

bool RsaPublicKey::unsign(const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const
{
    return publicInverse<kWords>(*this, oddWords, blocks, count);
}

RsaPrivateKey::RsaPrivateKey(const std::uint32_t exponent[9], const std::uint32_t modulus[9]) noexcept
{
    std::memcpy(d, exponent, sizeof d);
    std::memcpy(n, modulus, sizeof n);
}

bool RsaPrivateKey::sign(std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const
{
    return privateUsable<kWords>(*this) && forward<kWords>(n, d, 9, true, oddWords, blocks, count);
}

bool RsaPrivateKey::decrypt(const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const
{
    return privateUsable<kWords>(*this) && inverse<kWords>(n, d, 9, true, oddWords, blocks, count);
}

RsaBigPublicKey::RsaBigPublicKey(std::uint32_t exponent, const std::uint32_t modulus[33]) noexcept : e(exponent)
{
    std::memcpy(n, modulus, sizeof n);
}

bool RsaBigPublicKey::encrypt(std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const
{
    return publicForward<kWords>(*this, oddWords, blocks, count);
}

bool RsaBigPublicKey::unsign(const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const
{
    return publicInverse<kWords>(*this, oddWords, blocks, count);
}

RsaBigPrivateKey::RsaBigPrivateKey(const std::uint32_t exponent[33], const std::uint32_t modulus[33]) noexcept
{
    std::memcpy(d, exponent, sizeof d);
    std::memcpy(n, modulus, sizeof n);
}

bool RsaBigPrivateKey::sign(std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const
{
    return privateUsable<kWords>(*this) && forward<kWords>(n, d, 33, true, oddWords, blocks, count);
}

bool RsaBigPrivateKey::decrypt(const std::uint32_t* oddWords, std::uint32_t* blocks, std::uint32_t count) const
{
    return privateUsable<kWords>(*this) && inverse<kWords>(n, d, 33, true, oddWords, blocks, count);
}

// ---- Generator

// The block operations make a scratch context per call instead of sharing this one: the
// big-number context is not safe to use from two threads at once, and they may run on any.
struct RsaKeyGenerator::Context {
    mutable BigNumScratch scratch;
};

RsaKeyGenerator rsaKeyFactory;

RsaKeyGenerator::RsaKeyGenerator() : zCtx(new Context) {}

RsaKeyGenerator::~RsaKeyGenerator()
{
    delete zCtx;
}

bool RsaKeyGenerator::makeKey(RsaBigKeyPair& pair) const
{
    return makePair<RsaBigPublicKey::kWords>(zCtx->scratch, pair);
}

bool RsaKeyGenerator::makeKey(RsaKeyPair& pair) const
{
    return makePair<RsaPublicKey::kWords>(zCtx->scratch, pair);
}

bool RsaKeyGenerator::makeKey(RsaCompleteKey& key, const std::uint32_t modulus[9], const std::uint32_t order[9]) const
{
    BigNumScratch& scratch = zCtx->scratch;
    BigNum c, phi, rest, inv;
    std::uint32_t r[8];
    genRandVal(r);
    const bool loaded = scratch.ok() && c.fromLe(r, sizeof r) && phi.fromLe(order, 9 * 4);
    Vimu::Platform::secureZero(r, sizeof r);
    if (!loaded)
        return false;

    bool found = false;
    for (int attempt = 0; attempt < 5 && !found; ++attempt) {
        // The search starts at its own value, so a prime that divides the order must be
        // stepped past, or every later try would find it again.
        if (attempt > 0 && !c.addWord(1))
            return false;
        if (!c.nextProbablePrime(nullptr, 0, scratch))
            continue;
        found = rest.mod(phi, c, scratch) && !rest.isZero();
    }
    if (!found || !inv.modInverse(c, phi, scratch))
        return false;

    RsaCompleteKey made;
    std::memcpy(made.modulus, modulus, sizeof made.modulus);
    if (!inv.toLe(made.invExp, sizeof made.invExp) || !c.toLe(made.primeExp, sizeof made.primeExp))
        return false;
    key = made;
    Vimu::Platform::secureZero(&made, sizeof made);
    return true;
}

RsaBigKeyPair RsaKeyGenerator::make()
{
    RsaKeyGenerator generator;
    RsaBigKeyPair pair;
    generator.makeKey(pair);
    return pair;
}

} // namespace tcrypt
