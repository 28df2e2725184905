// The check register: polynomial 0x04C11DB7, most significant bit first, with each byte
// entering at bits 8-15. Peers and stored records compute it this way, so it stays.
#include <vimu/tcrypt.h>

#include <array>

namespace tcrypt {

namespace {

// After a byte is xor-ed in at bits 8-15, eight shifts move the register's top byte out;
// what those shifts xor in depends on that top byte alone, since the new byte only reaches
// the top after them. So one byte step is R' = ((R ^ b << 8) << 8) ^ kShiftOut[R >> 24].
constexpr std::array<std::uint32_t, 256> makeShiftOut()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t top = 0; top < 256; ++top) {
        std::uint32_t x = top << 24;
        for (int bit = 0; bit < 8; ++bit)
            x = (x & 0x80000000u) ? (x << 1) ^ 0x04C11DB7u : x << 1;
        table[top] = x;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kShiftOut = makeShiftOut();

inline std::uint32_t byteStep(std::uint32_t reg, std::uint32_t byte) noexcept
{
    return ((reg ^ (byte << 8)) << 8) ^ kShiftOut[reg >> 24];
}

inline std::uint32_t wordStep(std::uint32_t reg, std::uint32_t w) noexcept
{
    reg = byteStep(reg, w >> 24);
    reg = byteStep(reg, (w >> 16) & 0xFFu);
    reg = byteStep(reg, (w >> 8) & 0xFFu);
    return byteStep(reg, w & 0xFFu);
}

std::uint32_t bytesStep(std::uint32_t reg, const unsigned char* p, std::uint32_t count) noexcept
{
    for (std::uint32_t n = count / 4; n > 0; --n, p += 4) {
        const std::uint32_t w = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                std::uint32_t(p[3]) << 24;
        reg = wordStep(reg, w);
    }
    if (const std::uint32_t rest = count % 4) {
        std::uint32_t t = 0;
        for (std::uint32_t i = 0; i < rest; ++i)
            t = (t << 8) | p[i];
        reg = wordStep(reg, t);
    }
    return reg;
}

} // namespace

std::uint32_t Crc32::go(const std::uint32_t* words, std::uint32_t count) noexcept
{
    std::uint32_t reg = zReg;
    for (std::uint32_t i = 0; i < count; ++i)
        reg = wordStep(reg, words[i]);
    return zReg = reg;
}

std::uint32_t Crc32::go(const void* data, std::uint32_t count) noexcept
{
    return zReg = bytesStep(zReg, static_cast<const unsigned char*>(data), count);
}

std::uint32_t Crc32::calc(const void* data, std::uint32_t count) noexcept
{
    return bytesStep(0, static_cast<const unsigned char*>(data), count);
}

} // namespace tcrypt
