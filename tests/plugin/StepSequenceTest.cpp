/*
 * Checks how a step sequence is read from text and written back, with expected values built by
 * hand instead of by the functions under test. Each row of a table is parsed into steps, compared
 * field by field with its own values or the defaults, then written out and read again to show that
 * the result is stable. Further tests pin the exact characters written, the processor's own
 * sequence, and a text far longer than a sequence.
 */
#include "plugin/PelimorProcessor.h"
#include "plugin/StepSequence.h"

#include <gtest/gtest.h>

#include <array>

using namespace pelimor;

namespace
{
using Fields = std::array<int, 4>; // slice, pitch, level, chance

// Loads each field into a plain array, so that a whole step compares with one == and a failure
// prints all four numbers.
Fields fieldsOf (const Step& step)
{
    return { step.slice.load(), step.pitch.load(), step.level.load(), step.chance.load() };
}

Fields defaultStep (int i)
{
    return { i, 0, 100, 100 };
}

juce::String defaultText()
{
    juce::StringArray tokens;
    for (int i = 0; i < numSteps; ++i)
        tokens.add (juce::String (i) + ":0:100:100");
    return tokens.joinIntoString (" ");
}

struct TextCase
{
    const char* label;
    juce::String text;
    std::vector<std::pair<int, Fields>> expected; // steps not listed take their default
};

std::vector<std::pair<int, Fields>> shiftedByOne()
{
    // "a  b c ...": step 1 is the empty token's default, later tokens move one step on.
    std::vector<std::pair<int, Fields>> steps { { 0, { 1, 1, 1, 1 } }, { 1, defaultStep (1) } };
    // Token i - 1 lands on step i: step 2 expects slice 1 and step 15 expects slice 14.
    for (int i = 2; i < numSteps; ++i)
        steps.push_back ({ i, { (i - 1) % 16, 2, 50, 50 } });
    return steps;
}

// The first token ends in a space and each later one begins with one, so only the first gap is
// doubled. With the empty token that makes seventeen, and the last, slice 15, finds no step left.
juce::String doubleSpaceText()
{
    juce::String text = "1:1:1:1 ";
    for (int i = 1; i < numSteps; ++i)
        text << " " << juce::String (i % 16) << ":2:50:50";
    return text;
}

// The odd one out comes last, so reading it into any step would show up as a 9.
juce::String seventeenTokens()
{
    juce::StringArray tokens;
    for (int i = 0; i < 17; ++i)
        tokens.add ("-1:5:20:30");
    tokens.set (16, "9:9:9:9");
    return tokens.joinIntoString (" ");
}

std::vector<std::pair<int, Fields>> allSteps (Fields fields)
{
    std::vector<std::pair<int, Fields>> steps;
    for (int i = 0; i < numSteps; ++i)
        steps.push_back ({ i, fields });
    return steps;
}

// A part missing within a token reads 0, but a missing or empty token leaves its step at the
// default: "3" gives 3:0:0:0 for step 0, while step 1 still becomes 1:0:100:100.
const TextCase textCases[] = {
    { "empty text gives the default", "", {} },
    { "eight tokens set eight steps", "3:1:50:60 4:2:51:61 5:3:52:62 6:4:53:63 7:5:54:64 8:6:55:65 9:7:56:66 10:8:57:67",
      { { 0, { 3, 1, 50, 60 } }, { 1, { 4, 2, 51, 61 } }, { 2, { 5, 3, 52, 62 } }, { 3, { 6, 4, 53, 63 } },
        { 4, { 7, 5, 54, 64 } }, { 5, { 8, 6, 55, 65 } }, { 6, { 9, 7, 56, 66 } }, { 7, { 10, 8, 57, 67 } } } },
    { "every field clamps", "99:-40:150:-5", { { 0, { 15, -12, 100, 0 } } } },
    { "slice below -1 is a rest", "-7:12:0:100", { { 0, { -1, 12, 0, 100 } } } },
    { "a lone number is a silent step", "3", { { 0, { 3, 0, 0, 0 } } } },
    { "a lone large number clamps", "42", { { 0, { 15, 0, 0, 0 } } } },
    { "letters and colons read 0", "a:b:c:d", { { 0, { 0, 0, 0, 0 } } } },
    { "colons only read 0", ":::", { { 0, { 0, 0, 0, 0 } } } },
    { "plus sign, decimals, trailing letters", "+4:3.9:50abc:7", { { 0, { 4, 3, 50, 7 } } } },
    { "parts after the fourth are ignored", "1:2:3:4:5:6", { { 0, { 1, 2, 3, 4 } } } },
    { "leading white space in a part is skipped", "\t2:\t-3:\v10:\n20", { { 0, { 2, -3, 10, 20 } } } },
    { "a tab does not separate tokens", "1:0:100:100\t2:0:100:100", { { 0, { 1, 0, 100, 100 } } } },
    { "huge numbers clamp instead of overflowing", "99999999999999999999999:-99999999999999999999:4294967396:-4294967296",
      { { 0, { 15, -12, 100, 0 } } } },
    { "a leading space gives step 0 its default", " 5:0:0:0", { { 0, defaultStep (0) }, { 1, { 5, 0, 0, 0 } } } },
    { "a trailing space adds an empty token", "5:0:0:0 ", { { 0, { 5, 0, 0, 0 } } } },
    { "two spaces shift the later tokens", doubleSpaceText(), shiftedByOne() },
    { "the seventeenth token changes nothing", seventeenTokens(), allSteps ({ -1, 5, 20, 30 }) },
};

class SequenceText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (SequenceText, SetsEveryStep)
{
    const auto& c = GetParam();
    Step steps[numSteps];
    // No row expects 7:7:7:7 and no default equals it, so a step that the parser leaves untouched
    // fails the comparison.
    for (auto& step : steps)
    {
        step.slice = 7;
        step.pitch = 7;
        step.level = 7;
        step.chance = 7;
    }
    sequenceFromText (steps, c.text);

    for (int i = 0; i < numSteps; ++i)
    {
        Fields expected = defaultStep (i);
        for (const auto& [index, fields] : c.expected)
            if (index == i)
                expected = fields;
        EXPECT_EQ (fieldsOf (steps[i]), expected) << c.label << ", step " << i;
    }

    // Whatever was read writes back as plain integers and reads again unchanged.
    const auto text = sequenceToText (steps);
    // After the first read the values are in range, so "99:-40:150:-5" is written as
    // "15:-12:100:0" and must come back the same.
    Step again[numSteps];
    sequenceFromText (again, text);
    for (int i = 0; i < numSteps; ++i)
        EXPECT_EQ (fieldsOf (again[i]), fieldsOf (steps[i])) << c.label << ", step " << i;
    EXPECT_EQ (sequenceToText (again), text);
}

// Test names may hold no spaces or punctuation, so these are stripped. Two labels must still
// differ afterwards, since the names have to be unique.
INSTANTIATE_TEST_SUITE_P (Texts, SequenceText, ::testing::ValuesIn (textCases),
                          [] (const auto& row) { return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

TEST (SequenceTextForm, PlainIntegersJoinedByColonsAndSpaces)
{
    Step steps[numSteps];
    sequenceFromText (steps, "");
    EXPECT_EQ (sequenceToText (steps), defaultText());

    // Only these four fields leave their defaults, so the neighbouring numbers in the expected
    // text also show that nothing else moved.
    steps[0].slice = -1;
    steps[0].pitch = -12;
    steps[3].level = 0;
    steps[15].chance = 5;
    const auto text = sequenceToText (steps);
    EXPECT_TRUE (text.startsWith ("-1:-12:100:100 1:0:100:100 2:0:100:100 3:0:0:100 "));
    EXPECT_TRUE (text.endsWith (" 15:0:100:5"));
    EXPECT_FALSE (text.containsChar ('+'));
}

TEST (SequenceTextForm, ProcessorStartsWithTheDefaultAndRoundTrips)
{
    PelimorProcessor processor;
    EXPECT_EQ (processor.getSequence(), defaultText());

    // All sixteen steps are given, in range and in the written form, so the text must come back
    // character for character.
    const juce::String pattern = "0:0:100:100 -1:0:100:100 3:7:80:50 2:-5:60:25 1:12:100:100 4:0:0:0 5:1:2:3 6:-1:99:1 "
                                 "7:0:100:100 8:0:100:100 9:0:100:100 10:0:100:100 11:0:100:100 12:0:100:100 13:0:100:100 15:-12:1:100";
    processor.setSequence (pattern);
    EXPECT_EQ (processor.getSequence(), pattern);
    EXPECT_EQ (fieldsOf (processor.steps[2]), (Fields { 3, 7, 80, 50 }));

    processor.setSequence (processor.getSequence());
    EXPECT_EQ (processor.getSequence(), pattern);

    // An empty text resets the steps; it does not leave the earlier pattern in place.
    processor.setSequence ("");
    EXPECT_EQ (processor.getSequence(), defaultText());
}

// Each repeat has eight parts, so both limits are met at once: tokens beyond the sixteenth and
// parts beyond the fourth.
TEST (SequenceTextForm, VeryLongTextsReadOnlySixteenTokens)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "1:2:3:4:5:6:7:8 ";
    Step steps[numSteps];
    sequenceFromText (steps, juce::String (text));
    for (const auto& step : steps)
        EXPECT_EQ (fieldsOf (step), (Fields { 1, 2, 3, 4 }));
}
} // namespace
