#include "engine/Air.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float twoPiFloat = 6.2831855f;

constexpr double lineMs[Air::numLines] = { 31.3, 37.9, 43.1, 49.7, 57.1, 63.7, 71.9, 79.3 };
constexpr double allpassMs[Air::numStages] = { 4.77, 3.59, 12.73, 9.31 };
constexpr float allpassGain[Air::numStages] = { 0.72f, 0.72f, 0.6f, 0.6f };
constexpr double allpassLengthFactor[2] = { 1.0, 1.07 };

constexpr float inverseRootEight = 0.35355338f;

inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * hz / sampleRate));
}

inline float finiteOrSilent (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

void Air::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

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
    const float t60 = (float) ((1.1 + 13.0 * a * a) * sampleRate);

    float gain[numLines];
    for (int i = 0; i < numLines; ++i)
        gain[i] = std::pow (0.001f, lineLength[i] / t60);

    const float preDelaySamples = (float) (0.014 * sampleRate);
    const float lfoStep = 1.9477875f / (float) sampleRate; // 0.31 Hz
    const bool mono = right == left;

    // Local copies, so the stores into the lines and the audio cannot force reloads.
    float smoothed = amount, phase = lfoPhase;
    float lengths[numLines];
    for (int l = 0; l < numLines; ++l)
        lengths[l] = lineLength[l];
    int stageDelay[2][numStages]; // whole samples: the read comes before the write
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < numStages; ++j)
            stageDelay[c][j] = (int) diffuserLength[c][j] - 1;
    float lowState[2] = { highPass[0], highPass[1] };
    float damped[numLines];
    for (int l = 0; l < numLines; ++l)
        damped[l] = damping[l];

    // The smoothed amount settles, so the power is only recomputed when it moves.
    float wetAmount = -1.0f;
    float wet = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        smoothed += (target - smoothed) * mixSmoothing;

        float diffused[2];
        for (int c = 0; c < 2; ++c)
        {
            float x = finiteOrSilent (c == 0 ? left[i] : right[i]);
            lowState[c] += (x - lowState[c]) * highPassCoefficient;
            x -= lowState[c];

            preDelay[c].write (x);
            float p = preDelay[c].read (preDelaySamples);

            for (int j = 0; j < numStages; ++j)
            {
                auto& stage = diffusers[c].stages[j];
                const float g = allpassGain[j];
                const float d = stage.read (stageDelay[c][j]);
                const float v = p - g * d;
                stage.write (v);
                p = g * v + d;
            }
            diffused[c] = p;
        }

        phase += lfoStep;
        if (phase > twoPiFloat)
            phase -= twoPiFloat;
        const float s = std::sin (phase);
        const float k = std::cos (phase);

        const float modulation[4] = { (1.0f + s) * depth, (1.0f + k) * depth, (1.0f - s) * depth, (1.0f - k) * depth };

        float y[numLines];
        for (int l = 0; l < numLines; ++l)
        {
            const float r = lines[l].read (lengths[l] + modulation[l & 3]);
            damped[l] += (r - damped[l]) * dampingCoefficient;
            y[l] = gain[l] * damped[l];
        }

        const float tapLeft = y[0] - y[2] + y[4] - y[6] + 0.5f * (y[1] - y[5]);
        const float tapRight = y[1] - y[3] + y[5] - y[7] + 0.5f * (y[0] - y[4]);

        // Unnormalised fast Walsh-Hadamard transform: pairs (m, m + h) with bit h of m clear.
        for (int h = 1; h < numLines; h <<= 1)
            for (int block = 0; block < numLines; block += 2 * h)
                for (int m = block; m < block + h; ++m)
                {
                    const float sum = y[m] + y[m + h];
                    const float difference = y[m] - y[m + h];
                    y[m] = sum;
                    y[m + h] = difference;
                }

        for (int l = 0; l < numLines; ++l)
            lines[l].write (y[l] * inverseRootEight + 0.5f * diffused[l & 1]);

        if (smoothed != wetAmount)
        {
            wetAmount = smoothed;
            wet = 0.75f * std::pow (std::max (smoothed, 0.0f), 1.3f);
        }
        const float dry = 1.0f - 0.35f * smoothed;

        if (mono)
        {
            left[i] = (tapLeft + tapRight) * 0.5f * wet + dry * finiteOrSilent (left[i]);
        }
        else
        {
            left[i] = wet * tapLeft + dry * finiteOrSilent (left[i]);
            right[i] = wet * tapRight + dry * finiteOrSilent (right[i]);
        }
    }

    amount = smoothed;
    lfoPhase = phase;
    highPass[0] = lowState[0];
    highPass[1] = lowState[1];
    for (int l = 0; l < numLines; ++l)
        damping[l] = damped[l];
}
} // namespace pelimor
