#pragma once

// The warmth's samples: the anti-aliased curve needs only each sample's own antiderivative and
// its neighbour's, so a block's curve values come at once; the DC tracker and the low-pass then
// run across the block. Internal linkage: see KernelMath.h.

#include "engine/kernels/KernelMath.h"
#include "engine/kernels/Kernels.h"

namespace pelimor::dsp
{
namespace
{
// The last tanh taken on a channel: silence and constant input repeat the same one.
struct TanhCache
{
    double argument = 0.0;
    double value = 0.0;

    double of (double x) noexcept
    {
        if (x != argument)
        {
            argument = x;
            value = std::tanh (x);
        }
        return value;
    }
};

// One sample by the effect's own equations, for what is left after the blocks.
inline float warmthSample (Warmth::Channel& state, TanhCache& cache, float input, const WarmthRun& run) noexcept
{
    constexpr double ln2 = 0.6931471805599453;
    const float x = input - input == 0.0f ? input : 0.0f;
    const double w = (double) x * run.drive + run.bias;
    const double m = std::abs (w);
    const double antiderivative = w == state.lastInput ? state.lastAntiderivative
                                                       : m + std::log1p (std::exp (-2.0 * m)) - ln2;
    const double difference = w - state.lastInput;
    const double y = std::abs (difference) > 0.00001 ? (antiderivative - state.lastAntiderivative) / difference
                                                     : cache.of ((state.lastInput + w) * 0.5);
    state.lastAntiderivative = antiderivative;
    state.lastInput = w;

    const float shaped = (float) (y * run.makeup);
    state.dc += (shaped - state.dc) * run.dcCoefficient;
    const float h = shaped - state.dc;
    state.lowPass += (h - state.lowPass) * run.lowPassCoefficient;
    return x + (state.lowPass - x) * run.mix;
}

// The anti-aliased curve for a block of driven inputs w: each lane's divided difference of the
// antiderivative with the lane before it, or tanh of their mean when they nearly coincide.
template <class Isa>
typename Isa::D warmthCurve (Warmth::Channel& state, TanhCache& cache, typename Isa::D w) noexcept
{
    using D = typename Isa::D;
    constexpr int lanes = Isa::lanes;
    constexpr int all = (1 << lanes) - 1;

    // Silence or a constant: the curve's value and its antiderivative stand still.
    if (bits (w == Isa::set1D (state.lastInput)) == all)
        return Isa::set1D (cache.of (state.lastInput));

    const D antiderivative = logCosh<Isa> (w);
    const D previousInput = shiftIn (w, state.lastInput);
    const D difference = w - previousInput;
    D y = (antiderivative - shiftIn (antiderivative, state.lastAntiderivative)) / difference;

    const int dividedLanes = bits (abs (difference) > Isa::set1D (0.00001));
    if (dividedLanes != all)
    {
        double values[Isa::lanes], inputs[Isa::lanes], previous[Isa::lanes];
        Isa::storeD (values, y);
        Isa::storeD (inputs, w);
        Isa::storeD (previous, previousInput);
        for (int k = 0; k < lanes; ++k)
            if ((dividedLanes & (1 << k)) == 0)
                values[k] = cache.of ((previous[k] + inputs[k]) * 0.5);
        y = Isa::loadD (values);
    }

    state.lastInput = laneOf<Isa> (w, lanes - 1);
    state.lastAntiderivative = laneOf<Isa> (antiderivative, lanes - 1);
    return y;
}

template <class Isa>
void warmthKernel (const WarmthRun& run, float* left, float* right, int n)
{
    using F = typename Isa::F;
    using D = typename Isa::D;
    constexpr int lanes = Isa::lanes;
    const int channels = right != left ? 2 : 1;
    float* const audio[2] = { left, right };
    TanhCache caches[2];

    int i = 0;
    if (lanes >= 2 && n >= lanes)
    {
        const OnePole<Isa> dcTracker (run.dcCoefficient), lowPass (run.lowPassCoefficient);
        const D drive = Isa::set1D (run.drive), bias = Isa::set1D (run.bias), makeup = Isa::set1D (run.makeup);
        const F mix = Isa::set1 (run.mix);
        F dc[2], low[2];
        for (int c = 0; c < channels; ++c)
        {
            dc[c] = Isa::set1 (run.channels[c].dc);
            low[c] = Isa::set1 (run.channels[c].lowPass);
        }

        for (; i + lanes <= n; i += lanes)
        {
            for (int c = 0; c < channels; ++c)
            {
                auto& state = run.channels[c];
                const F x = finiteOrZero (Isa::load (audio[c] + i));
                const D w = fmadd (widen (x), drive, bias);
                const D y = warmthCurve<Isa> (state, caches[c], w);
                const F shaped = narrow (y * makeup);
                const F h = shaped - dcTracker.run (shaped, dc[c]);
                const F lowPassed = lowPass.run (h, low[c]);
                Isa::store (audio[c] + i, fmadd (lowPassed - x, mix, x));
            }
        }

        for (int c = 0; c < channels; ++c)
        {
            run.channels[c].dc = laneOf<Isa> (dc[c], 0);
            run.channels[c].lowPass = laneOf<Isa> (low[c], 0);
        }
    }

    for (int c = 0; c < channels; ++c)
        for (int j = i; j < n; ++j)
            audio[c][j] = warmthSample (run.channels[c], caches[c], audio[c][j], run);
}
} // namespace
} // namespace pelimor::dsp
