// Arbitrary-precision unsigned integers for the RSA keys, over libcrypto's BIGNUM.
//
// Numbers cross this layer as little-endian bytes, the byte image of the key words. Every
// operation reports failure (an allocation that failed, an inverse that does not exist) as
// false and never throws; a BigNum whose allocation failed makes every operation on it
// fail. Values are wiped when freed, since private exponents and primes pass through here.
//
//     Vimu::Platform::BigNumScratch scratch;
//     Vimu::Platform::BigNum n, m, c;
//     n.fromLe(modulus, 132); m.fromLe(block, 128);
//     c.modExp(m, exponent, n, scratch, false);
//     c.toLe(out, 129);
#pragma once

#include <cstddef>

struct bignum_st;
struct bignum_ctx;

namespace Vimu::Platform {

// Room for the temporaries of one calculation at a time: one thread uses it at a time.
class BigNumScratch {
public:
    BigNumScratch() noexcept;
    ~BigNumScratch();
    BigNumScratch(const BigNumScratch&) = delete;
    BigNumScratch& operator=(const BigNumScratch&) = delete;

    bool ok() const noexcept { return zCtx != nullptr; }
    bignum_ctx* handle() const noexcept { return zCtx; }

private:
    bignum_ctx* zCtx;
};

class BigNum {
public:
    // Zero.
    BigNum() noexcept;
    ~BigNum();
    BigNum(const BigNum&) = delete;
    BigNum& operator=(const BigNum&) = delete;

    bool ok() const noexcept { return zBn != nullptr; }

    bool fromLe(const void* bytes, std::size_t length) noexcept;
    // Exactly `length` bytes, zeros above the value; false when the value needs more.
    bool toLe(void* out, std::size_t length) const noexcept;

    bool setWord(unsigned long value) noexcept;
    bool addWord(unsigned long value) noexcept;
    bool subWord(unsigned long value) noexcept;

    // -1, 0 or 1.
    int cmp(const BigNum& other) const noexcept;
    bool isZero() const noexcept;
    int bitLength() const noexcept;
    // The remainder by a small value; false for a divisor of 0.
    bool modWord(unsigned long divisor, unsigned long& remainder) const noexcept;

    // this = a × b.
    bool mul(const BigNum& a, const BigNum& b, BigNumScratch& scratch) noexcept;
    // this = a mod m.
    bool mod(const BigNum& a, const BigNum& m, BigNumScratch& scratch) noexcept;
    // this = base ^ exponent mod m. With secretExponent set the exponentiation takes the same
    // time for every exponent of the length (odd moduli only; an even one is no RSA key).
    bool modExp(const BigNum& base, const BigNum& exponent, const BigNum& m, BigNumScratch& scratch,
                bool secretExponent) noexcept;
    // this = a ^ -1 mod m; false when a and m are not coprime.
    bool modInverse(const BigNum& a, const BigNum& m, BigNumScratch& scratch) noexcept;

    // Advances this value to the first probable prime at or above it for which p - 1 is
    // divisible by none of `avoid`. Gives up (false) after a bounded number of candidates,
    // so a condition no prime meets cannot hang the caller.
    bool nextProbablePrime(const unsigned long* avoid, int avoidCount, BigNumScratch& scratch) noexcept;

private:
    bignum_st* zBn;
};

} // namespace Vimu::Platform
