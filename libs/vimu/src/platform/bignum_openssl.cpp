#include "platform/bignum.h"

#include <openssl/bn.h>

namespace Vimu::Platform {

BigNumScratch::BigNumScratch() noexcept : zCtx(BN_CTX_new()) {}

BigNumScratch::~BigNumScratch()
{
    BN_CTX_free(zCtx);
}

BigNum::BigNum() noexcept : zBn(BN_new()) {}

BigNum::~BigNum()
{
    BN_clear_free(zBn);
}

bool BigNum::fromLe(const void* bytes, std::size_t length) noexcept
{
    return zBn && BN_lebin2bn(static_cast<const unsigned char*>(bytes), static_cast<int>(length), zBn);
}

bool BigNum::toLe(void* out, std::size_t length) const noexcept
{
    return zBn && BN_bn2lebinpad(zBn, static_cast<unsigned char*>(out), static_cast<int>(length)) >= 0;
}

bool BigNum::setWord(unsigned long value) noexcept
{
    return zBn && BN_set_word(zBn, value);
}

bool BigNum::addWord(unsigned long value) noexcept
{
    return zBn && BN_add_word(zBn, value);
}

bool BigNum::subWord(unsigned long value) noexcept
{
    return zBn && BN_sub_word(zBn, value);
}

int BigNum::cmp(const BigNum& other) const noexcept
{
    if (!zBn || !other.zBn)
        return zBn ? 1 : other.zBn ? -1 : 0;
    const int r = BN_cmp(zBn, other.zBn);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool BigNum::isZero() const noexcept
{
    return !zBn || BN_is_zero(zBn);
}

int BigNum::bitLength() const noexcept
{
    return zBn ? BN_num_bits(zBn) : 0;
}

bool BigNum::modWord(unsigned long divisor, unsigned long& remainder) const noexcept
{
    if (!zBn || divisor == 0)
        return false;
    const BN_ULONG r = BN_mod_word(zBn, divisor);
    if (r == static_cast<BN_ULONG>(-1))
        return false;
    remainder = static_cast<unsigned long>(r);
    return true;
}

bool BigNum::mul(const BigNum& a, const BigNum& b, BigNumScratch& scratch) noexcept
{
    return zBn && a.zBn && b.zBn && scratch.ok() && BN_mul(zBn, a.zBn, b.zBn, scratch.handle());
}

bool BigNum::mod(const BigNum& a, const BigNum& m, BigNumScratch& scratch) noexcept
{
    return zBn && a.zBn && m.zBn && scratch.ok() && !BN_is_zero(m.zBn) &&
           BN_mod(zBn, a.zBn, m.zBn, scratch.handle());
}

bool BigNum::modExp(const BigNum& base, const BigNum& exponent, const BigNum& m, BigNumScratch& scratch,
                    bool secretExponent) noexcept
{
    if (!zBn || !base.zBn || !exponent.zBn || !m.zBn || !scratch.ok() || BN_is_zero(m.zBn))
        return false;
    // The constant-time path works in Montgomery form, which needs an odd modulus; the flag
    // is set on a private copy so that the caller's number keeps its flags.
    if (secretExponent && BN_is_odd(m.zBn)) {
        BigNum secret;
        if (!secret.ok() || !BN_copy(secret.zBn, exponent.zBn))
            return false;
        BN_set_flags(secret.zBn, BN_FLG_CONSTTIME);
        return BN_mod_exp(zBn, base.zBn, secret.zBn, m.zBn, scratch.handle());
    }
    return BN_mod_exp(zBn, base.zBn, exponent.zBn, m.zBn, scratch.handle());
}

bool BigNum::modInverse(const BigNum& a, const BigNum& m, BigNumScratch& scratch) noexcept
{
    return zBn && a.zBn && m.zBn && scratch.ok() && !BN_is_zero(m.zBn) &&
           BN_mod_inverse(zBn, a.zBn, m.zBn, scratch.handle()) != nullptr;
}

bool BigNum::nextProbablePrime(const unsigned long* avoid, int avoidCount, BigNumScratch& scratch) noexcept
{
    if (!zBn || !scratch.ok())
        return false;
    // Prime gaps near 2^1024 average some 700; this bound is never reached by a search that
    // can succeed.
    constexpr int kMaxCandidates = 1 << 20;
    auto acceptable = [&]() -> int {
        for (int i = 0; i < avoidCount; ++i) {
            if (avoid[i] < 2)
                continue;
            const BN_ULONG r = BN_mod_word(zBn, avoid[i]);
            if (r == static_cast<BN_ULONG>(-1))
                return -1;
            if (r == 1)
                return 0;
        }
        return BN_check_prime(zBn, scratch.handle(), nullptr);
    };

    if (BN_cmp(zBn, BN_value_one()) <= 0 && !BN_set_word(zBn, 2))
        return false;
    if (BN_is_word(zBn, 2)) {
        const int r = acceptable();
        if (r < 0)
            return false;
        if (r > 0)
            return true;
        if (!BN_set_word(zBn, 3))
            return false;
    }
    if (!BN_is_odd(zBn) && !BN_add_word(zBn, 1))
        return false;
    for (int i = 0; i < kMaxCandidates; ++i) {
        const int r = acceptable();
        if (r < 0)
            return false;
        if (r > 0)
            return true;
        if (!BN_add_word(zBn, 2))
            return false;
    }
    return false;
}

} // namespace Vimu::Platform
