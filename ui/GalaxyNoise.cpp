/*
 * Builds repeatable noise from integer hashes. valueNoise blends the hashes of the four lattice
 * points around a position, and fbm sums several such layers. Nothing is stored, so the same
 * coordinates and seed give the same value.
 */
#include "ui/GalaxyNoise.h"

#include <cmath>
#include <cstdint>

namespace pelimor::ui
{
float noiseHash (int x, int y, int seed)
{
    uint32_t h = (uint32_t) x * 374761393u + (uint32_t) y * 668265263u - (uint32_t) seed * 2048144777u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h = h ^ (h >> 16);
    return (float) (h & 0xFFFFFFu) / 16777216.0f;
}

namespace
{
// floor for the range of the noise coordinates, without a library call.
inline int floorToInt (float v)
{
    // The cast cuts towards zero, so negative fractions need one less: -0.5 casts to 0, which is
    // above -0.5, and gives -1.
    const int i = (int) v;
    return i - (int) ((float) i > v);
}
} // namespace

float valueNoise (float x, float y, int seed)
{
    const int ix = floorToInt (x), iy = floorToInt (y);
    const float fx = x - (float) ix, fy = y - (float) iy;
    // This curve has slope 0 at 0 and 1, so neighbouring squares join without a crease.
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = noiseHash (ix, iy, seed);
    const float b = noiseHash (ix + 1, iy, seed);
    const float c = noiseHash (ix, iy + 1, seed);
    const float d = noiseHash (ix + 1, iy + 1, seed);
    const float top = a + (b - a) * sx;
    const float bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}

float fbm (float x, float y, int seed, int octaves)
{
    float sum = 0.0f, weight = 0.0f, amplitude = 0.5f;
    for (int k = 0; k < octaves; ++k)
    {
        sum += valueNoise (x, y, seed + k) * amplitude;
        weight += amplitude;
        amplitude *= 0.5f;
        x = 2.03f * x + 11.7f;
        y = 2.03f * y + 5.3f;
    }
    // Three octaves weigh 0.5 + 0.25 + 0.125 = 0.875; no octaves give 0.
    return weight > 0.0f ? sum / weight : 0.0f;
}
} // namespace pelimor::ui
