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

constexpr int maxBlock = 128; // samples processed stage by stage at a time

inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * hz / sampleRate));
}

inline float finiteOrSilent (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// (a, b) becomes (a + b, a - b).
inline void butterfly (float& a, float& b) noexcept
{
    const float sum = a + b;
    b = a - b;
    a = sum;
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
    float lengths[numLines], damped[numLines];
    for (int l = 0; l < numLines; ++l)
    {
        lengths[l] = lineLength[l];
        damped[l] = damping[l];
    }

    // The smoothed amount settles, so the power is only recomputed when it moves.
    float wetAmount = -1.0f;
    float wet = 0.0f;

    // Every network read reaches back at least one shortest line, so within a block that long
    // the reads never see the block's own writes: the network runs line by line over the block.
    const int blockSize = std::max (1, std::min (maxBlock, (int) lengths[0]));

    for (int blockStart = 0; blockStart < numSamples; blockStart += blockSize)
    {
        const int count = std::min (blockSize, numSamples - blockStart);
        float* const blockLeft = left + blockStart;
        float* const blockRight = right + blockStart;

        // Each channel's chain (low cut, pre-delay, allpasses) feeds only the network, so it runs
        // stage after stage over the block; each stage sees the same samples in the same order.
        float diffused[2][maxBlock];
        for (int c = 0; c < 2; ++c)
        {
            const float* const in = c == 0 ? blockLeft : blockRight;
            float* const out = diffused[c];

            float low = highPass[c];
            for (int i = 0; i < count; ++i)
            {
                const float x = finiteOrSilent (in[i]);
                low += (x - low) * highPassCoefficient;
                out[i] = x - low;
            }
            highPass[c] = low;

            auto& pre = preDelay[c];
            for (int i = 0; i < count; ++i)
            {
                pre.write (out[i]);
                out[i] = pre.read (preDelaySamples);
            }

            for (int j = 0; j < numStages; ++j)
            {
                auto& stage = diffusers[c].stages[j];
                const float g = allpassGain[j];
                const int delay = (int) diffuserLength[c][j] - 1; // a whole number: the read comes before the write
                for (int i = 0; i < count; ++i)
                {
                    const float d = stage.read (delay);
                    const float v = out[i] - g * d;
                    stage.write (v);
                    out[i] = g * v + d;
                }
            }
        }

        // Line modulation: lines 0 and 4 follow 1 + sin, 1 and 5 1 + cos, 2 and 6 1 - sin, 3 and 7 1 - cos.
        float modulation[4][maxBlock];
        for (int i = 0; i < count; ++i)
        {
            phase += lfoStep;
            if (phase > twoPiFloat)
                phase -= twoPiFloat;
            const float s = std::sin (phase);
            const float k = std::cos (phase);
            modulation[0][i] = (1.0f + s) * depth;
            modulation[1][i] = (1.0f + k) * depth;
            modulation[2][i] = (1.0f - s) * depth;
            modulation[3][i] = (1.0f - k) * depth;
        }

        // Reads before the block's writes: sample i's read, i writes later, is i samples less back.
        float y[numLines][maxBlock];
        for (int l = 0; l < numLines; ++l)
        {
            const auto& line = lines[l];
            const float* const mod = modulation[l & 3];
            const float length = lengths[l], lineGain = gain[l];
            float damp = damped[l];
            for (int i = 0; i < count; ++i)
            {
                const float d = length + mod[i];
                const float r = line.read (d - (float) i);
                damp += (r - damp) * dampingCoefficient;
                y[l][i] = lineGain * damp;
            }
            damped[l] = damp;
        }

        for (int i = 0; i < count; ++i)
        {
            float v[numLines];
            for (int l = 0; l < numLines; ++l)
                v[l] = y[l][i];

            const float tapLeft = v[0] - v[2] + v[4] - v[6] + 0.5f * (v[1] - v[5]);
            const float tapRight = v[1] - v[3] + v[5] - v[7] + 0.5f * (v[0] - v[4]);

            // Unnormalised fast Walsh-Hadamard transform: pairs (m, m + h) with bit h of m clear,
            // for h = 1, 2 and 4.
            butterfly (v[0], v[1]);
            butterfly (v[2], v[3]);
            butterfly (v[4], v[5]);
            butterfly (v[6], v[7]);
            butterfly (v[0], v[2]);
            butterfly (v[1], v[3]);
            butterfly (v[4], v[6]);
            butterfly (v[5], v[7]);
            butterfly (v[0], v[4]);
            butterfly (v[1], v[5]);
            butterfly (v[2], v[6]);
            butterfly (v[3], v[7]);

            for (int l = 0; l < numLines; ++l)
                y[l][i] = v[l] * inverseRootEight + 0.5f * diffused[l & 1][i]; // now the feed

            smoothed += (target - smoothed) * mixSmoothing;
            if (smoothed != wetAmount)
            {
                wetAmount = smoothed;
                wet = 0.75f * std::pow (std::max (smoothed, 0.0f), 1.3f);
            }
            const float dry = 1.0f - 0.35f * smoothed;

            if (mono)
            {
                blockLeft[i] = (tapLeft + tapRight) * 0.5f * wet + dry * finiteOrSilent (blockLeft[i]);
            }
            else
            {
                blockLeft[i] = wet * tapLeft + dry * finiteOrSilent (blockLeft[i]);
                blockRight[i] = wet * tapRight + dry * finiteOrSilent (blockRight[i]);
            }
        }

        for (int l = 0; l < numLines; ++l)
        {
            auto& line = lines[l];
            for (int i = 0; i < count; ++i)
                line.write (y[l][i]);
        }
    }

    amount = smoothed;
    lfoPhase = phase;
    for (int l = 0; l < numLines; ++l)
        damping[l] = damped[l];
}
} // namespace pelimor
