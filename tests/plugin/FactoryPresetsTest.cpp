/*
 * Checks what loading a factory preset may change when a user's sound, a running file load or an
 * index outside the bank is involved. Whether keepSound is on and the current sample is the user's
 * decides the path. A kept sound stays, its position is moved into its sounding part in play mode,
 * and the output is matched to the preset's level; otherwise the preset's own sound takes its
 * place. The tests set this up before the load, then compare parameters, the sample pointer,
 * loadGeneration and loading. The helpers read a preset's parameter text and build sounds of
 * extreme level.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace pelimor;
using namespace pelimor::test;

using FactoryPresets = WithBuiltInSounds;

namespace
{
std::map<juce::String, float> tokensOf (const FactoryPreset& preset)
{
    std::map<juce::String, float> values;
    for (const auto& token : juce::StringArray::fromTokens (preset.parameters, " ", ""))
        values[token.upToFirstOccurrenceOf ("=", false, false)] = token.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
    return values;
}

SampleData::Ptr silentSound()
{
    juce::AudioBuffer<float> buffer (2, 44100);
    buffer.clear();
    return SampleData::create (std::move (buffer), 44100.0, "Silence");
}

// Full scale throughout: 50 samples up and 50 down make a period of 100 samples, or 441 Hz, the
// same in both channels.
SampleData::Ptr squareSound()
{
    juce::AudioBuffer<float> buffer (2, 44100);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, (i / 50) % 2 == 0 ? 1.0f : -1.0f);
    return SampleData::create (std::move (buffer), 44100.0, "Square");
}

// Gives -1 for a name not in the bank. loadFactoryPreset ignores that index, but the level test
// also uses the result to index the table, so names there must exist.
int presetIndex (const juce::String& name)
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (name == presets[i].name)
            return (int) i;
    return -1;
}
} // namespace

TEST_F (FactoryPresets, IndicesOutsideTheBankChangeNothing)
{
    PelimorProcessor processor;
    setPlain (processor, "blur", 3.0f);
    processor.setPresetName ("Mine");
    const auto before = stateOf (processor);
    const int generation = processor.loadGeneration.load();

    // The bank has 20 presets, 0 to 19, so -1 and 20 are the nearest indices outside it.
    for (int index : { -1, 20, 21, 1000, std::numeric_limits<int>::min() })
    {
        processor.loadFactoryPreset (index);
        EXPECT_TRUE (stateOf (processor) == before) << index;
        EXPECT_EQ (processor.loadGeneration.load(), generation);
    }
}

TEST_F (FactoryPresets, OperationsOnTheUsersBehalfNotifyTheHostWithoutGestures)
{
    struct Case
    {
        const char* label;
        std::function<void (PelimorProcessor&)> operation;
    };
    const Case cases[] = {
        { "factory preset", [] (PelimorProcessor& p) { p.loadFactoryPreset (3); } },
        { "state restore",
          [] (PelimorProcessor& p) {
              // The state comes from a second processor with a preset loaded, so restoring it has
              // many values to change in the first.
              PelimorProcessor other;
              other.loadFactoryPreset (16);
              restore (p, stateOf (other));
          } },
        { "randomise", [] (PelimorProcessor& p) { p.randomisePatch(); } },
        { "undo",
          [] (PelimorProcessor& p) {
              // The state is pushed before the preset changes it, so that the step back has
              // something to return to.
              p.pushUndo();
              p.loadFactoryPreset (8);
              p.stepHistory (p.undoStack, p.redoStack);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        // Attached before the operation runs, so that it sees all the changes the operation
        // reports.
        HostCounter counter (processor);
        c.operation (processor);
        EXPECT_GT (counter.changes, 10);
        EXPECT_EQ (counter.gestures, 0);
    }
}

TEST_F (FactoryPresets, TuningFollowsThePresetUnlessTheUsersSoundIsKept)
{
    struct Case
    {
        const char* label;
        bool userSound;
        bool keep;
        float intuneBefore;
        float intuneAfter;
    };
    // Slow Orbit does not name intune, so 1 is the default it brings back. The first case has
    // keepSound on as well, yet the tuning is reset, because the setting protects a user's sound
    // and not a built-in one.
    const Case cases[] = {
        { "built-in sound, tuning off", false, true, 0.0f, 1.0f },
        { "user sound replaced, tuning off", true, false, 0.0f, 1.0f },
        { "user sound kept, tuning off", true, true, 0.0f, 0.0f },
        { "user sound kept, tuning on", true, true, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        processor.keepSound = c.keep;
        processor.setCurrentSample (c.userSound ? userSound (0.5) : processor.factorySounds->get (1));
        setPlain (processor, "intune", c.intuneBefore);
        processor.loadFactoryPreset (presetIndex ("Slow Orbit"));
        EXPECT_EQ (plainValue (processor, "intune"), c.intuneAfter);
    }
}

TEST_F (FactoryPresets, KeptSoundTakesThePositionIntoItsSoundingPart)
{
    struct Case
    {
        const char* preset;
        float position;
    };
    const Case cases[] = {
        { "Glass Moons", 65.0f },   // play mode, 30 % of the whole becomes 30 % of the second half
        { "First Light", 56.0f },   // play mode, 12 %
        { "Pulsar", 0.0f },         // sequence mode: as the preset sets it
        { "Asteroid Belt", 0.0f },  // slice mode
        { "Scattered Stars", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        PelimorProcessor processor;
        auto sound = userSound (1.0, "Half");
        // The sounding part runs from 50 % to the end. A play-mode position p becomes 50 + p *
        // 0.5, so 30 gives 65 and 12 gives 56.
        sound->start = 0.5f;
        // keepSound is not set here, so the test relies on a new processor keeping the user's
        // sound.
        processor.setCurrentSample (sound);
        processor.loading = true; // a file load under way goes on
        const int generation = processor.loadGeneration.load();

        processor.loadFactoryPreset (presetIndex (c.preset));
        EXPECT_FLOAT_EQ (plainValue (processor, "position"), c.position);
        EXPECT_EQ (processor.getCurrentSample(), sound);
        // The generation moves on when a preset brings its own sound. Here it must stand still, or
        // the file load under way would no longer be the current one.
        EXPECT_EQ (processor.loadGeneration.load(), generation);
        EXPECT_TRUE (processor.loading.load());
        EXPECT_EQ (processor.getPresetName(), c.preset);
    }
}

TEST_F (FactoryPresets, KeptSoundMatchesTheLevelWithinLimits)
{
    struct Case
    {
        const char* label;
        std::function<SampleData::Ptr()> sound;
        const char* preset;
        int clamp; // +1: the difference is held at 8 dB, -1: at -10 dB, 0: used as it is
    };
    const Case cases[] = {
        { "silent sound, pad", silentSound, "Cathedral of Dust", 1 },
        { "silent sound, loud preset", silentSound, "Pulsar", 1 },
        { "full-scale square", squareSound, "Felt Moon", -1 },
        { "the preset's own audio", [] {
              PelimorProcessor p;
              const auto choir = p.factorySounds->get (FactorySounds::indexOf ("Choir"));
              // Copies the samples, so the new sound does not share the factory sound's buffer.
              juce::AudioBuffer<float> copy (choir->levels[0]);
              auto sound = SampleData::create (std::move (copy), choir->sampleRate, "Choir copy");
              // With the start at 0 the mapping leaves the position at 34, where the preset's own
              // level is measured too.
              sound->start = 0.0f;
              return sound;
          },
          "Event Horizon", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        const auto kept = c.sound();
        processor.setCurrentSample (kept);

        const auto& preset = factoryPresets()[(size_t) presetIndex (c.preset)];
        const auto values = tokensOf (preset);
        const float presetPosition = values.at ("position");
        const float presetOutput = values.at ("output");
        // Positions are in percent and levelAt takes a fraction, hence the factor 0.01.
        const float presetLevel = processor.factorySounds->get (FactorySounds::indexOf (preset.sound))->levelAt (presetPosition * 0.01f);

        processor.loadFactoryPreset (presetIndex (c.preset));
        // Read after the load, because the load may have moved the position and the level must be
        // taken where the sound will play.
        const float keptLevel = kept->levelAt (plainValue (processor, "position") * 0.01f);
        const float difference = presetLevel - keptLevel;

        // Makes sure the case still reaches the limit it is meant for. Otherwise a changed sound
        // or preset could pass without testing it. A difference below 8 in size lies inside both
        // limits.
        if (c.clamp > 0)
        {
            EXPECT_GT (difference, 8.0f);
        }
        else if (c.clamp < 0)
        {
            EXPECT_LT (difference, -10.0f);
        }
        else
        {
            EXPECT_LT (std::abs (difference), 8.0f);
        }

        // The difference is limited first, then the sum. Silence under Cathedral of Dust gives
        // -12.8 + 8 = -4.8, under Pulsar 5.9 + 8 = 13.9 is held at 6, and the square under Felt
        // Moon gives -8 - 10 = -18.
        const float expected = juce::jlimit (-30.0f, 6.0f, presetOutput + juce::jlimit (-10.0f, 8.0f, difference));
        // The tolerance admits a result rounded to a tenth of a decibel.
        EXPECT_NEAR (plainValue (processor, "output"), expected, 0.051f);
        EXPECT_EQ (processor.getCurrentSample(), kept);
    }
}

TEST_F (FactoryPresets, PresetSoundReplacesABuiltInOrUnkeptSound)
{
    struct Case
    {
        const char* label;
        bool keep;
        bool user;
    };
    // The combination left out, keep on with a user's sound, is the one where the sound stays.
    const Case cases[] = { { "keep on, built-in", true, false }, { "keep off, user", false, true }, { "keep off, built-in", false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        processor.keepSound = c.keep;
        // Sound 5 is Glass, so a built-in start also differs from the Felt sound expected below.
        processor.setCurrentSample (c.user ? userSound (0.5) : processor.factorySounds->get (5));
        processor.loading = true;
        const int generation = processor.loadGeneration.load();

        processor.loadFactoryPreset (presetIndex ("Felt Moon"));
        EXPECT_EQ (processor.getCurrentSample(), processor.factorySounds->get (FactorySounds::indexOf ("Felt")));
        // Position and output are Felt Moon's own values, with no mapping and no level matching,
        // as the sound they were made for is in place.
        EXPECT_FLOAT_EQ (plainValue (processor, "position"), 0.5f);
        EXPECT_FLOAT_EQ (plainValue (processor, "output"), -8.0f);
        EXPECT_EQ (processor.loadGeneration.load(), generation + 1);
        // Replacing the sound also ends the load marked as running above.
        EXPECT_FALSE (processor.loading.load());
    }
}
