/*
 * Checks a circular delay line that takes one sample at a time and is read at a fractional
 * distance back from the newest. The tests write short known sequences and compare reads with
 * values worked out by hand. Sizing has to come before writing, because it also empties the line.
 */
#include "engine/DelayLine.h"

#include <gtest/gtest.h>

using namespace pelimor;

TEST (DelayLine, StartsAsOneSilentSample)
{
    DelayLine line;
    EXPECT_EQ (line.capacity(), 1);
    EXPECT_EQ (line.read (0.0f), 0.0f);
    line.write (3.0f);
    EXPECT_EQ (line.read (0.0f), 3.0f);
}

TEST (DelayLine, SizesToTheNextPowerOfTwo)
{
    const struct { int count, capacity; } cases[] = {
        { -5, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 5, 8 }, { 1024, 1024 }, { 1025, 2048 },
        { 180814, 262144 }, // an echo line at 44100 Hz
        { 393604, 524288 }, // an echo line at 96000 Hz
    };
    for (const auto& c : cases)
    {
        DelayLine line;
        line.size (c.count);
        EXPECT_EQ (line.capacity(), c.capacity) << "count " << c.count;
    }
}

TEST (DelayLine, ReadsBackWithLinearInterpolation)
{
    DelayLine line;
    line.size (16);
    // Sixteen writes fill the line exactly, so the sample d back holds 16 - d. A read at 2.25
    // mixes 14 and 13 as 0.75 * 14 + 0.25 * 13 = 13.75.
    for (int i = 1; i <= 16; ++i)
        line.write ((float) i); // the last written is 16

    const struct { float delay, expected; } cases[] = {
        { 0.0f, 16.0f },  { 1.0f, 15.0f },  { 15.0f, 1.0f },   { 2.25f, 13.75f },
        { 0.5f, 15.5f },  { 14.75f, 1.25f }, // between the oldest two
        { 16.0f, 16.0f }, // a full turn wraps onto the newest
        { 15.5f, 8.5f },  // between the oldest and, wrapped, the newest
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (line.read (c.delay), c.expected) << "delay " << c.delay;
}

TEST (DelayLine, ZeroEmptiesButKeepsTheSize)
{
    DelayLine line;
    line.size (8);
    for (int i = 0; i < 5; ++i)
        line.write (1.0f + (float) i);

    line.zero();
    EXPECT_EQ (line.capacity(), 8);
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ (line.read ((float) d), 0.0f);

    line.write (7.0f);
    line.write (8.0f);
    line.write (9.0f);
    EXPECT_EQ (line.read (0.0f), 9.0f);
    EXPECT_EQ (line.read (2.0f), 7.0f);
    // Three samples were written since the emptying, so the fourth one back must be silence and
    // not a leftover.
    EXPECT_EQ (line.read (3.0f), 0.0f);
}

TEST (DelayLine, ResizingEmptiesTheLine)
{
    DelayLine line;
    line.size (4);
    for (int i = 0; i < 4; ++i)
        line.write (5.0f);
    // The same size again: the capacity stays at 4, yet the old samples must go.
    line.size (4);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ (line.read ((float) d), 0.0f);
}
