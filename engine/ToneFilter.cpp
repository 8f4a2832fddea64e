#include "engine/ToneFilter.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
namespace
{
constexpr float resonance = 1.25f; // k of the filter: Q 0.8

inline float finiteOrSilent (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

template <bool thin>
inline float filterSample (float& s1, float& s2, float input, float a1, float a2, float a3, float mix) noexcept
{
    const float x = finiteOrSilent (input);
    const float d = x - s2;
    const float bp = a1 * s1 + a2 * d;
    const float lp = s2 + a2 * s1 + a3 * d;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;

    if constexpr (thin)
    {
        const float hp = x - resonance * bp - lp;
        return x + (hp - x) * mix;
    }
    else
    {
        return x + (lp - x) * mix;
    }
}

// Both channels in one pass, so their independent recursions overlap.
template <bool thin>
void filterChunk (ToneFilter::Channel* channels, float* left, float* right, int numSamples,
                  float a1, float a2, float a3, float mix) noexcept
{
    float l1 = channels[0].s1, l2 = channels[0].s2;
    if (right == left)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = filterSample<thin> (l1, l2, left[i], a1, a2, a3, mix);
    }
    else
    {
        float r1 = channels[1].s1, r2 = channels[1].s2;
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = filterSample<thin> (l1, l2, left[i], a1, a2, a3, mix);
            right[i] = filterSample<thin> (r1, r2, right[i], a1, a2, a3, mix);
        }
        channels[1].s1 = r1;
        channels[1].s2 = r2;
    }
    channels[0].s1 = l1;
    channels[0].s2 = l2;
}
} // namespace

void ToneFilter::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    channels[0] = {};
    channels[1] = {};
    amount = 0.0f;
}

void ToneFilter::process (float* left, float* right, int numSamples, float target)
{
    amount += (1.0f - std::exp (-(float) numSamples / (float) (sampleRate * 0.02))) * (target - amount);

    const float magnitude = std::abs (amount);
    if (! (magnitude >= 0.001f))
        return;

    const bool thin = amount > 0.0f;
    float fc = thin ? 20.0f * std::pow (175.0f, magnitude) : 20000.0f * std::pow (0.0055f, magnitude);
    fc = std::min (fc, (float) (0.45 * sampleRate));

    const float g = std::tan (3.14159265f * fc / (float) sampleRate);
    const float a1 = 1.0f / (1.0f + g * (g + resonance));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float mix = std::min (25.0f * magnitude, 1.0f);

    if (thin)
        filterChunk<true> (channels, left, right, numSamples, a1, a2, a3, mix);
    else
        filterChunk<false> (channels, left, right, numSamples, a1, a2, a3, mix);
}
} // namespace pelimor
