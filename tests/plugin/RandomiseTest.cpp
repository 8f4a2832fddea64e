/*
 * Checks the patch and sequence randomisers over many seeds and, for one fixed seed, draw by draw.
 * Each test seeds the calling thread's generator through randomiserGenerator(), runs the
 * processor's randomiser and reads back parameters or steps. The range tests check limits and
 * shares, while the fixed-seed test repeats the same draws from a juce::Random of its own. Adding,
 * dropping or reordering a draw in the processor can therefore break that test even if the ranges
 * still hold.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace pelimor;
using namespace pelimor::test;

using Randomise = WithBuiltInSounds;

namespace
{
// Gives the 0..1 position rather than the plain value, for the parameters whose random range is
// set in that scale, such as grains and attack.
float normalisedValue (PelimorProcessor& processor, const juce::String& id)
{
    return processor.apvts.getParameter (id)->getValue();
}

// The margin of 0.001 absorbs rounding when a value passes through its parameter's range.
bool within (float value, float low, float high)
{
    return value >= low - 1.0e-3f && value <= high + 1.0e-3f;
}

// With 3000 draws the standard error of a 0.5 share is about 0.009, so the tolerance of 0.04 below
// leaves room for some four errors.
constexpr int numSeeds = 3000;
} // namespace

TEST_F (Randomise, PatchValuesStayInTheirRanges)
{
    PelimorProcessor processor;
    std::map<float, int> tunes;
    int windowZero = 0;

    for (int seed = 1; seed <= numSeeds; ++seed)
    {
        // Seeding on every pass lets a failure be repeated from the seed in its trace. The
        // processor itself is reused, so depths not cleared from the previous patch would show in
        // the count of wind targets below.
        randomiserGenerator().setSeed (seed);
        processor.randomisePatch();
        SCOPED_TRACE (seed);

        const auto plain = [&] (const char* id) { return plainValue (processor, id); };
        // Fits draws that are either one fixed value or lie in a range beside it: reverse may be 0
        // or 20..100, and a value of 10 fails.
        const auto either = [&] (const char* id, float single, float low, float high) {
            const float v = plain (id);
            return std::abs (v - single) < 1.0e-3f || within (v, low, high);
        };

        EXPECT_TRUE (within (normalisedValue (processor, "grains"), 0.30f, 0.82f));
        EXPECT_TRUE (within (normalisedValue (processor, "length"), 0.18f, 0.75f));
        EXPECT_TRUE (within (plain ("division"), 4.0f, 9.0f));
        EXPECT_TRUE (within (plain ("window"), 0.0f, 6.0f));
        EXPECT_TRUE (within (plain ("spray"), 0.0f, 8.0f) || within (plain ("spray"), 12.0f, 70.0f));
        EXPECT_TRUE (within (plain ("blur"), 0.0f, 26.0f));
        EXPECT_TRUE (either ("reverse", 0.0f, 20.0f, 100.0f));
        EXPECT_TRUE (within (plain ("width"), 35.0f, 100.0f));
        EXPECT_TRUE (within (plain ("position"), 0.0f, 80.0f));
        EXPECT_TRUE (within (plain ("scan"), -40.0f, 60.0f) || std::abs (std::abs (plain ("scan")) - 100.0f) < 1.0e-3f);
        EXPECT_TRUE (either ("harmony", 0.0f, 10.0f, 55.0f));
        EXPECT_TRUE (within (plain ("chord"), 0.0f, 6.0f));
        EXPECT_TRUE (either ("tone", 0.0f, -50.0f, 28.0f));
        EXPECT_TRUE (within (plain ("warmth"), 0.0f, 55.0f));
        EXPECT_TRUE (either ("echo", 0.0f, 12.0f, 50.0f));
        EXPECT_TRUE (within (plain ("echotime"), 0.0f, 6.0f));
        EXPECT_TRUE (within (plain ("air"), 10.0f, 80.0f));
        EXPECT_TRUE (within (normalisedValue (processor, "attack"), 0.0f, 0.7f));
        EXPECT_TRUE (within (normalisedValue (processor, "release"), 0.25f, 0.85f));
        EXPECT_TRUE (within (plain ("wind"), 20.0f, 80.0f));
        EXPECT_TRUE (within (normalisedValue (processor, "windspeed"), 0.15f, 0.70f));
        EXPECT_TRUE (within (plain ("windshape"), 0.0f, 2.0f));

        // Float keys work here because tune lands on exact whole values; a stray one would add a
        // fifth entry and fail the size check.
        ++tunes[plain ("tune")];
        windowZero += plain ("window") == 0.0f ? 1 : 0;

        int nonZeroDepths = 0;
        for (const char* target : windTargetIds)
        {
            const float depth = plain (("wind_" + juce::String (target)).toRawUTF8());
            if (depth != 0.0f)
            {
                ++nonZeroDepths;
                EXPECT_TRUE (within (std::abs (depth), 8.0f, 40.0f)) << target;
            }
        }
        // Four targets are tried at most, and fewer remain when one is picked twice or a pick is
        // skipped.
        EXPECT_LE (nonZeroDepths, 4);
        EXPECT_EQ (plain ("wind_tune"), 0.0f);
    }

    // 0 half the time, -12 a quarter, +12 and +7 an eighth each.
    ASSERT_EQ (tunes.size(), 4u);
    EXPECT_NEAR (tunes[0.0f] / (double) numSeeds, 0.5, 0.04);
    EXPECT_NEAR (tunes[-12.0f] / (double) numSeeds, 0.25, 0.04);
    EXPECT_NEAR (tunes[12.0f] / (double) numSeeds, 0.125, 0.03);
    EXPECT_NEAR (tunes[7.0f] / (double) numSeeds, 0.125, 0.03);
    // Zero comes from the 45% chance and again from one in seven of the other draws: 0.45 + 0.55 /
    // 7 is about 0.53, well above this floor.
    EXPECT_GE (windowZero / (double) numSeeds, 0.45);
}

TEST_F (Randomise, PatchLeavesTheSettingsItDoesNotInventAlone)
{
    struct Case
    {
        float mode;
        bool rewritesSteps;
    };
    // Mode 1 is the one in which a new patch also rewrites the steps; in the others the sequence
    // has to stay as it was.
    const Case cases[] = { { 0.0f, false }, { 1.0f, true }, { 2.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        PelimorProcessor processor;
        const std::map<juce::String, float> untouched {
            { "sync", 1.0f }, { "intune", 0.0f }, { "output", -13.5f }, { "mode", c.mode }, { "slices", 2.0f },
            { "slicing", 1.0f }, { "steps", 5.0f }, { "steplength", 6.0f },
        };
        for (const auto& [id, value] : untouched)
            setPlain (processor, id, value);
        processor.setSequence ("3:3:33:33 3:3:33:33 3:3:33:33");
        const auto sequence = processor.getSequence();
        processor.setPresetName ("Before the dice");

        randomiserGenerator().setSeed (77);
        processor.randomisePatch();

        for (const auto& [id, value] : untouched)
            EXPECT_EQ (plainValue (processor, id), value) << id;
        EXPECT_EQ (processor.getSequence() != sequence, c.rewritesSteps);
        EXPECT_EQ (processor.getPresetName(), "Before the dice");
        EXPECT_TRUE (processor.undoStack.empty());
    }
}

TEST_F (Randomise, SequenceStepsFollowTheirRules)
{
    for (int slicesIndex = 0; slicesIndex < 3; ++slicesIndex)
    {
        PelimorProcessor processor;
        setPlain (processor, "slices", (float) slicesIndex);
        const int sliceCount = 4 << slicesIndex;
        int rests = 0, drawnSteps = 0;
        std::map<int, int> pitches;

        for (int seed = 1; seed <= numSeeds / 3; ++seed)
        {
            randomiserGenerator().setSeed (seed);
            processor.randomiseSequence();

            for (int i = 0; i < numSteps; ++i)
            {
                const auto& step = processor.steps[i];
                const int slice = step.slice.load(), level = step.level.load(), chance = step.chance.load();
                SCOPED_TRACE (juce::String (seed) + " step " + juce::String (i));

                EXPECT_TRUE (slice == -1 || (slice >= 0 && slice < sliceCount));
                if (i == 0)
                {
                    EXPECT_NE (slice, -1);
                }
                else
                {
                    // Step 0 is never a rest, so it is left out of the share; counting it would
                    // pull the result below 0.16.
                    ++drawnSteps;
                    rests += slice == -1 ? 1 : 0;
                }
                ++pitches[step.pitch.load()];
                if (i % 4 == 0)
                {
                    EXPECT_EQ (level, 100);
                }
                EXPECT_TRUE (level >= 45 && level <= 100 && level % 5 == 0) << level;
                EXPECT_TRUE (chance == 100 || (chance >= 40 && chance <= 90 && chance % 10 == 0)) << chance;
            }
        }

        EXPECT_NEAR (rests / (double) drawnSteps, 0.16, 0.02);
        for (const auto& [pitch, count] : pitches)
            EXPECT_TRUE (pitch == 0 || pitch == 12 || pitch == 7 || pitch == -12 || pitch == 5) << pitch;
        EXPECT_EQ (pitches.size(), 5u);
    }
}

TEST_F (Randomise, FixedSeedGivesTheDrawsInTheirOrder)
{
    constexpr juce::int64 seed = 20240601;

    PelimorProcessor processor;
    setPlain (processor, "mode", 1.0f);
    setPlain (processor, "slices", 1.0f);
    randomiserGenerator().setSeed (seed);
    processor.randomisePatch();

    // The same draws, one by one, from a generator of our own.
    juce::Random r (seed);
    const auto u = [&] { return r.nextFloat(); };
    const auto n = [&] (int k) { return r.nextInt (k); };
    // Each call takes one draw whatever the outcome, so the number of calls counts as much as
    // their results.
    const auto chance = [&] (int p) { return n (100) < p; };

    std::vector<std::pair<juce::String, float>> normalised, plain;
    normalised.emplace_back ("grains", 0.30f + 0.52f * u());
    normalised.emplace_back ("length", 0.18f + 0.57f * u());
    plain.emplace_back ("division", (float) (4 + n (6)));
    // The conditional evaluates one side, so the second draw is taken only when the 45% chance
    // fails. The same pattern below makes the number of draws depend on earlier results.
    plain.emplace_back ("window", chance (45) ? 0.0f : (float) n (7));
    {
        // Both numbers are drawn before the choice. With c = 20 and v = 0.5 the upper range
        // applies: 12 + 29 = 41.
        const int c = n (100);
        const float v = u();
        plain.emplace_back ("spray", c < 20 ? 8.0f * v : 12.0f + 58.0f * v);
    }
    plain.emplace_back ("blur", 26.0f * u());
    plain.emplace_back ("reverse", chance (55) ? 0.0f : 20.0f + 80.0f * u());
    plain.emplace_back ("width", 35.0f + 65.0f * u());
    plain.emplace_back ("position", 80.0f * u());
    {
        // a, then b read as a float or as n(100).
        float scan = 0.0f;
        // Zero costs one draw and any other outcome three: the chance, the choice between range
        // and extreme, then either the place in -40..60 or the sign of 100.
        if (! chance (30))
            scan = n (100) < 70 ? -40.0f + 100.0f * u() : (n (100) < 50 ? 100.0f : -100.0f);
        plain.emplace_back ("scan", scan);
    }
    // Repeated entries set the odds: four zeros in eight make 0.5 and two entries of -12 make
    // 0.25.
    const float tuneTable[] = { 0, 0, 0, 0, -12, 12, -12, 7 };
    plain.emplace_back ("tune", tuneTable[n (8)]);
    plain.emplace_back ("harmony", chance (45) ? 0.0f : 10.0f + 45.0f * u());
    plain.emplace_back ("chord", (float) n (7));
    plain.emplace_back ("tone", chance (30) ? 0.0f : -50.0f + 78.0f * u());
    plain.emplace_back ("warmth", 55.0f * u());
    plain.emplace_back ("echo", chance (50) ? 0.0f : 12.0f + 38.0f * u());
    plain.emplace_back ("echotime", (float) n (7));
    plain.emplace_back ("air", 10.0f + 70.0f * u());
    normalised.emplace_back ("attack", 0.7f * u());
    normalised.emplace_back ("release", 0.25f + 0.6f * u());
    plain.emplace_back ("wind", 20.0f + 60.0f * u());
    normalised.emplace_back ("windspeed", 0.15f + 0.55f * u());
    plain.emplace_back ("windshape", (float) n (3));

    // A map, so that a target picked twice keeps its last depth and targets not picked are still
    // checked for 0.
    std::map<juce::String, float> depths;
    for (const char* target : windTargetIds)
        depths["wind_" + juce::String (target)] = 0.0f;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int k = n (14);
        // Pick 8 is skipped before the sign and depth are drawn, and the attempt isn't repeated.
        // Drawing them first would shift everything that follows.
        if (k == 8)
            continue;
        const float sign = chance (50) ? 1.0f : -1.0f;
        depths["wind_" + juce::String (windTargetIds[k])] = sign * (8.0f + 32.0f * u());
    }
    for (const auto& [id, value] : depths)
        plain.emplace_back (id, value);

    for (const auto& [id, value] : normalised)
    {
        auto* parameter = processor.apvts.getParameter (id);
        EXPECT_FLOAT_EQ (plainValue (processor, id), parameter->convertFrom0to1 (value)) << id;
    }
    for (const auto& [id, value] : plain)
    {
        const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();
        EXPECT_NEAR (plainValue (processor, id), range.snapToLegalValue (value), 1.0e-4f) << id;
    }

    // Sequence mode: the pattern follows, from the same generator.
    const int jumps[] = { 12, 7, -12, 5, 12 };
    for (int i = 0; i < numSteps; ++i)
    {
        SCOPED_TRACE (i);
        // The short circuit matters: step 0 takes no draw for the rest.
        const bool rest = i != 0 && chance (16);
        // A rest takes no slice draw. Eight slices follow from choice 1 set above.
        EXPECT_EQ (processor.steps[i].slice.load(), rest ? -1 : n (8));
        EXPECT_EQ (processor.steps[i].pitch.load(), chance (18) ? jumps[n (5)] : 0);
        EXPECT_EQ (processor.steps[i].level.load(), i % 4 == 0 ? 100 : 45 + 5 * n (12));
        EXPECT_EQ (processor.steps[i].chance.load(), chance (22) ? 40 + 10 * n (6) : 100);
    }

    // Nothing was drawn beyond: the processor's generator and ours are at the same point.
    EXPECT_EQ (randomiserGenerator().nextInt(), r.nextInt());
}

TEST_F (Randomise, EachThreadHasItsOwnGenerator)
{
    randomiserGenerator().setSeed (5);
    juce::int64 otherSeed = 0;
    std::thread other ([&] { otherSeed = randomiserGenerator().getSeed(); });
    other.join();
    EXPECT_NE (otherSeed, 5);
    EXPECT_EQ (randomiserGenerator().getSeed(), 5);

    // Seeded alike, two processors invent the same patch.
    PelimorProcessor a, b;
    randomiserGenerator().setSeed (99);
    a.randomisePatch();
    // Seeded again because the first patch has moved the generator on.
    randomiserGenerator().setSeed (99);
    b.randomisePatch();
    EXPECT_TRUE (stateOf (a) == stateOf (b));
}
