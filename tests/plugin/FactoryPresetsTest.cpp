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

float defaultOf (PelimorProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

float snapped (PelimorProcessor& processor, const juce::String& id, float value)
{
    return processor.apvts.getParameter (id)->getNormalisableRange().snapToLegalValue (value);
}

juce::StringArray parameterIds (PelimorProcessor& processor)
{
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
    return ids;
}

SampleData::Ptr silentSound()
{
    juce::AudioBuffer<float> buffer (2, 44100);
    buffer.clear();
    return SampleData::create (std::move (buffer), 44100.0, "Silence");
}

SampleData::Ptr squareSound()
{
    juce::AudioBuffer<float> buffer (2, 44100);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, (i / 50) % 2 == 0 ? 1.0f : -1.0f);
    return SampleData::create (std::move (buffer), 44100.0, "Square");
}

int presetIndex (const juce::String& name)
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (name == presets[i].name)
            return (int) i;
    return -1;
}
} // namespace

TEST_F (FactoryPresets, BankHasTwentyPresetsInMenuOrder)
{
    const auto& presets = factoryPresets();
    ASSERT_EQ (presets.size(), 20u);

    const juce::StringArray categories { "Pads", "Keys", "Sequences", "Slices", "Textures" };
    const int perCategory[] = { 6, 4, 4, 2, 4 };
    int counts[5] = {};
    int lastCategory = 0;
    juce::StringArray names;

    for (const auto& preset : presets)
    {
        const int category = categories.indexOf (preset.category);
        ASSERT_GE (category, lastCategory) << preset.name;
        lastCategory = category;
        ++counts[category];
        EXPECT_GE (FactorySounds::indexOf (preset.sound), 0) << preset.name;
        EXPECT_FALSE (names.contains (preset.name)) << preset.name;
        names.add (preset.name);
        EXPECT_EQ (juce::String (preset.sequence).isNotEmpty(), juce::String (preset.category) == "Sequences")
            << preset.name;
    }

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (counts[i], perCategory[i]) << categories[i];

    EXPECT_STREQ (presets[0].name, "First Light");
    EXPECT_STREQ (presets[0].sound, "Choir");
    EXPECT_STREQ (presets[10].name, "Pulsar");
    EXPECT_STREQ (presets[14].name, "Asteroid Belt");
    EXPECT_STREQ (presets[19].name, "Radio Telescope");
    EXPECT_STREQ (presets[19].sound, "Breath");
}

TEST_F (FactoryPresets, EveryPresetSetsAllParametersItsSequenceNameAndSound)
{
    const auto& presets = factoryPresets();
    PelimorProcessor processor;
    const auto ids = parameterIds (processor);
    ASSERT_EQ (ids.size(), numParameters);

    for (int index = 0; index < (int) presets.size(); ++index)
    {
        const auto& preset = presets[(size_t) index];
        SCOPED_TRACE (preset.name);

        // Move everything away first, so that each value set by the preset shows.
        for (const auto& id : ids)
            setPlain (processor, id, processor.apvts.getParameter (id)->getNormalisableRange().end);
        processor.setSequence ("1:1:1:1");
        processor.loadFactorySound (FactorySounds::indexOf (preset.sound) == 0 ? 1 : 0);
        const int generation = processor.loadGeneration.load();

        processor.loadFactoryPreset (index);

        const auto values = tokensOf (preset);
        for (const auto& [id, value] : values)
            EXPECT_TRUE (ids.contains (id)) << id << " names no parameter";

        for (const auto& id : ids)
        {
            const auto named = values.find (id);
            float expected = 0.0f;
            if (named != values.end())
                expected = snapped (processor, id, named->second);
            else if (! id.startsWith ("wind_"))
                expected = defaultOf (processor, id);
            EXPECT_FLOAT_EQ (plainValue (processor, id), expected) << id;
        }

        PelimorProcessor reference;
        reference.setSequence (preset.sequence);
        EXPECT_EQ (processor.getSequence(), reference.getSequence());
        EXPECT_EQ (processor.getPresetName(), preset.name);
        EXPECT_EQ (processor.getCurrentSample(), processor.factorySounds->get (FactorySounds::indexOf (preset.sound)));
        EXPECT_EQ (processor.loadGeneration.load(), generation + 1);
        EXPECT_FALSE (processor.loading.load());
    }
}

TEST_F (FactoryPresets, WindDepthsThatAPresetDoesNotNameAreZero)
{
    PelimorProcessor processor;
    processor.loadFactoryPreset (presetIndex ("First Light"));

    const std::map<juce::String, float> named { { "wind_position", 12.0f }, { "wind_tone", 26.0f }, { "wind_length", 10.0f } };
    for (const char* target : windTargetIds)
    {
        const auto id = "wind_" + juce::String (target);
        const auto found = named.find (id);
        EXPECT_FLOAT_EQ (plainValue (processor, id), found == named.end() ? 0.0f : found->second) << id;
    }

    processor.loadFactoryPreset (presetIndex ("Asteroid Belt"));
    for (const char* target : windTargetIds)
        EXPECT_EQ (plainValue (processor, "wind_" + juce::String (target)), 0.0f) << target;
    EXPECT_EQ (plainValue (processor, "wind"), 0.0f);
}

TEST_F (FactoryPresets, IndicesOutsideTheBankChangeNothing)
{
    PelimorProcessor processor;
    setPlain (processor, "blur", 3.0f);
    processor.setPresetName ("Mine");
    const auto before = stateOf (processor);
    const int generation = processor.loadGeneration.load();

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
              PelimorProcessor other;
              other.loadFactoryPreset (16);
              restore (p, stateOf (other));
          } },
        { "randomise", [] (PelimorProcessor& p) { p.randomisePatch(); } },
        { "undo",
          [] (PelimorProcessor& p) {
              p.pushUndo();
              p.loadFactoryPreset (8);
              p.stepHistory (p.undoStack, p.redoStack);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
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

TEST_F (FactoryPresets, ShortSequencesFillTheRestWithDefaultSteps)
{
    PelimorProcessor processor;
    processor.setSequence ("5:5:5:5 5:5:5:5 5:5:5:5 5:5:5:5 5:5:5:5 5:5:5:5 5:5:5:5 5:5:5:5 5:5:5:5 5:5:5:5 5:5:5:5");
    processor.loadFactoryPreset (presetIndex ("Orbit Dance"));
    EXPECT_EQ (processor.getSequence(),
               "0:0:100:100 2:0:70:100 5:0:85:100 3:0:60:70 1:0:95:100 6:0:75:100 4:12:60:60 7:0:80:100 "
               "8:0:100:100 9:0:100:100 10:0:100:100 11:0:100:100 12:0:100:100 13:0:100:100 14:0:100:100 15:0:100:100");

    processor.loadFactoryPreset (presetIndex ("Red Giant"));
    PelimorProcessor reference;
    reference.setSequence ({});
    EXPECT_EQ (processor.getSequence(), reference.getSequence());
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
        sound->start = 0.5f;
        processor.setCurrentSample (sound);
        processor.loading = true; // a file load under way goes on
        const int generation = processor.loadGeneration.load();

        processor.loadFactoryPreset (presetIndex (c.preset));
        EXPECT_FLOAT_EQ (plainValue (processor, "position"), c.position);
        EXPECT_EQ (processor.getCurrentSample(), sound);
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
              juce::AudioBuffer<float> copy (choir->levels[0]);
              auto sound = SampleData::create (std::move (copy), choir->sampleRate, "Choir copy");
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
        const float presetLevel = processor.factorySounds->get (FactorySounds::indexOf (preset.sound))->levelAt (presetPosition * 0.01f);

        processor.loadFactoryPreset (presetIndex (c.preset));
        const float keptLevel = kept->levelAt (plainValue (processor, "position") * 0.01f);
        const float difference = presetLevel - keptLevel;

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

        const float expected = juce::jlimit (-30.0f, 6.0f, presetOutput + juce::jlimit (-10.0f, 8.0f, difference));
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
    const Case cases[] = { { "keep on, built-in", true, false }, { "keep off, user", false, true }, { "keep off, built-in", false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        processor.keepSound = c.keep;
        processor.setCurrentSample (c.user ? userSound (0.5) : processor.factorySounds->get (5));
        processor.loading = true;
        const int generation = processor.loadGeneration.load();

        processor.loadFactoryPreset (presetIndex ("Felt Moon"));
        EXPECT_EQ (processor.getCurrentSample(), processor.factorySounds->get (FactorySounds::indexOf ("Felt")));
        EXPECT_FLOAT_EQ (plainValue (processor, "position"), 0.5f);
        EXPECT_FLOAT_EQ (plainValue (processor, "output"), -8.0f);
        EXPECT_EQ (processor.loadGeneration.load(), generation + 1);
        EXPECT_FALSE (processor.loading.load());
    }
}
