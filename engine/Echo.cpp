/*
 * Derives the echo's coefficients for a chunk and passes them, with the delay lines and smoothed
 * values, to the active kernel, which processes the audio. After a fade-out the lines are cleared
 * once, and the cleared flag then tells the next audible chunk to start afresh. prepare must run
 * first, as it gives the lines their size.
 */
#include "engine/Echo.h"

#include "engine/kernels/KernelPath.h"

#include <cmath>

namespace pelimor
{
namespace
{
constexpr double twoPi = 6.283185307179586;

inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * hz / sampleRate));
}
} // namespace

void Echo::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    // The longest delay that process allows is 4 s; the extra 0.1 s and 4 samples leave room for
    // the wobble and interpolation.
    const int length = (int) (4.1 * sampleRate) + 4;
    lines[0].size (length);
    lines[1].size (length);
    clear();
}

void Echo::clear() noexcept
{
    lines[0].zero();
    lines[1].zero();
    lowPass[0] = lowPass[1] = 0.0f;
    lowCut[0] = lowCut[1] = 0.0f;
    mix = 0.0f;
    cleared = true;
}

void Echo::process (float* left, float* right, int numSamples, float amount, double delaySeconds)
{
    if (amount <= 0.0f && mix < 0.0001f)
    {
        if (! cleared)
            clear();
        return;
    }

    // fmin and fmax also turn a non-finite time into one of the limits.
    const float target = (float) (sampleRate * std::fmax (0.01, std::fmin (4.0, delaySeconds)));

    // After silence there is no echo to bend, so the delay jumps to its target instead of gliding
    // there from the last value.
    if (cleared)
    {
        delaySamples = target;
        cleared = false;
    }

    const dsp::EchoRun run { lines, lowPass, lowCut, &mix, &delaySamples, &lfoPhase, amount, target,
                             onePoleCoefficient (2.5, sampleRate), onePoleCoefficient (8.0, sampleRate),
                             onePoleCoefficient (4200.0, sampleRate), onePoleCoefficient (180.0, sampleRate),
                             4.3982296f / (float) sampleRate, // 0.7 Hz
                             0.0006f * (float) sampleRate };
    dsp::activeKernels().echo (run, left, right, numSamples);
}
} // namespace pelimor
