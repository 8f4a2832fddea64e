/*
 * Holds the expected content of the factory presets as text and checks that loading each one
 * brings the processor to exactly that content. For each entry the test first moves the
 * parameters, the sequence and the sound away from what is expected, then loads the preset by
 * index and compares the result. valuesOf and fullSequence turn the short text of an entry into
 * the full values to compare with, filling in what the entry leaves out. One processor serves all
 * presets, so the move away has to come before each load, or values of the previous preset could
 * hide a setting that was missed.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace pelimor;
using namespace pelimor::test;

using FactoryPresetTable = WithBuiltInSounds;

namespace
{
// One preset as it should be. Its place in the array is also the index given to loadFactoryPreset,
// so the order of the entries is part of what is tested.
struct Expected
{
    const char* name;
    // Compared with the preset table alone; no state of the processor is checked against it.
    const char* category;
    // Must be spelled as in soundNames, since its position there gives the expected factory index.
    // An unknown name would give -1 and fail the check.
    const char* sound;
    // Pairs of id=value with a space between them, in the plain units that plainValue returns
    // rather than the host's 0 to 1 range.
    const char* parameters;
    // Steps in the form slice:pitch:level:chance with a space between them. 4:12:60:60 in Orbit
    // Dance is slice 4, pitch 12, level 60 and chance 60. Steps after the last one written are
    // filled in by fullSequence.
    const char* sequence;
};

// The bank as the instrument ships it, in menu order.
const Expected bank[] = {
    { "First Light", "Pads", "Choir",
      "output=-4.6 grains=18 length=340 spray=34 blur=14 width=70 position=12 scan=12 harmony=14 chord=0 tone=-14 "
      "warmth=22 echo=0 air=42 attack=320 release=1800 wind=45 windspeed=0.18 wind_position=12 wind_tone=26 wind_length=10",
      "" },
    { "Slow Orbit", "Pads", "Strings",
      "output=-5.7 grains=12 length=620 spray=40 blur=18 width=80 position=20 scan=8 tone=-30 warmth=38 air=36 attack=900 "
      "release=2600 wind=50 windspeed=0.12 wind_tone=34 wind_position=10",
      "" },
    { "Glass Moons", "Pads", "Glass",
      "output=-7.2 grains=22 length=420 spray=48 blur=10 width=90 position=30 scan=18 harmony=34 chord=1 tone=0 warmth=8 "
      "echo=18 echotime=5 air=62 attack=500 release=3200 wind=40 windspeed=0.2 wind_harmony=30 wind_position=16",
      "" },
    { "Red Giant", "Pads", "Dusk",
      "output=-5.7 grains=9 length=1100 spray=55 blur=20 width=85 position=15 scan=30 tone=-22 warmth=20 echo=0 air=58 "
      "attack=1400 release=4200 wind=60 windspeed=0.09 wind_tone=30 wind_scan=8",
      "" },
    { "Zero G", "Pads", "Breath",
      "output=-6.6 grains=26 length=180 spray=26 blur=22 width=60 position=8 scan=10 harmony=26 chord=4 tone=-8 warmth=26 "
      "air=48 attack=240 release=1400 wind=45 windspeed=0.4 wind_length=24 wind_blur=18",
      "" },
    { "Cathedral of Dust", "Pads", "Choir",
      "output=-12.8 grains=14 length=900 spray=60 blur=12 reverse=40 width=95 position=45 scan=-14 harmony=30 chord=1 "
      "tone=-10 warmth=14 air=88 attack=1800 release=6000 wind=40 windspeed=0.1 wind_position=20",
      "" },
    { "Felt Moon", "Keys", "Felt",
      "output=-8.0 grains=7 length=520 window=5 spray=8 blur=6 width=45 position=0.5 scan=0 tone=-12 warmth=18 echo=22 "
      "echotime=3 air=34 attack=2 release=700 wind=30 windspeed=0.3 wind_spray=8 wind_tone=12",
      "" },
    { "Ring Harp", "Keys", "Harp",
      "output=-4.6 grains=9 length=360 window=5 spray=10 blur=5 width=65 position=12.55 scan=0 harmony=38 chord=0 tone=0 "
      "warmth=10 echo=34 echotime=2 air=30 attack=2 release=900 wind=30 windspeed=0.5 wind_harmony=20",
      "" },
    { "Comet Bells", "Keys", "Bells",
      "output=-10.9 grains=11 length=300 window=5 spray=10 blur=4 width=75 position=0.5 scan=0 harmony=30 chord=6 tone=10 "
      "warmth=4 echo=38 echotime=3 air=55 attack=2 release=1600 wind=35 windspeed=0.25 wind_harmony=24",
      "" },
    { "Light Years Ago", "Keys", "Felt",
      "output=-8.6 grains=6 length=700 window=6 spray=16 blur=8 reverse=100 width=60 position=0.3 scan=0 tone=-18 "
      "warmth=24 echo=20 echotime=4 air=52 attack=30 release=1500 wind=30 windspeed=0.2 wind_position=3 wind_tone=14",
      "" },
    { "Pulsar", "Sequences", "Drums",
      "output=5.9 mode=1 slices=2 slicing=1 steps=16 steplength=1 grains=24 length=90 window=3 spray=0 blur=0 width=10 "
      "position=0 scan=100 tone=0 warmth=34 echo=8 echotime=3 air=10 attack=1 release=80 wind=25 windspeed=1 windshape=2 "
      "wind_spray=14",
      "0:0:100:100 2:0:60:90 5:0:70:100 2:0:50:60 4:0:100:100 2:0:60:100 7:0:80:70 -1:0:100:100 8:0:100:100 2:12:50:80 "
      "10:0:90:100 2:0:60:60 4:0:100:100 13:0:60:80 7:7:70:60 13:12:50:50" },
    { "Orbit Dance", "Sequences", "Harp",
      "output=2.4 mode=1 slices=2 steps=8 steplength=3 grains=16 length=190 window=5 spray=6 blur=3 width=50 position=1 "
      "scan=0 harmony=12 chord=0 warmth=12 echo=36 echotime=3 air=28 attack=2 release=300 wind=30 windspeed=0.5 "
      "wind_length=20",
      "0:0:100:100 2:0:70:100 5:0:85:100 3:0:60:70 1:0:95:100 6:0:75:100 4:12:60:60 7:0:80:100" },
    { "Clockwork Moons", "Sequences", "Bells",
      "output=-3.1 mode=1 slices=1 steps=12 steplength=1 grains=18 length=120 window=5 spray=4 blur=2 width=80 "
      "position=0.5 scan=0 tone=6 echo=44 echotime=3 air=46 attack=1 release=260 wind=30 windspeed=0.8 windshape=2 "
      "wind_length=26",
      "0:0:100:100 -1:0:100:100 3:0:70:100 1:0:60:80 5:0:80:100 -1:0:100:100 2:12:60:60 6:0:75:100 -1:0:100:100 "
      "4:0:80:100 7:0:60:70 1:12:50:50" },
    { "Night Side", "Sequences", "Strings",
      "output=-0.9 mode=1 slices=1 steps=8 steplength=1 grains=40 length=110 spray=20 blur=8 width=70 position=20 scan=40 "
      "tone=-34 warmth=44 echo=26 echotime=3 air=26 attack=4 release=220 wind=60 windspeed=0.25 windshape=1 wind_tone=40",
      "0:0:100:100 0:0:55:100 2:0:80:100 2:12:60:100 4:0:100:100 4:0:55:80 6:7:80:100 1:0:60:100" },
    { "Asteroid Belt", "Slices", "Drums",
      "output=5.5 mode=2 slices=2 slicing=1 grains=20 length=110 window=3 spray=0 blur=0 width=15 position=0 scan=100 "
      "warmth=30 air=12 attack=1 release=140 wind=0",
      "" },
    { "Scattered Stars", "Slices", "Felt",
      "output=-5.2 mode=2 slices=1 grains=14 length=220 window=5 spray=24 blur=10 reverse=25 width=85 position=1 scan=0 "
      "harmony=30 chord=6 warmth=10 echo=30 echotime=2 air=44 attack=2 release=800 wind=40 windspeed=0.6 wind_spray=20",
      "" },
    { "Solar Flare", "Textures", "Drums",
      "output=1.1 grains=55 length=45 window=4 spray=70 blur=60 reverse=50 width=100 position=30 scan=-60 tone=-20 "
      "warmth=62 echo=30 echotime=1 air=24 attack=20 release=500 wind=80 windspeed=2.2 windshape=2 wind_grains=40 "
      "wind_position=50 wind_tone=34",
      "" },
    { "Meteor Shower", "Textures", "Glass",
      "output=-6.2 grains=90 length=18 window=5 spray=85 blur=30 width=100 position=40 scan=50 harmony=60 chord=5 tone=20 "
      "warmth=10 echo=24 echotime=2 air=60 attack=60 release=1200 wind=70 windspeed=0.7 wind_grains=36 wind_length=30",
      "" },
    { "Event Horizon", "Textures", "Choir",
      "output=-7.9 grains=34 length=240 spray=12 blur=8 width=70 position=34 scan=0 harmony=22 chord=5 tone=-6 warmth=18 "
      "air=66 attack=700 release=3800 wind=50 windspeed=0.07 wind_position=30 wind_tone=16",
      "" },
    { "Radio Telescope", "Textures", "Breath",
      "output=-4.0 grains=8 sync=1 division=8 length=70 window=3 spray=30 blur=26 reverse=30 width=40 position=20 scan=25 "
      "harmony=45 chord=3 tone=38 warmth=80 echo=32 echotime=0 air=20 attack=5 release=260 wind=65 windspeed=1.4 "
      "windshape=2 wind_grains=20 wind_tone=20",
      "" },
};

// The built-in sounds in index order.
const juce::StringArray soundNames { "Choir", "Felt", "Bells", "Strings", "Harp", "Glass", "Drums", "Dusk", "Breath" };

// Maps each id to its number, so "output=-4.6 grains=18" gives output -4.6 and grains 18. If an id
// occurs twice the later value wins, and a token without an equals sign would be stored under its
// whole text with the value 0.
std::map<juce::String, float> valuesOf (const char* parameters)
{
    std::map<juce::String, float> values;
    for (const auto& token : juce::StringArray::fromTokens (parameters, " ", ""))
        values[token.upToFirstOccurrenceOf ("=", false, false)] = token.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
    return values;
}

// The pattern's tokens, then the default step i (slice i, pitch 0, level and chance 100) for the rest.
juce::String fullSequence (const char* pattern)
{
    auto tokens = juce::StringArray::fromTokens (pattern, " ", "");
    // Starts at the first step the pattern does not give. Orbit Dance has 8 tokens, so the first
    // one added is 8:0:100:100. A pattern that already has numSteps tokens gets nothing added.
    for (int i = tokens.size(); i < numSteps; ++i)
        tokens.add (juce::String (i) + ":0:100:100");
    // The result is compared as text with getSequence, so the single spaces and the plain whole
    // numbers matter.
    return tokens.joinIntoString (" ");
}
} // namespace

// Each preset, loaded over a processor moved away from everything it sets, leaves every parameter
// at the bank's value (the wind depths it does not name at 0, the rest at their defaults), its
// sequence, its name and its built-in sound.
TEST_F (FactoryPresetTable, EveryPresetSetsWhatTheBankSays)
{
    const auto& presets = factoryPresets();
    // The loop below reads both tables with one index, so a different count ends the test here
    // before it could read past the end of the presets.
    ASSERT_EQ (presets.size(), std::size (bank));

    PelimorProcessor processor;
    for (int index = 0; index < (int) std::size (bank); ++index)
    {
        const auto& expected = bank[index];
        SCOPED_TRACE (expected.name);
        EXPECT_STREQ (presets[(size_t) index].name, expected.name);
        EXPECT_STREQ (presets[(size_t) index].category, expected.category);
        EXPECT_STREQ (presets[(size_t) index].sound, expected.sound);

        // 1.0 is the top of each parameter's normalised range. A parameter the preset forgets to
        // set stays there and fails the check below, unless the top is also its expected value.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (1.0f);
        // None of the patterns in the bank starts with this step; Pulsar, for example, starts with
        // 0:0:100:100. A sequence left in place would therefore be noticed.
        processor.setSequence ("1:1:1:1");
        // Starts from a sound other than the expected one. Choir has index 0, so its presets start
        // from sound 1, Felt, and the others start from Choir.
        processor.loadFactorySound (soundNames.indexOf (expected.sound) == 0 ? 1 : 0);
        // Read after the sound above is loaded, so that the check at the end counts what the
        // preset load adds and nothing else.
        const int generation = processor.loadGeneration.load();

        processor.loadFactoryPreset (index);

        const auto values = valuesOf (expected.parameters);
        for (auto* parameter : processor.getParameters())
        {
            // The id and the conversion from the normalised range belong to the ranged type. The
            // cast is used without a check, so each parameter of the processor has to be of that
            // type.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto id = ranged->getParameterID();
            const auto named = values.find (id);
            // The bank's value comes first, then 0 for a wind depth, then the default. The
            // underscore in the prefix matters: First Light does not name wind_grains, so 0 is
            // expected, while windshape, which it does not name either, is no depth and is
            // expected at its default.
            float value = 0.0f;
            if (named != values.end())
                value = named->second;
            else if (! id.startsWith ("wind_"))
                value = ranged->convertFrom0to1 (ranged->getDefaultValue());
            // The tolerance allows for rounding on the way through the 0 to 1 range. The bank has
            // at most two decimals, as in position=12.55, so one wrong digit is at least ten times
            // larger than this.
            EXPECT_NEAR (plainValue (processor, id), value, 0.001f) << id;
        }

        EXPECT_EQ (processor.getSequence(), fullSequence (expected.sequence));
        EXPECT_EQ (processor.getPresetName(), expected.name);
        const auto sound = processor.getCurrentSample();
        // Stops the test here, since the next lines read through the pointer.
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->name, expected.sound);
        EXPECT_EQ (sound->factoryIndex, soundNames.indexOf (expected.sound));
        // The current sound must be the very object the factory set holds, not another one with
        // the same name and index.
        EXPECT_EQ (sound, processor.factorySounds->get (soundNames.indexOf (expected.sound)));
        // A preset load raises the generation by exactly one, even though it changes the sound,
        // the sequence and the parameters together.
        EXPECT_EQ (processor.loadGeneration.load(), generation + 1);
        EXPECT_FALSE (processor.loading.load());
    }
}
