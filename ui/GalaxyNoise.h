#pragma once

namespace pelimor::ui
{
// A hash of an integer lattice point, 0..1 (32-bit wrapping arithmetic).
float noiseHash (int x, int y, int seed);

// Smoothly interpolated lattice noise, 0..1; equals the hash at integer points.
float valueNoise (float x, float y, int seed);

// Octaves of value noise, each twice as fine and half as strong, normalised to 0..1.
float fbm (float x, float y, int seed, int octaves);
} // namespace pelimor::ui
