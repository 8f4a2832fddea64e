/*
 * Checks a set of slow modulators that each hold a phase, a rate, four curve points and an output.
 * Most tests build a wind from a fixed seed, call advance with a number of samples, a speed in Hz
 * and a shape, and then read the public fields, sometimes after setting them by hand. Copies taken
 * before advancing serve as the starting state to compare with. Where prepare is not called, the
 * expected numbers rest on the default rate of 44100 Hz. A wrap of the phase shifts the points
 * along and draws a new last one, which links the seed tests to those on wrapping.
 */
#include "engine/WindModulator.h"

#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;

namespace
{
constexpr int drift = WindModulator::drift;
constexpr int tide = WindModulator::tide;
constexpr int flares = WindModulator::flares;

WindModulator seededWind (juce::int64 seed = 7)
{
    WindModulator wind;
    wind.setRandomSeed (seed);
    return wind;
}

// How far phase a is ahead of phase b, 0 to 1.
double wrappedDifference (double a, double b)
{
    double d = a - b;
    // Taking off the floor also handles negative gaps and whole cycles: 0.1 against 0.9 gives -0.8
    // + 1 = 0.2, and a gap of 145.125 gives 0.125.
    d -= std::floor (d);
    return d;
}

// Distance between two phases on the cycle, 0 to 0.5.
double cyclicDistance (double a, double b)
{
    const double d = wrappedDifference (a, b);
    // The shorter way round counts, so 0.95 and 0.05 are 0.1 apart and not 0.9. Without this, a
    // tiny rounding error across the wrap would look like almost a full cycle.
    return std::min (d, 1.0 - d);
}
} // namespace

TEST (WindModulator, ConstructionDrawsItsOwnCurvesAndStartsSilent)
{
    WindModulator a, b;
    bool differ = false;
    for (int i = 0; i < WindModulator::numModulators; ++i)
    {
        const auto& m = a.modulators[i];
        EXPECT_EQ (m.output, 0.0f);
        EXPECT_GE (m.phase, 0.0);
        EXPECT_LT (m.phase, 1.0);
        EXPECT_GE (m.rate, 0.8);
        EXPECT_LT (m.rate, 1.2);
        for (int p = 0; p < 4; ++p)
        {
            EXPECT_GE (m.points[p], -1.0f);
            EXPECT_LT (m.points[p], 1.0f);
            // One differing point in any modulator is enough. Neither object is seeded here, so
            // equal curves would mean that both use the same random sequence.
            differ = differ || m.points[p] != b.modulators[i].points[p];
        }
    }
    EXPECT_TRUE (differ) << "two winds drew the same curves";
}

TEST (WindModulator, SeedDrawsPointsThenPhaseThenRatePerModulator)
{
    const auto wind = seededWind (1234);
    // The reference must draw in exactly this order: four points, the phase, then the rate.
    // Swapping two draws in the class would give a stored seed a different sound, and the exact
    // comparisons would fail.
    juce::Random reference (1234);
    for (const auto& m : wind.modulators)
    {
        for (float point : m.points)
            EXPECT_EQ (point, reference.nextFloat() * 2.0f - 1.0f);
        EXPECT_EQ (m.phase, reference.nextDouble());
        EXPECT_EQ (m.rate, 0.8 + 0.4 * reference.nextDouble());
    }
}

TEST (WindModulator, SameSeedRepeatsTheRun)
{
    const int shapes[] = { drift, tide, flares };
    for (int shape : shapes)
    {
        auto a = seededWind (99), b = seededWind (99), c = seededWind (100);
        bool differsFromOtherSeed = false;
        // 2000 chunks of 128 at 3 Hz make about 17 cycles, so the points drawn on wraps must
        // repeat as well as those drawn when seeding.
        for (int chunk = 0; chunk < 2000; ++chunk)
        {
            a.advance (128, 3.0f, shape);
            b.advance (128, 3.0f, shape);
            c.advance (128, 3.0f, shape);
            for (int i = 0; i < WindModulator::numModulators; ++i)
            {
                ASSERT_EQ (a.modulators[i].output, b.modulators[i].output) << "shape " << shape;
                differsFromOtherSeed = differsFromOtherSeed || a.modulators[i].output != c.modulators[i].output;
            }
        }
        EXPECT_TRUE (differsFromOtherSeed) << "shape " << shape;
    }
}

TEST (WindModulator, AdvancingByNoSamplesChangesNothing)
{
    const int shapes[] = { drift, tide, flares, 7 };
    for (int shape : shapes)
    {
        auto wind = seededWind();
        // A first real step is needed because the output of a new wind is still 0, while advancing
        // by 0 samples computes the output for the current phase. Only after that step can the
        // second call be expected to change nothing.
        wind.advance (128, 2.0f, shape);
        const auto before = wind;
        wind.advance (0, 2.0f, shape);
        for (int i = 0; i < WindModulator::numModulators; ++i)
        {
            EXPECT_EQ (wind.modulators[i].phase, before.modulators[i].phase) << "shape " << shape;
            EXPECT_EQ (wind.modulators[i].output, before.modulators[i].output) << "shape " << shape;
        }
    }
}

TEST (WindModulator, TideAdvancesEveryPhaseAtTheSpeedWhateverTheChunks)
{
    const int chunkSizes[] = { 1, 37, 128, 44100 };
    for (int chunkSize : chunkSizes)
    {
        auto wind = seededWind();
        const auto start = wind;
        for (int done = 0; done < 44100; done += chunkSize)
            wind.advance (std::min (chunkSize, 44100 - done), 0.25f, tide);

        for (int i = 0; i < WindModulator::numModulators; ++i)
        {
            const auto& m = wind.modulators[i];
            EXPECT_LT (cyclicDistance (m.phase, start.modulators[i].phase + 0.25), 1e-9) << "chunk " << chunkSize;
            // Tide adds a fixed offset of 0.618 cycles per index to the phase. Modulator 1 at
            // phase 0.25 stands at 0.868 cycles, where the sine is about -0.74.
            const float expected = std::sin (((float) i * 0.618f + (float) m.phase) * 6.2831855f);
            EXPECT_NEAR (m.output, expected, 1e-6f);
        }
    }
}

TEST (WindModulator, TideKeepsPhaseDifferencesWhileOtherShapesFollowTheirRates)
{
    auto tideWind = seededWind();
    auto driftWind = seededWind();
    const auto start = seededWind();
    for (int chunk = 0; chunk < 10000; ++chunk)
    {
        tideWind.advance (128, 5.0f, tide);
        driftWind.advance (128, 5.0f, drift);
    }

    // This comes to about 145.1 cycles. For drift it is multiplied by the modulator's own rate,
    // which must stay as drawn through all the wraps; whole cycles drop out in cyclicDistance.
    const double cycles = 10000.0 * 128.0 * 5.0 / 44100.0;
    for (int i = 1; i < WindModulator::numModulators; ++i)
    {
        // Modulator 0 is the reference, which is why the loop starts at 1. Tide ignores the
        // individual rates, so the gaps to it may not move.
        const double startGap = wrappedDifference (start.modulators[i].phase, start.modulators[0].phase);
        const double tideGap = wrappedDifference (tideWind.modulators[i].phase, tideWind.modulators[0].phase);
        EXPECT_LT (cyclicDistance (tideGap, startGap), 1e-9) << i;

        const double expectedDrift = start.modulators[i].phase + cycles * start.modulators[i].rate;
        EXPECT_LT (cyclicDistance (driftWind.modulators[i].phase, expectedDrift), 1e-6) << i;
    }
}

TEST (WindModulator, FlaresGlideTowardsTheNextPointOnEachWrap)
{
    auto wind = seededWind();
    auto& m = wind.modulators[3];
    m.points[0] = 0.1f;
    m.points[1] = -0.5f;
    m.points[2] = 0.8f;
    m.points[3] = 0.3f;
    // The output starts on the value of point 1, as if an earlier glide had ended there.
    m.output = -0.5f;
    m.phase = 0.9999999;

    // 1 sample at 1 Hz wraps the phase: point 1 takes the old point 2.
    wind.advance (1, 1.0f, flares);
    EXPECT_EQ (m.points[0], -0.5f);
    EXPECT_EQ (m.points[1], 0.8f);
    // Point 3 is left unchecked, because it is a fresh random draw after the shift.
    EXPECT_EQ (m.points[2], 0.3f);

    const float afterWrap = m.output;
    // 20 ms at 44100 Hz in uneven chunks, slowly enough not to wrap again.
    const int chunks[] = { 100, 128, 54, 128, 128, 128, 128, 88 };
    for (int n : chunks)
        wind.advance (n, 0.01f, flares);

    // The chunks add up to 882 samples, one time constant, so exp (-1) or about 37 % of the
    // distance remains. Starting from -0.5, for example, that is 0.8 - 1.3 * 0.368, about 0.32. A
    // glide computed per call instead of per sample would miss this value.
    const float expected = 0.8f + (afterWrap - 0.8f) * std::exp (-1.0f);
    EXPECT_NEAR (m.output, expected, 1e-5f);
}

TEST (WindModulator, DriftFollowsTheCurveThroughItsPoints)
{
    // The values fit a Catmull-Rom curve, whose midpoint is (9 * (p1 + p2) - p0 - p3) / 16. The
    // first row gives 8 / 16 = 0.5, the last 20 / 16 = 1.25 before the limit.
    const struct { float p0, p1, p2, p3; double phase; float expected; } cases[] = {
        { 0.0f, 0.0f, 1.0f, 1.0f, 0.5, 0.5f },
        { 0.0f, 0.0f, 1.0f, 1.0f, 0.0, 0.0f },
        { 0.3f, -0.7f, 0.2f, 0.9f, 0.0, -0.7f }, // passes through point 1
        { 0.3f, -0.7f, 0.2f, 0.9f, 0.9999999, 0.2f }, // arrives at point 2
        { -1.0f, 1.0f, 1.0f, -1.0f, 0.5, 1.0f }, // overshoots to 1.25 and is held at 1
    };
    for (const auto& c : cases)
    {
        auto wind = seededWind();
        auto& m = wind.modulators[0];
        m.points[0] = c.p0;
        m.points[1] = c.p1;
        m.points[2] = c.p2;
        m.points[3] = c.p3;
        m.phase = c.phase;
        // Advancing by 0 samples evaluates the curve at the phase set above without moving it, so
        // even 0.9999999 does not wrap.
        wind.advance (0, 1.0f, drift);
        EXPECT_NEAR (m.output, c.expected, 1e-6f) << "phase " << c.phase;
    }
}

TEST (WindModulator, OutputsStayInRangeAndWrapIsSeamless)
{
    const int shapes[] = { drift, tide, flares };
    for (int shape : shapes)
    {
        auto wind = seededWind (5);
        float previous[WindModulator::numModulators] = {};
        float largestStep = 0.0f;
        for (int chunk = 0; chunk < 20000; ++chunk)
        {
            wind.advance (128, 12.0f, shape);
            for (int i = 0; i < WindModulator::numModulators; ++i)
            {
                const float out = wind.modulators[i].output;
                ASSERT_GE (out, -1.0f);
                ASSERT_LE (out, 1.0f);
                // The first chunk has no earlier output to compare with, as previous still holds
                // zeros.
                if (chunk > 0)
                    largestStep = std::max (largestStep, std::abs (out - previous[i]));
                previous[i] = out;
            }
        }
        // At 12 Hz a chunk is under 0.042 cycles; no shape jumps, not even flares (20 ms glide).
        EXPECT_LT (largestStep, 0.6f) << "shape " << shape;
    }
}

TEST (WindModulator, UnknownShapesBehaveAsDrift)
{
    const int shapes[] = { -1, 3, 100 };
    for (int shape : shapes)
    {
        auto reference = seededWind (11), other = seededWind (11);
        for (int chunk = 0; chunk < 500; ++chunk)
        {
            // 500 chunks at 4 Hz cover almost 6 cycles, so the points redrawn on wraps have to
            // agree too.
            reference.advance (128, 4.0f, drift);
            other.advance (128, 4.0f, shape);
        }
        for (int i = 0; i < WindModulator::numModulators; ++i)
            EXPECT_EQ (other.modulators[i].output, reference.modulators[i].output) << "shape " << shape;
    }
}

TEST (WindModulator, UnusableRatesAndSpeedsNeitherHangNorPoison)
{
    const double rates[] = { 0.0, -44100.0, std::nan (""), HUGE_VAL };
    for (double rate : rates)
    {
        auto wind = seededWind();
        wind.prepare (48000.0);
        wind.prepare (rate);
        // The rejected rate must leave the 48000 Hz in place. A zero or NaN taken over would reach
        // the phase through the division by the rate.
        EXPECT_EQ (wind.getSampleRate(), 48000.0) << rate;
        for (int shape = 0; shape < 3; ++shape)
            wind.advance (128, 12.0f, shape);
        for (const auto& m : wind.modulators)
            EXPECT_TRUE (std::isfinite (m.output) && std::isfinite (m.phase));
    }

    // Such speeds ask for more wraps than could ever be looped through one by one, and 3.0e38f
    // overflows a float once multiplied by a rate of 1.2. The phase must still come back into 0 to
    // 1.
    const float speeds[] = { 1.0e30f, HUGE_VALF, 3.0e38f };
    for (float speed : speeds)
    {
        auto wind = seededWind();
        for (int shape = 0; shape < 3; ++shape)
            wind.advance (128, speed, shape);
        for (const auto& m : wind.modulators)
        {
            EXPECT_TRUE (std::isfinite (m.output));
            EXPECT_GE (m.phase, 0.0);
            EXPECT_LT (m.phase, 1.0);
        }
    }
}

TEST (WindModulator, ManyWrapsInOneStepRedrawEveryPoint)
{
    auto wind = seededWind();
    const auto before = wind;
    // The slowest rate, 0.8, still gives 10 * 0.8 = 8 cycles. Four wraps are enough to push out
    // all the old points.
    wind.advance (44100, 10.0f, drift); // at least eight wraps for every rate
    for (int i = 0; i < WindModulator::numModulators; ++i)
        for (int p = 0; p < 4; ++p)
            EXPECT_NE (wind.modulators[i].points[p], before.modulators[i].points[p]);
}

TEST (WindModulator, AdvanceDoesNotAllocate)
{
    auto wind = seededWind();
    test::AllocationProbe probe;
    // About 100 cycles pass here, so the redrawing of points is covered by the probe, as is the
    // change of shape from one call to the next.
    for (int chunk = 0; chunk < 3000; ++chunk)
        wind.advance (128, 12.0f, chunk % 3);
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (probe.frees(), 0);
}
