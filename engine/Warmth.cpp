#include "engine/Warmth.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double ln2 = 0.6931471805599453;

inline float finiteOrSilent (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// ln cosh w, written so that it cannot overflow.
inline double logCosh (double w) noexcept
{
    const double m = std::abs (w);
    return m + std::log1p (std::exp (-2.0 * m)) - ln2;
}

struct ChunkConstants
{
    double drive, bias, makeup;
    float mix, lowPassCoefficient, dcCoefficient;
};

// The last tanh taken on a channel: silence and constant input repeat the same one.
struct TanhCache
{
    double argument = 0.0;
    double value = 0.0;
};

inline float shapeSample (Warmth::Channel& state, TanhCache& cache, float input, const ChunkConstants& k) noexcept
{
    const float x = finiteOrSilent (input);
    const double w = (double) x * k.drive + k.bias;
    const double antiderivative = w == state.lastInput ? state.lastAntiderivative : logCosh (w);
    const double difference = w - state.lastInput;

    // First-order antiderivative anti-aliasing; nearly equal inputs take tanh of their mean.
    double y;
    if (std::abs (difference) > 0.00001)
    {
        y = (antiderivative - state.lastAntiderivative) / difference;
    }
    else
    {
        const double mean = (state.lastInput + w) * 0.5;
        if (mean != cache.argument)
        {
            cache.argument = mean;
            cache.value = std::tanh (mean);
        }
        y = cache.value;
    }

    state.lastAntiderivative = antiderivative;
    state.lastInput = w;

    const float shaped = (float) (y * k.makeup);
    state.dc += (shaped - state.dc) * k.dcCoefficient;
    const float h = shaped - state.dc;
    state.lowPass += (h - state.lowPass) * k.lowPassCoefficient;
    return x + (state.lowPass - x) * k.mix;
}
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
    ChunkConstants k;
    k.drive = 1.0 + 9.0 * a * a;
    k.bias = 0.18 * a;
    k.makeup = std::pow (k.drive, -0.72);
    k.mix = std::min (6.0f * amount, 1.0f);
    k.lowPassCoefficient = (float) (1.0 - std::exp (-twoPi * (18000.0 - 9000.0 * a) / sampleRate));
    k.dcCoefficient = (float) (1.0 - std::exp (-twoPi * 12.0 / sampleRate));

    Channel l = channels[0];
    TanhCache leftCache;
    if (right == left)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = shapeSample (l, leftCache, left[i], k);
    }
    else
    {
        // Both channels in one pass, so their independent work overlaps.
        Channel r = channels[1];
        TanhCache rightCache;
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = shapeSample (l, leftCache, left[i], k);
            right[i] = shapeSample (r, rightCache, right[i], k);
        }
        channels[1] = r;
    }
    channels[0] = l;
}
} // namespace pelimor
