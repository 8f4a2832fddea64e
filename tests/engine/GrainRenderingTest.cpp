/*
 * Plays notes through the engine and compares the audio with values worked out by hand: cubic
 * readings shaped by a window table, flat levels of constant sounds, slopes of ramps. A test sets
 * params and transport, hands over a sound with setSample, then calls render with notes at sample
 * times counted from the rig's start; later calls carry on where the last one ended. The output
 * shows what sounded, and rig.log shows which grains started and with what values. Constant sounds
 * are used often because interpolation and position cannot change them, which leaves the gain to
 * measure.
 */
#include "EngineRig.h"

#include "engine/GrainWindows.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// Cubic through x0 at f = 0 and x1 at f = 1, with slope 0.5 * (x1 - xm1) at x0. The weights of the
// four points add up to 1, so a constant input comes back unchanged for any f.
float catmullRom (float xm1, float x0, float x1, float x2, float f)
{
    return x0
           + f * (0.5f * (x1 - xm1)
                  + f * ((xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) + f * (0.5f * (x2 - xm1) + 1.5f * (x0 - x1))));
}

// The lambda ignores channel and index and draws from one generator, so the values follow the
// order in which makeSound asks for them. They lie from -0.5 to just below 0.5, and the same seed
// with the same sizes gives the same sound again.
SampleData::Ptr noiseSound (int numChannels, int numSamples, double rate, int seed = 42)
{
    juce::Random random (seed);
    return makeSound (numChannels, numSamples, [&random] (int, int) { return random.nextFloat() - 0.5f; }, rate);
}

// The host plays so that a whole-bar tick falls on `sample`: one synced grain there, after the
// attack of a note played at sample 0.
void oneSyncedGrainAt (EngineRig& rig, int64_t sample)
{
    rig.params.sync = true;
    rig.params.divisionBeats = 4.0;
    // At 120 beats a minute and 48 kHz a beat lasts 24000 samples, so for sample 1000 the host
    // starts at -0.0417 beats and passes 0 at sample 1000. The next whole bar comes 96000 samples
    // later, beyond what the tests here render.
    rig.transport = { 120.0, true, -(double) sample * 120.0 / (60.0 * rig.sampleRate) };
}

// The flat part of a centred hard-window grain of a normalised DC sound at full velocity.
const float hardUnit = 0.89f * std::sqrt (0.375f);
} // namespace

// Noise makes a wrong reading position, neighbour or window value visible. The tick at sample 1000
// keeps the grain clear of the note's attack, so that one gain holds for its whole length.
TEST (GrainRendering, CatmullRomReadThroughEachWindow)
{
    float tables[numWindowShapes][windowTableSize];
    float gains[numWindowShapes];
    buildWindowTables (tables, gains);

    const auto sound = noiseSound (1, 44100, 44100.0);
    const float* x = sound->levels[0].getReadPointer (0);
    const int n = sound->levels[0].getNumSamples();

    for (int shape = 0; shape < numWindowShapes; ++shape)
    {
        // At 48 kHz 100 ms is 4800 samples and 5 ms is 240. 0.2 ms would be 9.6 samples, but the
        // grain is expected to last 16.
        for (const auto& [lengthMs, length] : { std::pair { 100.0f, 4800 }, { 5.0f, 240 }, { 0.2f, 16 } })
        {
            SCOPED_TRACE (testing::Message() << "window " << shape << ", " << length << " samples");
            EngineRig rig;
            rig.params = plainParams();
            rig.params.window = shape;
            rig.params.length = lengthMs;
            rig.params.position = 0.25f;
            rig.params.tune = 0.37f; // a fractional rate: 0.9387 source samples per output sample
            oneSyncedGrainAt (rig, 1000);
            rig.engine->setSample (sound);
            const auto out = rig.render (1000 + length + 200, { on (0, 60) });

            ASSERT_EQ (rig.log.size(), 1u);
            EXPECT_FLOAT_EQ (rig.log[0].event.position, 0.25f);

            const double rate = std::pow (2.0, (double) 0.37f / 12.0) * 44100.0 / 48000.0;
            std::vector<float> reference ((size_t) length);
            // The read starts at 0.25 * 44100 = 11025 and moves about 0.94 a sample, so the
            // longest grain ends near 15530. That is far from both ends of the level, and i - 1
            // and i + 2 need no wrapping.
            double p = 0.25 * n;
            float largest = 0.0f;
            for (int j = 0; j < length; ++j)
            {
                const int i = (int) p;
                const float f = (float) (p - i);
                reference[(size_t) j] = catmullRom (x[i - 1], x[i], x[i + 1], x[i + 2], f)
                                        * readWindow (tables[shape], shape, length, j);
                largest = std::max (largest, std::abs (reference[(size_t) j]));
                p += rate;
            }

            // The output is the reference times one constant gain.
            size_t peak = 0;
            // The gain is measured at the loudest reference sample, since dividing by a value near
            // a window's edge or a zero crossing would magnify rounding. The noise's own
            // normalising gain then need not be known.
            for (size_t j = 0; j < reference.size(); ++j)
                if (std::abs (reference[j]) > std::abs (reference[peak]))
                    peak = j;
            const double g = out.getSample (0, 1000 + (int) peak) / reference[peak];
            // Without this a silent output would pass: g and the tolerance below would both be 0,
            // and so would each difference.
            ASSERT_GT (g, 0.1);
            for (int j = 0; j < length; ++j)
                ASSERT_NEAR (out.getSample (0, 1000 + j), g * reference[(size_t) j], 2e-6 * g * largest) << j;
            // The samples just before and just after the grain are exactly 0, which pins both its
            // start and its length.
            EXPECT_EQ (out.getSample (0, 999), 0.0f);
            EXPECT_EQ (out.getSample (0, 1000 + length), 0.0f);
            EXPECT_EQ (out.getSample (1, 1000 + (int) peak), out.getSample (0, 1000 + (int) peak)) << "centred";
        }
    }
}

TEST (GrainRendering, GainFollowsWindowAndOverlap)
{
    // A DC sound of 0.5 is normalised by 0.89 / 0.5; a centred grain then plays at
    // 0.89 * window gain / sqrt (overlap) on its flat part.
    struct Case
    {
        const char* name;
        int window;
        float grains;
        float length;
        bool sync;
        double bpm;
        double division;
        float peakOfWindow;
        double overlap;
    };
    // The overlap is grains per second times length, or length over tick spacing when synced: 500
    // ms over 125 ms is 4, and 3 s over four beats at 90 (2.667 s) is 1.125. 120 a second of 3 s
    // would be 360 and is held at 40. The sparse rows come to 0.01 and count as 1, so a thin cloud
    // is not boosted. The synced rows keep grains at 0.1, which would give 1 if the division were
    // ignored.
    const Case cases[] = {
        { "hard, sparse", 4, 0.1f, 100.0f, false, 120.0, 0.25, 1.0f, 1.0 },
        { "hard, 18 a second of 260 ms", 4, 18.0f, 260.0f, false, 120.0, 0.25, 1.0f, 18.0 * 0.26 },
        { "hard, capped density", 4, 120.0f, 3000.0f, false, 120.0, 0.25, 1.0f, 40.0 },
        { "hard, synced 1/16 at 120", 4, 0.1f, 500.0f, true, 120.0, 0.25, 1.0f, 4.0 },
        { "hard, synced 1/1 at 90", 4, 0.1f, 3000.0f, true, 90.0, 4.0, 1.0f, 1.125 },
        { "soft", 0, 0.1f, 100.0f, false, 120.0, 0.25, 1.0f, 1.0 },
        { "bell", 1, 0.1f, 100.0f, false, 120.0, 0.25, 1.0f, 1.0 },
        { "plateau", 3, 0.1f, 100.0f, false, 120.0, 0.25, 1.0f, 1.0 },
        { "pluck", 5, 0.1f, 100.0f, false, 120.0, 0.25, std::exp (-0.0675f), 1.0 },
        { "swell", 6, 0.1f, 100.0f, false, 120.0, 0.25, std::exp (-0.0675f), 1.0 },
    };
    const float windowGain[] = { 1.0002f, 1.1538f, 1.0609f, 0.7026f, 0.6124f, 1.9219f, 1.9219f };

    const auto sound = dcSound (0.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.window = c.window;
        rig.params.grains = c.grains;
        rig.params.length = c.length;
        rig.params.sync = c.sync;
        rig.params.divisionBeats = c.division;
        rig.transport.bpm = c.bpm;
        rig.engine->setSample (sound);
        // The first grain alone: the next one starts at least 2000 samples later.
        const auto out = rig.render (1600, { on (0, 60, 127) });

        ASSERT_EQ (rig.log.size(), 1u);
        // The first row gives 0.89 * 0.6124 = 0.545. An overlap of 4 halves that to 0.2725.
        const double expected = 0.89 * windowGain[c.window] * c.peakOfWindow / std::sqrt (c.overlap);
        if (c.window == 4 || c.window == 3)
        {
            EXPECT_NEAR (out.getSample (0, 1000), expected, expected * 2e-4) << "on the flat part";
        }
        else
        {
            // The whole grain of 4800 samples for the peak of the curved windows.
            float peak = 0.0f;
            for (int i = 0; i < 1600; ++i)
                peak = std::max (peak, out.getSample (0, i));
            // This call continues the same grain. 1600 + 4000 samples outlast its 4800, and at 0.1
            // grains a second the next one is 480000 samples off, so the peak belongs to one
            // grain.
            const auto rest = rig.render (4000);
            for (int i = 0; i < 4000; ++i)
                peak = std::max (peak, rest.getSample (0, i));
            EXPECT_NEAR (peak, expected, expected * 2e-3);
        }
    }
}

TEST (GrainRendering, ConstantPowerPan)
{
    const auto sound = dcSound (0.5f);
    const double centre = hardUnit;
    int left = 0, right = 0;
    for (int k = 1; k <= 12; ++k)
    {
        // The pan is drawn at random, so one seed would test one place. Twelve seeds give twelve
        // draws, and the tallies checked after the loop make sure that both sides were met.
        const int64_t seed = 1000003 * k + 17;
        SCOPED_TRACE (seed);
        EngineRig rig (48000.0, seed);
        rig.params = plainParams();
        rig.params.width = 1.0f;
        rig.engine->setSample (sound);
        const auto out = rig.render (1200, { on (0, 60, 127) });
        ASSERT_EQ (rig.log.size(), 1u);

        const double l = out.getSample (0, 1000), r = out.getSample (1, 1000);
        EXPECT_NEAR (l * l + r * r, 2.0 * centre * centre, 1e-4) << "the same power wherever it sits";
        // Pan -1 to 1 maps to an angle from 0 to a quarter circle. At pan 0 cosine and sine are
        // both 0.7071, and the factor sqrt (2) brings them back to 1; at pan -1 the left channel
        // would get 1.414 and the right 0. The squares add up to 2 in between as well.
        const double angle = (rig.log[0].event.pan + 1.0) * juce::MathConstants<double>::pi / 4.0;
        EXPECT_NEAR (l, std::cos (angle) * std::sqrt (2.0) * centre, 1e-4);
        EXPECT_NEAR (r, std::sin (angle) * std::sqrt (2.0) * centre, 1e-4);
        (rig.log[0].event.pan < 0.0f ? left : right) += 1;
    }
    EXPECT_GT (left, 0);
    EXPECT_GT (right, 0);

    EngineRig centred;
    centred.params = plainParams();
    centred.engine->setSample (sound);
    const auto out = centred.render (1200, { on (0, 60, 127) });
    EXPECT_EQ (centred.log[0].event.pan, 0.0f);
    EXPECT_NEAR (out.getSample (0, 1000), centre, 1e-6) << "width 0: unity in both channels";
    EXPECT_EQ (out.getSample (0, 1000), out.getSample (1, 1000));
}

TEST (GrainRendering, MonoOutputIsTheAverageOfTheChannels)
{
    const auto sound = noiseSound (2, 48000, 48000.0);
    // Both runs use seed 9, so they draw the same grains and differ in the channel count alone.
    // Wide pan, spray and overlapping grains of two notes put the averaging to work on a full mix,
    // not just on one centred grain.
    auto renderWith = [&] (int channels) {
        EngineRig rig (48000.0, 9);
        rig.numChannels = channels;
        rig.params.grains = 60.0f;
        rig.params.length = 50.0f;
        rig.params.width = 0.8f;
        rig.params.spray = 0.3f;
        rig.engine->setSample (sound);
        return rig.render (6000, { on (0, 60), on (700, 67) });
    };

    const auto stereo = renderWith (2);
    const auto mono = renderWith (1);
    // Two silent outputs would agree as well, so the comparison first needs proof of sound.
    ASSERT_GT (peakOf (stereo), 0.05f);
    for (int i = 0; i < 6000; ++i)
        ASSERT_NEAR (mono.getSample (0, i), 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i)), 1e-6f) << i;

    // A one-channel sound feeds both outputs from the same reading.
    const auto single = noiseSound (1, 48000, 48000.0);
    EngineRig rig;
    rig.params = plainParams();
    rig.engine->setSample (single);
    const auto out = rig.render (2000, { on (0, 60) });
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
}

// A grain may run through many chunks or start and end within one. The same note is rendered in
// chunks of one sample and in the rig's usual ones, and the two outputs are compared without any
// tolerance.
TEST (GrainRendering, GrainsCrossChunkEndsAndEndInTheirChunk)
{
    const auto sound = dcSound (0.5f);
    struct Case
    {
        int start;
        float lengthMs;
        int length;
        int countAfterFirstChunk;
    };
    // Start plus length against 128 gives the count after the first render: 100 + 16 = 116 and 50
    // + 72 = 122 are over by then, while 120 + 16 = 136 and 60 + 72 = 132 reach into the next. A
    // finished grain must leave the count in the chunk where it ends, not one later.
    const Case cases[] = { { 100, 100.0f, 4800, 1 }, { 0, 0.2f, 16, 0 },  { 100, 0.2f, 16, 0 },
                           { 120, 0.2f, 16, 1 },     { 50, 1.5f, 72, 0 }, { 60, 1.5f, 72, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.length << " samples from " << c.start);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.length = c.lengthMs;
        rig.engine->setSample (sound);
        rig.render (128, { on (c.start, 60) });
        EXPECT_EQ (rig.engine->activeGrainCount.load(), c.countAfterFirstChunk);
        // Brings this rig to 6400 samples in all, past the end of the longest grain at 100 + 4800
        // = 4900, for the final count of 0.
        rig.render (128 * 49);

        EngineRig whole;
        whole.params = rig.params;
        // Chunks of one sample leave no room for an offset inside a chunk, which makes this run
        // the reference.
        whole.chunkSize = 1;
        whole.engine->setSample (sound);
        const auto reference = whole.render (128 * 50, { on (c.start, 60) });

        EngineRig chunked;
        chunked.params = rig.params;
        chunked.engine->setSample (sound);
        const auto result = chunked.render (128 * 50, { on (c.start, 60) });

        int sounding = 0;
        for (int i = 0; i < 128 * 50; ++i)
        {
            ASSERT_EQ (result.getSample (0, i), reference.getSample (0, i)) << i;
            // A constant sound has no zero crossings, so the non-zero samples are those of the
            // grain and their number is its length. A gap or an overrun at a chunk's end would
            // change it.
            sounding += result.getSample (0, i) != 0.0f ? 1 : 0;
        }
        EXPECT_EQ (sounding, c.length) << "every sample of the grain, once";
        EXPECT_EQ (firstAbove (result, 0, 0.0f), c.start);
        EXPECT_EQ (rig.engine->activeGrainCount.load(), 0);
    }
}

TEST (GrainRendering, LevelChoiceByPlaybackRate)
{
    struct Case
    {
        int note;
        double soundRate;
        int level;
    };
    // The rate is 2^((note - 60) / 12) * soundRate / 48000. Note 65 gives 1.33 and stays on level
    // 0, 67 gives 1.50 and takes level 1; 77 and 79 (2.67 and 3.00) and 89 and 91 (5.34 and 5.99)
    // enclose the next two changes. Note 110 at 17.96 still reads level 3. The sound's own rate
    // counts too: note 60 of a 192 kHz sound plays at 4 and takes level 2.
    const Case cases[] = {
        { 60, 48000.0, 0 }, { 48, 48000.0, 0 }, { 65, 48000.0, 0 }, { 67, 48000.0, 1 }, { 72, 48000.0, 1 },
        { 77, 48000.0, 1 }, { 79, 48000.0, 2 }, { 84, 48000.0, 2 }, { 89, 48000.0, 2 }, { 91, 48000.0, 3 },
        { 96, 48000.0, 3 }, { 110, 48000.0, 3 }, { 60, 96000.0, 1 }, { 72, 24000.0, 0 }, { 60, 192000.0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << " of a " << c.soundRate << " Hz sound");
        auto sound = dcSound (0.1f, 480000, c.soundRate);
        for (int k = 0; k < SampleData::numLevels; ++k)
            sound->levels[k].applyGain ((float) (k + 1)); // level k holds (k + 1) * 0.1

        EngineRig rig;
        rig.params = plainParams();
        rig.params.length = 20.0f;
        rig.engine->setSample (sound);
        const auto out = rig.render (600, { on (0, c.note, 127) });
        // 8.9 is the normalising gain 0.89 / 0.1 of the sound as first built; the levels were
        // scaled afterwards, which does not change it. A grain from level 2 then comes out at 3
        // units, 3 * 0.545 = 1.635.
        const double unit = 0.1 * 8.9 * std::sqrt (0.375); // level 0's plateau
        EXPECT_NEAR (out.getSample (0, 500) / unit, c.level + 1.0, 1e-3);
    }
}

// A level of half the rate needs half the increment. If note 72 moved to level 1 but kept stepping
// by 2, the ratio checked at the end would be 4 instead of 2.
TEST (GrainRendering, HalfRateLevelReadAtHalfTheIncrement)
{
    // Note 72 at the sound's own rate reads level 1 at one sample per output sample.
    auto sound = dcSound (0.5f, 96000);
    for (int k = 0; k < SampleData::numLevels; ++k)
    {
        auto& level = sound->levels[k];
        for (int i = 0; i < level.getNumSamples(); ++i)
            level.setSample (0, i, 0.5f * (float) i / (float) level.getNumSamples());
    }

    auto slopeOf = [&] (int note) {
        EngineRig rig;
        rig.params = plainParams();
        rig.params.position = 0.25f;
        rig.engine->setSample (sound);
        const auto out = rig.render (2000, { on (0, note) });
        // Both notes share gain and window, so these cancel in the ratio. Samples 200 and 1800 lie
        // on the grain's flat part, which leaves the slope of the ramp alone.
        return ((double) out.getSample (0, 1800) - out.getSample (0, 200)) / 1600.0;
    };
    // Level 0 ramps by 0.5 / 96000 per sample, level 1 by 0.5 / 48000.
    EXPECT_NEAR (slopeOf (72) / slopeOf (60), 2.0, 1e-4);
}

TEST (GrainRendering, ReversedGrainsReadBackwardsAndWrap)
{
    const auto ramp = makeSound (1, 48000, [] (int, int i) { return 0.5f * (float) i / 48000.0f; });
    EngineRig rig;
    rig.params = plainParams();
    rig.params.position = 0.25f;
    rig.params.reverse = 1.0f;
    rig.engine->setSample (ramp);
    const auto out = rig.render (5000, { on (0, 60, 127) });

    ASSERT_EQ (rig.log.size(), 1u);
    EXPECT_TRUE (rig.log[0].event.reversed);
    EXPECT_FLOAT_EQ (rig.log[0].event.position, 0.25f) << "where the read span begins";
    // The ramp peaks at about 0.5 and is normalised like a constant 0.5, so an output value
    // divided by this is the source index being read. At output sample 100 that should be 16700.
    const double perSample = hardUnit / 48000.0;
    const double slope = ((double) out.getSample (0, 4000) - out.getSample (0, 100)) / 3900.0;
    EXPECT_NEAR (slope / perSample, -1.0, 1e-3);
    // It starts at the far end of its span: 12000 + 4800 source samples.
    EXPECT_NEAR (out.getSample (0, 100) / perSample, 12000.0 + 4800.0 - 100.0, 2.0);

    // A span as long as the sound wraps: from the start of the level on to its end.
    const auto shortRamp = makeSound (1, 4800, [] (int, int i) { return 0.5f * (float) i / 4800.0f; });
    // The grain lasts 9600 samples and the sound 4800, so the span covers the sound twice and its
    // far end falls back on index 480. Reading down from there passes the start after 480 samples
    // and again 4800 later, which makes the two upward jumps counted below.
    EngineRig wrapping;
    wrapping.params = plainParams();
    wrapping.params.position = 0.1f;
    wrapping.params.length = 200.0f;
    wrapping.params.reverse = 1.0f;
    wrapping.engine->setSample (shortRamp);
    const auto wrapped = wrapping.render (9600, { on (0, 60, 127) });
    int jumpsUp = 0, stepsDown = 0;
    // The range keeps off the grain's edges, where the window adds slopes of its own. A jump spans
    // nearly the full ramp, about 0.54, so 0.2 tells it from an ordinary step.
    for (int i = 60; i < 9500; ++i)
    {
        const float d = wrapped.getSample (0, i) - wrapped.getSample (0, i - 1);
        jumpsUp += d > 0.2f ? 1 : 0;
        stepsDown += d < 0.0f ? 1 : 0;
    }
    EXPECT_EQ (jumpsUp, 2) << "two passes over the start of the level";
    EXPECT_GT (stepsDown, 9000);
}

// Note 127 tuned up 24 plays at 2^(91 / 12), about 192 source samples per output sample even
// before the bend. On the third half-rate level that is about 24, three times its 8 samples.
// Taking the length off once per step would leave the position outside, so the wrap has to cope
// with several lengths at once.
TEST (GrainRendering, ExtremePitchWrapsInsideTinyLevels)
{
    // 64 samples: the third half-rate level holds 8, and a grain may advance by dozens per sample.
    // Every level is made constant, whatever the decimation does at the ends of so short a sound.
    const auto tiny = dcSound (0.5f, 64);
    for (auto& level : tiny->levels)
        for (int c = 0; c < level.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (level.getWritePointer (c), 0.5f, level.getNumSamples());
    for (const float reverse : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (reverse);
        EngineRig rig;
        rig.params = plainParams();
        rig.params.tune = 24.0f;
        rig.params.harmony = 1.0f;
        rig.params.blur = 1.0f;
        rig.params.reverse = reverse;
        rig.params.grains = 50.0f; // 960 samples apart
        rig.params.length = 10.0f; // 480 samples: grains of a voice never overlap
        rig.engine->setSample (tiny);
        const auto out = rig.render (48000, { bend (0, 16383), on (0, 127, 127), on (0, 120, 127) });
        ASSERT_TRUE (allFinite (out));
        ASSERT_GT (rig.log.size(), 40u);

        // Every reading of a constant sound is the constant, so two voices of single grains
        // never add up to more than two flat grains.
        EXPECT_LE (peakOf (out), 2.0f * hardUnit + 1e-4f);
        // The lower bound shows that grains of both voices sounded together at least once; without
        // it a missing voice would go unnoticed.
        EXPECT_GT (peakOf (out), 1.5f * hardUnit);
    }

    // A lone grain at the very top: every sample of its flat part equal.
    EngineRig lone;
    lone.params = plainParams();
    lone.params.tune = 24.0f;
    lone.params.length = 50.0f;
    lone.engine->setSample (tiny);
    const auto out = lone.render (2400, { bend (0, 16383), on (0, 127, 127) });
    for (int i = 100; i < 2300; ++i)
        ASSERT_NEAR (out.getSample (0, i), hardUnit, 1e-5f) << i;
}

TEST (GrainRendering, DetachedGrainsFadeLinearlyOverEightMilliseconds)
{
    const auto a = dcSound (0.5f);
    const auto b = dcSound (0.25f);
    for (const bool released : { false, true })
    {
        SCOPED_TRACE (released ? "from a released level" : "from full level");
        EngineRig rig;
        rig.params = plainParams();
        rig.params.length = 3000.0f;
        rig.params.release = 100.0f;
        rig.engine->setSample (a);
        rig.render (1024, { on (0, 60, 127) });
        // The note is released as this render begins, and 3584 samples later a release of 100 ms,
        // 4800 samples, is still under way. The fade then has to start from the lowered level and
        // not from 1.
        if (released)
            rig.render (1024 + 128 * 20, { off (1024, 60) });

        const float start = rig.engine->voiceDisplay[0].level.load();
        rig.engine->setSample (b);
        const auto out = rig.render (1024);

        // 8 ms at 48 kHz is 384 samples. The step is a share of the starting level, so a fade from
        // 0.5 takes as long as one from 1, with half the slope.
        const float step = start / 384.0f;
        const float full = hardUnit;
        int sounding = 0;
        for (int j = 0; j < 1024; ++j)
        {
            const float value = out.getSample (0, j);
            if (value != 0.0f)
            {
                ++sounding;
                ASSERT_NEAR (value, full * (start - (float) j * step), 2e-4f) << j;
            }
        }
        // The allowance of 1 covers rounding, which may leave the last step a hair above 0 or
        // bring it there early.
        EXPECT_NEAR (sounding, 384, 1);
        EXPECT_EQ (rig.engine->activeGrainCount.load(), 0);
    }
}

TEST (GrainRendering, SoundSwitches)
{
    // A plays in the left channel only and B in the right, so each can be followed.
    const auto a = stereoDcSound (0.5f, 0.0f);
    const auto b = stereoDcSound (0.0f, 0.5f);
    const auto c = stereoDcSound (0.0f, 0.0f);
    const float full = hardUnit;

    EngineRig rig;
    rig.params = plainParams();
    rig.params.length = 3000.0f;
    rig.engine->setSample (a);
    rig.render (1024, { on (0, 60, 127) });
    // The two references are the test's own pointer and the engine's. The counts below follow when
    // the engine lets go.
    EXPECT_EQ (a->getReferenceCount(), 2);

    rig.engine->setSample (a);
    const auto same = rig.render (128);
    EXPECT_NEAR (same.getSample (0, 127), full, 1e-5f) << "switching to the same sound changes nothing";
    EXPECT_EQ (rig.engine->activeGrainCount.load(), 1);

    rig.engine->setSample (b);
    EXPECT_EQ (a->getReferenceCount(), 2) << "kept while its grains fade";
    // Note times are absolute. 1152 samples have been rendered, so this note falls 10 samples into
    // the new render, and its grain already reads B.
    const auto first = rig.render (128, { on (1024 + 128 + 10, 64, 127) });
    EXPECT_GT (first.getSample (0, 127), 0.0f) << "A fading";
    // A's fade is 127 samples in by now: 1 - 127 / 384 = 0.67 of full level, under the bound of
    // 0.75. A grain left unfaded would fail here.
    EXPECT_LT (first.getSample (0, 127), full * 0.75f);
    EXPECT_GT (first.getSample (1, 127), 0.0f) << "B's new grain";

    // A second switch within 8 ms: A's grains stop at once, B's fade.
    rig.engine->setSample (c);
    // One previous sound is kept at a time, so B takes A's place here. C is silent in both
    // channels, so the right channel holds B's fade alone and the left must be exactly 0.
    EXPECT_EQ (a->getReferenceCount(), 1) << "the engine let go of the sound before last";
    EXPECT_EQ (b->getReferenceCount(), 2);
    const auto second = rig.render (128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (second.getSample (0, i), 0.0f) << i;
    EXPECT_GT (second.getSample (1, 0), second.getSample (1, 127));
    EXPECT_GT (second.getSample (1, 127), 0.0f);

    // B goes at the end of the first chunk in which none of its grains sounds.
    int chunks = 0;
    // The bound of 10 makes a sound that is never let go fail the test instead of hanging it. The
    // grain count has to agree with the reference at each turn: while B is held something still
    // sounds, and once it is gone nothing does.
    while (b->getReferenceCount() == 2 && chunks < 10)
    {
        rig.render (128);
        ++chunks;
        if (b->getReferenceCount() == 2)
            EXPECT_GT (rig.engine->activeGrainCount.load(), 0);
        else
            EXPECT_EQ (rig.engine->activeGrainCount.load(), 0);
    }
    EXPECT_EQ (chunks, 2) << "the switch's chunk and two more: 384 samples";
    EXPECT_EQ (b->getReferenceCount(), 1);
    EXPECT_EQ (c->getReferenceCount(), 2) << "the current sound stays";

    // Switching to no sound fades everything and starts nothing new.
    rig.log.clear();
    // Grains of the silent C still start and are logged, so there is one to fade when the sound is
    // taken away.
    rig.render (2048, { on (rig.now + 5, 67) });
    ASSERT_GT (rig.engine->activeGrainCount.load(), 0);
    rig.engine->setSample (nullptr);
    // 512 samples are more than the 384 of the fade, so within this call the count can reach 0 and
    // C can be released. The note in it gets a voice but no grain.
    rig.render (512, { on (rig.now + 5, 69) });
    EXPECT_EQ (rig.engine->activeGrainCount.load(), 0);
    EXPECT_EQ (c->getReferenceCount(), 1);
    const auto silent = rig.render (4800, { on (rig.now + 5, 71) });
    EXPECT_EQ (peakOf (silent), 0.0f);
    EXPECT_EQ (rig.log.size(), 1u) << "only the grain before the switch";
    EXPECT_GE (rig.engine->activeVoiceCount.load(), 3) << "voices still run";
}

TEST (GrainRendering, ResetLetsGoOfThePreviousSoundOnly)
{
    const auto a = dcSound (0.5f);
    const auto b = dcSound (0.3f);
    EngineRig rig;
    rig.params = plainParams();
    rig.engine->setSample (a);
    rig.render (512, { on (0, 60) });
    rig.engine->setSample (b);
    EXPECT_EQ (a->getReferenceCount(), 2);
    // Preparing again drops the sound that was kept just for its fading grains, without waiting
    // for the fade, and holds on to the current one. Destroying the engine then releases that one
    // too.
    rig.engine->prepare (44100.0);
    EXPECT_EQ (a->getReferenceCount(), 1);
    EXPECT_EQ (b->getReferenceCount(), 2);
    rig.engine.reset();
    EXPECT_EQ (b->getReferenceCount(), 1);
}

TEST (GrainRendering, CatmullRomReadAcrossTheEndOfTheLevel)
{
    // A grain longer than the sound runs through its end: the reading point and the neighbours
    // wrap to the start, forwards and backwards.
    const auto sound = noiseSound (2, 3000, 48000.0, 7);
    const int n = 3000;
    for (const bool reversed : { false, true })
    {
        SCOPED_TRACE (reversed ? "backwards" : "forwards");
        EngineRig rig;
        rig.params = plainParams();
        rig.params.position = 0.9f;
        rig.params.length = 100.0f; // 4800 samples
        rig.params.tune = 0.5f;
        rig.params.reverse = reversed ? 1.0f : 0.0f;
        oneSyncedGrainAt (rig, 1000);
        rig.engine->setSample (sound);
        const auto out = rig.render (1000 + 4800 + 10, { on (0, 60, 127) });
        ASSERT_EQ (rig.log.size(), 1u);

        const double rate = std::pow (2.0, (double) 0.5f / 12.0);
        const double span = 4800 * rate;
        double p = 0.9f * (double) n;
        // Backwards the read starts at the far end of the span. The rate is 1.0293 and the span
        // 4940.6, so 2700 + 4940.6 = 7640.6, less two lengths of 3000, gives 1640.6.
        if (reversed)
            p = p + span - std::floor ((p + span) / n) * n;
        const double increment = reversed ? -rate : rate;

        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (c);
            const float* x = sound->levels[0].getReadPointer (c);
            // C++ keeps the sign of the dividend in %, so k = -1 leaves -1; adding n and taking
            // the remainder again gives 2999. Neighbours before the start thus come from the end.
            const auto at = [x, n] (int k) { return x[((k % n) + n) % n]; };
            std::vector<float> reference;
            double q = p;
            for (int j = 0; j < 4800; ++j)
            {
                const int i = (int) q;
                reference.push_back (catmullRom (at (i - 1), at (i), at (i + 1), at (i + 2), (float) (q - i)));
                q += increment;
                // One correction is enough, because a step of about 1.03 is far shorter than the
                // 3000 samples. Forwards the end is first crossed after some 292 samples.
                q += q >= n ? -n : (q < 0.0 ? n : 0.0);
            }

            // Off the hard window's edges the output is the reference times the grain's gain.
            double product = 0.0, square = 0.0;
            for (int j = 48; j < 4800 - 48; ++j)
            {
                product += out.getSample (c, 1000 + j) * (double) reference[(size_t) j];
                square += (double) reference[(size_t) j] * reference[(size_t) j];
            }
            // This is the gain that fits the output to the reference with the least squared error.
            // Using the whole flat part avoids depending on one sample of the noise.
            const double g = product / square;
            // The noise peaks close to 0.5 but not quite on it, so its normalising gain is only
            // near 0.89 / 0.5. The wide bound around 1.09 still rules out a silent or doubled
            // output, and the loop below makes the close comparison.
            EXPECT_NEAR (g, 0.89 / 0.5 * 0.6124, 0.1);
            for (int j = 48; j < 4800 - 48; ++j)
                ASSERT_NEAR (out.getSample (c, 1000 + j), g * reference[(size_t) j], 1e-5) << j;
        }
    }
}
