/*
 * Defines the plugin's parameters with their ranges, defaults and texts. createParameterLayout
 * hands each float parameter a function that writes its value as text and, except for the wind
 * depths, one that reads typed text back. Choice parameters hold an index, and the block
 * processing uses that index to pick a table row, a mode or a slice count, so the order of a list
 * is part of its meaning. The wind depths follow in a group of their own, one for each entry of
 * windTargetIds.
 */
#include "plugin/ParameterLayout.h"

#include "engine/NoteTables.h"

#include <cmath>

namespace pelimor
{
// The index is what fillEngineParams sees: it compares the mode with 2 for "slice" and computes
// the slice count as 4 << index, giving 4, 8 or 16. Reordering a list changes what a stored index
// means.
const juce::StringArray modeChoices { "play", "sequence", "slice" };
const juce::StringArray windowChoices { "soft", "bell", "peak", "plateau", "hard", "pluck", "swell" };
const juce::StringArray windShapeChoices { "drift", "tide", "flares" };
const juce::StringArray slicingChoices { "even", "hits" };
const juce::StringArray sliceChoices { "4", "8", "16" };

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ToText = juce::String (*) (float);
using FromText = float (*) (const juce::String&);

const juce::NormalisableRange<float> percentRange { 0.0f, 100.0f, 0.01f, 1.0f };

// A switch that holds exactly 0 or 1. The framework's switch keeps whatever raw value a host
// sends, and a state restore skips a parameter whose rounded value already matches, so a host
// would go on reading the raw value it sent.
class Switch : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    // Setting the exact value calls this function again, and the comparison ends the recursion. If
    // a host sends 0.7, `on` is true and 1 is written; the nested call then finds 1 and stops.
    void valueChanged (bool on) override
    {
        // The framework keeps getValue and setValue private here but public on the base.
        auto& base = static_cast<juce::AudioProcessorParameter&> (*this);
        const float exact = on ? 1.0f : 0.0f;
        if (base.getValue() != exact)
            base.setValue (exact);
    }
};

// An integer that hosts see stepped: the framework's VST3 wrapper gives a parameter a step count
// only when it reports itself discrete, which its integer parameter does not.
class SteppedInt : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

    bool isDiscrete() const override { return true; }
};

// Keeps the table's row order, so the index of the chosen name is also the index of its row in the
// same table.
template <typename Row, size_t N>
juce::StringArray namesOf (const Row (&table)[N])
{
    juce::StringArray names;
    for (const auto& row : table)
        names.add (row.name);
    return names;
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      ToText toText, FromText fromText)
{
    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
        [toText] (float value, int) { return toText (value); });

    // Without a parser, as for the wind depths, the framework's own text conversion stays in
    // place.
    if (fromText != nullptr)
        attributes = attributes.withValueFromStringFunction (fromText);

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                        attributes);
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float defaultValue, ToText toText, FromText fromText)
{
    layout.add (makeFloat (id, name, range, defaultValue, toText, fromText));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices,
                                                              defaultIndex));
}

// Drops units and words but keeps a minus sign wherever it stands: "-3 st" leaves "-3", and
// "still" leaves an empty string, which parseNumber reads as 0.
juce::String keepNumberCharacters (const juce::String& text)
{
    return text.retainCharacters ("-0123456789.");
}
} // namespace

int windTargetIndex (const juce::String& id)
{
    // Not in windTargetIds, so the loop would miss it. In sync the wind on target 0 moves the
    // division instead of the grain rate.
    if (id == "division")
        return 0;

    for (int i = 0; i < numWindTargets; ++i)
        if (id == windTargetIds[i])
            return i;

    return -1;
}

// Chooses the skew that puts `centre` at position 0.5, since the range maps a value to its linear
// fraction raised to the skew. For 0.5..120 with centre 14 the fraction is 13.5 / 119.5, about
// 0.113, and the skew about 0.318. The centre must lie strictly between start and end, or the
// logarithms give no usable skew.
juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre)
{
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return { start, end, interval, skew };
}

juce::String grainsText (float value)
{
    return juce::String (value, value < 10.0f ? 1 : 0) + " /s";
}

juce::String percentText (float value)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String scanText (float value)
{
    if (std::abs (value) < 0.5f)
        return "still";
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String tuneText (float value)
{
    // The sign is chosen after rounding, so 0.4 reads "0 st" and not "+0 st".
    const int rounded = juce::roundToInt (value);
    return (rounded > 0 ? "+" : "") + juce::String (rounded) + " st";
}

juce::String toneText (float value)
{
    if (std::abs (value) < 1.0f)
        return "open";
    return juce::String (value < 0.0f ? "dark " : "thin ") + juce::String (juce::roundToInt (std::abs (value)));
}

juce::String outputText (float value)
{
    // The same limit below which outputTargetGain returns 0, so "-inf" is shown exactly where the
    // output is silent.
    if (value <= -47.95f)
        return "-inf";
    // A tiny positive level such as 0.03 prints as 0.0 and gets no plus sign.
    return (value > 0.04f ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::String windSpeedText (float value)
{
    return juce::String (value, value < 1.0f ? 2 : 1) + " Hz";
}

juce::String msText (float value)
{
    if (value < 1000.0f)
        return juce::String (juce::roundToInt (value)) + " ms";
    return juce::String (value / 1000.0f, 2) + " s";
}

float parseNumber (const juce::String& text)
{
    return keepNumberCharacters (text).getFloatValue();
}

float timeFromText (const juce::String& text)
{
    const float value = parseNumber (text);
    // "ms" also contains an "s", so it has to be ruled out: "1.5 s" gives 1500, while "300 ms" and
    // a bare "300" both give 300.
    const bool seconds = text.containsIgnoreCase ("s") && ! text.containsIgnoreCase ("ms");
    return seconds ? value * 1000.0f : value;
}

float toneFromText (const juce::String& text)
{
    // The number's own sign is dropped and the direction decided once, from the word or a leading
    // minus: "dark 35" and "-35" both give -35, "thin 20" gives 20, and "open" has no digits and
    // gives 0.
    const float magnitude = std::abs (parseNumber (text));
    const bool dark = text.containsIgnoreCase ("dark") || text.trimStart().startsWithChar ('-');
    return dark ? -magnitude : magnitude;
}

float outputFromText (const juce::String& text)
{
    // Has to come before the number: "-inf" would parse as 0, which is full level at 0 dB. -48 is
    // the bottom of the range, and outputTargetGain makes it silent.
    if (text.containsIgnoreCase ("inf"))
        return -48.0f;
    return parseNumber (text);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    addFloat (layout, "grains", "Grains", centredRange (0.5f, 120.0f, 0.01f, 14.0f), 18.0f, grainsText, parseNumber);
    addChoice (layout, "division", "Grains (sync)", namesOf (divisionTable), 7);
    layout.add (std::make_unique<Switch> (juce::ParameterID { "sync", 1 }, "Sync", false));
    addFloat (layout, "length", "Length", centredRange (5.0f, 3000.0f, 0.1f, 220.0f), 260.0f, msText, timeFromText);
    addChoice (layout, "window", "Grain shape", windowChoices, 0);
    addFloat (layout, "spray", "Spray", percentRange, 22.0f, percentText, parseNumber);
    addFloat (layout, "blur", "Blur", percentRange, 12.0f, percentText, parseNumber);
    addFloat (layout, "reverse", "Reverse", percentRange, 0.0f, percentText, parseNumber);
    addFloat (layout, "width", "Width", percentRange, 55.0f, percentText, parseNumber);
    addFloat (layout, "position", "Position", percentRange, 10.0f, percentText, parseNumber);
    addFloat (layout, "scan", "Scan", { -200.0f, 200.0f, 0.1f, 1.0f }, 15.0f, scanText, parseNumber);
    // The whole-semitone step applies to the set value. modulatedValue snaps that value first but
    // not its result, so the wind can move the tune between semitones.
    addFloat (layout, "tune", "Tune", { -24.0f, 24.0f, 1.0f, 1.0f }, 0.0f, tuneText, parseNumber);
    layout.add (std::make_unique<Switch> (juce::ParameterID { "intune", 1 }, "In tune", true));
    addFloat (layout, "harmony", "Harmony", percentRange, 0.0f, percentText, parseNumber);
    addChoice (layout, "chord", "Harmony notes", namesOf (chordTable), 0);
    addFloat (layout, "tone", "Tone", { -100.0f, 100.0f, 0.1f, 1.0f }, 0.0f, toneText, toneFromText);
    addFloat (layout, "warmth", "Warmth", percentRange, 12.0f, percentText, parseNumber);
    addFloat (layout, "echo", "Echo", percentRange, 0.0f, percentText, parseNumber);
    addChoice (layout, "echotime", "Echo time", namesOf (echoTimeTable), 3);
    addFloat (layout, "air", "Haze", percentRange, 30.0f, percentText, parseNumber);
    addFloat (layout, "attack", "Attack", centredRange (1.0f, 8000.0f, 0.1f, 250.0f), 40.0f, msText, timeFromText);
    addFloat (layout, "release", "Release", centredRange (5.0f, 12000.0f, 0.1f, 700.0f), 600.0f, msText,
              timeFromText);
    // The skew of 2 gives the loud end more of the travel: the middle position is about -9.8 dB,
    // and 0 dB sits at (48 / 54) squared, about 0.79.
    addFloat (layout, "output", "Output", { -48.0f, 6.0f, 0.1f, 2.0f }, 0.0f, outputText, outputFromText);
    addFloat (layout, "wind", "Wind", percentRange, 30.0f, percentText, parseNumber);
    addFloat (layout, "windspeed", "Wind speed", centredRange (0.02f, 12.0f, 0.001f, 0.6f), 0.25f, windSpeedText,
              parseNumber);
    addChoice (layout, "windshape", "Wind shape", windShapeChoices, 0);
    addChoice (layout, "mode", "Mode", modeChoices, 0);
    addChoice (layout, "slices", "Slices", sliceChoices, 1);
    addChoice (layout, "slicing", "Slicing", slicingChoices, 0);
    layout.add (std::make_unique<SteppedInt> (juce::ParameterID { "steps", 1 }, "Steps", 2, 16, 8));
    addChoice (layout, "steplength", "Step length", namesOf (stepLengthTable), 3);

    // The 31 parameters above and the 14 depths make up numParameters, so adding one here means
    // raising that count too.
    auto depths = std::make_unique<juce::AudioProcessorParameterGroup> ("winddepths", "Wind depth", "|");
    for (const char* target : windTargetIds)
    {
        const juce::String id (target);
        // With the default wind of 30 and the mod wheel at 0, a tone depth of 14 shifts the tone
        // by 0.14 * 0.3 = 0.042 of its travel at modulator output 1, which is 8.4 on its -100..100
        // scale.
        const float defaultDepth = id == "position" ? 6.0f : (id == "tone" ? 14.0f : 0.0f);
        depths->addChild (makeFloat ("wind_" + id, "Wind > " + id, { -100.0f, 100.0f, 0.1f, 1.0f }, defaultDepth,
                                     percentText, nullptr));
    }
    layout.add (std::move (depths));

    return layout;
}
} // namespace pelimor
