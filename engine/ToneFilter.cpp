/*
 * Glides the tone amount towards its target once per chunk, turns it into a cutoff and filter
 * coefficients, and hands both channels' state to the active kernel.
 */
#include "engine/ToneFilter.h"

#include "engine/kernels/KernelPath.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
namespace
{
constexpr float resonance = 1.25f; // k of the filter: Q 0.8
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
    // Written negated so that a NaN amount also returns here, leaving the audio untouched.
    if (! (magnitude >= 0.001f))
        return;

    const bool thin = amount > 0.0f;
    // Full thin gives 20 * 175 = 3500 Hz, full dark 20000 * 0.0055 = 110 Hz.
    float fc = thin ? 20.0f * std::pow (175.0f, magnitude) : 20000.0f * std::pow (0.0055f, magnitude);
    fc = std::min (fc, (float) (0.45 * sampleRate));

    const float g = std::tan (3.14159265f * fc / (float) sampleRate);
    const float a1 = 1.0f / (1.0f + g * (g + resonance));
    const float a2 = g * a1;
    const float a3 = g * a2;
    // Reaches 1 at magnitude 0.04, so the filter fades in above the threshold instead of switching
    // on.
    const float mix = std::min (25.0f * magnitude, 1.0f);

    dsp::activeKernels().tone ({ channels, a1, a2, a3, mix, thin }, left, right, numSamples);
}
} // namespace pelimor
