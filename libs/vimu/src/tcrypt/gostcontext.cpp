// The block cipher. Stored passwords and every stored content digest are valid only under
// exactly this S-box set and this round function, so neither may change.
#include <vimu/tcrypt.h>

#include "platform/cryptosys.h"

#include <cstring>

namespace tcrypt {

namespace {

// The S-boxes of GOST R 34.12-2015 (Pi0 to Pi7 of RFC 8891) as rows K1 to K8: K1
// substitutes bits 0-3 of the round input, K8 bits 28-31. Not the test set of GOST R
// 34.11-94: under it the tail step of the content digest drives most states to zero, so
// files that end in a run of zero bytes (zip archives among them) shared the null digest.
constexpr unsigned char kSBox[8][16] = {
    {12, 4, 6, 2, 10, 5, 11, 9, 14, 8, 13, 7, 0, 3, 15, 1},     // K1
    {6, 8, 2, 3, 9, 10, 5, 12, 1, 14, 4, 7, 11, 13, 0, 15},     // K2
    {11, 3, 5, 8, 2, 15, 10, 13, 14, 1, 7, 4, 12, 9, 6, 0},     // K3
    {12, 8, 2, 1, 13, 4, 15, 6, 7, 0, 10, 5, 3, 14, 9, 11},     // K4
    {7, 15, 5, 10, 8, 1, 6, 13, 0, 9, 3, 14, 11, 4, 2, 12},     // K5
    {5, 13, 15, 6, 9, 2, 12, 10, 11, 7, 8, 1, 4, 3, 14, 0},     // K6
    {8, 14, 2, 5, 6, 9, 1, 12, 15, 4, 11, 0, 13, 10, 3, 7},     // K7
    {1, 7, 14, 13, 0, 5, 8, 3, 4, 15, 10, 6, 9, 12, 11, 2},     // K8
};

constexpr bool allPermutations()
{
    for (const auto& row : kSBox) {
        unsigned seen = 0;
        for (unsigned char v : row)
            seen |= 1u << v;
        if (seen != 0xFFFFu)
            return false;
    }
    return true;
}
static_assert(allPermutations(), "every S-box must be a permutation of 0-15");

// The table byte widened as a signed byte. Stored digests were made with tables of plain
// (signed) chars, so a byte of 0x80 or more sets every bit above it in the assembled word.
inline std::uint32_t sx(unsigned char b) noexcept
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(b)));
}

} // namespace

GostContext::GostContext() noexcept : zKey{}
{
    kboxinit(*this);
}

GostContext::GostContext(const std::uint32_t key[8]) noexcept
{
    std::memcpy(zKey, key, sizeof zKey);
    kboxinit(*this);
}

GostContext::GostContext(const Hash& key) noexcept : GostContext(key.words) {}

GostContext::~GostContext()
{
    Vimu::Platform::secureZero(this, sizeof *this);
}

void GostContext::setKey(const std::uint32_t key[8]) noexcept
{
    std::memcpy(zKey, key, sizeof zKey);
}

void GostContext::kboxinit(GostContext& ctx) noexcept
{
    for (int i = 0; i < 256; ++i) {
        const int hi = i >> 4;
        const int lo = i & 15;
        ctx.zT0[i] = static_cast<unsigned char>(kSBox[7][hi] << 4 | kSBox[6][lo]);
        ctx.zT1[i] = static_cast<unsigned char>(kSBox[5][hi] << 4 | kSBox[4][lo]);
        ctx.zT2[i] = static_cast<unsigned char>(kSBox[3][hi] << 4 | kSBox[2][lo]);
        ctx.zT3[i] = static_cast<unsigned char>(kSBox[1][hi] << 4 | kSBox[0][lo]);
    }
}

inline std::uint32_t GostContext::f(const GostContext& ctx, std::uint32_t x) noexcept
{
    std::uint32_t y = sx(ctx.zT0[x >> 24]);
    y = (y << 8) | sx(ctx.zT1[(x >> 16) & 255]);
    y = (y << 8) | sx(ctx.zT2[(x >> 8) & 255]);
    y = (y << 8) | sx(ctx.zT3[x & 255]);
    return (y << 11) | (y >> 21);
}

// Two rounds: the odd one changes N2, the even one N1.
#define VIMU_GOST_ROUNDS(k1, k2)              \
    n2 ^= f(ctx, n1 + ctx.zKey[k1]);          \
    n1 ^= f(ctx, n2 + ctx.zKey[k2]);

void GostContext::gostcrypt(const GostContext& ctx, std::uint32_t* first, std::uint32_t* second) noexcept
{
    std::uint32_t n1 = *first;
    std::uint32_t n2 = *second;

    VIMU_GOST_ROUNDS(0, 1) VIMU_GOST_ROUNDS(2, 3) VIMU_GOST_ROUNDS(4, 5) VIMU_GOST_ROUNDS(6, 7)
    VIMU_GOST_ROUNDS(0, 1) VIMU_GOST_ROUNDS(2, 3) VIMU_GOST_ROUNDS(4, 5) VIMU_GOST_ROUNDS(6, 7)
    VIMU_GOST_ROUNDS(0, 1) VIMU_GOST_ROUNDS(2, 3) VIMU_GOST_ROUNDS(4, 5) VIMU_GOST_ROUNDS(6, 7)
    VIMU_GOST_ROUNDS(7, 6) VIMU_GOST_ROUNDS(5, 4) VIMU_GOST_ROUNDS(3, 2) VIMU_GOST_ROUNDS(1, 0)

    *first = n2;
    *second = n1;
}

void GostContext::gostdecrypt(const GostContext& ctx, std::uint32_t* first, std::uint32_t* second) noexcept
{
    std::uint32_t n1 = *first;
    std::uint32_t n2 = *second;

    VIMU_GOST_ROUNDS(0, 1) VIMU_GOST_ROUNDS(2, 3) VIMU_GOST_ROUNDS(4, 5) VIMU_GOST_ROUNDS(6, 7)
    VIMU_GOST_ROUNDS(7, 6) VIMU_GOST_ROUNDS(5, 4) VIMU_GOST_ROUNDS(3, 2) VIMU_GOST_ROUNDS(1, 0)
    VIMU_GOST_ROUNDS(7, 6) VIMU_GOST_ROUNDS(5, 4) VIMU_GOST_ROUNDS(3, 2) VIMU_GOST_ROUNDS(1, 0)
    VIMU_GOST_ROUNDS(7, 6) VIMU_GOST_ROUNDS(5, 4) VIMU_GOST_ROUNDS(3, 2) VIMU_GOST_ROUNDS(1, 0)

    *first = n2;
    *second = n1;
}

#undef VIMU_GOST_ROUNDS

void GostContext::encrypt(std::uint32_t (*blocks)[2], std::uint64_t count) const noexcept
{
    for (std::uint64_t i = 0; i < count; ++i)
        gostcrypt(*this, &blocks[i][0], &blocks[i][1]);
}

void GostContext::encrypt(std::uint32_t (*groups)[8], std::uint64_t count) const noexcept
{
    for (std::uint64_t i = 0; i < count; ++i)
        for (int b = 0; b < 8; b += 2)
            gostcrypt(*this, &groups[i][b], &groups[i][b + 1]);
}

void GostContext::decrypt(std::uint32_t (*blocks)[2], std::uint64_t count) const noexcept
{
    for (std::uint64_t i = 0; i < count; ++i)
        gostdecrypt(*this, &blocks[i][0], &blocks[i][1]);
}

void GostContext::decrypt(std::uint32_t (*groups)[8], std::uint64_t count) const noexcept
{
    for (std::uint64_t i = 0; i < count; ++i)
        for (int b = 0; b < 8; b += 2)
            gostdecrypt(*this, &groups[i][b], &groups[i][b + 1]);
}

} // namespace tcrypt
