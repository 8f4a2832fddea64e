#include "engine/Echo.h"

#include <cmath>

namespace pelimor
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float twoPiFloat = 6.2831855f;

inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * hz / sampleRate));
}

inline float finiteOrSilent (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

void Echo::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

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

    if (cleared)
    {
        delaySamples = target;
        cleared = false;
    }

    const float glide = onePoleCoefficient (2.5, sampleRate);
    const float mixSmoothing = onePoleCoefficient (8.0, sampleRate);
    const float lowPassCoefficient = onePoleCoefficient (4200.0, sampleRate);
    const float lowCutCoefficient = onePoleCoefficient (180.0, sampleRate);
    const float lfoStep = 4.3982296f / (float) sampleRate; // 0.7 Hz
    const float wobbleDepth = 0.0006f * (float) sampleRate;
    const bool mono = right == left;

    // Local copies, so the stores into the lines and the audio cannot force reloads.
    float smoothedMix = mix, delay = delaySamples, phase = lfoPhase;
    float lowPass0 = lowPass[0], lowPass1 = lowPass[1], lowCut0 = lowCut[0], lowCut1 = lowCut[1];

    for (int i = 0; i < numSamples; ++i)
    {
        smoothedMix += (amount - smoothedMix) * mixSmoothing;

        phase += lfoStep;
        if (phase > twoPiFloat)
            phase -= twoPiFloat;

        delay += (target - delay) * glide;
        const float d = std::sin (phase) * wobbleDepth + delay;

        const float read0 = lines[0].read (d);
        const float read1 = lines[1].read (d);
        lowPass0 += (read0 - lowPass0) * lowPassCoefficient;
        lowPass1 += (read1 - lowPass1) * lowPassCoefficient;
        lowCut0 += (lowPass0 - lowCut0) * lowCutCoefficient;
        lowCut1 += (lowPass1 - lowCut1) * lowCutCoefficient;
        const float band0 = lowPass0 - lowCut0;
        const float band1 = lowPass1 - lowCut1;

        const float feedback = 0.6f * smoothedMix + 0.18f;
        const float wet = 0.85f * smoothedMix;

        if (mono)
        {
            const float x = finiteOrSilent (left[i]);
            lines[0].write (feedback * band1 + x);
            lines[1].write (band0);
            left[i] = x + (band0 + band1) * 0.5f * wet;
        }
        else
        {
            const float l = finiteOrSilent (left[i]);
            const float r = finiteOrSilent (right[i]);
            lines[0].write (feedback * band1 + finiteOrSilent ((l + r) * 0.5f));
            lines[1].write (band0);
            left[i] = l + wet * band0;
            right[i] = r + wet * band1;
        }
    }

    mix = smoothedMix;
    delaySamples = delay;
    lfoPhase = phase;
    lowPass[0] = lowPass0;
    lowPass[1] = lowPass1;
    lowCut[0] = lowCut0;
    lowCut[1] = lowCut1;
}
} // namespace pelimor
