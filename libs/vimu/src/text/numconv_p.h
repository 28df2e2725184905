// Conversions of doubles into integers that stay defined for every input: what a value
// holds, read from outside, may be NaN or far out of range, where a plain cast is undefined.
#pragma once

namespace Vimu::Internal {

// The truncation toward zero of a double into 64 bits; a value outside the range (or NaN)
// gives the lowest value, as the processor's own conversion does.
inline long long truncToInt64(double v) noexcept
{
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
        return static_cast<long long>(v);
    return static_cast<long long>(0x8000000000000000ull);
}

} // namespace Vimu::Internal
