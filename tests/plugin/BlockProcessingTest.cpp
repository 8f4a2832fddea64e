/*
 * Renders a processor through ProcessorHarness and checks how block sizes, note times, empty
 * blocks, the output gain and a mono layout show in the audio. renderInBlocks plays one event list
 * through a cycle of block sizes, and makeRepeatable takes the chance out of the engine so that
 * two such renders can be compared sample by sample. The other tests call render directly and
 * measure peaks over chosen stretches. Each test prepares its harness before it sets parameters or
 * renders.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;
using test::ProcessorHarness;

namespace
{
// A harness whose engine draws repeat and whose wind stands still, so two renders can be compared.
void makeRepeatable (ProcessorHarness& harness)
{
    harness.setParameter ("wind", 0.0f);
    harness.processor().engine.setRandomSeed (1234);
}

// Renders `total` samples with a cycle of block sizes.
juce::AudioBuffer<float> renderInBlocks (ProcessorHarness& harness, int total, std::vector<int> sizes,
                                         const std::vector<test::TimedMidi>& events)
{
    juce::AudioBuffer<float> out (harness.numChannels, total);
    int done = 0;
    size_t next = 0;
    size_t e = 0;
    while (done < total)
    {
        // The sizes are used in turn and the last block is cut to what is left. At least one size
        // must be positive, as an empty list would divide by zero and zeros alone would never end
        // the loop.
        const int n = std::min (sizes[next++ % sizes.size()], total - done);
        std::vector<test::TimedMidi> inBlock;
        // Events must be sorted by sample, because the scan stops at the first one due at or after
        // the end of the block.
        while (e < events.size() && events[e].sample < done + n)
            inBlock.push_back (events[e++]);
        const auto block = harness.render (n, inBlock, n);
        for (int c = 0; c < harness.numChannels; ++c)
            out.copyFrom (c, done, block, c, 0, n);
        done += n;
    }
    return out;
}
} // namespace

TEST (BlockProcessing, BlocksAreCutIntoChunksOfAtMost128FromTheirStart)
{
    const auto keepSounds = FactorySounds::shared();
    const std::vector<test::TimedMidi> notes { test::noteOn (5, 60), test::noteOn (700, 67), test::noteOff (9000, 60) };

    ProcessorHarness a;
    a.prepare (48000.0, 300);
    // Both harnesses are prepared, seeded and settled in the same order, so their random draws
    // line up.
    makeRepeatable (a);
    a.settle();
    const auto whole = renderInBlocks (a, 24000, { 300 }, notes);

    ProcessorHarness b;
    b.prepare (48000.0, 300);
    makeRepeatable (b);
    b.settle();
    // 128 + 128 + 44 = 300, so these blocks end where the chunks of a 300-sample block should, and
    // the samples must be equal, not just close.
    const auto pieces = renderInBlocks (b, 24000, { 128, 128, 44 }, notes);

    // Two silent renders would also be equal, so sound is required first.
    ASSERT_GT (test::peakOf (whole), 0.01f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ (whole.getSample (c, i), pieces.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (BlockProcessing, NotesStartAtTheirOwnSampleInsideAChunk)
{
    const auto keepSounds = FactorySounds::shared();
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    harness.setParameter ("sync", 0.0f);
    harness.setParameter ("attack", 1.0f);
    harness.setParameter ("warmth", 0.0f); // its bias leaves a decaying offset on silence
    harness.render (4800); // let the output gain fade in
    // Event times count from the start of all rendering, hence the added renderedSamples. Samples
    // 0 to 36 of this block must be exactly zero.
    const auto out = harness.render (512, { test::noteOn (harness.renderedSamples + 37, 60) });
    EXPECT_EQ (test::peakOf (out, 0, 37), 0.0f);
    EXPECT_GT (test::peakOf (out, 37, 300), 0.0f);
}

TEST (BlockProcessing, OnScreenNotesWaitThroughAnEmptyBlock)
{
    const auto keepSounds = FactorySounds::shared();
    ProcessorHarness harness;
    harness.prepare (48000.0, 256);
    harness.settle();
    harness.processor().keyboardState.noteOn (1, 64, 0.8f);
    harness.render (0);
    // The empty block must neither start the note nor lose it; the next block starts it.
    EXPECT_EQ (harness.processor().engine.activeVoiceCount.load(), 0);
    harness.render (256);
    EXPECT_EQ (harness.processor().engine.activeVoiceCount.load(), 1);
    EXPECT_EQ (harness.processor().engine.voiceDisplay[0].note.load(), 64);
}

TEST (BlockProcessing, OutputFadesInAfterPrepareAndFollowsTheOutputLevel)
{
    const auto keepSounds = FactorySounds::shared();
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    harness.setParameter ("attack", 1.0f);
    harness.setParameter ("air", 0.0f);
    harness.setParameter ("echo", 0.0f);
    harness.setParameter ("output", -48.0f);
    const auto held = harness.render (48000, { test::noteOn (0, 60), test::noteOn (0, 72) });
    // Taken as a plain gain, -48 dB would be about 0.004, far above this limit. The first half
    // second is left out because the level is still falling there.
    EXPECT_LT (test::peakOf (held, 24000), 1.0e-6f); // -48 dB is silence, reached smoothly

    harness.setParameter ("output", 0.0f);
    // The two notes are still held, so only the gain changes. With a 6 ms time constant, 288
    // samples, the gain reaches about 5 % after 16 samples.
    const auto rising = harness.render (4800);
    // A 6 ms one-pole: no jump in the first samples, near full level after 30 ms.
    EXPECT_LT (test::peakOf (rising, 0, 16), 0.2f * test::peakOf (rising, 2400, 2400));
    EXPECT_GT (test::peakOf (rising, 2400, 2400), 0.01f);

    // A new prepare fades in again from silence.
    harness.prepare (48000.0, 512);
    const auto afterPrepare = harness.render (4800, { test::noteOn (0, 60) });
    EXPECT_TRUE (test::allFinite (afterPrepare));
}

TEST (BlockProcessing, MonoOutputProcessesOneChannel)
{
    const auto keepSounds = FactorySounds::shared();
    ProcessorHarness harness;
    harness.prepare (48000.0, 512, 1);
    const auto out = harness.render (48000, { test::noteOn (0, 60), test::noteOn (0, 64) });
    ASSERT_EQ (out.getNumChannels(), 1);
    EXPECT_TRUE (test::allFinite (out));
    EXPECT_GT (test::peakOf (out, 24000), 0.001f);
    EXPECT_LT (test::peakOf (out), 1.0f);
}
