#include "engine/GrainEngine.h"

#include "engine/GrainEngineMath.h"

#include <algorithm>

namespace pelimor
{
namespace
{
inline float catmullRom (float xm1, float x0, float x1, float x2, float f) noexcept
{
    return x0
           + f * (0.5f * (x1 - xm1)
                  + f * ((xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) + f * (0.5f * (x2 - xm1) + 1.5f * (x0 - x1))));
}

// A neighbour index at most a few samples past either end, wrapped into 0..length - 1.
inline int wrapNeighbour (int index, int length) noexcept
{
    while (index >= length)
        index -= length;
    while (index < 0)
        index += length;
    return index;
}
} // namespace

// Plays `count` samples of one grain into the outputs from sample `begin`; returns false when a
// detached grain's fade ran out. The template flags take the window kind, detachment and the
// source's channel count out of the per-sample work.
template <bool hard, bool detached, bool stereo>
bool GrainEngine::playGrain (Grain& grain, const GrainRun& run, float* outLeft, float* outRight, int begin,
                             int count) noexcept
{
    const float* const left = grain.left;
    const float* const right = grain.right;
    const int sourceLength = grain.sourceLength;
    const double wrapLength = sourceLength;
    const int length = grain.length;
    const float* const window = run.window;
    const float* const envelope = run.envelope;
    const double step = run.step;
    const float gainLeft = run.gainLeft;
    const float gainRight = run.gainRight;

    double position = grain.position;
    int progress = grain.progress;
    float fade = grain.fade;
    const float fadeStep = grain.fadeStep;
    bool alive = true;

    const int end = begin + count;
    for (int j = begin; j < end; ++j)
    {
        float w;
        if constexpr (hard)
        {
            const int edge = std::min (progress + 1, length - progress);
            w = window[std::min (edge, maxHardRamp)];
        }
        else
        {
            const float p = run.windowStep * (float) progress;
            int k = (int) p;
            k = k > 2047 ? 2047 : k;
            w = window[k] + (window[k + 1] - window[k]) * (p - (float) k);
        }

        float g;
        if constexpr (detached)
        {
            g = fade;
            fade -= fadeStep;
            if (fade <= 0.0f)
            {
                alive = false;
                break;
            }
        }
        else
        {
            g = envelope[j];
        }

        const int i = (int) position;
        const float f = (float) (position - (double) i);
        int im1 = i - 1;
        int i1 = i + 1;
        int i2 = i + 2;
        if (i < 1 || i2 >= sourceLength)
        {
            im1 = wrapNeighbour (im1, sourceLength);
            i1 = wrapNeighbour (i1, sourceLength);
            i2 = wrapNeighbour (i2, sourceLength);
        }

        const float valueLeft = catmullRom (left[im1], left[i], left[i1], left[i2], f) * w * g;
        outLeft[j] += valueLeft * gainLeft;
        if constexpr (stereo)
            outRight[j] += catmullRom (right[im1], right[i], right[i1], right[i2], f) * w * g * gainRight;
        else
            outRight[j] += valueLeft * gainRight;

        position += step;
        if (position >= wrapLength || position < 0.0)
        {
            // One turn is exact; an advance past a whole level more wraps by floor.
            position += position < 0.0 ? wrapLength : -wrapLength;
            if (position >= wrapLength || position < 0.0)
                position = grainmath::wrapInto (position, wrapLength);
        }

        ++progress;
    }

    grain.position = position;
    grain.progress = progress;
    grain.fade = fade;
    return alive;
}

void GrainEngine::renderGrains (float* outLeft, float* outRight, int n)
{
    const float mono = outLeft == outRight ? 0.5f : 1.0f;
    const SampleData* const previous = previousSound.get();
    bool previousInUse = false;
    int counted = 0;

    for (auto& grain : grains)
    {
        if (! grain.active)
            continue;

        const int begin = grain.startOffset;
        grain.startOffset = 0;
        const int count = std::min (n - begin, grain.length - grain.progress);

        if (count > 0)
        {
            GrainRun run;
            const bool hard = grain.window == 4;
            if (hard)
            {
                run.window = hardRamps[juce::jlimit (1, maxHardRamp, grain.length / 2)];
            }
            else
            {
                run.window = windowTables[grain.window];
                run.windowStep = 2048.0f / (float) grain.length;
            }
            run.envelope = grain.voice >= 0 ? envelopes[grain.voice] : nullptr;
            run.step = grain.increment * bendRatio;
            run.gainLeft = grain.gainLeft * mono;
            run.gainRight = grain.gainRight * mono;

            const bool detached = grain.voice < 0;
            const bool stereo = grain.right != grain.left;
            const int kind = (hard ? 4 : 0) + (detached ? 2 : 0) + (stereo ? 1 : 0);

            bool alive = true;
            switch (kind)
            {
                case 0: alive = playGrain<false, false, false> (grain, run, outLeft, outRight, begin, count); break;
                case 1: alive = playGrain<false, false, true> (grain, run, outLeft, outRight, begin, count); break;
                case 2: alive = playGrain<false, true, false> (grain, run, outLeft, outRight, begin, count); break;
                case 3: alive = playGrain<false, true, true> (grain, run, outLeft, outRight, begin, count); break;
                case 4: alive = playGrain<true, false, false> (grain, run, outLeft, outRight, begin, count); break;
                case 5: alive = playGrain<true, false, true> (grain, run, outLeft, outRight, begin, count); break;
                case 6: alive = playGrain<true, true, false> (grain, run, outLeft, outRight, begin, count); break;
                default: alive = playGrain<true, true, true> (grain, run, outLeft, outRight, begin, count); break;
            }
            if (! alive)
                grain.active = false;
        }

        if (grain.progress >= grain.length)
            grain.active = false;

        if (grain.active)
        {
            ++counted;
            previousInUse = previousInUse || (previous != nullptr && grain.sound == previous);
        }
    }

    if (! previousInUse)
        previousSound = nullptr; // the processor's release pool still holds it
    activeGrainCount.store (counted, std::memory_order_relaxed);
}

void GrainEngine::setSample (SampleData::Ptr newSound)
{
    if (newSound == sound)
        return;

    for (int i = 0; i < numVoices; ++i)
    {
        auto& voice = voices[i];
        voice.blockStartLevel = voice.level;
        detachGrains (i, voice.level);
        voice.scanOffset = 0.0;
    }

    // Grains of the sound before last stop at once.
    if (previousSound != nullptr)
        for (auto& grain : grains)
            if (grain.active && grain.sound == previousSound.get())
                grain.active = false;

    previousSound = std::move (sound);
    sound = std::move (newSound);
}
} // namespace pelimor
