/*
 * Computes the grain envelopes by formula and samples them into lookup tables. buildWindowTables
 * asks windowShape for 2049 evenly spaced phases, the last exactly 1, and derives from those
 * samples a gain that evens out each shape's RMS level.
 */
#include "engine/GrainWindows.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
namespace
{
float pluck (float x) noexcept
{
    return std::exp (-4.5f * x) * std::min (x / 0.015f, 1.0f) * std::min ((1.0f - x) / 0.1f, 1.0f);
}
} // namespace

float windowShape (int shape, float x) noexcept
{
    switch (shape)
    {
        case 0: return 0.5f - 0.5f * std::cos (6.2831855f * x);
        case 1:
        {
            // At x = 0, t is -3.125 and the Gaussian is still about 0.00758; the next line
            // subtracts that and rescales, so the edges reach 0 and the peak 1.
            const float t = (x - 0.5f) / 0.16f;
            return std::max ((std::exp (-0.5f * t * t) - 0.00758f) / 0.99242f, 0.0f);
        }
        case 2: return 1.0f - std::abs (2.0f * x - 1.0f);
        case 3: return std::min ({ x / 0.18f, (1.0f - x) / 0.18f, 1.0f });
        case 4: return 1.0f;
        case 5: return pluck (x);
        case 6: return pluck (1.0f - x);
        default: return 1.0f;
    }
}

void buildWindowTables (float tables[numWindowShapes][windowTableSize], float gains[numWindowShapes]) noexcept
{
    for (int i = 0; i < numWindowShapes; ++i)
    {
        // A flat window has mean square 1, so its gain is sqrt (0.375), about 0.61.
        double sumOfSquares = 0.0;

        for (int j = 0; j < windowTableSize; ++j)
        {
            const float v = windowShape (i, (float) j * (1.0f / 2048.0f));
            tables[i][j] = v;
            sumOfSquares += (double) (v * v);
        }

        // 0.375 is the mean square of the Hann ("soft") window.
        gains[i] = (float) std::sqrt (0.375 / (sumOfSquares / (double) windowTableSize));
    }
}
} // namespace pelimor
