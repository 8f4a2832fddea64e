/*
 * Smooths the warmth amount once per chunk with a 30 ms time constant, derives the saturation
 * settings from it and passes them with the channel state to the active kernel.
 */
#include "engine/Warmth.h"

#include "engine/kernels/KernelPath.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
namespace
{
constexpr double twoPi = 6.283185307179586;
} // namespace

void Warmth::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    channels[0] = {};
    channels[1] = {};
    amount = 0.0f;
}

void Warmth::process (float* left, float* right, int numSamples, float target)
{
    amount += (1.0f - std::exp (-(float) numSamples / (float) (sampleRate * 0.03))) * (target - amount);

    if (! (amount >= 0.001f))
        return;

    const double a = amount;
    // Squaring keeps low amounts gentle: 0.5 gives 3.25 and 1 gives 10, whose -0.72 power below is
    // about 0.19.
    const double drive = 1.0 + 9.0 * a * a;
    const dsp::WarmthRun run { channels, drive, 0.18 * a, std::pow (drive, -0.72), std::min (6.0f * amount, 1.0f),
                               (float) (1.0 - std::exp (-twoPi * (18000.0 - 9000.0 * a) / sampleRate)),
                               (float) (1.0 - std::exp (-twoPi * 12.0 / sampleRate)) };
    dsp::activeKernels().warmth (run, left, right, numSamples);
}
} // namespace pelimor
