/*
 * Checks when grains start and with what values, mostly from rig.log, which pairs grain events
 * with sample times, and otherwise from the audio and the engine's published state. Logged times
 * are only as fine as the chunks rendered, so tests that need exact onsets set chunkSize to 1 or
 * look for the onset in the output. Settings come first, then setSample, then render, and
 * successive renders continue one timeline. The free, synced and sequenced clocks come first, then
 * position, pitch and scatter, the event queue, and settings outside their range.
 */
#include "EngineRig.h"

#include "engine/NoteTables.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// The loop starts at the second onset, so the result has one entry fewer than there are onsets and
// is empty for none or one.
std::vector<int64_t> spacings (const std::vector<int64_t>& onsets)
{
    std::vector<int64_t> result;
    for (size_t i = 1; i < onsets.size(); ++i)
        result.push_back (onsets[i] - onsets[i - 1]);
    return result;
}

// Grains started together by several voices become one entry with their count. The map keeps the
// samples in order, which lets callers walk the ticks from first to last.
std::map<int64_t, int> eventsPerSample (const EngineRig& rig)
{
    std::map<int64_t, int> counts;
    for (const auto& e : rig.log)
        ++counts[e.sample];
    return counts;
}

// Sequence mode where only the grain moved onto each step boundary sounds.
void sequenceSetup (EngineRig& rig, double stepBeats = 0.25)
{
    // This replaces all params, so tests make their own changes after calling sequenceSetup. At
    // 120 beats a minute and 48 kHz the default step of 0.25 beats lasts 6000 samples, and a 20 ms
    // grain of 960 samples ends well before the next step.
    rig.params = plainParams();
    rig.params.mode = 1;
    rig.params.length = 20.0f;
    rig.params.stepBeats = stepBeats;
    rig.params.steps = 8;
    rig.transport = { 120.0, true, 0.0 };
    // Each step gets its own number as slice, so a grain's position tells which step started it.
    for (int i = 0; i < numSteps; ++i)
        rig.steps[i].slice = i;
}
} // namespace

TEST (GrainScheduling, GrainDensity)
{
    struct Case
    {
        float grains;
        float length;
        double interval; // samples at 48 kHz
    };
    // The second row is 3600 samples: 40 grains deep over 3 s is 13.33 a second, well under the
    // 120 asked for. In the last row 9000 a second would be 5.3 samples apart, and the cap, taken
    // at 5 ms, allows 8000 a second or 6 samples, so the floor of 8 decides.
    const Case cases[] = {
        { 18.0f, 260.0f, 48000.0 / 18.0 },
        { 120.0f, 3000.0f, 48000.0 / (40.0 / 3.0) }, // capped at 40 grains deep
        { 0.05f, 260.0f, 480000.0 },                 // at least 0.1 a second
        { 0.1f, 260.0f, 480000.0 },
        { 120.0f, 5.0f, 400.0 },
        { 120.0f, 1.0f, 400.0 }, // the cap takes lengths from 5 ms
        { 9000.0f, 1.0f, 8.0 },  // the spacing never falls below 8 samples
    };

    const auto sound = dcSound (0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.grains << " grains, " << c.length << " ms");
        EngineRig rig;
        rig.params.grains = c.grains;
        rig.params.length = c.length;
        rig.engine->setSample (sound);

        // Chunks of one sample around each expected onset time it exactly; chunking elsewhere
        // does not move the schedule.
        rig.chunkSize = 1;
        rig.render (1, { on (0, 60) });
        ASSERT_EQ (rig.onsetSamples(), std::vector<int64_t> { 0 }) << "the first grain at the note";

        for (int k = 1; k < 6; ++k)
        {
            // Single-sample chunks run from 3 samples before the expected onset to 2 after it.
            // With a spacing of 8 the first round renders 4 samples and then 6 single ones, which
            // ends at 11; the next onset at 16 leaves 2 for the coarse part, so the length passed
            // to render stays positive even there.
            const int64_t expected = (int64_t) std::floor (k * c.interval);
            rig.chunkSize = 128;
            rig.render (expected - 3 - rig.now);
            rig.chunkSize = 1;
            rig.render (6);
            const auto onsets = rig.onsetSamples();
            // Exactly one onset may be added per round, so an extra one during the coarse part is
            // caught here too.
            ASSERT_EQ (onsets.size(), (size_t) k + 1) << "onset " << k;
            EXPECT_NEAR ((double) onsets.back(), k * c.interval, 1.0) << k;
        }
    }
}

TEST (GrainScheduling, SprayJittersTheSpacing)
{
    const auto sound = dcSound (0.5f);
    EngineRig rig;
    rig.params.grains = 120.0f;
    rig.params.length = 5.0f; // 400 samples apart
    rig.params.spray = 1.0f;
    rig.chunkSize = 1;
    rig.engine->setSample (sound);
    rig.render (400 * 300, { on (0, 60) });

    const auto gaps = spacings (rig.onsetSamples());
    ASSERT_GT (gaps.size(), 250u);
    const auto [lo, hi] = std::minmax_element (gaps.begin(), gaps.end());
    // Full spray scales a gap by 0.3 to 1.7, here 120 to 680 samples; the 1 either way is for
    // onsets falling on whole samples. The two checks after these make sure that the range is used
    // and not merely respected.
    EXPECT_GE (*lo, 0.3 * 400 - 1);
    EXPECT_LE (*hi, 1.7 * 400 + 1);
    EXPECT_LT (*lo, 0.4 * 400) << "the spread reaches down";
    EXPECT_GT (*hi, 1.6 * 400) << "and up";

    // Spacing held at 8 samples even when the density asks for less.
    EngineRig dense;
    // 6000 a second is exactly 8 samples apart, and jitter alone would take that down to 2.4. Held
    // at 8, the gaps run up to 13.6, so 2000 samples hold well over 100 of them.
    dense.params.grains = 6000.0f;
    dense.params.length = 1.0f;
    dense.params.spray = 1.0f;
    dense.chunkSize = 1;
    dense.engine->setSample (sound);
    dense.render (2000, { on (0, 60) });
    const auto denseGaps = spacings (dense.onsetSamples());
    ASSERT_GT (denseGaps.size(), 100u);
    EXPECT_GE (*std::min_element (denseGaps.begin(), denseGaps.end()), 8);
}

TEST (GrainScheduling, SyncTicksFollowTheHostTempo)
{
    struct Case
    {
        double bpm;
        double division;
        double sampleRate;
        int chunkSize;
    };
    const Case cases[] = {
        { 120.0, 0.25, 48000.0, 1 },   // 6000 samples, every tick on a chunk boundary
        { 120.0, 0.25, 48000.0, 125 }, // 6000 = 48 chunks of 125: again on boundaries
        { 120.0, 0.25, 48000.0, 128 },
        { 90.0, 1.0 / 3.0, 44100.0, 128 }, // 9800 samples
        { 140.0, 0.0625, 48000.0, 1 },     // 1285.714 samples
        { 1000.0, 0.0625, 48000.0, 64 },   // 180 samples
    };

    const auto sound = dcSound (0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, " << c.division << " beats, chunks of " << c.chunkSize);
        EngineRig rig (c.sampleRate);
        rig.params = plainParams();
        rig.params.sync = true;
        rig.params.divisionBeats = c.division;
        rig.params.length = 1.0f; // 48 samples: silence between the grains
        rig.transport = { c.bpm, true, 0.0 };
        rig.chunkSize = c.chunkSize;
        rig.engine->setSample (sound);

        const double spacing = c.division * 60.0 / c.bpm * c.sampleRate;
        const int ticks = 8;
        // The render stops at the eighth spacing, and the tick there belongs to a later call, so
        // ticks 0 to 7 fire: 24 events for three voices. A tick on a chunk boundary that fired in
        // both chunks, or in neither, would change the count.
        const auto out = rig.render ((int64_t) (spacing * ticks), { on (0, 60), on (0, 64), on (0, 67) });

        ASSERT_EQ (rig.log.size(), (size_t) (3 * ticks)) << "every tick fires once for each voice";
        if (c.chunkSize == 1)
        {
            const auto counts = eventsPerSample (rig);
            int k = 0;
            // Tick 1 of the case at 140 beats a minute is due at 1285.714 and logged at 1285,
            // which the tolerance of 1 covers.
            for (const auto& [sample, count] : counts)
            {
                // A tick between two samples fires in the one-sample chunk that holds it.
                EXPECT_NEAR ((double) sample, k * spacing, 1.0) << k;
                EXPECT_EQ (count, 3) << "all voices start on the same sample";
                ++k;
            }
        }
        else
        {
            // Onsets in the output: silence between the short grains.
            for (int k = 1; k < ticks; ++k)
            {
                // The search begins half a spacing early, after the previous grain has ended: with
                // ticks 180 apart, 90 before a tick is 42 samples past the end of a 48-sample
                // grain. The cases that come here have whole-number spacings, so the onset is
                // compared without tolerance.
                const int expected = (int) std::round (k * spacing);
                EXPECT_EQ (firstAbove (out, 0, 0.0f, expected - (int) (spacing / 2)), expected) << k;
            }
        }
    }
}

TEST (GrainScheduling, SyncedNoteOnWithTheHostStoppedOrPlaying)
{
    // With the host stopped and nothing held, the note restarts the free clock on a tick, so it
    // starts a grain at once; otherwise it waits for the next tick.
    struct Case
    {
        const char* name;
        bool playing;
        std::vector<EngineMidi> midi;
        int64_t note;
        int64_t firstGrainOfThatNote;
    };
    // A tick comes every 6000 samples. With the host playing from 0 they fall at 0, 6000 and
    // 12000. In the last case the note at 100 restarted the stopped clock, so its ticks are at 100
    // and 6100, and the note at 1000 joins at the second.
    const std::vector<Case> cases {
        { "host stopped, nothing held: a grain at the note", false, { on (1000, 60) }, 1000, 1000 },
        { "host playing: waits for the next tick", true, { on (1000, 60) }, 1000, 6000 },
        { "host playing, note on a tick", true, { on (6000, 60) }, 6000, 6000 },
        { "host stopped, another note held: the clock runs on", false, { on (100, 60), on (1000, 64) }, 1000, 6100 },
    };

    const auto sound = dcSound (0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.sync = true;
        rig.params.divisionBeats = 0.25;
        rig.transport = { 120.0, c.playing, 0.0 };
        rig.chunkSize = 1;
        rig.engine->setSample (sound);
        rig.render (13000, c.midi);

        const auto counts = eventsPerSample (rig);
        int64_t first = -1;
        // Notes before the tested one sound on the same ticks. One grain more than they can make
        // shows that the tested note took part: in the last case 6100 has 2 where the held voice
        // alone makes 1.
        const int voicesBefore = (int) c.midi.size() - 1;
        for (const auto& [sample, count] : counts)
        {
            if (sample >= c.note && count > (sample >= c.note ? voicesBefore : 0))
            {
                first = sample;
                break;
            }
        }
        EXPECT_EQ (first, c.firstGrainOfThatNote);
        // The 13000 samples reach past the latest of these, 6100 + 6000 = 12100. A grain there
        // shows that the clock keeps its spacing after the first one.
        EXPECT_EQ (counts.count (c.firstGrainOfThatNote + 6000), 1u) << "and a tick later again";
    }
}

TEST (GrainScheduling, SyncTickLoopIsBoundedForAnyTransport)
{
    struct Case
    {
        const char* name;
        double bpm;
        double ppq;
        double division;
        bool sync;
        int mode;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 1.0e17 beats neighbouring doubles are 16 apart, so adding 0.0625 leaves the position as
    // it was, and a loop that walks from tick to tick would not end. At 2.88e9 beats a minute one
    // sample also covers 1000 beats, or 16000 such ticks. Ordered comparisons with NaN are false,
    // which can defeat a loop's end test as well.
    const Case cases[] = {
        { "huge tempo", 1.0e12, 0.0, 0.0625, true, 0 },
        { "huge position", 120.0, 1.0e300, 0.0625, true, 0 },
        { "huge negative position", 120.0, -1.0e300, 0.0625, true, 0 },
        { "ticks stop changing at this position", 2.88e9, 1.0e17, 0.0625, true, 0 },
        { "infinite tempo", inf, 0.0, 0.25, true, 0 },
        { "no position", 120.0, nan, 0.25, true, 1 },
        { "tiny division", 120.0, 0.0, 1.0e-300, true, 0 },
        { "zero division", 120.0, 3.0, 0.0, true, 0 },
        { "sequence at a huge position", 2.88e9, 1.0e17, 0.25, false, 1 },
        { "sequence without a position", nan, nan, 0.25, false, 1 },
        { "sequence at an infinite position", 120.0, inf, 0.25, false, 1 },
    };

    const auto sound = dcSound (0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.sync = c.sync;
        rig.params.mode = c.mode;
        rig.params.divisionBeats = c.division;
        rig.transport = { c.bpm, true, c.ppq };
        rig.engine->setSample (sound);

        int64_t largest = 0;
        size_t seen = 0;
        // seen holds the log's size at the previous call, so the difference is what the latest
        // chunk added, and the largest of these is kept.
        rig.afterChunk = [&] (int64_t) {
            largest = std::max (largest, (int64_t) (rig.log.size() - seen));
            seen = rig.log.size();
        };
        const auto out = rig.render (2048, { on (0, 60), on (0, 62) });

        EXPECT_TRUE (allFinite (out));
        // Two voices with up to 129 ticks each and 2 to spare make 260. That the render returns at
        // all is part of the test.
        EXPECT_LE (largest, 2 * (128 + 1) + 2) << "at most one tick per sample of a stretch";
    }
}

TEST (GrainScheduling, FirstGrainOfEveryStepSitsOnTheStepWithoutJitter)
{
    const auto sound = dcSound (0.5f);
    for (const double scan : { 0.0, 0.5 })
    {
        SCOPED_TRACE (scan);
        EngineRig rig;
        sequenceSetup (rig);
        // Left alone, the grains after a step would come at 2667, 5333 and 8000 samples. The grain
        // clock has to be brought onto the boundary at 6000 for one to sit there.
        rig.params.grains = 18.0f; // 2666.7 samples apart, steps every 6000
        rig.params.scan = (float) scan;
        rig.ppqOrigin = 0.0;
        rig.chunkSize = 1;
        rig.engine->setSample (sound);
        rig.render (6000 * 16, { on (0, 60) });

        const double n = 96000.0;
        const double span = n / 8.0;
        int jittered = 0, others = 0;
        for (int k = 0; k < 16; ++k)
        {
            const auto atBoundary = rig.eventsBetween (6000 * k, 6000 * k + 1);
            ASSERT_EQ (atBoundary.size(), 1u) << "step " << k;
            // A slice is 12000 samples long and the grain starts 0.5 * 0.999 of the way in, at
            // 5994. Step 2 gives (24000 + 5994) / 96000 = 0.31244, and step 10 the same, as the
            // pattern repeats after 8.
            const double nominal = ((k % 8) * span + 0.5 * span * 0.999) / n;
            EXPECT_NEAR (atBoundary[0].event.position, nominal, 1e-6) << "step " << k;

            for (const auto& e : rig.eventsBetween (6000 * k + 1, 6000 * (k + 1)))
            {
                ++others;
                const double start = (k % 8) * span + 0.5 * span * 0.999;
                // Between steps the reading point moves by scan source samples per output sample,
                // so 2000 samples after a step at scan 0.5 it is 1000 further on. A grain more
                // than 1 sample away from that counts as jittered.
                const double scanned = start + (double) (e.sample - 6000 * k) * scan;
                jittered += std::abs (e.event.position * n - scanned) > 1.0 ? 1 : 0;
            }
        }
        EXPECT_GE (others, 16) << "grains between the steps";
        // One grain may draw a jitter too small to count, hence the allowance of one.
        EXPECT_GE (jittered, others - 1) << "those carry the position jitter";
    }
}

TEST (GrainScheduling, StepChanceDependsOnlyOnTheAbsoluteStepNumber)
{
    auto expectedPlays = [] (int64_t s) {
        // The test works the decision out on its own: a generator seeded from the step number, the
        // first draw thrown away, the second compared with the chance of 50. The unsigned product
        // wraps in a defined way for steps before 0: the origin of -8 beats begins at step -32,
        // which gives the seed -148679.
        juce::Random generator ((juce::int64) ((uint64_t) s * 7919u + 104729u));
        generator.nextFloat();
        return generator.nextFloat() * 100.0f < 50.0f;
    };

    const auto sound = dcSound (0.5f);
    // From about 271000 steps on, s * 7919 no longer fits 32 bits. At 1e9 beats the host's
    // position itself only resolves to a tenth of a sample, so there only repetition is checked.
    for (const double origin : { 0.0, -8.0, 100000.75, 1.0e9 })
    {
        SCOPED_TRACE (origin);
        std::vector<bool> runs[2];
        for (int run = 0; run < 2; ++run)
        {
            EngineRig rig (48000.0, 1000 + run); // the engine's own generator does not matter
            sequenceSetup (rig);
            for (auto& step : rig.steps)
                step.chance = 50;
            rig.transport.ppq = origin;
            rig.ppqOrigin = origin;
            rig.engine->setSample (sound);
            rig.render (6000 * 64, { on (0, 60) });

            std::vector<bool> played (64, false);
            // Rounds to the nearest step, since an event may be logged a little before its step:
            // 5900 gives 8900 / 6000 = 1. In the last half step the division gives 64, and the
            // limit keeps that inside the vector.
            for (const auto& e : rig.log)
                played[(size_t) juce::jlimit<int64_t> (0, 63, (e.sample + 3000) / 6000)] = true;
            runs[run] = played;

            // llround turns the origin into its first absolute step number, for example 100000.75
            // / 0.25 = 400003, and k counts on from there.
            for (int k = 0; k < 64 && origin < 1.0e6; ++k)
                EXPECT_EQ (played[(size_t) k], expectedPlays ((int64_t) std::llround (origin / 0.25) + k)) << k;
        }
        EXPECT_EQ (runs[0], runs[1]) << "the same host position repeats the same decisions";

        int passesDiffering = 0;
        // Passes two to eight of the eight steps are compared with the first. If the chance hung
        // on the step's place in the pattern alone, all passes would be alike.
        for (int pass = 1; pass < 8; ++pass)
            passesDiffering += std::equal (runs[0].begin(), runs[0].begin() + 8, runs[0].begin() + 8 * pass) ? 0 : 1;
        EXPECT_GT (passesDiffering, 0) << "successive passes of the pattern differ";
    }
}

TEST (GrainScheduling, RestsLevelsPitchesOfSteps)
{
    const auto sound = dcSound (0.5f);
    EngineRig rig;
    sequenceSetup (rig);
    rig.ppqOrigin = 0.0;
    rig.steps[0].slice = 2;
    rig.steps[1].slice = -1; // rest
    rig.steps[2].slice = 5;
    rig.steps[2].level = 0;
    rig.steps[3].slice = 9; // taken modulo the 8 slices
    rig.steps[3].pitch = 5;
    rig.steps[3].level = 50;
    rig.engine->setSample (sound);

    const double span = 1.0 / 8.0;
    // Reads the published position anew at each call, so the steps that log no grain can still be
    // checked.
    const auto position = [&] { return rig.engine->voiceDisplay[0].position.load(); };

    // Stopping after 3000 samples puts the ends of the later 6000-sample renders in the middle of
    // a step, so each round of checks sees exactly one new step.
    rig.render (3000, { on (0, 62, 127) });
    ASSERT_EQ (rig.log.size(), 1u);
    EXPECT_NEAR (position(), 2 * span + 0.5 * span * 0.999, 1e-6);
    EXPECT_FLOAT_EQ (rig.log[0].event.pitch, 2.0f);

    rig.render (6000);
    EXPECT_EQ (rig.log.size(), 1u) << "a rest starts nothing";
    EXPECT_NEAR (position(), 2 * span + 0.5 * span * 0.999, 1e-6) << "and leaves the position";

    rig.render (6000);
    EXPECT_EQ (rig.log.size(), 1u) << "a step at level 0 starts nothing";
    EXPECT_NEAR (position(), 5 * span + 0.5 * span * 0.999, 1e-6) << "but moves the position";

    rig.render (6000);
    ASSERT_EQ (rig.log.size(), 2u);
    // Slice 9 modulo 8 is 1, so the grain starts at (12000 + 5994) / 96000 = 0.18744. It is the
    // second event in the log because the rest and the silent step added none.
    EXPECT_NEAR (rig.log[1].event.position, 1 * span + 0.5 * span * 0.999, 1e-6);
    EXPECT_FLOAT_EQ (rig.log[1].event.pitch, 5.0f + 2.0f) << "the step's pitch plus the note's";
    EXPECT_FLOAT_EQ (rig.log[1].event.amplitude, 1.0f * 0.5f) << "the step's level";
}

TEST (GrainScheduling, SliceModeNoteRules)
{
    struct Case
    {
        int note;
        int slices;
        bool hits;
        int slice;
    };
    // The slice is note - 60 wrapped into the slice count, from below as well: 59 gives -1, which
    // becomes 7, and 47 with 16 slices gives -13, which becomes 3. 127 gives 67, and 67 modulo 16
    // is 3. A plain % would leave notes 59 and 47 with a negative slice.
    const Case cases[] = {
        { 59, 8, false, 7 }, { 72, 8, false, 4 }, { 60, 4, false, 0 },  { 47, 16, false, 3 },
        { 75, 16, false, 15 }, { 63, 8, true, 3 }, { 20, 4, false, 0 }, { 127, 16, false, 3 },
    };

    auto sound = dcSound (0.5f);
    // Eight uneven starts for the one case with hits on, which asks for 8 slices. Equal slices
    // would put slice 3 at 0.375, so the two ways of cutting can be told apart.
    sound->hits[1] = { 0.0f, 0.05f, 0.1f, 0.3f, 0.5f, 0.6f, 0.8f, 0.9f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << ", " << c.slices << " slices");
        EngineRig rig;
        rig.params = plainParams();
        rig.params.mode = 2;
        rig.params.length = 20.0f;
        rig.params.tune = 3.0f;
        rig.params.slices = c.slices;
        rig.params.hitSlicing = c.hits;
        rig.engine->setSample (sound);
        rig.render (256, { on (0, c.note) });

        ASSERT_EQ (rig.log.size(), 1u);
        // The range comes from the sound itself, so this checks which slice is chosen and where in
        // it the grain starts, not how the sound is cut.
        const auto range = sound->sliceRange (c.slice, c.slices, c.hits);
        const double expected = range.start + 0.5 * (range.end - range.start) * 0.999;
        EXPECT_NEAR (rig.log[0].event.position, expected, 1e-6);
        EXPECT_FLOAT_EQ (rig.log[0].event.pitch, 3.0f) << "the note does not transpose";
    }
}

TEST (GrainScheduling, PlayModeTransposesByTheNote)
{
    const auto sound = dcSound (0.5f);
    for (const int note : { 36, 60, 61, 72, 96 })
    {
        EngineRig rig;
        rig.params = plainParams();
        rig.params.length = 20.0f;
        rig.params.tune = -1.5f;
        rig.engine->setSample (sound);
        rig.render (128, { on (0, note) });
        ASSERT_EQ (rig.log.size(), 1u);
        // Note 36 gives -24 - 1.5 = -25.5. The event's length is in seconds, while the parameter
        // is in milliseconds.
        EXPECT_FLOAT_EQ (rig.log[0].event.pitch, (float) (note - 60) - 1.5f);
        EXPECT_FLOAT_EQ (rig.log[0].event.length, 0.02f);
        EXPECT_FALSE (rig.log[0].event.reversed);
    }
}

TEST (GrainScheduling, GrainKeptInsideTheSound)
{
    struct Case
    {
        const char* name;
        float position;
        int note;
        int soundLength;
        float length; // ms
        double expected;
    };
    const double n = 96000.0;
    // A start outside the allowed range is mirrored at its edge, not clamped. The range runs from
    // 1 to n - read length - 2, which leaves room for the one neighbour before and two after that
    // a cubic read needs. Position 0 becomes 2 * 1 - 0 = 2; 0.999 is sample 95904, and mirrored at
    // 91198 it becomes 86492. An octave up the grain reads 9600 samples, which moves the edge to
    // 86398. A sound shorter than the grain has no such range, so the position stays.
    const Case cases[] = {
        { "middle", 0.5f, 60, 96000, 100.0f, 0.5 },
        { "start mirrored onto 1..", 0.0f, 60, 96000, 100.0f, 2.0 / n },
        { "end mirrored at the limit", 0.999f, 60, 96000, 100.0f, (2.0 * (n - 4800 - 2) - 0.999 * n) / n },
        { "a faster grain reaches further", 0.999f, 72, 96000, 100.0f, (2.0 * (n - 9600 - 2) - 0.999 * n) / n },
        { "a grain longer than the sound wraps", 0.9f, 60, 4800, 200.0f, 0.9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sound = dcSound (0.5f, c.soundLength);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.position = c.position;
        rig.params.length = c.length;
        rig.engine->setSample (sound);
        rig.render (128, { on (0, c.note) });
        ASSERT_EQ (rig.log.size(), 1u);
        EXPECT_NEAR (rig.log[0].event.position, c.expected, 1e-6);
    }

    // With full spray every grain still reads inside the sound.
    const auto sound = dcSound (0.5f);
    EngineRig rig;
    rig.params.grains = 120.0f;
    rig.params.length = 100.0f;
    rig.params.spray = 1.0f;
    // Both passes share one rig and one log, one near either end of the sound. Note times count
    // from rig.now because the second pass starts at sample 48000.
    for (const float position : { 0.0f, 0.98f })
    {
        rig.params.position = position;
        rig.engine->setSample (sound);
        rig.render (48000, { on (rig.now, 60), off (rig.now + 40000, 60) });
    }
    ASSERT_GT (rig.log.size(), 100u);
    for (const auto& e : rig.log)
    {
        EXPECT_GE (e.event.position, 1.0 / n - 1e-7);
        EXPECT_LE (e.event.position, (n - 4800 - 2) / n + 1e-7);
    }
}

TEST (GrainScheduling, ScatterRanges)
{
    struct Case
    {
        const char* name;
        float spray, blur, width, harmony;
        int chord;
        float scan;
    };
    // Each row turns on one source of scatter and leaves the others off, so a spread that is found
    // can be put down to it.
    const Case cases[] = {
        { "spray", 0.5f, 0.0f, 0.0f, 0.0f, 0, 1.0f },
        { "blur", 0.0f, 0.5f, 0.0f, 0.0f, 0, 1.0f },
        { "width", 0.0f, 0.0f, 0.6f, 0.0f, 0, 1.0f },
        { "harmony octaves", 0.0f, 0.0f, 0.0f, 1.0f, 0, 1.0f },
        { "harmony half fifths", 0.0f, 0.0f, 0.0f, 0.5f, 1, 1.0f },
        { "jitter", 0.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f },
    };

    const auto sound = dcSound (0.5f);
    const double n = 96000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.params.grains = 8000.0f; // a grain every 8 samples
        rig.params.length = 5.0f;
        // From the middle the reading point moves to sample 64000 at most, and 12000 samples of
        // spray either way stay clear of both ends. Mirroring or wrapping there would distort the
        // measured spread.
        rig.params.position = 0.5f;
        rig.params.spray = c.spray;
        rig.params.blur = c.blur;
        rig.params.width = c.width;
        rig.params.harmony = c.harmony;
        rig.params.chord = c.chord;
        rig.params.scan = c.scan; // 1: the reading point moves with the grains, so no jitter
        rig.engine->setSample (sound);
        rig.chunkSize = 1;
        rig.render (16000, { on (0, 60) });
        ASSERT_GT (rig.log.size(), 1900u);

        std::map<int, int> intervals;
        float lowPan = 0, highPan = 0, lowPitch = 0, highPitch = 0;
        double lowOffset = 0, highOffset = 0;
        for (const auto& e : rig.log)
        {
            const double nominal = 0.5 * n + (double) e.sample * c.scan;
            double offset = e.event.position * n - (nominal - std::floor (nominal / n) * n);
            lowOffset = std::min (lowOffset, offset);
            highOffset = std::max (highOffset, offset);
            lowPan = std::min (lowPan, e.event.pan);
            highPan = std::max (highPan, e.event.pan);
            lowPitch = std::min (lowPitch, e.event.pitch);
            highPitch = std::max (highPitch, e.event.pitch);
            if (c.harmony > 0.0f)
                ++intervals[(int) std::lround (e.event.pitch)];
        }

        // Spray acts by its square: 0.5 gives a quarter of the smaller of half the sound (48000)
        // and two seconds (96000), so 12000 samples either way. The fixed jitter of 6 ms, 288
        // samples, drops out when the reading point moves at the grain's own speed.
        const double spray = std::min (n / 2.0, 2.0 * 48000.0) * c.spray * c.spray;
        const double jitter = c.scan == 1.0f ? 0.0 : 0.006 * 48000.0;
        EXPECT_GE (lowOffset, -(spray + jitter) - 1.0);
        EXPECT_LE (highOffset, spray + jitter + 1.0);
        if (spray + jitter > 0.0)
        {
            // The outer bounds alone would also pass with no scatter, so the last tenth of the
            // range must be reached on both sides.
            EXPECT_LT (lowOffset, -0.9 * (spray + jitter));
            EXPECT_GT (highOffset, 0.9 * (spray + jitter));
        }
        else
        {
            EXPECT_LT (std::max (-lowOffset, highOffset), 0.05) << "no jitter when the rate equals the scan";
        }

        EXPECT_GE (lowPan, -c.width);
        EXPECT_LE (highPan, c.width);
        if (c.width > 0.0f)
        {
            EXPECT_LT (lowPan, -0.9f * c.width);
            EXPECT_GT (highPan, 0.9f * c.width);
        }

        // Blur is squared as well: 0.5 becomes a quarter of a semitone either way.
        const float blur = c.blur * c.blur;
        if (c.harmony == 0.0f)
        {
            EXPECT_GE (lowPitch, -blur);
            EXPECT_LE (highPitch, blur);
            if (blur > 0.0f)
            {
                EXPECT_GT (highPitch - lowPitch, 1.8f * blur);
            }
        }
        else
        {
            const auto total = (double) rig.log.size();
            const auto& chord = chordTable[c.chord].intervals;
            std::map<int, double> expected;
            // With harmony 0.5, half the grains keep the note's pitch and each of the four chord
            // entries gets an eighth. Adding with += lets entries that repeat, or that are 0
            // themselves, pool their shares.
            expected[0] += 1.0 - c.harmony;
            for (const int interval : chord)
                expected[interval] += c.harmony / 4.0;
            // This loop rejects jumps that the chord does not hold, and the next one compares
            // shares. There intervals[interval] inserts 0 for a jump that never came, so a missing
            // one is compared as a share of 0.
            for (const auto& [interval, count] : intervals)
                EXPECT_GT (expected.count (interval), 0u) << "unexpected jump " << interval;
            for (const auto& [interval, share] : expected)
                EXPECT_NEAR (intervals[interval] / total, share, 0.04) << interval;
        }
    }
}

TEST (GrainScheduling, EventsFromTheQueueOldestFirstAndDroppedWhenFull)
{
    const auto sound = dcSound (0.5f);
    // Seed and settings are the same for each rig, so they start the same grains, and the drained
    // log can serve as the list of what the full queue should hold. Different pitches make a queue
    // that is off by one entry show up.
    auto makeRig = [&] (bool drain) {
        auto rig = std::make_unique<EngineRig> (48000.0, 5);
        rig->params.grains = 120.0f;
        rig->params.length = 5.0f;
        rig->params.blur = 1.0f; // every event distinct
        rig->drainEvents = drain;
        rig->engine->setSample (sound);
        return rig;
    };

    auto drained = makeRig (true);
    // 12 s at 120 a second make about 1440 events, more than can wait in the queue at once.
    drained->render (48000 * 12, { on (0, 60) });
    ASSERT_GT (drained->log.size(), 1300u);

    auto full = makeRig (false);
    int64_t grainsStarted = 0;
    full->render (48000 * 12, { on (0, 60) });
    (void) grainsStarted;

    std::vector<GrainEvent> read (2000);
    // A count of zero or less reads nothing and takes nothing out: the first event is still the
    // first one read below.
    EXPECT_EQ (full->engine->readGrainEvents (read.data(), 0), 0);
    EXPECT_EQ (full->engine->readGrainEvents (read.data(), -4), 0);
    EXPECT_EQ (full->engine->readGrainEvents (read.data(), 10), 10);
    // After the first 10 there are 1013 left. What came once the queue was full is dropped, so the
    // events read are the earliest ones and match the start of the drained log.
    EXPECT_EQ (full->engine->readGrainEvents (read.data() + 10, 2000), GrainEngine::eventCapacity - 1 - 10)
        << "at most 1023 wait";
    for (int i = 0; i < GrainEngine::eventCapacity - 1; ++i)
    {
        ASSERT_EQ (read[(size_t) i].pitch, drained->log[(size_t) i].event.pitch) << "oldest first, event " << i;
        ASSERT_EQ (read[(size_t) i].position, drained->log[(size_t) i].event.position);
    }

    // The grains sounded all the same: the same output as with a drained queue.
    auto fullAgain = makeRig (false);
    auto drainedAgain = makeRig (true);
    const auto a = fullAgain->render (48000 * 12, { on (0, 60) });
    const auto b = drainedAgain->render (48000 * 12, { on (0, 60) });
    for (int i = 0; i < a.getNumSamples(); i += 7)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;

    // Once read, new events enter again.
    fullAgain->engine->readGrainEvents (read.data(), 2000);
    // With grains 400 samples apart, 4800 samples bring about 12 new events, which fit only
    // because the read above emptied the queue.
    fullAgain->render (4800);
    EXPECT_GT (fullAgain->engine->readGrainEvents (read.data(), 2000), 5);
}

TEST (GrainScheduling, NoSoundStartsNoGrainButVoicesRun)
{
    EngineRig rig;
    rig.params = plainParams();
    // No sound has been set, yet notes take voices and run their envelopes. The note released at
    // 3000 is 1096 samples into its release at the end, so its level has dropped but its voice is
    // still among the 2 counted.
    const auto out = rig.render (4096, { on (10, 60), on (20, 64), off (3000, 60) });
    EXPECT_EQ (rig.log.size(), 0u);
    EXPECT_EQ (peakOf (out), 0.0f);
    EXPECT_EQ (rig.engine->activeVoiceCount.load(), 2);
    EXPECT_EQ (rig.engine->activeGrainCount.load(), 0);
    EXPECT_LT (rig.engine->voiceDisplay[0].level.load(), 1.0f);
}

TEST (GrainScheduling, StepAndSliceCountsOutOfRange)
{
    // A step count of 0 plays step 0 throughout instead of dividing by zero; counts above 16 and
    // slice counts outside 1..16 are held to the steps and slices that exist.
    struct Case
    {
        int steps;
        int slices;
        int mode;
    };
    // The values lie on both sides of each range. A slice number taken modulo a slice count of 0
    // would divide by zero as well, so slices of 0 appear in both modes.
    const Case cases[] = { { 0, 8, 1 }, { -3, 8, 1 }, { 40, 8, 1 }, { 8, 0, 1 }, { 8, 0, 2 }, { 8, 64, 2 }, { 8, -4, 2 } };

    const auto sound = dcSound (0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.steps << " steps, " << c.slices << " slices, mode " << c.mode);
        EngineRig rig;
        sequenceSetup (rig);
        rig.params.mode = c.mode;
        rig.params.steps = c.steps;
        rig.params.slices = c.slices;
        rig.ppqOrigin = 0.0;
        rig.engine->setSample (sound);
        const auto out = rig.render (6000 * 20, { on (0, 63) });
        EXPECT_TRUE (allFinite (out));
        // 20 steps of 6000 samples are rendered; in mode 2 the single note gives at least its
        // first grain.
        EXPECT_GE (rig.log.size(), c.mode == 1 ? 20u : 1u) << "a grain on every step in sequence mode";
        for (const auto& e : rig.log)
        {
            EXPECT_GE (e.event.position, 0.0f);
            EXPECT_LT (e.event.position, 1.0f);
        }
        if (c.mode == 1)
        {
            // After 20 steps the last one begun is number 19. With 40 steps, held to 16, it shows
            // as 19 % 16 = 3, with 8 steps also as 3, and with a count below 1 as 0.
            EXPECT_EQ (rig.engine->currentStep.load(), c.steps < 1 ? 0 : 19 % std::min (c.steps, 16));
        }
    }
}
