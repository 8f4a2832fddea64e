#include "engine/GrainEngine.h"

#include "engine/GrainEngineMath.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #include <emmintrin.h>
    #define PELIMOR_GRAIN_SSE2 1
#else
    #define PELIMOR_GRAIN_SSE2 0
#endif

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

#if PELIMOR_GRAIN_SSE2
// The same cubic, operation for operation, on four samples at once.
inline __m128 catmullRom4 (__m128 xm1, __m128 x0, __m128 x1, __m128 x2, __m128 f) noexcept
{
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 a = _mm_mul_ps (half, _mm_sub_ps (x1, xm1));
    const __m128 b = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (xm1, _mm_mul_ps (_mm_set1_ps (2.5f), x0)),
                                             _mm_mul_ps (_mm_set1_ps (2.0f), x1)),
                                 _mm_mul_ps (half, x2));
    const __m128 c = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (x2, xm1)),
                                 _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (x0, x1)));
    return _mm_add_ps (x0, _mm_mul_ps (f, _mm_add_ps (a, _mm_mul_ps (f, _mm_add_ps (b, _mm_mul_ps (f, c))))));
}

// Four samples' interpolated values of one channel, times window and envelope, from neighbours that
// lie inside the level.
inline __m128 interpolate4 (const float* source, const int* index, __m128 f, __m128 w, __m128 g) noexcept
{
    __m128 r0 = _mm_loadu_ps (source + index[0] - 1);
    __m128 r1 = _mm_loadu_ps (source + index[1] - 1);
    __m128 r2 = _mm_loadu_ps (source + index[2] - 1);
    __m128 r3 = _mm_loadu_ps (source + index[3] - 1);
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
    return _mm_mul_ps (_mm_mul_ps (catmullRom4 (r0, r1, r2, r3, f), w), g);
}
#endif

// A neighbour index at most a few samples past either end, wrapped into 0..length - 1.
inline int wrapNeighbour (int index, int length) noexcept
{
    while (index >= length)
        index -= length;
    while (index < 0)
        index += length;
    return index;
}

// How many leading samples of a run from `position` keep all four neighbours inside the level
// without a wrap: the reading point stays within 1..length - 2. One step short of the estimate,
// far more than the rounding of the running sum can make up.
inline int interiorRun (double position, double step, int sourceLength, int count) noexcept
{
    if (! (position >= 1.0 && position < sourceLength - 2.0))
        return 0;

    double room;
    if (step > 0.0)
        room = (sourceLength - 2.0 - position) / step;
    else if (step < 0.0)
        room = (position - 1.0) / -step;
    else if (step == 0.0)
        return count;
    else
        return 0;

    if (! (room < count + 2.0))
        return count;
    return std::max ((int) room - 1, 0);
}
} // namespace

// Plays `count` samples of one grain into the outputs from sample `begin`; returns false when a
// detached grain's fade ran out. Fades and window values are taken first, for the whole run; the
// reading point then moves sample by sample, four samples at a time where no neighbour can leave
// the level. Every value is computed with the same operations in the same order as sample by
// sample. The template flags take the window kind, detachment and the channel count out of the loops.
template <bool hard, bool detached, bool stereo>
bool GrainEngine::playGrain (Grain& grain, const GrainRun& run, float* outLeft, float* outRight, int begin,
                             int count) noexcept
{
    float windowValue[maxChunk];
    float fadeValue[maxChunk];

    int live = count;
    bool alive = true;
    const float* gain = nullptr;
    if constexpr (detached)
    {
        float fade = grain.fade;
        for (int j = 0; j < count; ++j)
        {
            fadeValue[j] = fade;
            fade -= grain.fadeStep;
            if (fade <= 0.0f)
            {
                // This sample adds nothing: the grain ends here.
                live = j;
                alive = false;
                break;
            }
        }
        grain.fade = fade;
        gain = fadeValue;
    }
    else
    {
        gain = run.envelope + begin;
    }

    const int length = grain.length;
    const int progress = grain.progress;
    const float* const window = run.window;
    for (int j = 0; j < live; ++j)
    {
        const int n = progress + j;
        if constexpr (hard)
        {
            const int edge = std::min (n + 1, length - n);
            windowValue[j] = window[std::min (edge, maxHardRamp)];
        }
        else
        {
            const float p = run.windowStep * (float) n;
            int k = (int) p;
            k = k > 2047 ? 2047 : k;
            windowValue[j] = window[k] + (window[k + 1] - window[k]) * (p - (float) k);
        }
    }
    grain.progress = progress + live;

    const float* const left = grain.left;
    const float* const right = grain.right;
    const float gainLeft = run.gainLeft;
    const float gainRight = run.gainRight;
    float* const toLeft = outLeft + begin;
    float* const toRight = outRight + begin;
    const int sourceLength = grain.sourceLength;
    const double wrapLength = sourceLength;
    const double step = run.step;
    double position = grain.position;

    const int fast = std::min (interiorRun (position, step, sourceLength, live), live);
    int j = 0;

#if PELIMOR_GRAIN_SSE2
    const __m128 toLeftGain = _mm_set1_ps (gainLeft);
    const __m128 toRightGain = _mm_set1_ps (gainRight);
    for (; j + 4 <= fast; j += 4)
    {
        int index[4];
        float fraction[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            index[lane] = (int) position;
            fraction[lane] = (float) (position - (double) index[lane]);
            position += step;
        }

        const __m128 f = _mm_loadu_ps (fraction);
        const __m128 w = _mm_loadu_ps (windowValue + j);
        const __m128 g = _mm_loadu_ps (gain + j);
        const __m128 valueLeft = interpolate4 (left, index, f, w, g);
        _mm_storeu_ps (toLeft + j, _mm_add_ps (_mm_loadu_ps (toLeft + j), _mm_mul_ps (valueLeft, toLeftGain)));
        const __m128 valueRight = stereo ? interpolate4 (right, index, f, w, g) : valueLeft;
        _mm_storeu_ps (toRight + j, _mm_add_ps (_mm_loadu_ps (toRight + j), _mm_mul_ps (valueRight, toRightGain)));
    }
#endif

    for (; j < fast; ++j)
    {
        const int i = (int) position;
        const float f = (float) (position - (double) i);
        const float* const l = left + i;
        const float valueLeft = catmullRom (l[-1], l[0], l[1], l[2], f) * windowValue[j] * gain[j];
        toLeft[j] += valueLeft * gainLeft;
        if constexpr (stereo)
        {
            const float* const r = right + i;
            toRight[j] += catmullRom (r[-1], r[0], r[1], r[2], f) * windowValue[j] * gain[j] * gainRight;
        }
        else
        {
            toRight[j] += valueLeft * gainRight;
        }
        position += step;
    }

    // Near the ends of the level: neighbours and the reading point wrap.
    for (; j < live; ++j)
    {
        const int i = (int) position;
        const float f = (float) (position - (double) i);
        const int im1 = wrapNeighbour (i - 1, sourceLength);
        const int i1 = wrapNeighbour (i + 1, sourceLength);
        const int i2 = wrapNeighbour (i + 2, sourceLength);
        const float valueLeft = catmullRom (left[im1], left[i], left[i1], left[i2], f) * windowValue[j] * gain[j];
        toLeft[j] += valueLeft * gainLeft;
        if constexpr (stereo)
            toRight[j] += catmullRom (right[im1], right[i], right[i1], right[i2], f) * windowValue[j] * gain[j]
                          * gainRight;
        else
            toRight[j] += valueLeft * gainRight;

        position += step;
        if (position >= wrapLength || position < 0.0)
        {
            // One turn is exact; an advance past a whole level more wraps by floor.
            position += position < 0.0 ? wrapLength : -wrapLength;
            if (position >= wrapLength || position < 0.0)
                position = grainmath::wrapInto (position, wrapLength);
        }
    }

    grain.position = position;
    return alive;
}

void GrainEngine::renderGrains (float* outLeft, float* outRight, int n)
{
    const float mono = outLeft == outRight ? 0.5f : 1.0f;
    const SampleData* const previous = previousSound.get();
    bool previousInUse = false;
    int counted = 0;

    int highest = -1;
    for (int slot = 0; slot < grainsInUse; ++slot)
    {
        auto& grain = grains[slot];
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
            highest = slot;
            ++counted;
            previousInUse = previousInUse || (previous != nullptr && grain.sound == previous);
        }
    }

    grainsInUse = highest + 1;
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
