/*
 * Turns an amount and a sample rate into the run structures that the reference kernels take, one
 * chunk at a time. prepare sets the rate and resets the state, and for the echo and the air it
 * also sizes the delay lines, so it has to come before process. The tone filter and the warmth
 * smooth their amount here, once per chunk; the echo and the air pass pointers to their state, and
 * the kernel moves it on sample by sample. The run structures are filled by position, so the order
 * of the values must match their fields.
 */
#include "ReferenceEffects.h"

#include "ReferenceKernels.h"

#include <algorithm>
#include <cmath>

namespace pelimor::test
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// The share of the remaining distance a one-pole smoother covers per sample. 12 Hz at 48000 gives
// about 0.00157.
float onePole (double hz, double rate)
{
    return (float) (1.0 - std::exp (-twoPi * hz / rate));
}
} // namespace

void ReferenceToneFilter::prepare (double rate)
{
    sampleRate = rate;
    channels[0] = channels[1] = {};
    amount = 0.0f;
}

void ReferenceToneFilter::process (float* left, float* right, int n, float target)
{
    // The step depends on the chunk's length, with a time constant of 20 ms: 128 samples at 48000
    // cover 1 - exp(-0.133), about 12.5 % of the way. The coefficients then hold for the whole
    // chunk, so its size affects the output while the amount moves.
    amount += (1.0f - std::exp (-(float) n / (float) (sampleRate * 0.02))) * (target - amount);
    const float magnitude = std::abs (amount);
    // The bypass leaves the audio and the channels' state as they are; nothing is cleared.
    if (magnitude < 0.001f)
        return;

    const bool thin = amount > 0.0f;
    // Full amounts reach 20 * 175 = 3500 Hz when thin and 20000 * 0.0055 = 110 Hz when dark. The
    // cap at 0.45 of the rate keeps the tangent below away from its pole at half the rate.
    const float fc = std::min (thin ? 20.0f * std::pow (175.0f, magnitude) : 20000.0f * std::pow (0.0055f, magnitude),
                               (float) (0.45 * sampleRate));
    const float g = std::tan (3.14159265f * fc / (float) sampleRate);
    const float a1 = 1.0f / (1.0f + g * (g + 1.25f));
    const float a2 = g * a1;
    const float a3 = g * a2;
    // Fully mixed in from a magnitude of 0.04 on; 0.02 gives a half.
    const float mix = std::min (25.0f * magnitude, 1.0f);
    referenceKernels().tone ({ channels, a1, a2, a3, mix, thin }, left, right, n);
}

void ReferenceWarmth::prepare (double rate)
{
    sampleRate = rate;
    channels[0] = channels[1] = {};
    amount = 0.0f;
}

void ReferenceWarmth::process (float* left, float* right, int n, float target)
{
    amount += (1.0f - std::exp (-(float) n / (float) (sampleRate * 0.03))) * (target - amount);
    if (amount < 0.001f)
        return;

    const double a = amount;
    // Drive runs from 1 to 10 as the amount goes from 0 to 1, and the makeup gain falls with it,
    // to about 0.19 at full drive.
    const double drive = 1.0 + 9.0 * a * a;
    referenceKernels().warmth ({ channels, drive, 0.18 * a, std::pow (drive, -0.72), std::min (6.0f * amount, 1.0f),
                                 onePole (18000.0 - 9000.0 * a, sampleRate), onePole (12.0, sampleRate) },
                               left, right, n);
}

void ReferenceEcho::prepare (double rate)
{
    sampleRate = rate;
    // Room for the longest delay of 4 s plus the wobble of up to 0.6 ms that the kernel adds when
    // reading.
    lines[0].size ((int) (4.1 * rate) + 4);
    lines[1].size ((int) (4.1 * rate) + 4);
    clear();
}

void ReferenceEcho::clear()
{
    lines[0].zero();
    lines[1].zero();
    lowPass[0] = lowPass[1] = lowCut[0] = lowCut[1] = 0.0f;
    mix = 0.0f;
    cleared = true;
}

void ReferenceEcho::process (float* left, float* right, int n, float amount, double delaySeconds)
{
    // Both conditions are needed: with the amount at 0 but the mix still fading, the kernel has to
    // go on. The lines are zeroed once on entering the bypass, not on every silent chunk.
    if (amount <= 0.0f && mix < 0.0001f)
    {
        if (! cleared)
            clear();
        return;
    }

    const float target = (float) (sampleRate * std::min (4.0, std::max (0.01, delaySeconds)));
    if (cleared)
    {
        // After a clear the delay jumps to its target; otherwise it would glide there from a stale
        // length.
        delaySamples = target;
        cleared = false;
    }
    referenceKernels().echo ({ lines, lowPass, lowCut, &mix, &delaySamples, &lfoPhase, amount, target,
                               onePole (2.5, sampleRate), onePole (8.0, sampleRate), onePole (4200.0, sampleRate),
                               onePole (180.0, sampleRate), 4.3982296f / (float) sampleRate, 0.0006f * (float) sampleRate },
                             left, right, n);
}

void ReferenceAir::prepare (double rate)
{
    const double lineMs[Air::numLines] = { 31.3, 37.9, 43.1, 49.7, 57.1, 63.7, 71.9, 79.3 };
    const double allpassMs[Air::numStages] = { 4.77, 3.59, 12.73, 9.31 };
    const double factor[2] = { 1.0, 1.07 };

    sampleRate = rate;
    for (int i = 0; i < Air::numLines; ++i)
    {
        lineLength[i] = (float) (lineMs[i] * 0.001 * rate);
        // The extra 4 ms cover the modulation, which lengthens a read by at most twice the depth
        // of 0.35 ms.
        lines[i].size ((int) lineLength[i] + (int) (0.004 * rate) + 4);
    }
    for (int c = 0; c < 2; ++c)
    {
        preDelay[c].size ((int) (0.03 * rate) + 4);
        for (int j = 0; j < Air::numStages; ++j)
        {
            // Whole numbers of samples, with the second channel's 7 % longer so the two diffuse
            // differently.
            diffuserLength[c][j] = (float) std::floor (factor[c] * allpassMs[j] * 0.001 * rate);
            diffusers[c].stages[j].size ((int) diffuserLength[c][j] + 6);
        }
    }
    clear();
}

void ReferenceAir::clear()
{
    for (int i = 0; i < Air::numLines; ++i)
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

void ReferenceAir::process (float* left, float* right, int n, float target)
{
    if (target <= 0.0f && amount < 0.0001f)
    {
        if (! cleared)
            clear();
        return;
    }
    cleared = false;

    const double a = amount;
    const float t60 = (float) ((1.1 + 13.0 * a * a) * sampleRate);
    float gain[Air::numLines];
    // A signal passes a line t60 / length times in t60 samples, so these gains add up to a factor
    // of 0.001, or 60 dB, over that time. At amount 0 (1.1 s), the 31.3 ms line gets about 0.82.
    for (int i = 0; i < Air::numLines; ++i)
        gain[i] = std::pow (0.001f, lineLength[i] / t60);

    referenceKernels().air ({ lines, lineLength, damping, gain, preDelay, diffusers, diffuserLength, highPass, &amount,
                              &lfoPhase, target, onePole (8.0, sampleRate), onePole (6500.0 - 2500.0 * a, sampleRate),
                              onePole (140.0, sampleRate), (float) (0.00035 * sampleRate), (float) (0.014 * sampleRate),
                              1.9477875f / (float) sampleRate },
                            left, right, n);
}
} // namespace pelimor::test
