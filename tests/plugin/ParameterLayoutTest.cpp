/*
 * Pins down the parameter set as hosts and users meet it: order, ids, names, defaults, ranges,
 * choices, and the conversions between values and text. Tables hold plain values such as
 * milliseconds, and param, textOf and valueOf bridge to the normalised 0 to 1 that JUCE parameters
 * work in. Tests that touch parameters build their own LayoutHost, so a value set in one doesn't
 * reach another. A deliberate change to the layout needs the same change in these tables.
 */
#include "plugin/ParameterLayout.h"
#include "plugin/PelimorProcessor.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;

namespace
{
// A row's place in the table is the parameter's index in the host, so inserting one shifts all
// that follow.
struct ParameterRow
{
    const char* id;
    const char* name;
    float defaultValue; // plain value; the choice index for choices
};

// Host order, names and defaults.
const ParameterRow expectedParameters[] = {
    { "grains", "Grains", 18 },        { "division", "Grains (sync)", 7 }, { "sync", "Sync", 0 },
    { "length", "Length", 260 },       { "window", "Grain shape", 0 },     { "spray", "Spray", 22 },
    { "blur", "Blur", 12 },            { "reverse", "Reverse", 0 },        { "width", "Width", 55 },
    { "position", "Position", 10 },    { "scan", "Scan", 15 },             { "tune", "Tune", 0 },
    { "intune", "In tune", 1 },        { "harmony", "Harmony", 0 },        { "chord", "Harmony notes", 0 },
    { "tone", "Tone", 0 },             { "warmth", "Warmth", 12 },         { "echo", "Echo", 0 },
    { "echotime", "Echo time", 3 },    { "air", "Haze", 30 },              { "attack", "Attack", 40 },
    { "release", "Release", 600 },     { "output", "Output", 0 },          { "wind", "Wind", 30 },
    { "windspeed", "Wind speed", 0.25f }, { "windshape", "Wind shape", 0 }, { "mode", "Mode", 0 },
    { "slices", "Slices", 1 },         { "slicing", "Slicing", 0 },        { "steps", "Steps", 8 },
    { "steplength", "Step length", 3 },
    { "wind_grains", "Wind > grains", 0 },   { "wind_length", "Wind > length", 0 },
    { "wind_spray", "Wind > spray", 0 },     { "wind_blur", "Wind > blur", 0 },
    { "wind_reverse", "Wind > reverse", 0 }, { "wind_width", "Wind > width", 0 },
    { "wind_position", "Wind > position", 6 }, { "wind_scan", "Wind > scan", 0 },
    { "wind_tune", "Wind > tune", 0 },       { "wind_harmony", "Wind > harmony", 0 },
    { "wind_tone", "Wind > tone", 14 },      { "wind_warmth", "Wind > warmth", 0 },
    { "wind_echo", "Wind > echo", 0 },       { "wind_air", "Wind > air", 0 },
};

using test::LayoutHost;

// The id must exist, as a reference can't stand for a missing parameter. EXPECT is used because
// gtest's ASSERT doesn't compile in a function that returns a value.
juce::RangedAudioParameter& param (LayoutHost& host, const char* id)
{
    auto* p = host.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// JUCE snaps the plain value to the parameter's interval before normalising it, so the text is
// that of the nearest legal value, not always of the one passed in.
juce::String textOf (LayoutHost& host, const char* id, float plain)
{
    auto& p = param (host, id);
    return p.getText (p.convertTo0to1 (plain), 64);
}

float valueOf (LayoutHost& host, const char* id, const juce::String& text)
{
    auto& p = param (host, id);
    return p.convertFrom0to1 (p.getValueForText (text));
}
} // namespace

TEST (ParameterLayout, HostOrderNamesDefaultsAndVersionHints)
{
    LayoutHost host;
    const auto& params = host.getParameters();
    // Both size checks are fatal, because the loop below indexes the host's list and the table by
    // the same count.
    ASSERT_EQ (params.size(), numParameters);
    ASSERT_EQ ((int) std::size (expectedParameters), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        const auto& row = expectedParameters[i];
        EXPECT_EQ (p->getParameterID(), row.id) << i;
        EXPECT_EQ (p->getName (100), row.name) << row.id;
        // JUCE's Audio Unit wrapper orders parameters by version hint first, so one odd hint would
        // break the host order there.
        EXPECT_EQ (p->getVersionHint(), 1) << row.id;
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1.0e-4f) << row.id;
    }
}

// Only the grouping is checked here; that the depths come after steplength follows from the order
// table in the test above.
TEST (ParameterLayout, WindDepthsFormOneGroupAfterStepLength)
{
    LayoutHost host;
    const auto& groups = host.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 1);
    EXPECT_EQ (groups[0]->getID(), "winddepths");
    EXPECT_EQ (groups[0]->getName(), "Wind depth");
    const auto depths = groups[0]->getParameters (false);
    ASSERT_EQ (depths.size(), numWindTargets);
    // The order must match windTargetIds, since a target's index there also picks its published
    // position.
    for (int i = 0; i < numWindTargets; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (depths[i])->getParameterID(),
                   "wind_" + juce::String (windTargetIds[i]));
}

TEST (ParameterLayout, RangesAndSkews)
{
    struct Row
    {
        const char* id;
        float start, end, interval, skew;
    };
    // A skew set by a centre is log 0.5 / log ((centre - start) / (end - start)): for grains with
    // centre 14 that is log 0.5 / log (13.5 / 119.5) = 0.3179. The skew of 2 on output puts half
    // travel at -48 + 54 * sqrt 0.5, about -9.8 dB.
    const Row rows[] = {
        { "grains", 0.5f, 120.0f, 0.01f, 0.3179f },   { "length", 5.0f, 3000.0f, 0.1f, 0.2632f },
        { "attack", 1.0f, 8000.0f, 0.1f, 0.1998f },   { "release", 5.0f, 12000.0f, 0.1f, 0.2434f },
        { "windspeed", 0.02f, 12.0f, 0.001f, 0.2289f }, { "spray", 0.0f, 100.0f, 0.01f, 1.0f },
        { "scan", -200.0f, 200.0f, 0.1f, 1.0f },      { "tune", -24.0f, 24.0f, 1.0f, 1.0f },
        { "tone", -100.0f, 100.0f, 0.1f, 1.0f },      { "output", -48.0f, 6.0f, 0.1f, 2.0f },
        { "wind_air", -100.0f, 100.0f, 0.1f, 1.0f },
    };
    LayoutHost host;
    for (const auto& row : rows)
    {
        const auto& range = param (host, row.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.interval) << row.id;
        EXPECT_NEAR (range.skew, row.skew, 0.0001f) << row.id;
        EXPECT_FALSE (range.symmetricSkew) << row.id;
    }

    // The centre of a centred range sits at the middle of the control's travel.
    EXPECT_NEAR (param (host, "grains").convertFrom0to1 (0.5f), 14.0f, 0.01f);
    EXPECT_NEAR (param (host, "release").convertFrom0to1 (0.5f), 700.0f, 0.1f);
}

TEST (ParameterLayout, ChoiceLists)
{
    struct Row
    {
        const char* id;
        juce::StringArray choices;
    };
    // A choice is set by its index, so the order counts as much as the words: steplength 3 means
    // 1/8, and swapping two entries would change what an existing value selects.
    const Row rows[] = {
        { "division", { "1/1", "1/2", "1/2T", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64" } },
        { "steplength", { "1/32", "1/16", "1/8T", "1/8", "1/4", "1/2", "1 bar" } },
        { "echotime", { "1/16", "1/8T", "1/8", "1/8.", "1/4", "1/4.", "1/2" } },
        { "chord", { "octaves", "fifths", "major", "minor", "open", "dreamy", "five" } },
        { "window", { "soft", "bell", "peak", "plateau", "hard", "pluck", "swell" } },
        { "windshape", { "drift", "tide", "flares" } },
        { "mode", { "play", "sequence", "slice" } },
        { "slicing", { "even", "hits" } },
        { "slices", { "4", "8", "16" } },
    };
    LayoutHost host;
    for (const auto& row : rows)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (host, row.id));
        ASSERT_NE (choice, nullptr) << row.id;
        EXPECT_EQ (choice->choices, row.choices) << row.id;
    }
    EXPECT_EQ (modeChoices, (juce::StringArray { "play", "sequence", "slice" }));
    EXPECT_EQ (windowChoices.size(), 7);

    auto* steps = dynamic_cast<juce::AudioParameterInt*> (&param (host, "steps"));
    ASSERT_NE (steps, nullptr);
    EXPECT_EQ (steps->getRange().getStart(), 2);
    EXPECT_EQ (steps->getRange().getEnd(), 16);
}

TEST (ParameterLayout, SwitchesHoldExactlyOnOrOffWhateverTheHostSends)
{
    struct Case
    {
        float sent, held;
    };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.2f, 0.0f }, { 0.49f, 0.0f }, { 0.5f, 1.0f },
                           { 0.51f, 1.0f }, { 0.994193f, 1.0f }, { 1.0f, 1.0f } };
    LayoutHost host;
    for (const char* id : { "sync", "intune" })
    {
        auto& p = param (host, id);
        ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (&p), nullptr) << id;
        for (const auto& c : cases)
        {
            p.setValueNotifyingHost (1.0f - c.held); // from the other side, so that the value changes
            p.setValueNotifyingHost (c.sent);
            // Exact equality matters: 0.49 must not survive as a fraction in the parameter or in
            // the raw value read through apvts.
            EXPECT_EQ (p.getValue(), c.held) << id << " " << c.sent;
            EXPECT_EQ (host.apvts.getRawParameterValue (id)->load(), c.held) << id << " " << c.sent;
        }
    }
}

TEST (ParameterLayout, StepsIsSteppedWithItsTextsAndValues)
{
    LayoutHost host;
    auto& steps = param (host, "steps");
    EXPECT_TRUE (steps.isDiscrete());
    EXPECT_EQ (steps.getNumSteps(), 15);
    // Fifteen values leave 14 gaps, so step k sits at k / 14 and means k + 2.
    for (int k = 0; k <= 14; ++k)
    {
        const float normalised = (float) k / 14.0f;
        EXPECT_EQ (steps.getText (normalised, 16), juce::String (k + 2));
        EXPECT_FLOAT_EQ (steps.getValueForText (juce::String (k + 2)), normalised);
        // Sent 0.3 of a step too high, the value must fall back: for k = 3, 3.3 / 14 would be 5.3
        // steps and is held as 5. At k = 14 the sent value lies above 1 and must end at 16.
        steps.setValueNotifyingHost (normalised + 0.3f / 14.0f);
        EXPECT_EQ (host.apvts.getRawParameterValue ("steps")->load(), (float) (k + 2));
        EXPECT_FLOAT_EQ (steps.getValue(), normalised);
    }
}

TEST (ParameterLayout, ValueToText)
{
    struct Row
    {
        const char* id;
        float value;
        const char* text;
    };
    // Many rows sit next to a switching point. The unit goes by the value before rounding, so
    // 999.6 reads 1000 ms and 1000.0 turns into seconds. Scan reads still at 0.4 but 0 % at 0.5,
    // and tone reads open at -0.9 but dark at -1. Exact halves go to the even number here: 42.5
    // reads 42.
    const Row rows[] = {
        { "length", 999.6f, "1000 ms" }, { "length", 1000.0f, "1.00 s" }, { "length", 2500.0f, "2.50 s" },
        { "length", 260.0f, "260 ms" },  { "grains", 9.96f, "10.0 /s" },  { "grains", 10.0f, "10 /s" },
        { "grains", 14.37f, "14.37 /s" }, { "grains", 18.0f, "18 /s" },   { "grains", 2.5f, "2.5 /s" },
        { "scan", 0.4f, "still" },       { "scan", -0.4f, "still" },      { "scan", 0.5f, "0 %" },
        { "scan", 150.0f, "150 %" },     { "tune", 0.0f, "0 st" },        { "tune", 1.0f, "+1 st" },
        { "tune", -3.0f, "-3 st" },      { "tone", -0.9f, "open" },       { "tone", -1.0f, "dark 1" },
        { "tone", 42.5f, "thin 42" },    { "output", -47.95f, "-inf" },   { "output", -48.0f, "-inf" },
        { "output", -47.9f, "-47.9 dB" }, { "output", 0.04f, "0.0 dB" },  { "output", 3.0f, "+3.0 dB" },
        { "windspeed", 0.25f, "0.25 Hz" }, { "windspeed", 1.0f, "1.0 Hz" }, { "spray", 22.0f, "22 %" },
        { "wind_position", -6.0f, "-6 %" },
    };
    LayoutHost host;
    for (const auto& row : rows)
        EXPECT_EQ (textOf (host, row.id, row.value), row.text) << row.id << " " << row.value;

    // The stepped "tune" parameter shows the functions on values between its steps as well.
    EXPECT_EQ (tuneText (0.4f), "0 st");
    EXPECT_EQ (tuneText (0.6f), "+1 st");
    EXPECT_EQ (toneText (42.5f), "thin 42");
    // The sign goes by the rounded value; 0.04 would otherwise read +0.0 dB.
    EXPECT_EQ (outputText (0.04f), "0.0 dB");
    EXPECT_EQ (percentText (12.5f), "12 %");
}

TEST (ParameterLayout, TextToValue)
{
    struct Row
    {
        const char* id;
        const char* text;
        float value;
    };
    // For times a bare number counts as milliseconds and an s multiplies by 1000, in either case.
    // For tone, dark makes the number negative, while a bare number keeps its own sign. Text
    // without a number gives 0, except that -inf means the bottom of the output range, -48.
    const Row rows[] = {
        { "length", "1.5s", 1500.0f },  { "length", "250ms", 250.0f },   { "length", "2S", 2000.0f },
        { "length", "250", 250.0f },    { "length", "1.5 s", 1500.0f },  { "attack", "2 MS", 2.0f },
        { "tone", "dark 30", -30.0f },  { "tone", " -30", -30.0f },      { "tone", "thin 30", 30.0f },
        { "tone", "30", 30.0f },        { "tone", "DARK 30", -30.0f },   { "output", "-inf", -48.0f },
        { "output", "-INF", -48.0f },   { "output", "-12 dB", -12.0f },  { "grains", "20 /s", 20.0f },
        { "spray", "abc", 0.0f },       { "spray", "33 %", 33.0f },
    };
    LayoutHost host;
    for (const auto& row : rows)
        EXPECT_NEAR (valueOf (host, row.id, row.text), row.value, 0.01f) << row.id << " '" << row.text << "'";
    EXPECT_FLOAT_EQ (timeFromText ("2 MS"), 2.0f);
    // Letters are dropped and the rest is joined up, so 1 and 2.5 become 12.5.
    EXPECT_FLOAT_EQ (parseNumber ("x1y2.5z"), 12.5f);
    EXPECT_FLOAT_EQ (parseNumber (""), 0.0f);
    EXPECT_FLOAT_EQ (toneFromText ("-30"), -30.0f);
}

TEST (ParameterLayout, WindTargetIndex)
{
    struct Row
    {
        const char* id;
        int index;
    };
    // division shares index 0 with grains, since it sets the grain spacing when sync is on. chord
    // has no wind depth, and the match is case sensitive.
    const Row rows[] = { { "grains", 0 }, { "division", 0 }, { "length", 1 }, { "position", 6 },
                         { "air", 13 },   { "chord", -1 },   { "Grains", -1 }, { "", -1 } };
    for (const auto& row : rows)
        EXPECT_EQ (windTargetIndex (row.id), row.index) << row.id;
}

TEST (ParameterLayout, TwoLayoutsAreEqualAndIndependent)
{
    LayoutHost a, b;
    ASSERT_EQ (a.getParameters().size(), b.getParameters().size());
    // Normalised 1 is 100 %, far from spray's default of 22, so a parameter shared between the
    // layouts would show up in b.
    param (a, "spray").setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (param (b, "spray").getValue(), param (b, "spray").getDefaultValue());
}
