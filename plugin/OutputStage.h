#pragma once

#include <cmath>

namespace pelimor
{
// The output's soft clipper: linear up to 0.75, then a tanh knee that approaches 1.
inline float outputClip (float y) noexcept
{
    const float magnitude = std::abs (y);
    if (magnitude <= 0.75f)
        return y;
    const float shaped = 0.75f + 0.25f * std::tanh ((magnitude - 0.75f) * 4.0f);
    return y < 0.0f ? -shaped : shaped;
}

// The output level's target gain: silence at -47.95 dB and below.
inline float outputTargetGain (float decibels) noexcept
{
    if (! (decibels > -47.95f))
        return 0.0f;
    return std::pow (10.0f, decibels * 0.05f);
}
} // namespace pelimor
