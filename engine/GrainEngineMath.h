#pragma once

#include <cmath>
#include <cstdint>

// Small numeric helpers of the grain engine that must stay defined for any input the host sends.
namespace pelimor::grainmath
{
// x rounded towards zero and held within lo..hi; NaN gives lo.
inline int limitToInt (double x, int lo, int hi) noexcept
{
    if (! (x > (double) lo))
        return lo;
    if (! (x < (double) hi))
        return hi;
    return (int) x;
}

// floor(x) as a 64-bit integer, saturating at the ends of its range; NaN gives 0.
inline int64_t floorToInt64 (double x) noexcept
{
    constexpr double limit = 9.0e18;
    if (! (x == x))
        return 0;
    if (x >= limit)
        return (int64_t) limit;
    if (x <= -limit)
        return -(int64_t) limit;
    return (int64_t) std::floor (x);
}

// n modulo count, taken into 0..count - 1 (count >= 1).
inline int wrapIndex (int64_t n, int count) noexcept
{
    const int64_t r = n % count;
    return (int) (r < 0 ? r + count : r);
}

// x wrapped into 0..length (length > 0), as often as needed.
inline double wrapInto (double x, double length) noexcept
{
    if (x >= 0.0 && x < length)
        return x;
    x -= std::floor (x / length) * length;
    // The product above may round a hair past either end; an infinite x leaves NaN.
    if (x < 0.0)
        x += length;
    if (! (x >= 0.0 && x < length))
        x = 0.0;
    return x;
}
} // namespace pelimor::grainmath
