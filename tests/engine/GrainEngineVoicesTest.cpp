/*
 * Checks how a GrainEngine turns MIDI into voices: which voice a note takes, how its level rises
 * and falls, and what pedal, wheels, all notes off and reset do to it. Most tests build an
 * EngineRig, choose parameters, render timed events, then read the engine's published counters,
 * its voiceDisplay entries, the logged grain events or the audio. Rendering moves rig.now on, so
 * events for a later render are placed relative to it. Later tests compare whole renders sample by
 * sample, follow the sequencer step and count heap use during processing.
 */
#include "EngineRig.h"

#include "support/AllocationProbe.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// Scans every voice without stopping, so a note held twice gives the higher index, and -1 means no
// voice shows it. The test that plays one note twice reads the voices by index instead.
int voiceOf (const GrainEngine& engine, int note)
{
    int found = -1;
    for (int i = 0; i < GrainEngine::numVoices; ++i)
        if (engine.voiceDisplay[i].note.load() == note)
            found = i;
    return found;
}

float levelOf (const GrainEngine& engine, int voice)
{
    return engine.voiceDisplay[voice].level.load();
}

// Notes rise by one and start spacing samples apart without note-offs. With (16, 40, 10) voice i
// holds note 40 + i from sample 10 * i, which is how the cases below know the voice of a note.
std::vector<EngineMidi> heldNotes (int count, int firstNote, int64_t spacing)
{
    std::vector<EngineMidi> midi;
    for (int i = 0; i < count; ++i)
        midi.push_back (on (i * spacing, firstNote + i));
    return midi;
}

std::vector<EngineMidi> withEvents (std::vector<EngineMidi> midi, std::initializer_list<EngineMidi> more)
{
    midi.insert (midi.end(), more.begin(), more.end());
    // A stable sort keeps events at the same sample in the order given, so two note-offs at sample
    // 2000 arrive as the case lists them.
    std::stable_sort (midi.begin(), midi.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return midi;
}
} // namespace

TEST (GrainEngineVoices, AllocationAndStealing)
{
    struct Case
    {
        const char* name;
        std::vector<EngineMidi> midi;
        int note;
        int expectedVoice;
    };

    // Worked example for the quietest voice: note 49 sits in voice 9 and note 43 in voice 3. At
    // sample 6000 voice 9 has decayed for 4000 samples to about 0.38 and voice 3 for 2000 samples
    // to about 0.62, so voice 9 is taken. With both released at 2000 the levels tie and index 3
    // wins. In the reuse case note 60 has had 59700 samples to die away, so voice 0 is free again.
    const std::vector<Case> cases {
        { "first free voice in index order", heldNotes (3, 60, 100), 62, 2 },
        { "a free voice left by an ended note is reused first",
          withEvents (heldNotes (3, 60, 100), { off (300, 60), on (60000, 70) }), 70, 0 },
        { "seventeenth held note takes the oldest voice",
          withEvents (heldNotes (16, 40, 10), { on (1000, 70) }), 70, 0 },
        { "eighteenth held note takes the next oldest",
          withEvents (heldNotes (16, 40, 10), { on (1000, 70), on (1100, 71) }), 71, 1 },
        { "the quietest released voice is taken, not the oldest",
          withEvents (heldNotes (16, 40, 10), { off (2000, 49), off (4000, 43), on (6000, 70) }), 70, 9 },
        { "equal levels go to the lower index",
          withEvents (heldNotes (16, 40, 10), { off (2000, 49), off (2000, 43), on (6000, 70) }), 70, 3 },
        { "a released voice beats an older held one",
          withEvents (heldNotes (16, 40, 10), { off (2000, 52), on (3000, 70) }), 70, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.params = plainParams();
        // The last note of each case is never released, so its voice still shows it at the end of
        // the render.
        rig.render (70000, c.midi);
        EXPECT_EQ (voiceOf (*rig.engine, c.note), c.expectedVoice);
    }
}

TEST (GrainEngineVoices, SameNoteTwiceReleasesTheFirstAndTakesAnotherVoice)
{
    EngineRig rig;
    rig.params = plainParams();
    rig.render (2000, { on (0, 60), on (1000, 60) });

    EXPECT_EQ (rig.engine->activeVoiceCount.load(), 2);
    EXPECT_EQ (rig.engine->voiceDisplay[0].note.load(), 60);
    EXPECT_EQ (rig.engine->voiceDisplay[1].note.load(), 60);

    const float before = levelOf (*rig.engine, 0);
    rig.render (4800);
    // The repeated note-on at sample 1000 started this release. Another 4800 samples at 60 dB per
    // 28800 bring the level to about 0.32 of what it was.
    EXPECT_LT (levelOf (*rig.engine, 0), before * 0.9f) << "the first voice rings out in its release";
    EXPECT_FLOAT_EQ (levelOf (*rig.engine, 1), 1.0f) << "the second note is held";

    rig.render (4800, { off (rig.now, 60) });
    // A released voice needs about 38400 samples to fall below the end level, so 96000 leave ample
    // time for both to finish.
    rig.render (96000);
    EXPECT_EQ (rig.engine->activeVoiceCount.load(), 0) << "one note-off releases the held voice";
}

TEST (GrainEngineVoices, StolenVoiceGrainsFadeOverEightMillisecondsInsteadOfStopping)
{
    const auto sound = dcSound (0.5f);
    EngineRig rig;
    rig.params = plainParams();
    // Three seconds are 144000 samples, so no grain ends by itself during this test and a falling
    // count can only come from the steal.
    rig.params.length = 3000.0f;
    rig.engine->setSample (sound);

    rig.render (2048, heldNotes (16, 40, 10));
    ASSERT_EQ (rig.engine->activeGrainCount.load(), 16) << "one grain per voice";

    // 2048 is a multiple of the 128-sample chunk, so the steal happens inside this one chunk and
    // the returned buffer shows the audio just before and after it.
    const auto stealChunk = rig.render (128, { on (2048 + 10, 70) });
    EXPECT_EQ (voiceOf (*rig.engine, 70), 0);
    // Sixteen grains were sounding and the new note adds one. The stolen voice's grain still
    // counts until its fade is over.
    EXPECT_EQ (rig.engine->activeGrainCount.load(), 17) << "the stolen grain still fades";

    float largestStep = 0.0f;
    for (int i = 1; i < 128; ++i)
        largestStep = std::max (largestStep, std::abs (stealChunk.getSample (0, i) - stealChunk.getSample (0, i - 1)));
    EXPECT_LT (largestStep, 0.05f) << "no click: a cut grain would jump by about 0.45";

    rig.render (128);
    EXPECT_EQ (rig.engine->activeGrainCount.load(), 17) << "5.3 ms into the fade";
    // Eight milliseconds are 384 samples. The two chunks so far cover at most 256 of them, and
    // these two carry the fade past its end.
    rig.render (256);
    EXPECT_EQ (rig.engine->activeGrainCount.load(), 16) << "gone after 8 ms";
}

TEST (GrainEngineVoices, SustainPedalAndAllNotesOff)
{
    enum class Expect { full, releasing };
    struct Case
    {
        const char* name;
        std::vector<EngineMidi> midi;
        Expect expect;
    };

    // The pedal threshold lies between 63 and 64. A note-off while the pedal is down is remembered
    // and takes effect when the pedal comes up, while all notes off does not wait for the pedal.
    const std::vector<Case> cases {
        { "note-off with the pedal down keeps full level", { on (0, 60), cc (100, 64, 127), off (200, 60) }, Expect::full },
        { "a second note-off before the pedal comes up changes nothing",
          { on (0, 60), cc (100, 64, 127), off (200, 60), off (300, 60) }, Expect::full },
        { "pedal up releases the sustained voice",
          { on (0, 60), cc (100, 64, 127), off (200, 60), cc (4000, 64, 0) }, Expect::releasing },
        { "pedal value 63 counts as up", { on (0, 60), cc (100, 64, 63), off (200, 60) }, Expect::releasing },
        { "pedal value 64 counts as down", { on (0, 60), cc (100, 64, 64), off (200, 60) }, Expect::full },
        { "all notes off releases even with the pedal down", { on (0, 60), cc (100, 64, 127), cc (200, 123, 0) },
          Expect::releasing },
        { "a held note without pedal stays full", { on (0, 60) }, Expect::full },
        { "note-off for another note does nothing", { on (0, 60), off (200, 61) }, Expect::full },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.params = plainParams();
        // Long enough for the latest release, at sample 4000, to fall to about 0.08, yet too short
        // for a released voice to end. The voice count is therefore 1 in both outcomes and only
        // the level tells them apart.
        rig.render (14400, c.midi);
        ASSERT_EQ (rig.engine->activeVoiceCount.load(), 1);
        if (c.expect == Expect::full)
            EXPECT_FLOAT_EQ (levelOf (*rig.engine, 0), 1.0f);
        else
            EXPECT_LT (levelOf (*rig.engine, 0), 0.6f);
    }
}

TEST (GrainEngineVoices, AllNotesOffKeepsThePedalDownForLaterNotes)
{
    EngineRig rig;
    rig.params = plainParams();
    // The first voice is still ringing out at sample 10000, so note 62 goes to voice 1. Its
    // note-off at 10100 comes with the pedal still down, because all notes off leaves the pedal
    // state alone.
    rig.render (20000, { on (0, 60), cc (100, 64, 127), cc (200, 123, 0), off (300, 60), on (10000, 62), off (10100, 62) });

    EXPECT_LT (levelOf (*rig.engine, 0), 0.6f) << "the first note released by all notes off";
    EXPECT_FLOAT_EQ (levelOf (*rig.engine, 1), 1.0f) << "the pedal still holds the later note";

    // The released first voice decays exactly as it would without the ignored note-off.
    EngineRig reference;
    reference.params = plainParams();
    reference.render (20000, { on (0, 60), cc (100, 64, 127), cc (200, 123, 0) });
    // The comparison is exact: a note-off that restarted or altered the running release would
    // leave a different level.
    EXPECT_EQ (levelOf (*rig.engine, 0), levelOf (*reference.engine, 0));

    // The 256 samples of release lower the level only to about 0.94, which is why the check below
    // asks for no more than less than 1.
    rig.render (256, { cc (rig.now, 64, 0) });
    EXPECT_LT (levelOf (*rig.engine, 1), 1.0f) << "pedal up releases the later note";
}

TEST (GrainEngineVoices, AllSoundOffEndsEveryVoiceAndGrainAtOnce)
{
    const auto sound = dcSound (0.5f);
    EngineRig rig;
    rig.params = plainParams();
    // Long grains and held notes would both still be sounding, so the zero counts below can only
    // come from controller 120.
    rig.params.length = 3000.0f;
    rig.engine->setSample (sound);

    rig.render (1024, heldNotes (4, 60, 100));
    ASSERT_EQ (rig.engine->activeGrainCount.load(), 4);

    // The message lies in the middle of a chunk, and the counts are already zero when that chunk
    // ends.
    rig.render (128, { cc (rig.now + 64, 120, 0) });
    EXPECT_EQ (rig.engine->activeVoiceCount.load(), 0);
    EXPECT_EQ (rig.engine->activeGrainCount.load(), 0);

    const auto after = rig.render (1024);
    EXPECT_EQ (peakOf (after), 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rig.engine->voiceDisplay[i].note.load(), -1);
}

TEST (GrainEngineVoices, SmoothstepAttack)
{
    EngineRig rig;
    rig.params = plainParams();
    rig.params.attack = 1.0f; // 48 samples at 48 kHz
    // The level is read between process calls, so one-sample chunks make every step of the attack
    // visible.
    rig.chunkSize = 1;
    rig.render (1, { on (0, 60) });

    int reachedOne = -1;
    for (int k = 1; k <= 60; ++k)
    {
        const float level = levelOf (*rig.engine, 0);
        // After k samples the attack is k/48 done. At k = 24, x is 0.5 and the curve gives 0.25 *
        // 2 = 0.5. From k = 48 on x stays at 1.
        const float x = std::min ((float) k / 48.0f, 1.0f);
        EXPECT_NEAR (level, x * x * (3.0f - 2.0f * x), 2e-6f) << "sample " << k;
        if (level == 1.0f && reachedOne < 0)
            reachedOne = k;
        rig.render (1);
    }
    // One sample of slack allows for rounding in a level that is compared with exactly 1.
    EXPECT_TRUE (reachedOne == 48 || reachedOne == 49) << reachedOne;
}

TEST (GrainEngineVoices, ExponentialReleaseFallsSixtyDecibelsOverTheReleaseTime)
{
    EngineRig rig;
    rig.params = plainParams();
    rig.params.release = 600.0f; // 28800 samples
    // The attack must be over before the note-off, because the release starts from the level
    // reached and the expected 0.001 assumes a start at 1.
    rig.render (4096, { on (0, 60) });
    ASSERT_FLOAT_EQ (levelOf (*rig.engine, 0), 1.0f);

    rig.render (28800, { off (4096, 60) });
    EXPECT_NEAR (levelOf (*rig.engine, 0), 0.001f, 0.001f * 0.01f);

    // Below 0.0001 after 4/3 of the release time (38400 samples): the voice ends at the chunk's end.
    rig.render (38400 - 28800 - 256);
    EXPECT_EQ (rig.engine->activeVoiceCount.load(), 1);
    rig.render (512);
    EXPECT_EQ (rig.engine->activeVoiceCount.load(), 0);
    EXPECT_EQ (rig.engine->voiceDisplay[0].note.load(), -1);
    EXPECT_EQ (levelOf (*rig.engine, 0), 0.0f);
}

TEST (GrainEngineVoices, ReleaseDuringAttackDecaysFromTheLevelReached)
{
    EngineRig rig;
    rig.params = plainParams();
    rig.params.attack = 100.0f; // 4800 samples
    rig.chunkSize = 1;
    rig.render (480, { on (0, 60) });
    const float reached = levelOf (*rig.engine, 0);
    // A tenth of the attack gives 0.01 * (3 - 0.2) = 0.028.
    EXPECT_NEAR (reached, 0.028f, 0.001f) << "smoothstep at a tenth of the attack";

    // The per-sample factor whose 28800th power is 0.001, which is 60 dB over a release of 600 ms.
    const float factor = std::pow (0.001f, 1.0f / 28800.0f);
    float previous = reached;
    for (int k = 1; k <= 100; ++k)
    {
        rig.render (1, { off (480, 60) });
        const float level = levelOf (*rig.engine, 0);
        // Each level is checked against the one before it, so a jump to full level at the note-off
        // or a release that restarts would show at that very sample.
        EXPECT_NEAR (level, previous * factor, 1e-9f);
        previous = level;
    }
}

TEST (GrainEngineVoices, VelocityGain)
{
    const auto sound = dcSound (0.5f);
    struct Case
    {
        int velocity;
        float attack;
    };
    // Velocity 127 with the short attack has to come first, because its plateau is the reference
    // by which the later plateaus are divided.
    const Case cases[] = { { 127, 1.0f }, { 64, 1.0f }, { 1, 1.0f }, { 127, 2000.0f }, { 64, 2000.0f } };

    float fullPlateau = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.attack = c.attack;
        rig.engine->setSample (sound);
        const auto out = rig.render (2048, { on (0, 60, c.velocity) });

        // Velocity 127 gives 1, 64 gives about 0.578 and 1 gives about 0.157, so the softest note
        // stays audible.
        const float gain = 0.15f + 0.85f * ((float) c.velocity / 127.0f);
        ASSERT_EQ (rig.log.size(), 1u);
        // The event's amplitude takes the voice level at the end of the stretch, at least 0.15.
        const float level = c.attack < 10.0f ? 1.0f : 0.15f;
        EXPECT_FLOAT_EQ (rig.log[0].event.amplitude, level * gain);

        if (c.attack < 10.0f)
        {
            // Sample 1000 lies well after the 48-sample attack. Dividing by the full-velocity
            // plateau cancels the gains common to both renders and leaves the velocity gain.
            const float plateau = out.getSample (0, 1000);
            if (c.velocity == 127)
                fullPlateau = plateau;
            else
                EXPECT_NEAR (plateau / fullPlateau, gain, 1e-5f);
        }
    }
}

TEST (GrainEngineVoices, NoteOnTakesEffectAtItsOwnSampleInsideTheChunk)
{
    const auto sound = dcSound (0.5f);
    // The offsets cover the start, the middle and the last sample of a chunk, the last sample of a
    // block, and places inside later chunks and blocks.
    for (const int at : { 0, 37, 127, 128 + 5, 511, 512 + 300 })
    {
        SCOPED_TRACE (at);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.scan = 1.0f;
        rig.engine->setSample (sound);
        const auto out = rig.render (2048, { on (at, 60) });

        EXPECT_EQ (firstAbove (out, 0, 0.0f), at) << "silent before the note, sounding from it";
        ASSERT_EQ (rig.log.size(), 1u);
        // With the scan running, a start counted from the chunk's beginning instead of the note's
        // sample would move the position off exactly 0.5 for notes inside a chunk.
        EXPECT_EQ (rig.log[0].event.position, 0.5f) << "the scan starts from 0 at the note's sample";
    }
}

TEST (GrainEngineVoices, ChunkSizesDoNotChangeTheResult)
{
    // Sample-accurate MIDI: the same events through chunks of any size give the same sound.
    const auto sound = makeSound (2, 48000, [] (int c, int i) { return std::sin (0.01f * (float) i * (1.0f + (float) c)); });
    // One voice at a time: the draws of several voices interleave by stretch.
    const std::vector<EngineMidi> midi { on (37, 60, 90), cc (700, 64, 127), off (901, 60), cc (3000, 64, 0),
                                         on (7000, 72, 50), off (8001, 72) };
    auto renderWith = [&] (int blockSize, int chunkSize) {
        // Every render gets a fresh rig with the same seed, so the random draws match and only the
        // splitting into blocks and chunks differs.
        EngineRig rig (48000.0, 7);
        rig.params.grains = 40.0f;
        rig.params.length = 60.0f;
        rig.params.spray = 0.4f;
        rig.params.width = 0.7f;
        rig.params.position = 0.3f;
        rig.params.attack = 5.0f;
        rig.params.release = 20.0f;
        rig.engine->setSample (sound);
        rig.blockSize = blockSize;
        rig.chunkSize = chunkSize;
        return rig.render (9000, midi);
    };

    const auto reference = renderWith (512, 128);
    // Two silent renders would also be equal, so the reference has to contain sound.
    ASSERT_GT (peakOf (reference), 0.1f);
    // Chunks of 7 do not divide a block of 100, nor chunks of 64 a block of 1000, so these pairs
    // also cover a shorter last chunk.
    for (const auto& [block, chunk] : { std::pair { 512, 1 }, { 100, 7 }, { 256, 128 }, { 1000, 64 } })
    {
        SCOPED_TRACE (testing::Message() << block << "/" << chunk);
        const auto out = renderWith (block, chunk);
        // The first note ends (below 0.0001) at the end of whichever chunk holds about sample 4440.
        float difference = 0.0f, nearEnd = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const float d = std::abs (out.getSample (c, i) - reference.getSample (c, i));
                (i >= 4000 && i < 6000 ? nearEnd : difference) = std::max (i >= 4000 && i < 6000 ? nearEnd : difference, d);
            }
        EXPECT_LT (difference, 1e-5f);
        EXPECT_LT (nearEnd, 1e-3f);
    }
}

TEST (GrainEngineVoices, ChunkLongerThanTheEnvelopeBuffersIsProcessedInPieces)
{
    const auto sound = makeSound (1, 48000, [] (int, int i) { return std::sin (0.02f * (float) i); });
    juce::MidiBuffer midi;
    // In the split render the first note falls 72 samples into the second piece and the other 34
    // samples into the third.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 200);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 290);

    auto makeRig = [&] {
        auto rig = std::make_unique<EngineRig> (48000.0, 3);
        rig->params.grains = 200.0f;
        rig->params.length = 20.0f;
        rig->params.window = 4;
        rig->params.attack = 1.0f;
        rig->engine->setSample (sound);
        return rig;
    };

    auto whole = makeRig();
    juce::AudioBuffer<float> one (2, 300);
    // A new AudioBuffer has undefined contents, so it is cleared before the engine gets it.
    one.clear();
    whole->processChunk (one, midi, 0, true);

    auto pieces = makeRig();
    juce::AudioBuffer<float> three (2, 300);
    three.clear();
    for (const auto& [start, count] : { std::pair { 0, 128 }, { 128, 128 }, { 256, 44 } })
    {
        // This buffer refers to the memory of three without copying, so each call writes straight
        // into its part of the full result. The MIDI buffer is the same for every call, and start
        // tells the engine where its chunk lies in it.
        juce::AudioBuffer<float> chunk (three.getArrayOfWritePointers(), 2, start, count);
        pieces->processChunk (chunk, midi, start, start + count >= 300);
    }

    EXPECT_GT (peakOf (three), 0.01f);
    EXPECT_EQ (firstAbove (one, 0, 0.0f), 200);
    // The samples must be equal bit for bit, so a long chunk has to be cut at the same places as
    // the three calls.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (one.getSample (c, i), three.getSample (c, i)) << c << ":" << i;
    EXPECT_EQ (whole->engine->activeVoiceCount.load(), 2);
}

TEST (GrainEngineVoices, PitchWheelRatio)
{
    // A ramp read through the hard window's flat body: the output slope is proportional to the rate.
    const auto ramp = makeSound (1, 48000, [] (int, int i) { return (float) i / 48000.0f; });

    auto slopeWith = [&] (int wheel) {
        EngineRig rig;
        rig.params = plainParams();
        rig.params.position = 0.25f;
        rig.engine->setSample (ramp);
        const auto out = rig.render (4800, { bend (0, wheel), on (0, 60) });
        // Both points lie inside the single grain, after the attack. The subtraction is done in
        // double because the ratios below are compared to a few millionths.
        return ((double) out.getSample (0, 4400) - (double) out.getSample (0, 200)) / 4200.0;
    };

    const double centre = slopeWith (8192);
    struct Case
    {
        int wheel;
        double ratio;
    };
    // The wheel counts from 8192 and spans two semitones each way: 12288 is half way up, one
    // semitone, and 0 is two semitones down. The top value 16383 is 8191 steps up, one short of
    // the full range.
    const Case cases[] = { { 16383, std::pow (2.0, 8191.0 / 8192.0 * 2.0 / 12.0) },
                           { 0, std::pow (2.0, -2.0 / 12.0) },
                           { 12288, std::pow (2.0, 1.0 / 12.0) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wheel);
        // Dividing by the centred slope cancels the gain. The missing wheel step at the top is
        // worth about 1.6e-5 in the ratio, so a tolerance of 3e-6 tells it from a full two
        // semitones.
        EXPECT_NEAR (slopeWith (c.wheel) / centre, c.ratio, 3e-6);
    }
    EXPECT_LT (slopeWith (16383) / centre, std::pow (2.0, 2.0 / 12.0) - 5e-6) << "just under two semitones";

    // The wheel at 8192 is exactly 1: the same samples as no wheel at all.
    auto renderPlain = [&] (std::vector<EngineMidi> midi) {
        EngineRig rig;
        rig.params = plainParams();
        rig.params.position = 0.25f;
        rig.engine->setSample (ramp);
        return rig.render (4800, midi);
    };
    // The wheel moves away and back before the note at the same sample, so the last value has to
    // win and leave no trace.
    const auto centred = renderPlain ({ bend (0, 16383), bend (0, 8192), on (0, 60) });
    const auto unbent = renderPlain ({ on (0, 60) });
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (centred.getSample (0, i), unbent.getSample (0, i)) << i;
}

TEST (GrainEngineVoices, PitchWheelActsFromTheStartOfItsChunk)
{
    const auto ramp = makeSound (1, 48000, [] (int, int i) { return (float) i / 48000.0f; });
    auto renderWith = [&] (std::vector<EngineMidi> midi) {
        EngineRig rig;
        rig.params = plainParams();
        rig.params.position = 0.25f;
        rig.engine->setSample (ramp);
        return rig.render (2048, midi);
    };

    const auto atStart = renderWith ({ on (0, 60), bend (1024, 16383) });
    // Sample 1088 lies in the chunk that starts at 1024. Unlike notes, a bend acts on its whole
    // chunk, so this render must equal the one with the bend at 1024.
    const auto inside = renderWith ({ on (0, 60), bend (1024 + 64, 16383) });
    const auto none = renderWith ({ on (0, 60) });

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (atStart.getSample (0, i), inside.getSample (0, i)) << i;
    EXPECT_EQ (none.getSample (0, 1023), inside.getSample (0, 1023));
    // Sample 1030 comes before the bend's own position, so a difference here shows that the bend
    // already acted from the chunk's start.
    EXPECT_NE (none.getSample (0, 1030), inside.getSample (0, 1030));
}

TEST (GrainEngineVoices, ModWheel)
{
    EngineRig rig;
    for (const auto& [value, expected] : { std::pair { 127, 1.0f }, { 64, 64.0f / 127.0f }, { 0, 0.0f } })
    {
        rig.render (128, { cc (rig.now + 5, 1, value) });
        EXPECT_FLOAT_EQ (rig.engine->modWheel.load(), expected);
    }
    rig.engine->reset();
    EXPECT_EQ (rig.engine->modWheel.load(), 0.0f);
}

TEST (GrainEngineVoices, FreeBeatClockRestartsAtANoteWithNothingHeld)
{
    // Sequence mode, host stopped: a step is 0.5 beats, 12000 samples at 120 bpm and 48 kHz.
    EngineRig rig;
    rig.params = plainParams();
    rig.params.mode = 1;
    rig.params.steps = 8;

    rig.render (30000);
    EXPECT_EQ (rig.engine->currentStep.load(), -1) << "no voice";

    // No voice sounded for the first 30000 samples, and the clock starts at the note, sample
    // 30100, not at the start of the render.
    rig.render (128, { on (30000 + 100, 60) });
    EXPECT_EQ (rig.engine->currentStep.load(), 0) << "the sequencer starts at step 0 on the note";
    // Now 12078 samples have passed since the note, just into step 1. A clock running since sample
    // 0 would already be at step 3.
    rig.render (12000 + 50);
    EXPECT_EQ (rig.engine->currentStep.load(), 1);

    // A second note while the first is held leaves the clock running.
    rig.render (12000, { on (rig.now + 10, 64) });
    EXPECT_EQ (rig.engine->currentStep.load(), 2);

    // After every note has been released the next note restarts it.
    rig.render (96000, { off (rig.now, 60), off (rig.now, 64) });
    // A clock that kept running would be in its step 10 here, shown as 2 in a pattern of 8, so 0
    // proves the restart.
    rig.render (256, { on (rig.now + 3, 67) });
    EXPECT_EQ (rig.engine->currentStep.load(), 0);
}

TEST (GrainEngineVoices, CurrentStep)
{
    struct Case
    {
        const char* name;
        int mode;
        bool note;
        double ppq;
        double stepBeats;
        int steps;
        int expected;
    };
    // The step is the floor of ppq / stepBeats, wrapped into the pattern. 9.2 / 0.5 gives 18,
    // which is 2 of 8. -0.75 / 0.5 floors to -2, which wraps to 6. The large position gives step
    // 8000000002, beyond 32 bits, which is 2 of 16. In the last case 17 wraps at 16 to 1.
    const Case cases[] = {
        { "play mode", 0, true, 3.2, 0.5, 8, -1 },
        { "slice mode", 2, true, 3.2, 0.5, 8, -1 },
        { "no voice", 1, false, 3.2, 0.5, 8, -1 },
        { "host position", 1, true, 3.2, 0.5, 8, 6 },
        { "wraps the pattern", 1, true, 9.2, 0.5, 8, 2 },
        { "negative positions count back", 1, true, -0.75, 0.5, 8, 6 },
        { "beyond 32-bit step numbers", 1, true, 1.0e9 + 0.3, 0.125, 16, 2 },
        { "a step count of 0 does not divide by zero", 1, true, 3.2, 0.5, 0, 0 },
        { "a step count above 16 uses 16", 1, true, 17.0 * 0.5 + 0.01, 0.5, 100, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.mode = c.mode;
        rig.params.stepBeats = c.stepBeats;
        rig.params.steps = c.steps;
        rig.transport = { 120.0, true, c.ppq };
        // One sample is rendered, so the step belongs to the given position and not to a later
        // one.
        rig.chunkSize = 1;
        rig.render (1, c.note ? std::vector<EngineMidi> { on (0, 60) } : std::vector<EngineMidi> {});
        EXPECT_EQ (rig.engine->currentStep.load(), c.expected);
    }
}

TEST (GrainEngineVoices, ResetClearsVoicesButKeepsTheSound)
{
    const auto sound = dcSound (0.5f);
    EngineRig rig;
    rig.params = plainParams();
    rig.engine->setSample (sound);
    rig.render (1024, heldNotes (3, 60, 10));
    // Puts the pedal down and the wheel up so that the reset has controller state to clear.
    rig.render (64, { cc (rig.now, 64, 127), bend (rig.now, 16383) });

    rig.engine->reset();
    EXPECT_EQ (rig.engine->activeVoiceCount.load(), 0);
    EXPECT_EQ (rig.engine->activeGrainCount.load(), 0);
    EXPECT_EQ (rig.engine->voiceDisplay[0].note.load(), -1);
    EXPECT_EQ (rig.engine->voiceDisplay[2].serial.load(), 3) << "serials stay for the editor";

    // The sound stays: a new note sounds at once; the pedal is up, the wheel centred.
    rig.log.clear();
    // With the pedal still down the note-off after 100 samples would be held back and the level
    // would stay at 1.
    const auto out = rig.render (4096, { on (0 + rig.now, 60), off (rig.now + 100, 60) });
    EXPECT_EQ (rig.log.size(), 1u);
    EXPECT_GT (peakOf (out), 0.1f);
    EXPECT_LT (levelOf (*rig.engine, 0), 0.95f) << "released: the pedal was reset";
    EXPECT_EQ (rig.engine->voiceDisplay[0].serial.load(), 4) << "the note counter is never reset";
}

TEST (GrainEngineVoices, RenderingNeverAllocates)
{
    const auto first = makeSound (2, 48000, [] (int c, int i) { return std::sin (0.003f * (float) (i + 100 * c)); });
    const auto second = dcSound (0.3f, 20000, 44100.0);
    EngineRig rig;
    rig.params.grains = 400.0f;
    rig.params.length = 100.0f;
    rig.params.spray = 0.5f;
    rig.params.harmony = 0.5f;
    rig.params.reverse = 0.5f;
    rig.params.blur = 0.5f;
    rig.params.width = 1.0f;
    rig.params.scan = 0.7f;
    rig.drainEvents = false; // lets the event queue fill up
    rig.engine->setSample (first);

    // Twenty notes on sixteen voices bring stealing into the measured stretch. The events added
    // below keep the list in ascending order, which the single cursor of the loop relies on.
    std::vector<EngineMidi> midi = heldNotes (20, 40, 400);
    midi.push_back (cc (9000, 64, 127));
    midi.push_back (bend (9100, 3000));
    midi.push_back (cc (9200, 1, 90));
    midi.push_back (off (9300, 45));
    midi.push_back (cc (12000, 123, 0));
    midi.push_back (cc (20000, 120, 0));

    int64_t allocations = 0, frees = 0;
    rig.afterChunk = [&] (int64_t now) {
        // 6016 is the end of the third chunk in its block, so the sound changes in the middle of a
        // block while grains of the old one are playing.
        if (now == 6016)
        {
            AllocationProbe probe;
            // The second sound was built before the loop, so the probe sees only the handover
            // itself.
            rig.engine->setSample (second);
            allocations += probe.allocations();
            frees += probe.frees();
        }
    };

    // The loop calls process directly instead of rig.render, so the probe encloses the engine
    // alone and not the building of output or MIDI buffers.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer blockMidi;
    blockMidi.ensureSize (4096);
    size_t next = 0;
    int mostGrains = 0;
    for (int64_t start = 0; start < 24000; start += 512)
    {
        blockMidi.clear();
        while (next < midi.size() && midi[next].sample < start + 512)
        {
            blockMidi.addEvent (midi[next].message, (int) (midi[next].sample - start));
            ++next;
        }
        block.clear();
        for (int pos = 0; pos < 512; pos += 128)
        {
            juce::AudioBuffer<float> chunk (block.getArrayOfWritePointers(), 2, pos, 128);
            AllocationProbe probe;
            rig.engine->process (chunk, blockMidi, pos, pos + 128 >= 512, rig.params, rig.transport, rig.steps);
            // The counts are read before afterChunk runs. The probe lives until the end of the
            // pass, and the handover adds its own counts there.
            allocations += probe.allocations();
            frees += probe.frees();
            // Since process is called directly, the clock and the callback that render would
            // handle are moved on here by hand.
            rig.now += 128;
            if (rig.afterChunk)
                rig.afterChunk (rig.now);
        }
        mostGrains = std::max (mostGrains, rig.engine->activeGrainCount.load());
    }

    // Shows that the zero counts also hold when no grain is left in the pool.
    EXPECT_EQ (mostGrains, GrainEngine::numGrains) << "the pool filled up";
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}
