/*
 * Mixes the active grains into the output and handles the change to another sound. Each grain's
 * state goes into a span, the kernel renders it, and the advanced position, progress and fade are
 * copied back for the next piece. Grains point straight into sample data, so a sound is let go
 * only after the grains reading it have ended or been stopped.
 */
#include "engine/GrainEngine.h"

#include "engine/GrainEngineMath.h"

#include "engine/kernels/KernelPath.h"

#include <algorithm>

namespace pelimor
{
void GrainEngine::renderGrains (float* outLeft, float* outRight, int n)
{
    // A mono output receives both channels in one buffer, so each is halved: a centred grain gives
    // 0.5 + 0.5 = 1.
    const float mono = outLeft == outRight ? 0.5f : 1.0f;
    const SampleData* const previous = previousSound.get();
    const auto& kernels = dsp::activeKernels();
    bool previousInUse = false;
    int counted = 0;

    int highest = -1;
    for (int slot = 0; slot < grainsInUse; ++slot)
    {
        auto& grain = grains[slot];
        if (! grain.active)
            continue;

        // The offset delays a grain only in the piece it starts in. With offset 100, length 200
        // and pieces of 128, the counts are 28, 128 and 44.
        const int begin = grain.startOffset;
        grain.startOffset = 0;
        const int count = std::min (n - begin, grain.length - grain.progress);

        if (count > 0)
        {
            const bool detached = grain.voice < 0;
            dsp::GrainSpan span { grain.left,
                                  grain.right,
                                  grain.sourceLength,
                                  grain.position,
                                  grain.increment * bendRatio,
                                  grain.length,
                                  grain.progress,
                                  grain.window,
                                  windowValues[grain.window],
                                  windowSlopes[grain.window],
                                  detached ? nullptr : envelopes[grain.voice],
                                  grain.fade,
                                  grain.fadeStep,
                                  grain.gainLeft * mono,
                                  grain.gainRight * mono,
                                  outLeft,
                                  outRight,
                                  begin,
                                  count };
            if (! kernels.grain (span))
                grain.active = false;
            grain.position = span.position;
            grain.progress = span.progress;
            grain.fade = span.fade;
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

    // Lowering the mark to the last active slot shortens the next scan; startGrain raises it
    // again.
    grainsInUse = highest + 1;
    if (! previousInUse)
        previousSound = nullptr; // the processor's release pool still holds it
    activeGrainCount.store (counted, std::memory_order_relaxed);
}

void GrainEngine::setSample (SampleData::Ptr newSound)
{
    if (newSound == sound)
        return;

    // Grains of the outgoing sound fade on their own from here, while their voices go on with the
    // new sound.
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
