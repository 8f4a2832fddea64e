/*
 * Pins the contents of the note tables: their sizes, the rows other code relies on by index, the
 * beat lengths against what the names say, and the chord intervals. Rows are addressed by
 * position, so inserting or reordering one fails here even if every value stays right. The last
 * test covers lookups with an index outside the table.
 */
#include "engine/NoteTables.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace pelimor;

TEST (NoteTables, SizesAndDefaultRows)
{
    EXPECT_EQ (tableSize (divisionTable), 12);
    EXPECT_EQ (tableSize (stepLengthTable), 7);
    EXPECT_EQ (tableSize (echoTimeTable), 7);
    EXPECT_EQ (tableSize (chordTable), 7);

    EXPECT_STREQ (divisionTable[7].name, "1/16");
    EXPECT_DOUBLE_EQ (divisionTable[7].beats, 0.25);
    EXPECT_STREQ (stepLengthTable[3].name, "1/8");
    EXPECT_DOUBLE_EQ (stepLengthTable[3].beats, 0.5);
    EXPECT_STREQ (echoTimeTable[3].name, "1/8.");
    EXPECT_DOUBLE_EQ (echoTimeTable[3].beats, 0.75);
    EXPECT_STREQ (chordTable[0].name, "octaves");
}

TEST (NoteTables, BeatLengthsFollowTheirNames)
{
    // Plain values halve, "T" is two thirds of the plain value, "." one and a half times.
    for (const auto* table : { divisionTable, stepLengthTable, echoTimeTable })
    {
        // The list turns the arrays into pointers and loses their sizes, so the address tells
        // which table it is.
        const int n = table == divisionTable ? 12 : 7;
        for (int i = 0; i < n; ++i)
        {
            const juce::String name (table[i].name);
            // This name has no slash to parse; a bar counts as four beats.
            if (name == "1 bar")
            {
                EXPECT_DOUBLE_EQ (table[i].beats, 4.0);
                continue;
            }
            // The number is read up to the suffix: "1/8." gives 8, so 4 / 8 = 0.5 beats, times 1.5
            // = 0.75.
            const double denominator = name.fromFirstOccurrenceOf ("/", false, false).getDoubleValue();
            double expected = 4.0 / denominator;
            if (name.endsWithChar ('T'))
                expected *= 2.0 / 3.0;
            if (name.endsWithChar ('.'))
                expected *= 1.5;
            EXPECT_DOUBLE_EQ (table[i].beats, expected) << name;
        }
    }
}

TEST (NoteTables, ChordIntervalsKeepOrderAndRepeats)
{
    // Compared position by position, so sorting a row or dropping the second 12 of "octaves"
    // fails.
    const int expected[7][4] = { { 12, -12, 12, 24 }, { 7, 12, -5, 19 }, { 4, 7, 12, 16 }, { 3, 7, 12, 15 },
                                 { 5, 7, 12, 14 },    { 4, 11, 14, 18 }, { 2, 7, 9, 14 } };
    const char* names[7] = { "octaves", "fifths", "major", "minor", "open", "dreamy", "five" };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_STREQ (chordTable[i].name, names[i]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (chordTable[i].intervals[k], expected[i][k]) << names[i];
    }
}

TEST (NoteTables, RowIndicesAreHeldInsideTheTable)
{
    // -5 is held at row 0 and 99 at the last row, 11. Index 7 is just one past the end of a table
    // of 7 rows.
    EXPECT_STREQ (tableRow (divisionTable, -5).name, "1/1");
    EXPECT_STREQ (tableRow (divisionTable, 99).name, "1/64");
    EXPECT_STREQ (tableRow (echoTimeTable, 7).name, "1/2");
}
