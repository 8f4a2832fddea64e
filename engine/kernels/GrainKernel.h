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
constexpr float grainLastWindowEntry = 2047.0f;

// A neighbour index at most a few samples past either end, wrapped into 0..length - 1.
inline int grainWrapNeighbour (int index, int length) noexcept
{
    while (index >= length)
        index -= length;
    while (index < 0)
        index += length;
    return index;
}

// The reading point, moved on sample by sample as p += step, wrapped into 0..length; while no
// wrap is due and the additions stay within one binade, p = base + k * delta exactly.
struct GrainStepper
{
    double position;
    double step;
    double length;
    double base = 0.0, delta = 0.0;
    int taken = 0;  // steps from base
    int usable = 0; // steps from base whose points stay exact and inside 0..length

    // How many whole blocks of `lanes` points from here follow in closed form.
    int closedBlocks (int lanes, int remaining) noexcept
    {
        if (remaining < lanes)
            return 0;
        if (taken + lanes > usable)
        {
            const ExactSteps<double> steps (position, step, remaining);
            base = position;
            delta = steps.delta;
            taken = 0;
            usable = steps.count;
            // The last point of a block must lie inside; the point after it may need a wrap.
            const auto inside = [this] (int k) {
                const double p = base + (double) k * delta;
                return p >= 0.0 && p < length;
            };
            if (usable > 0 && ! inside (usable - 1))
            {
                const double room = (delta > 0.0 ? length - base : base) / std::abs (delta);
                int k = std::min (usable - 1, (int) room);
                while (k > 0 && ! inside (k))
                    --k;
                usable = k + 1;
            }
        }
        return std::min (usable - taken, remaining) / lanes;
    }

    // Takes `count` closed-form steps.
    void take (int count) noexcept
    {
        taken += count;
        position = base + (double) taken * delta;
        if (position >= length || position < 0.0)
        {
            wrap();
            usable = 0;
        }
    }

    // One literal step.
    void stepOnce() noexcept
    {
        position += step;
        wrap();
        usable = 0;
    }

    // Into 0..length: one turn is exact; an advance past a whole level more wraps by floor.
    void wrap() noexcept
    {
        if (position >= length || position < 0.0)
        {
            position += position < 0.0 ? length : -length;
            if (position >= length || position < 0.0)
                position = grainmath::wrapInto (position, length);
        }
    }
};

// What stays the same for every block of a grain's chunk, copied out of the span so that the
// stores into the outputs cannot make the compiler read it again.
template <class Isa>
struct GrainBlockConstants
{
    using F = typename Isa::F;
    F hardRamp, windowStep, length, gainLeft, gainRight;
    const float* left;
    const float* right;
    const float* windowValues;
    const float* windowSlopes;
    const float* gains;
    float* outLeft;
    float* outRight;
    int sourceLength;
    int progress;
    bool windowNear; // a block's window entries always lie within eight of each other

    GrainBlockConstants (const GrainSpan& g, const float* gainsOfChunk) noexcept
        : hardRamp (Isa::set1 ((float) std::clamp (g.length / 2, 1, grainMaxHardRamp))),
          windowStep (Isa::set1 (2048.0f / (float) g.length)),
          length (Isa::set1 ((float) g.length)),
          gainLeft (Isa::set1 (g.gainLeft)),
          gainRight (Isa::set1 (g.gainRight)),
          left (g.left),
          right (g.right),
          windowValues (g.windowValues),
          windowSlopes (g.windowSlopes),
          gains (gainsOfChunk),
          outLeft (g.outLeft + g.begin),
          outRight (g.outRight + g.begin),
          sourceLength (g.sourceLength),
          progress (g.progress),
          windowNear (2048.0f / (float) g.length <= 1.0f)
    {
    }
};

// Catmull-Rom weights, window, gains and the sum into the outputs for one block of `count`
// samples from j, given every lane's fraction and four neighbours per channel.
template <class Isa, bool hard, bool stereo>
PELIMOR_KERNEL_INLINE void grainBlock (const GrainBlockConstants<Isa>& k, int j, int count, typename Isa::F fraction,
                                       const typename Isa::F* left, const typename Isa::F* right) noexcept
{
    using F = typename Isa::F;
    using I = typename Isa::I;

    const F f = fraction;
    const F f2 = f * f;
    const F half = Isa::set1 (0.5f);
    const F weightBefore = f * fmadd (f, fnmadd (half, f, Isa::set1 (1.0f)), Isa::set1 (-0.5f));
    const F weightAt = fmadd (f2, fmadd (Isa::set1 (1.5f), f, Isa::set1 (-2.5f)), Isa::set1 (1.0f));
    const F weightNext = f * fmadd (f, fnmadd (Isa::set1 (1.5f), f, Isa::set1 (2.0f)), half);
    const F weightAfter = f2 * fmadd (half, f, Isa::set1 (-0.5f));

    const F n = toFloat (Isa::iotaI() + Isa::set1I (k.progress + j));
    F window;
    if constexpr (hard)
    {
        window = min (min (n + Isa::set1 (1.0f), k.length - n), k.hardRamp) / k.hardRamp;
    }
    else
    {
        const F p = k.windowStep * n;
        const I entry = truncate (min (p, Isa::set1 (grainLastWindowEntry)));
        const F within = p - toFloat (entry);
        F value, slope;
        int entries[Isa::lanes];
        bool found = false;
        if constexpr (Isa::nearLookup)
        {
            // Entries within eight of each other come from one load and a permute per table.
            const int first = firstLane (entry);
            if (k.windowNear || lastLane (entry) - first < 8)
            {
                value = lookupNear (k.windowValues, first, entry);
                slope = lookupNear (k.windowSlopes, first, entry);
                found = true;
            }
        }
        else
        {
            // Long grains step through the table slowly: a block's entries are one or two neighbours.
            const int first = firstLane (entry), last = lastLane (entry);
            if (first == last)
            {
                value = Isa::set1 (k.windowValues[first]);
                slope = Isa::set1 (k.windowSlopes[first]);
                found = true;
            }
            else if (last - first == 1)
            {
                const auto atFirst = asFloatMask (entry == Isa::set1I (first));
                value = select (atFirst, Isa::set1 (k.windowValues[first]), Isa::set1 (k.windowValues[last]));
                slope = select (atFirst, Isa::set1 (k.windowSlopes[first]), Isa::set1 (k.windowSlopes[last]));
                found = true;
            }
        }
        if (! found)
        {
            Isa::storeI (entries, entry);
            value = Isa::lookup (k.windowValues, entries);
            slope = Isa::lookup (k.windowSlopes, entries);
        }
        window = fmadd (slope, within, value);
    }

    const F shaped = window * loadCount<Isa> (k.gains + j, count);
    const F valueLeft = fmadd (weightAfter, left[3], fmadd (weightNext, left[2], fmadd (weightAt, left[1], weightBefore * left[0])));
    float* const outLeft = k.outLeft + j;
    float* const outRight = k.outRight + j;
    storeCount<Isa> (outLeft, fmadd (valueLeft, shaped * k.gainLeft, loadCount<Isa> (outLeft, count)), count);
    if constexpr (stereo)
    {
        const F valueRight = fmadd (weightAfter, right[3], fmadd (weightNext, right[2], fmadd (weightAt, right[1], weightBefore * right[0])));
        storeCount<Isa> (outRight, fmadd (valueRight, shaped * k.gainRight, loadCount<Isa> (outRight, count)), count);
    }
    else
    {
        storeCount<Isa> (outRight, fmadd (valueLeft, shaped * k.gainRight, loadCount<Isa> (outRight, count)), count);
    }
}

// The four neighbours of every lane's index, from the level's inside (no index wraps).
template <class Isa, bool stereo>
PELIMOR_KERNEL_INLINE void grainNeighbours (const GrainBlockConstants<Isa>& k, const int* index, typename Isa::F* left,
                                            typename Isa::F* right) noexcept
{
    fetchNeighbours (k.left, index, left);
    if constexpr (stereo)
        fetchNeighbours (k.right, index, right);
}

// The four neighbours of every lane's index, each wrapped into the level.
template <class Isa, bool stereo>
void grainWrappedNeighbours (const GrainBlockConstants<Isa>& k, const int* index, typename Isa::F* left,
                             typename Isa::F* right) noexcept
{
    float taps[2][4][Isa::lanes];
    for (int lane = 0; lane < Isa::lanes; ++lane)
    {
        const int i = index[lane];
        const int at[4] = { grainWrapNeighbour (i - 1, k.sourceLength), i, grainWrapNeighbour (i + 1, k.sourceLength),
                            grainWrapNeighbour (i + 2, k.sourceLength) };
        for (int t = 0; t < 4; ++t)
        {
            taps[0][t][lane] = k.left[at[t]];
            taps[1][t][lane] = k.right[at[t]];
        }
    }
    for (int t = 0; t < 4; ++t)
    {
        left[t] = Isa::load (taps[0][t]);
        if constexpr (stereo)
            right[t] = Isa::load (taps[1][t]);
    }
}

template <class Isa, bool hard, bool stereo>
void grainRun (GrainSpan& g, const float* gains, int live) noexcept
{
    using F = typename Isa::F;
    using D = typename Isa::D;
    constexpr int lanes = Isa::lanes;
    const GrainBlockConstants<Isa> constants (g, gains);
    const int sourceLength = g.sourceLength;
    F left[4], right[4];

    GrainStepper stepper { g.position, g.step, (double) sourceLength };
    int j = 0;
    while (j < live)
    {
        // Whole blocks whose reading points are base + k * delta: no chain of additions.
        if (const int blocks = stepper.closedBlocks (lanes, live - j); blocks > 0)
        {
            D k = toDouble (Isa::iotaI() + Isa::set1I (stepper.taken));
            const D delta = Isa::set1D (stepper.delta), base = Isa::set1D (stepper.base);
            const D next = Isa::set1D ((double) lanes);
            const bool forward = stepper.delta > 0.0;
            for (int b = 0; b < blocks; ++b, j += lanes)
            {
                const D points = fmadd (k, delta, base);
                k = k + next;
                const F fraction = narrow (points - towardZero (points));
                int index[Isa::lanes];
                Isa::storeI (index, truncate (points));
                const int lowest = forward ? index[0] : index[lanes - 1];
                const int highest = forward ? index[lanes - 1] : index[0];
                if (lowest >= 1 && highest + 2 <= sourceLength - 1)
                    grainNeighbours<Isa, stereo> (constants, index, left, right);
                else
                    grainWrappedNeighbours<Isa, stereo> (constants, index, left, right);
                grainBlock<Isa, hard, stereo> (constants, j, lanes, fraction, left, right);
            }
            stepper.take (blocks * lanes);
            continue;
        }

        // Otherwise a block (or the last few samples) by literal steps; lanes past the block
        // repeat its last point.
        const int count = std::min (lanes, live - j);
        int index[Isa::lanes];
        float fractions[Isa::lanes];
        for (int lane = 0; lane < lanes; ++lane)
        {
            if (lane < count)
            {
                index[lane] = (int) stepper.position;
                fractions[lane] = (float) (stepper.position - (double) index[lane]);
                stepper.stepOnce();
            }
            else
            {
                index[lane] = index[count - 1];
                fractions[lane] = fractions[count - 1];
            }
        }
        int lowest = index[0], highest = index[0];
        for (int lane = 1; lane < lanes; ++lane)
        {
            lowest = std::min (lowest, index[lane]);
            highest = std::max (highest, index[lane]);
        }
        if (lowest >= 1 && highest + 2 <= sourceLength - 1)
            grainNeighbours<Isa, stereo> (constants, index, left, right);
        else
            grainWrappedNeighbours<Isa, stereo> (constants, index, left, right);
        grainBlock<Isa, hard, stereo> (constants, j, count, Isa::load (fractions), left, right);
        j += count;
    }
    g.position = stepper.position;
}

template <class Isa>
bool grainKernel (GrainSpan& g)
{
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

    const bool stereo = g.right != g.left;
    if (g.window == 4)
        stereo ? grainRun<Isa, true, true> (g, gains, live) : grainRun<Isa, true, false> (g, gains, live);
    else
        stereo ? grainRun<Isa, false, true> (g, gains, live) : grainRun<Isa, false, false> (g, gains, live);
    g.progress += live;
    return alive;
}
} // namespace
} // namespace pelimor::dsp
