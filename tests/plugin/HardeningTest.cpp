/*
 * Pushes the processor to the edges of what a host may send and checks that the output stays
 * finite and within full scale. Each case builds a new harness, prepares it and renders a chord,
 * so no case inherits another's state. The sample rate test also demands sound in the second half
 * and no heap traffic while rendering.
 */
#include "support/AllocationProbe.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pelimor;
using test::ProcessorHarness;

namespace
{
// The three notes start together; the sample counts from the harness's first render, not from the
// next one.
std::vector<test::TimedMidi> chordAt (int64_t sample)
{
    return { test::noteOn (sample, 48), test::noteOn (sample, 60), test::noteOn (sample, 67) };
}
} // namespace

TEST (Hardening, EverySampleRateFromEightToThreeHundredEightyFourKilohertz)
{
    const auto keepSounds = FactorySounds::shared(); // synthesise the default sound once
    for (double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        ProcessorHarness harness;
        harness.prepare (rate, 512);
        int64_t allocations = 0, frees = 0;
        const auto out = harness.render ((int64_t) (rate * 1.0), chordAt (0), 512, &allocations, &frees);
        EXPECT_TRUE (test::allFinite (out)) << rate;
        EXPECT_LT (test::peakOf (out), 1.0f) << rate;
        // Half a second in, the chord must still be sounding and not just have clicked at its
        // start.
        EXPECT_GT (test::peakOf (out, (int) (rate * 0.5)), 0.001f) << rate;
        EXPECT_EQ (allocations, 0) << rate;
        EXPECT_EQ (frees, 0) << rate;
    }
}

TEST (Hardening, AbsurdHostTemposAndPositionsNeverStallOrBreakTheSound)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        double bpm, ppq;
        bool playing;
    };
    // At 4.0e15 beats neighbouring doubles are 0.5 apart, far more than the 0.0625 beats between
    // 1/64 ticks, so adding a block's beats can leave the position unchanged.
    const Row rows[] = {
        { nan, 0, true },      { inf, 0, true },       { -inf, 0, true },    { -120, 0, true },
        { 1.0e-9, 0, true },   { 1.0e12, 0, true },    { 120, nan, true },   { 120, inf, true },
        { 120, -inf, true },   { 120, 1.0e300, true }, { 120, -1.0e300, true }, { 120, 4.0e15, true },
        { 999, 1.0e8, true },  { 1.0e12, 1.0e12, false },
    };
    const auto keepSounds = FactorySounds::shared();
    for (const auto& row : rows)
    {
        ProcessorHarness harness;
        harness.prepare (48000.0, 256);
        harness.setParameter ("sync", 1.0f);
        harness.setParameter ("division", 11.0f); // 1/64, the densest tick grid
        harness.setParameter ("echo", 60.0f);
        harness.playHead.bpm = row.bpm;
        harness.playHead.ppq = row.ppq;
        harness.playHead.playing = row.playing;

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto out = harness.render (48000, chordAt (0), 256);
        const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_TRUE (test::allFinite (out)) << row.bpm << " " << row.ppq;
        EXPECT_LT (test::peakOf (out), 1.0f) << row.bpm << " " << row.ppq;
        // The limit is twenty times the audio's length: loose enough for a slow machine, tight
        // enough to catch a runaway tick loop.
        EXPECT_LT (elapsedMs, 20000.0) << "a second of audio took too long at " << row.bpm << " bpm, " << row.ppq;

        // Sequence mode counts steps on the same clock.
        harness.setParameter ("mode", 1.0f);
        // Event times are absolute, so the chord must start at renderedSamples, 48000 by now.
        const auto seq = harness.render (24000, chordAt (harness.renderedSamples), 256);
        EXPECT_TRUE (test::allFinite (seq)) << row.bpm << " " << row.ppq;
    }
}

TEST (Hardening, NonFiniteParameterValuesFromAHostStayContained)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    auto& p = harness.processor();
    // NaN compares false with everything, so a plain range clamp can let it through.
    for (auto* parameter : p.getParameters())
        parameter->setValue (std::numeric_limits<float>::quiet_NaN());
    const auto out = harness.render (24000, chordAt (0));
    EXPECT_TRUE (test::allFinite (out));
    EXPECT_LE (test::peakOf (out), 1.0f);
}
