/*
 * Plays notes through a whole processor in its test harness and checks the engine's work in the
 * final output: onsets synced to the host tempo, rendering without heap traffic, and the fold-down
 * to mono. Parameters and the sound are set first and settle() runs before the render. The timing
 * and mono tests start from plainPatch, so other stages do not hide the engine's onsets or levels.
 */
#include "EngineRig.h"

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// Sharp, short, unscattered grains and every effect and the wind off, so that the engine's
// timing shows in the processor's output.
void plainPatch (ProcessorHarness& harness)
{
    const std::pair<const char*, float> values[] = {
        { "grains", 0.5f }, { "length", 5.0f }, { "window", 4.0f }, { "spray", 0.0f },  { "blur", 0.0f },
        { "reverse", 0.0f }, { "width", 0.0f }, { "position", 50.0f }, { "scan", 0.0f }, { "tune", 0.0f },
        { "intune", 0.0f }, { "harmony", 0.0f }, { "tone", 0.0f }, { "warmth", 0.0f }, { "echo", 0.0f },
        { "air", 0.0f },   { "attack", 1.0f }, { "release", 5.0f }, { "output", 0.0f }, { "wind", 0.0f },
        { "mode", 0.0f },
    };
    for (const auto& [id, value] : values)
        harness.setParameter (id, value);
}

// The notes 48 to 63 all start at sample 0 and have no note-offs, so each one still holds its
// voice when a test counts voices at the end.
std::vector<TimedMidi> sixteenNotes()
{
    std::vector<TimedMidi> notes;
    for (int i = 0; i < 16; ++i)
        notes.push_back (noteOn (0, 48 + i));
    return notes;
}
} // namespace

TEST (EngineThroughProcessor, SyncedSixteenthsAtTheHostTempo)
{
    const auto sound = dcSound (0.05f);
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    plainPatch (harness);
    harness.setParameter ("sync", 1.0f);
    harness.setParameter ("division", 7.0f); // 1/16
    harness.processor().setCurrentSample (sound);
    harness.settle();

    harness.playHead.playing = true;
    harness.playHead.bpm = 120.0;
    harness.playHead.ppq = 0.0;
    const auto out = harness.render (6000 * 8 + 100, sixteenNotes());

    EXPECT_EQ (harness.processor().engine.activeVoiceCount.load(), 16);
    // At 120 bpm a sixteenth lasts 6000 samples. Each search starts 3000 samples before its tick,
    // after the previous 240-sample grain has ended, so the first non-zero sample is the tick's
    // own onset.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (firstAbove (out, 0, 0.0f, k == 0 ? 0 : 6000 * k - 3000), 6000 * k) << "tick " << k;
    // 240-sample grains, silent in between.
    EXPECT_EQ (firstAbove (out, 0, 0.0f, 6000 + 300), 12000);
}

TEST (EngineThroughProcessor, NoAllocationWhileRenderingSixteenVoices)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    harness.setParameter ("grains", 120.0f);
    harness.setParameter ("length", 3000.0f);
    harness.settle();

    int64_t allocations = 0, frees = 0;
    harness.render (48000, sixteenNotes(), 512, &allocations, &frees);
    EXPECT_EQ (harness.processor().engine.activeVoiceCount.load(), 16);
    // Without this load the zero counts below would prove little.
    EXPECT_GT (harness.processor().engine.activeGrainCount.load(), 150);

    // A sound handed over mid-render: the release pool keeps the old one alive.
    harness.processor().setCurrentSample (dcSound (0.3f));
    harness.render (48000, {}, 512, &allocations, &frees);

    // Both renders are given the same two counters, so these checks cover the steady load and the
    // change of sound together.
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

TEST (EngineThroughProcessor, MonoOutputIsTheAverageOfTheChannels)
{
    // One unscattered grain of a stereo sound, quiet enough to stay clear of the soft clipper.
    const auto sound = makeSound (2, 48000, [] (int c, int i) { return c == 0 ? 0.5f : (i % 2 == 0 ? 0.25f : -0.25f); });
    juce::AudioBuffer<float> outputs[2];
    for (const int channels : { 1, 2 })
    {
        ProcessorHarness harness;
        harness.prepare (48000.0, 512, channels);
        plainPatch (harness);
        harness.setParameter ("length", 100.0f);
        harness.processor().setCurrentSample (sound);
        harness.settle();
        outputs[channels - 1] = harness.render (4800, { noteOn (0, 60, 1.0f) });
        ASSERT_TRUE (allFinite (outputs[channels - 1]));
    }

    const auto& mono = outputs[0];
    const auto& stereo = outputs[1];
    EXPECT_GT (peakOf (stereo), 0.4f);
    // The average only matches while the output stays linear, since clipping each channel and then
    // averaging differs from clipping the average.
    EXPECT_LT (peakOf (stereo), 0.75f);
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR (mono.getSample (0, i), 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i)), 1e-5f) << i;
}
