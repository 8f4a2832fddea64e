/*
 * Checks the grain windows at three stages: the shape formula itself, the tables and RMS gains
 * built from it, and the per-sample read made for a grain. The tests that read a table call
 * buildWindowTables first, since readWindow works on the finished table it is handed. Shape 4 is
 * read as a ramp counted in samples, while shapes 0 and 2 show the interpolated read.
 */
#include "engine/GrainWindows.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;

TEST (GrainWindows, ValuesAtEdgesAndCentre)
{
    struct Row
    {
        int shape;
        float x;
        float expected;
    };
    // Shapes 5 and 6 mirror each other in time: 0.015 in one and 0.985 in the other both give
    // exp(-0.0675), about 0.935. The indices 7 and -1 lie just outside the shapes 0 to 6 and must
    // yield a flat 1.
    const Row rows[] = {
        { 0, 0.0f, 0.0f },   { 0, 1.0f, 0.0f },     { 0, 0.5f, 1.0f },   { 1, 0.0f, 0.0f },
        { 1, 1.0f, 0.0f },   { 1, 0.5f, 1.0f },     { 2, 0.0f, 0.0f },   { 2, 0.5f, 1.0f },
        { 2, 1.0f, 0.0f },   { 2, 0.25f, 0.5f },    { 3, 0.0f, 0.0f },   { 3, 0.18f, 1.0f },
        { 3, 0.5f, 1.0f },   { 3, 0.82f, 1.0f },    { 3, 1.0f, 0.0f },   { 3, 0.09f, 0.5f },
        { 4, 0.0f, 1.0f },   { 4, 1.0f, 1.0f },     { 5, 0.0f, 0.0f },   { 5, 1.0f, 0.0f },
        { 5, 0.015f, std::exp (-0.0675f) },         { 6, 0.0f, 0.0f },   { 6, 1.0f, 0.0f },
        { 6, 0.985f, std::exp (-0.0675f) },         { 7, 0.3f, 1.0f },   { -1, 0.3f, 1.0f },
    };
    for (const auto& row : rows)
        EXPECT_NEAR (windowShape (row.shape, row.x), row.expected, 2.0e-5f) << row.shape << " at " << row.x;
}

TEST (GrainWindows, BellIsHeldAtZeroNearItsEdges)
{
    for (float x : { 0.0f, 0.001f, 0.999f, 1.0f })
        EXPECT_GE (windowShape (1, x), 0.0f);
    EXPECT_EQ (windowShape (1, 0.0f), 0.0f);
}

TEST (GrainWindows, TablesAndRmsGains)
{
    static float tables[numWindowShapes][windowTableSize];
    float gains[numWindowShapes];
    buildWindowTables (tables, gains);

    // The gain falls as the window's RMS rises. Shape 4, flat at 1, gets 0.6124; the triangle of
    // shape 2 has an RMS near 0.577, and 0.577 times 1.0609 is again about 0.612.
    const float expectedGains[numWindowShapes] = { 1.0002f, 1.1538f, 1.0609f, 0.7026f, 0.6124f, 1.9219f, 1.9219f };
    for (int i = 0; i < numWindowShapes; ++i)
    {
        EXPECT_NEAR (gains[i], expectedGains[i], 0.00006f) << i;
        for (int j : { 0, 1, 1024, 2047, 2048 })
            EXPECT_EQ (tables[i][j], windowShape (i, (float) j * (1.0f / 2048.0f))) << i << " " << j;
    }
}

TEST (GrainWindows, HardGrainsRampOverAtMostFortyEightSamples)
{
    static float tables[numWindowShapes][windowTableSize];
    float gains[numWindowShapes];
    buildWindowTables (tables, gains);

    // 16 samples: r = 8, rising 1/8, 2/8 ... and falling symmetrically.
    for (int n = 0; n < 8; ++n)
    {
        // The ramp starts at 1/r, not at 0, so even the first sample sounds: n = 0 gives 1/8 and n
        // = 7 gives 8/8.
        EXPECT_FLOAT_EQ (readWindow (tables[4], 4, 16, n), (float) (n + 1) / 8.0f);
        EXPECT_FLOAT_EQ (readWindow (tables[4], 4, 16, 15 - n), (float) (n + 1) / 8.0f);
    }
    // 200 samples: r = 48, flat in the middle.
    EXPECT_FLOAT_EQ (readWindow (tables[4], 4, 200, 0), 1.0f / 48.0f);
    EXPECT_FLOAT_EQ (readWindow (tables[4], 4, 200, 47), 1.0f);
    EXPECT_FLOAT_EQ (readWindow (tables[4], 4, 200, 100), 1.0f);
    EXPECT_FLOAT_EQ (readWindow (tables[4], 4, 200, 199), 1.0f / 48.0f);
    // One sample: r is raised to 1.
    EXPECT_FLOAT_EQ (readWindow (tables[4], 4, 1, 0), 1.0f);
}

TEST (GrainWindows, TableReadInterpolatesAndNeverPassesTheEnd)
{
    static float tables[numWindowShapes][windowTableSize];
    float gains[numWindowShapes];
    buildWindowTables (tables, gains);

    // A grain of 4096 samples reads every table point and the midpoints between them.
    EXPECT_FLOAT_EQ (readWindow (tables[2], 2, 4096, 2048), tables[2][1024]);
    // 4096 samples over 2048 table steps advance half a step each, so sample 1 falls midway
    // between points 0 and 1.
    EXPECT_FLOAT_EQ (readWindow (tables[2], 2, 4096, 1), 0.5f * (tables[2][0] + tables[2][1]));

    // The last sample of a short grain stays inside the table (index limited to 2047).
    for (int length : { 1, 2, 3, 7, 100 })
    {
        // Interpolation also needs the entry after the index, so the limit of 2047 makes 2048 the
        // last one touched.
        const float v = readWindow (tables[0], 0, length, length - 1);
        EXPECT_TRUE (std::isfinite (v));
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
    }
}
