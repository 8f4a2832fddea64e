#pragma once

// One grain's samples of a chunk, `lanes` samples at a time. The reading point moves by exact
// closed-form steps where repeated addition would give the same numbers, so every sample reads
// the same neighbours with the same fraction however the chunk is cut; each sample's value is
// computed by the same vector code wherever it falls. Internal linkage: see KernelMath.h.

#include "engine/GrainEngineMath.h"
#include "engine/kernels/KernelMath.h"
#include "engine/kernels/Kernels.h"

namespace pelimor::dsp
{
namespace
{
constexpr int grainMaxChunk = 128;
constexpr int grainMaxHardRamp = 48;
constexpr int grainLastWindowEntry = 2047;

// A neighbour index at most a few samples past either end, wrapped into 0..length - 1.
inline int grainWrapNeighbour (int index, int length) noexcept
{
    while (index >= length)
        index -= length;
    while (index < 0)
        index += length;
    return index;
}

// The reading point's repeated additions over the rest of a chunk, by exact runs where possible.
struct GrainStepper
{
    double position;
    double step;
    double base = 0.0, delta = 0.0;
    int taken = 0, exact = 0; // steps taken from base, and how many may be taken from it in all

    // Into 0..length: one turn is exact; an advance past a whole level more wraps by floor.
    static void wrap (double& p, double length) noexcept
    {
        if (p >= length || p < 0.0)
        {
            p += p < 0.0 ? length : -length;
            if (p >= length || p < 0.0)
                p = grainmath::wrapInto (p, length);
        }
    }

    // Whether the reading points of the next `count` samples are base + k * delta: the steps
    // are exact and none of those points needs wrapping.
    bool closedForm (int count, int wanted, double length) noexcept
    {
        if (taken + count > exact)
        {
            const ExactSteps<double> steps (position, step, wanted);
            base = position;
            delta = steps.delta;
            taken = 0;
            exact = steps.count;
            if (count > exact)
                return false;
        }
        const double last = base + (double) (taken + count - 1) * delta;
        return last >= 0.0 && last < length;
    }

    void takeClosed (int count, double length) noexcept
    {
        taken += count;
        position = base + (double) taken * delta;
        if (position >= length || position < 0.0)
        {
            wrap (position, length);
            exact = 0;
        }
    }

    void stepOnce (double length) noexcept
    {
        position += step;
        wrap (position, length);
        exact = 0;
    }
};

template <class Isa>
bool grainKernel (GrainSpan& g)
{
    using F = typename Isa::F;
    using I = typename Isa::I;
    using D = typename Isa::D;
    constexpr int lanes = Isa::lanes;

    const int count = std::min (g.count, grainMaxChunk);

    // The gain of every sample: the voice's envelope, or the detached grain's own fade, which
    // ends the grain on the sample where it reaches 0 (that sample adds nothing).
    float fades[grainMaxChunk];
    int live = count;
    bool alive = true;
    const float* gains = g.envelope != nullptr ? g.envelope + g.begin : fades;
    if (g.envelope == nullptr)
    {
        float fade = g.fade;
        for (int j = 0; j < count; ++j)
        {
            fades[j] = fade;
            fade -= g.fadeStep;
            if (fade <= 0.0f)
            {
                live = j;
                alive = false;
                break;
            }
        }
        g.fade = fade;
    }

    const int sourceLength = g.sourceLength;
    const double wrapLength = sourceLength;
    const bool stereo = g.right != g.left;
    const bool hard = g.window == 4;
    const F hardRamp = Isa::set1 ((float) std::clamp (g.length / 2, 1, grainMaxHardRamp));
    const F windowStep = Isa::set1 (2048.0f / (float) g.length);
    const F lengthF = Isa::set1 ((float) g.length);
    const F gainLeft = Isa::set1 (g.gainLeft), gainRight = Isa::set1 (g.gainRight);
    float* const outLeft = g.outLeft + g.begin;
    float* const outRight = g.outRight + g.begin;

    GrainStepper stepper { g.position, g.step };
    for (int j = 0; j < live; j += lanes)
    {
        const int block = std::min (lanes, live - j);

        // Reading points, whole and fractional parts; lanes past the block repeat its last point.
        int index[Isa::lanes];
        F fraction;
        int lowest, highest;
        if (stepper.closedForm (block, live - j, wrapLength))
        {
            D k = toDouble (Isa::iotaI() + Isa::set1I (stepper.taken));
            if (block < lanes)
            {
                double ks[Isa::lanes];
                Isa::storeD (ks, k);
                for (int lane = block; lane < lanes; ++lane)
                    ks[lane] = ks[block - 1];
                k = Isa::loadD (ks);
            }
            const D points = fmadd (k, Isa::set1D (stepper.delta), Isa::set1D (stepper.base));
            const I whole = truncate (points);
            fraction = narrow (points - toDouble (whole));
            Isa::storeI (index, whole);
            stepper.takeClosed (block, wrapLength);
            lowest = std::min (index[0], index[lanes - 1]); // the points move one way
            highest = std::max (index[0], index[lanes - 1]);
        }
        else
        {
            float fractions[Isa::lanes];
            for (int lane = 0; lane < lanes; ++lane)
            {
                if (lane < block)
                {
                    index[lane] = (int) stepper.position;
                    fractions[lane] = (float) (stepper.position - (double) index[lane]);
                    stepper.stepOnce (wrapLength);
                }
                else
                {
                    index[lane] = index[block - 1];
                    fractions[lane] = fractions[block - 1];
                }
            }
            fraction = Isa::load (fractions);
            lowest = highest = index[0];
            for (int lane = 1; lane < lanes; ++lane)
            {
                lowest = std::min (lowest, index[lane]);
                highest = std::max (highest, index[lane]);
            }
        }

        // The four neighbours of every lane in each channel.
        F left[4], right[4];
        if (lowest >= 1 && highest + 2 <= sourceLength - 1)
        {
            if constexpr (Isa::nearFetch)
            {
                if (highest - lowest <= 12 && lowest + 14 <= sourceLength - 1)
                {
                    const I offset = Isa::loadI (index) - Isa::set1I (lowest);
                    fetchNearNeighbours (g.left, lowest, offset, left);
                    if (stereo)
                        fetchNearNeighbours (g.right, lowest, offset, right);
                }
                else
                {
                    fetchNeighbours (g.left, index, left);
                    if (stereo)
                        fetchNeighbours (g.right, index, right);
                }
            }
            else
            {
                fetchNeighbours (g.left, index, left);
                if (stereo)
                    fetchNeighbours (g.right, index, right);
            }
        }
        else
        {
            // Near the ends of the level the neighbours wrap.
            float taps[2][4][Isa::lanes];
            for (int lane = 0; lane < lanes; ++lane)
            {
                const int i = index[lane];
                const int at[4] = { grainWrapNeighbour (i - 1, sourceLength), i, grainWrapNeighbour (i + 1, sourceLength),
                                    grainWrapNeighbour (i + 2, sourceLength) };
                for (int t = 0; t < 4; ++t)
                {
                    taps[0][t][lane] = g.left[at[t]];
                    taps[1][t][lane] = g.right[at[t]];
                }
            }
            for (int t = 0; t < 4; ++t)
            {
                left[t] = Isa::load (taps[0][t]);
                right[t] = Isa::load (taps[1][t]);
            }
        }

        // Catmull-Rom weights of the four neighbours.
        const F f = fraction;
        const F f2 = f * f;
        const F half = Isa::set1 (0.5f);
        const F weightBefore = f * fmadd (f, fnmadd (half, f, Isa::set1 (1.0f)), Isa::set1 (-0.5f));
        const F weightAt = fmadd (f2, fmadd (Isa::set1 (1.5f), f, Isa::set1 (-2.5f)), Isa::set1 (1.0f));
        const F weightNext = f * fmadd (f, fnmadd (Isa::set1 (1.5f), f, Isa::set1 (2.0f)), half);
        const F weightAfter = f2 * fmadd (half, f, Isa::set1 (-0.5f));

        // The window at every lane's progress.
        const int progress = g.progress + j;
        const F n = toFloat (Isa::iotaI() + Isa::set1I (progress));
        F window;
        if (hard)
        {
            window = min (min (n + Isa::set1 (1.0f), lengthF - n), hardRamp) / hardRamp;
        }
        else
        {
            const F p = windowStep * n;
            const I entry = truncate (min (p, Isa::set1 ((float) grainLastWindowEntry)));
            const F within = p - toFloat (entry);
            F value, slope;
            int entries[Isa::lanes];
            Isa::storeI (entries, entry);
            if constexpr (Isa::nearFetch)
            {
                if (entries[lanes - 1] - entries[0] < 8)
                {
                    value = lookupNear (g.windowValues, entries[0], entry);
                    slope = lookupNear (g.windowSlopes, entries[0], entry);
                }
                else
                {
                    float values[Isa::lanes], slopes[Isa::lanes];
                    for (int lane = 0; lane < lanes; ++lane)
                    {
                        values[lane] = g.windowValues[entries[lane]];
                        slopes[lane] = g.windowSlopes[entries[lane]];
                    }
                    value = Isa::load (values);
                    slope = Isa::load (slopes);
                }
            }
            else
            {
                float values[Isa::lanes], slopes[Isa::lanes];
                for (int lane = 0; lane < lanes; ++lane)
                {
                    values[lane] = g.windowValues[entries[lane]];
                    slopes[lane] = g.windowSlopes[entries[lane]];
                }
                value = Isa::load (values);
                slope = Isa::load (slopes);
            }
            window = fmadd (slope, within, value);
        }

        const F shaped = window * loadCount<Isa> (gains + j, block);
        const F valueLeft = fmadd (weightAfter, left[3], fmadd (weightNext, left[2], fmadd (weightAt, left[1], weightBefore * left[0])));
        const F valueRight = stereo ? fmadd (weightAfter, right[3], fmadd (weightNext, right[2], fmadd (weightAt, right[1], weightBefore * right[0])))
                                    : valueLeft;
        storeCount<Isa> (outLeft + j, fmadd (valueLeft, shaped * gainLeft, loadCount<Isa> (outLeft + j, block)), block);
        storeCount<Isa> (outRight + j, fmadd (valueRight, shaped * gainRight, loadCount<Isa> (outRight + j, block)), block);
    }

    g.position = stepper.position;
    g.progress += live;
    return alive;
}
} // namespace
} // namespace pelimor::dsp
