#pragma once

namespace pelimor
{
inline constexpr int numWindowShapes = 7;
inline constexpr int windowTableSize = 2049; // 2048 steps plus the end point

// Value of grain window `shape` at phase x (0 at the grain's start, 1 at its end).
// An index outside 0..6 gives 1.
float windowShape (int shape, float x) noexcept;

// Fills the seven window tables and their RMS gains (each brought to the loudness of "soft").
void buildWindowTables (float tables[numWindowShapes][windowTableSize], float gains[numWindowShapes]) noexcept;

// The window value of a grain of `length` samples at output sample `progress`.
// "hard" (index 4) uses short linear edges of at most 48 samples instead of its flat table.
inline float readWindow (const float* table, int shape, int length, int progress) noexcept
{
    if (shape == 4)
    {
        int r = length / 2;
        r = r < 1 ? 1 : (r > 48 ? 48 : r);
        const float rf = (float) r;
        float v = (float) (progress + 1) / rf;
        const float down = (float) (length - progress) / rf;
        v = down < v ? down : v;
        return v < 1.0f ? v : 1.0f;
    }

    const float p = (2048.0f / (float) length) * (float) progress;
    int i = (int) p;
    i = i > 2047 ? 2047 : i;
    return table[i] + (table[i + 1] - table[i]) * (p - (float) i);
}
} // namespace pelimor
