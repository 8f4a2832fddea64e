#pragma once

// The tone filter's samples. The state-variable filter is linear with coefficients fixed for the
// chunk, so `lanes` samples at a time follow in closed form from the state before them and the
// inputs: the outputs and the next state are sums of fixed multiples of both. Internal linkage:
// see KernelMath.h.

#include "engine/kernels/KernelMath.h"
#include "engine/kernels/Kernels.h"

namespace pelimor::dsp
{
namespace
{
// The filter as s' = A s + B x, y = C s + D x for one sample, and its powers for a block.
template <class Isa>
struct ToneBlock
{
    using F = typename Isa::F;
    static constexpr int lanes = Isa::lanes;

    F fromS1, fromS2;     // output lane j from the state before the block: C A^j
    F fromInput[Isa::lanes];   // output lane j from input k: C A^(j-k-1) B, D on the diagonal
    F toState[Isa::lanes];     // lanes 0 and 1: the next state from input k: A^(lanes-1-k) B
    double a11, a12, a21, a22; // A^lanes

    explicit ToneBlock (const ToneRun& run) noexcept
    {
        const double g1 = run.a1, g2 = run.a2, g3 = run.a3, mix = run.mix;
        const double a[2][2] = { { 2.0 * g1 - 1.0, -2.0 * g2 }, { 2.0 * g2, 1.0 - 2.0 * g3 } };
        const double b[2] = { 2.0 * g2, 2.0 * g3 };
        double c[2], d;
        if (run.thin)
        {
            constexpr double k = 1.25;
            c[0] = -mix * (k * g1 + g2);
            c[1] = mix * (k * g2 - 1.0 + g3);
            d = 1.0 - mix + mix * (1.0 - k * g2 - g3);
        }
        else
        {
            c[0] = mix * g2;
            c[1] = mix * (1.0 - g3);
            d = 1.0 - mix + mix * g3;
        }

        // Rows C A^j and columns A^j B for j = 0 .. lanes.
        double row[Isa::lanes + 1][2], column[Isa::lanes + 1][2];
        row[0][0] = c[0];
        row[0][1] = c[1];
        column[0][0] = b[0];
        column[0][1] = b[1];
        for (int j = 1; j <= lanes; ++j)
        {
            row[j][0] = row[j - 1][0] * a[0][0] + row[j - 1][1] * a[1][0];
            row[j][1] = row[j - 1][0] * a[0][1] + row[j - 1][1] * a[1][1];
            column[j][0] = a[0][0] * column[j - 1][0] + a[0][1] * column[j - 1][1];
            column[j][1] = a[1][0] * column[j - 1][0] + a[1][1] * column[j - 1][1];
        }

        float s1[Isa::lanes], s2[Isa::lanes];
        for (int j = 0; j < lanes; ++j)
        {
            s1[j] = (float) row[j][0];
            s2[j] = (float) row[j][1];
        }
        fromS1 = Isa::load (s1);
        fromS2 = Isa::load (s2);

        for (int k = 0; k < lanes; ++k)
        {
            float h[Isa::lanes], g[Isa::lanes] = {};
            for (int j = 0; j < lanes; ++j)
            {
                // Response at lane j to an input at lane k: D, then C A^(j-k-1) B.
                const int lag = j - k;
                h[j] = lag < 0 ? 0.0f
                               : (float) (lag == 0 ? d : row[lag - 1][0] * b[0] + row[lag - 1][1] * b[1]);
            }
            fromInput[k] = Isa::load (h);
            if constexpr (lanes >= 2)
            {
                g[0] = (float) column[lanes - 1 - k][0];
                g[1] = (float) column[lanes - 1 - k][1];
            }
            toState[k] = Isa::load (g);
        }

        // A^lanes.
        double p[2][2] = { { 1.0, 0.0 }, { 0.0, 1.0 } };
        for (int j = 0; j < lanes; ++j)
        {
            const double q[2][2] = { { p[0][0] * a[0][0] + p[0][1] * a[1][0], p[0][0] * a[0][1] + p[0][1] * a[1][1] },
                                     { p[1][0] * a[0][0] + p[1][1] * a[1][0], p[1][0] * a[0][1] + p[1][1] * a[1][1] } };
            p[0][0] = q[0][0];
            p[0][1] = q[0][1];
            p[1][0] = q[1][0];
            p[1][1] = q[1][1];
        }
        a11 = p[0][0];
        a12 = p[0][1];
        a21 = p[1][0];
        a22 = p[1][1];
    }
};

// One sample by the filter's own equations, for what is left after the blocks.
inline float toneSample (ToneFilter::Channel& state, float input, const ToneRun& run) noexcept
{
    const float x = input - input == 0.0f ? input : 0.0f;
    const float d = x - state.s2;
    const float bp = run.a1 * state.s1 + run.a2 * d;
    const float lp = state.s2 + run.a2 * state.s1 + run.a3 * d;
    state.s1 = 2.0f * bp - state.s1;
    state.s2 = 2.0f * lp - state.s2;
    const float target = run.thin ? x - 1.25f * bp - lp : lp;
    return x + (target - x) * run.mix;
}

template <class Isa>
void toneKernel (const ToneRun& run, float* left, float* right, int n)
{
    using F = typename Isa::F;
    constexpr int lanes = Isa::lanes;
    const int channels = right != left ? 2 : 1;
    float* const audio[2] = { left, right };

    int i = 0;
    if constexpr (lanes >= 2)
    {
        if (n >= lanes)
        {
            const ToneBlock<Isa> block (run);
            float s1[2] = { run.channels[0].s1, run.channels[1].s1 };
            float s2[2] = { run.channels[0].s2, run.channels[1].s2 };
            for (; i + lanes <= n; i += lanes)
            {
                // The channels' blocks are independent, so their work overlaps.
                for (int c = 0; c < channels; ++c)
                {
                    float x[Isa::lanes];
                    Isa::store (x, finiteOrZero (Isa::load (audio[c] + i)));

                    F y = fmadd (block.fromS1, Isa::set1 (s1[c]), block.fromS2 * Isa::set1 (s2[c]));
                    F next = Isa::set1 (0.0f);
                    for (int k = 0; k < lanes; ++k)
                    {
                        const F xk = Isa::set1 (x[k]);
                        y = fmadd (block.fromInput[k], xk, y);
                        next = fmadd (block.toState[k], xk, next);
                    }
                    Isa::store (audio[c] + i, y);

                    float fromInputs[Isa::lanes];
                    Isa::store (fromInputs, next);
                    const double t1 = block.a11 * s1[c] + block.a12 * s2[c] + fromInputs[0];
                    const double t2 = block.a21 * s1[c] + block.a22 * s2[c] + fromInputs[1];
                    s1[c] = (float) t1;
                    s2[c] = (float) t2;
                }
            }
            for (int c = 0; c < channels; ++c)
            {
                run.channels[c].s1 = s1[c];
                run.channels[c].s2 = s2[c];
            }
        }
    }
    for (int c = 0; c < channels; ++c)
        for (int j = i; j < n; ++j)
            audio[c][j] = toneSample (run.channels[c], audio[c][j], run);
}
} // namespace
} // namespace pelimor::dsp
