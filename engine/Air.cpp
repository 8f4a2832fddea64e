/*
 * Sets up the reverb and derives its settings, while a kernel does the per-sample work. Buffer
 * sizes and delay lengths come from the sample rate, so prepare must come before process. Each
 * audible process call computes the filter coefficients and feedback gains once, then hands them
 * to the kernel with the delay lines and filter states, which carry the sound from chunk to chunk.
 */
#include "engine/Air.h"

#include "engine/kernels/KernelPath.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
namespace
{
constexpr double twoPi = 6.283185307179586;

constexpr double lineMs[Air::numLines] = { 31.3, 37.9, 43.1, 49.7, 57.1, 63.7, 71.9, 79.3 };
constexpr double allpassMs[Air::numStages] = { 4.77, 3.59, 12.73, 9.31 };
constexpr double allpassLengthFactor[2] = { 1.0, 1.07 };

inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * hz / sampleRate));
}
} // namespace

void Air::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    // Four milliseconds of headroom let a modulated read reach past the nominal length. At 48 kHz
    // the first line asks for 1502 + 192 + 4 = 1698 samples, which DelayLine rounds up to 2048.
    const int modulationRoom = (int) (0.004 * sampleRate);
    for (int i = 0; i < numLines; ++i)
    {
        lineLength[i] = (float) (lineMs[i] * 0.001 * sampleRate);
        lines[i].size ((int) lineLength[i] + modulationRoom + 4);
    }

    for (int c = 0; c < 2; ++c)
    {
        preDelay[c].size ((int) (0.03 * sampleRate) + 4);
        for (int j = 0; j < numStages; ++j)
        {
            diffuserLength[c][j] = (float) std::floor (allpassLengthFactor[c] * allpassMs[j] * 0.001 * sampleRate);
            diffusers[c].stages[j].size ((int) diffuserLength[c][j] + 6);
        }
    }

    clear();
}

void Air::clear() noexcept
{
    for (int i = 0; i < numLines; ++i)
    {
        lines[i].zero();
        damping[i] = 0.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        preDelay[c].zero();
        for (auto& stage : diffusers[c].stages)
            stage.zero();
        highPass[c] = 0.0f;
    }
    amount = 0.0f;
    cleared = true;
}

void Air::process (float* left, float* right, int numSamples, float target)
{
    // Once the amount has faded out, the first idle call clears the state and later ones return at
    // once.
    if (target <= 0.0f && amount < 0.0001f)
    {
        if (! cleared)
            clear();
        return;
    }
    cleared = false;

    const double a = amount;
    const float mixSmoothing = onePoleCoefficient (8.0, sampleRate);
    const float dampingCoefficient = onePoleCoefficient (6500.0 - 2500.0 * a, sampleRate);
    const float highPassCoefficient = onePoleCoefficient (140.0, sampleRate);
    const float depth = (float) (0.00035 * sampleRate);
    // The decay time grows from 1.1 s at amount 0 to 14.1 s at amount 1. Raising 0.001 to length
    // over t60 makes every line lose 60 dB in that time, however long it is.
    const float t60 = (float) ((1.1 + 13.0 * a * a) * sampleRate);

    float gain[numLines];
    for (int i = 0; i < numLines; ++i)
        gain[i] = std::pow (0.001f, lineLength[i] / t60);

    const dsp::AirRun run { lines, lineLength, damping, gain, preDelay, diffusers, diffuserLength, highPass, &amount,
                            &lfoPhase, target, mixSmoothing, dampingCoefficient, highPassCoefficient, depth,
                            (float) (0.014 * sampleRate), 1.9477875f / (float) sampleRate }; // 0.31 Hz
    dsp::activeKernels().air (run, left, right, numSamples);
}
} // namespace pelimor
