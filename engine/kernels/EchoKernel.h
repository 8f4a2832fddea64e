#pragma once

// The echo's samples. The mix, the glide, the wobble's phase and the read delay are computed
// exactly as the effect defines them: the delay, some thousands of samples, is a float whose
// last bit is a sizeable fraction of a sample, so even the sine is the library's own. The
// reads, band filters and writes then go a block at a time, since no read reaches back less
// than a block. Internal linkage: see KernelMath.h.

#include "engine/kernels/KernelMath.h"
#include "engine/kernels/Kernels.h"

namespace pelimor::dsp
{
namespace
{
template <class Isa>
void echoKernel (const EchoRun& run, float* left, float* right, int n)
{
    using F = typename Isa::F;
    constexpr int lanes = Isa::lanes;
    constexpr int piece = 128; // samples whose smoothed values are stepped ahead at a time
    const bool mono = right == left;
    DelayLine& line0 = run.lines[0];
    DelayLine& line1 = run.lines[1];

    const OnePole<Isa> lowPassPole (run.lowPassCoefficient), lowCutPole (run.lowCutCoefficient);
    F lowPass[2] = { Isa::set1 (run.lowPass[0]), Isa::set1 (run.lowPass[1]) };
    F lowCut[2] = { Isa::set1 (run.lowCut[0]), Isa::set1 (run.lowCut[1]) };
    float mix = *run.mix, delay = *run.delaySamples, phase = *run.lfoPhase;

    // The delay glides between its value and the target; a read a sample shorter than the block
    // would see the block's own writes.
    const float shortest = std::min (delay, run.target) - run.wobbleDepth;
    const int block = shortest >= (float) (lanes + 1) ? lanes : 1;

    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        float mixes[piece], delays[piece], phases[piece]; // delays: with the wobble, once it is added
        advanceSmoother (mix, run.amount, run.mixSmoothing, mixes, m);
        advancePhase (phase, run.lfoStep, phases, m);
        advanceSmoother (delay, run.target, run.glide, delays, m);
        for (int i = 0; i < m; ++i)
            delays[i] = std::sin (phases[i]) * run.wobbleDepth + delays[i];

        float* const l = left + start;
        float* const r = right + start;
        for (int b = 0; b < m; b += block)
        {
            const int count = std::min (block, m - b);
            const F d = loadCount<Isa> (delays + b, count);
            const F read0 = readLanes<Isa> (line0, d, line0.lastWritten());
            const F read1 = readLanes<Isa> (line1, d, line1.lastWritten());

            const F lowPass0 = lowPassPole.run (read0, lowPass[0], count);
            const F lowPass1 = lowPassPole.run (read1, lowPass[1], count);
            const F band0 = lowPass0 - lowCutPole.run (lowPass0, lowCut[0], count);
            const F band1 = lowPass1 - lowCutPole.run (lowPass1, lowCut[1], count);

            const F mixed = loadCount<Isa> (mixes + b, count);
            const F feedback = fmadd (Isa::set1 (0.6f), mixed, Isa::set1 (0.18f));
            const F wet = Isa::set1 (0.85f) * mixed;

            if (mono)
            {
                const F x = finiteOrZero (loadCount<Isa> (l + b, count));
                writeLanes<Isa> (line0, fmadd (feedback, band1, x), count);
                writeLanes<Isa> (line1, band0, count);
                storeCount<Isa> (l + b, fmadd ((band0 + band1) * Isa::set1 (0.5f), wet, x), count);
            }
            else
            {
                const F x0 = finiteOrZero (loadCount<Isa> (l + b, count));
                const F x1 = finiteOrZero (loadCount<Isa> (r + b, count));
                const F input = finiteOrZero ((x0 + x1) * Isa::set1 (0.5f));
                writeLanes<Isa> (line0, fmadd (feedback, band1, input), count);
                writeLanes<Isa> (line1, band0, count);
                storeCount<Isa> (l + b, fmadd (wet, band0, x0), count);
                storeCount<Isa> (r + b, fmadd (wet, band1, x1), count);
            }
        }
    }

    *run.mix = mix;
    *run.delaySamples = delay;
    *run.lfoPhase = phase;
    for (int j = 0; j < 2; ++j)
    {
        run.lowPass[j] = laneOf<Isa> (lowPass[j], 0);
        run.lowCut[j] = laneOf<Isa> (lowCut[j], 0);
    }
}
} // namespace
} // namespace pelimor::dsp
