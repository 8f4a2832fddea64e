/*
 * Runs a stereo reverb in place. Each channel is low-cut, pre-delayed and smeared by four
 * allpasses, then feeds eight damped delay lines that are mixed into one another and written back,
 * while taps from them are blended with the dry signal. Filter states, amount and phase live in
 * locals during the call and return to the caller's state at the end; the delay lines advance as
 * it runs. Within a block, each feedback line must be read before it is written.
 */
#pragma once

// The haze's samples. The amount and the line modulation's phase are stepped exactly as the
// reverb defines them; everything else goes a block at a time, since every delay inside the
// reverb (allpass stages, network lines) is at least a block long and the pre-delay is written
// before it is read. Internal linkage: see KernelMath.h.

#include "engine/kernels/KernelMath.h"
#include "engine/kernels/Kernels.h"

namespace pelimor::dsp
{
namespace
{
constexpr float airAllpassGain[Air::numStages] = { 0.72f, 0.72f, 0.6f, 0.6f };

// (a, b) becomes (a + b, a - b).
template <class F>
inline void airButterfly (F& a, F& b) noexcept
{
    const F sum = a + b;
    b = a - b;
    a = sum;
}

template <class Isa>
void airKernel (const AirRun& run, float* left, float* right, int n)
{
    using F = typename Isa::F;
    constexpr int lanes = Isa::lanes;
    constexpr int lines = Air::numLines;
    constexpr int piece = 128; // samples whose smoothed values are stepped ahead at a time
    const bool mono = right == left;

    const OnePole<Isa> highPassPole (run.highPassCoefficient), dampingPole (run.dampingCoefficient);
    // One-pole states enter as the same value in all lanes and are taken back from lane 0 after
    // the loop.
    F highPass[2] = { Isa::set1 (run.highPass[0]), Isa::set1 (run.highPass[1]) };
    F damping[lines], gain[lines], length[lines];
    for (int l = 0; l < lines; ++l)
    {
        damping[l] = Isa::set1 (run.damping[l]);
        gain[l] = Isa::set1 (run.gain[l]);
        length[l] = Isa::set1 (run.lineLength[l]);
    }
    float amount = *run.amount, phase = *run.lfoPhase;

    // A block may not be longer than the shortest allpass stage or network line.
    float shortest = run.lineLength[0];
    for (int l = 0; l < lines; ++l)
        shortest = std::min (shortest, run.lineLength[l]);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < Air::numStages; ++j)
            shortest = std::min (shortest, run.diffuserLength[c][j]);
    // With 8 lanes and a stage of 5 samples, the block's sixth sample would need what its first
    // one writes, so the code falls back to one sample at a time.
    const int block = shortest >= (float) lanes ? lanes : 1;

    const F depth = Isa::set1 (run.depth);
    const F preDelay = Isa::set1 (run.preDelaySamples);
    const F one = Isa::set1 (1.0f);
    // 300 samples run as pieces of 128, 128 and 44; with blocks of 8, the last piece ends in a
    // block whose count is 4.
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        float amounts[piece], phases[piece];
        advanceSmoother (amount, run.target, run.mixSmoothing, amounts, m);
        advancePhase (phase, run.lfoStep, phases, m);

        // The smoother moves monotonically, so equal ends mean it stood still.
        const bool steady = amounts[0] == amounts[m - 1];
        // A steady amount needs the power curve just once per piece. The clamp matters because a
        // negative base with a fractional exponent gives NaN.
        const F steadyWet = Isa::set1 (steady ? 0.75f * std::pow (std::max (amounts[0], 0.0f), 1.3f) : 0.0f);

        float* const l = left + start;
        float* const r = right + start;
        for (int b = 0; b < m; b += block)
        {
            const int count = std::min (block, m - b);

            // Each channel: low cut, pre-delay, four allpasses.
            F diffused[2];
            for (int c = 0; c < 2; ++c)
            {
                // In mono both channels read the left buffer. Non-finite input becomes 0 here,
                // since it would otherwise keep circulating in the feedback lines.
                const F x = finiteOrZero (loadCount<Isa> ((c == 0 || mono ? l : r) + b, count));
                F p = x - highPassPole.run (x, highPass[c], count);

                DelayLine& pre = run.preDelay[c];
                // Taken before the write moves lastWritten on, so the pre-delay counts back from
                // this block's own first sample and may be shorter than a block.
                const int first = pre.lastWritten() + 1;
                writeLanes<Isa> (pre, p, count);
                p = readLanes<Isa> (pre, preDelay, first);

                for (int j = 0; j < Air::numStages; ++j)
                {
                    DelayLine& stage = run.diffusers[c].stages[j];
                    const F g = Isa::set1 (airAllpassGain[j]);
                    const F delayed = readLanesWhole<Isa> (stage, (int) run.diffuserLength[c][j] - 1);
                    // Allpass step: the stage stores v = p - g * delayed and outputs delayed + g *
                    // v. For g = 0.72, an impulse of 1 into an empty stage comes out at once as
                    // 0.72 and, one stage length later, as 1 - 0.72 * 0.72 = 0.4816.
                    const F v = fnmadd (g, delayed, p);
                    writeLanes<Isa> (stage, v, count);
                    p = fmadd (g, v, delayed);
                }
                diffused[c] = p;
            }

            F s, k;
            sinCos<Isa> (loadCount<Isa> (phases + b, count), s, k);
            // Four offsets a quarter cycle apart, shared by lines i and i + 4. Each runs from 0 to
            // twice the depth, so with a non-negative depth they lengthen a line and never
            // undercut the length the block size was chosen from.
            const F modulation[4] = { (one + s) * depth, (one + k) * depth, (one - s) * depth, (one - k) * depth };

            F y[lines];
            for (int i = 0; i < lines; ++i)
            {
                DelayLine& line = run.lines[i];
                const F read = readLanes<Isa> (line, length[i] + modulation[i & 3], line.lastWritten());
                y[i] = gain[i] * dampingPole.run (read, damping[i], count);
            }

            const F half = Isa::set1 (0.5f);
            // The taps must be taken before the butterflies, which overwrite y.
            const F tapLeft = y[0] - y[2] + y[4] - y[6] + half * (y[1] - y[5]);
            const F tapRight = y[1] - y[3] + y[5] - y[7] + half * (y[0] - y[4]);

            airButterfly (y[0], y[1]);
            airButterfly (y[2], y[3]);
            airButterfly (y[4], y[5]);
            airButterfly (y[6], y[7]);
            airButterfly (y[0], y[2]);
            airButterfly (y[1], y[3]);
            airButterfly (y[4], y[6]);
            airButterfly (y[5], y[7]);
            airButterfly (y[0], y[4]);
            airButterfly (y[1], y[5]);
            airButterfly (y[2], y[6]);
            airButterfly (y[3], y[7]);

            const F feed[2] = { half * diffused[0], half * diffused[1] };
            // 0.35355338 is 1 / sqrt (8) and undoes the transform's growth: a lone 1 becomes eight
            // values of 0.354 whose squares again sum to 1, leaving the decay to gain and damping.
            // Even lines take the left feed, odd ones the right.
            for (int i = 0; i < lines; ++i)
                writeLanes<Isa> (run.lines[i], fmadd (y[i], Isa::set1 (0.35355338f), feed[i & 1]), count);

            const F smoothed = loadCount<Isa> (amounts + b, count);
            const F wet = steady ? steadyWet : Isa::set1 (0.75f) * powOnePointThree<Isa> (max (smoothed, Isa::set1 (0.0f)));
            // At full amount the dry signal falls to 0.65 while the wet gain reaches 0.75.
            const F dry = fnmadd (Isa::set1 (0.35f), smoothed, one);
            const F dryLeft = dry * finiteOrZero (loadCount<Isa> (l + b, count));
            if (mono)
            {
                // One buffer serves both channels here, so the two taps are averaged and stored
                // once.
                storeCount<Isa> (l + b, fmadd ((tapLeft + tapRight) * half, wet, dryLeft), count);
            }
            else
            {
                storeCount<Isa> (l + b, fmadd (wet, tapLeft, dryLeft), count);
                storeCount<Isa> (r + b, fmadd (wet, tapRight, dry * finiteOrZero (loadCount<Isa> (r + b, count))), count);
            }
        }
    }

    *run.amount = amount;
    *run.lfoPhase = phase;
    for (int c = 0; c < 2; ++c)
        run.highPass[c] = laneOf<Isa> (highPass[c], 0);
    for (int i = 0; i < lines; ++i)
        run.damping[i] = laneOf<Isa> (damping[i], 0);
}
} // namespace
} // namespace pelimor::dsp
