/*
 * Measures the tone filter against the response computed from its analogue prototype, and checks
 * its edge cases by exact comparison of samples. Most tests begin with a filter whose smoothed
 * amount has already settled, so the cut-off stays put during the measurement, and then run noise,
 * sines or impulses through it in chunks. Where state matters, a second filter with the same
 * history serves as the yardstick, and equal output shows equal state.
 */
#include "engine/ToneFilter.h"

#include "EffectSignals.h"
#include "support/AllocationProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// A filter prepared at the rate whose smoothed amount sits exactly at the target: one silent
// chunk of a second steps the 20 ms smoothing all the way.
ToneFilter settledFilter (double sampleRate, float amount)
{
    ToneFilter tone;
    tone.prepare (sampleRate);
    std::vector<float> silence ((size_t) sampleRate, 0.0f);
    // One second is 50 time constants, and 1 - exp(-50) rounds to 1 in single precision. Silence
    // leaves the filter's state at rest, and the equal pointers make this a mono call.
    tone.process (silence.data(), silence.data(), (int) silence.size(), amount);
    return tone;
}

// Level of the analogue prototype (bilinear, cut-off prewarped) mixed in by `mix`.
double expectedLevel (bool thin, double cutoff, double mix, double hz, double sampleRate)
{
    // The frequency relative to the cut-off, both warped by the bilinear transform. At the corner
    // r is 1, the denominator is 1.25i and the level is 1 / 1.25 = 0.8.
    const double r = std::tan (pi * hz / sampleRate) / std::tan (pi * cutoff / sampleRate);
    const std::complex<double> denominator (1.0 - r * r, 1.25 * r);
    const std::complex<double> filtered = thin ? -r * r / denominator : 1.0 / denominator;
    // The mix is applied to the complex response, because phase counts: half of -0.8i with half of
    // the input gives |0.5 - 0.4i|, about 0.64, not 0.9.
    return std::abs (1.0 + (filtered - 1.0) * mix);
}

void processStereo (ToneFilter& tone, std::vector<float>& left, std::vector<float>& right, float amount, int chunk = 128)
{
    inChunks ((int) left.size(), chunk, [&] (int pos, int n) { tone.process (left.data() + pos, right.data() + pos, n, amount); });
}
} // namespace

TEST (ToneFilter, CornerAndBandLevelsFollowTheAmount)
{
    // An expectedAtCorner of -1 marks a frequency off the corner, where the computed level alone
    // is compared. The cut-offs are written out as numbers, so a change to the curve from amount
    // to hertz shows up here.
    const struct { double sampleRate; float amount; double cutoff, mix, hz, expectedAtCorner; } cases[] = {
        { 44100, -1.0f, 110.0, 1.0, 110.0, 0.8 },    // dark: 110 Hz, Q 0.8
        { 44100, -1.0f, 110.0, 1.0, 27.5, -1 },
        { 44100, -1.0f, 110.0, 1.0, 880.0, -1 },
        { 44100, 1.0f, 3500.0, 1.0, 3500.0, 0.8 },   // thin: 3500 Hz
        { 44100, 1.0f, 3500.0, 1.0, 875.0, -1 },
        { 44100, 1.0f, 3500.0, 1.0, 14000.0, -1 },
        { 48000, -0.5f, 1483.24, 1.0, 1483.24, 0.8 },
        { 48000, 0.5f, 264.575, 1.0, 264.575, 0.8 },
        { 44100, -0.02f, 18023.42, 0.5, 18023.42, 0.64 }, // half mixed in, the 90 degree lag halves less
        { 44100, -0.02f, 18023.42, 0.5, 1000.0, -1 },
        { 32000, -0.02f, 14400.0, 0.5, 14400.0, 0.64 }, // held at 0.45 of the rate
        { 32000, -0.02f, 14400.0, 0.5, 4000.0, -1 },
        { 32000, 1.0f, 3500.0, 1.0, 3500.0, 0.8 },
        { 7000, 1.0f, 3150.0, 1.0, 3150.0, 0.8 },     // a thin cut-off held at 0.45 of the rate
    };
    for (const auto& c : cases)
    {
        auto tone = settledFilter (c.sampleRate, c.amount);
        const int n = (int) c.sampleRate;
        auto left = sine (c.hz, c.sampleRate, n, 0.5f);
        // Half the left level, and divided by its own 0.25 below, so a mix-up between the channels
        // would show.
        auto right = sine (c.hz, c.sampleRate, n, 0.25f);
        processStereo (tone, left, right, c.amount);

        const bool thin = c.amount > 0.0f;
        const double expected = expectedLevel (thin, c.cutoff, c.mix, c.hz, c.sampleRate);
        if (c.expectedAtCorner > 0.0)
        {
            EXPECT_NEAR (expected, c.expectedAtCorner, 0.01);
        }
        // Only the second half is measured, after the filter's onset has died away.
        const int from = n / 2, length = n / 2;
        EXPECT_NEAR (amplitudeAt (left, from, length, c.hz, c.sampleRate) / 0.5, expected, 0.004)
            << c.sampleRate << " Hz, amount " << c.amount << ", at " << c.hz << " Hz";
        EXPECT_NEAR (amplitudeAt (right, from, length, c.hz, c.sampleRate) / 0.25, expected, 0.004);
    }
}

TEST (ToneFilter, NegligibleAmountsLeaveAudioBitExact)
{
    // These lie just below the threshold of 0.001 at which filtering begins.
    const float amounts[] = { 0.0f, 0.0009f, -0.0009f };
    for (float amount : amounts)
    {
        ToneFilter tone;
        tone.prepare (48000.0);
        const auto input = noise (48000, 3);
        auto left = input, right = input;
        processStereo (tone, left, right, amount);
        EXPECT_EQ (left, input) << amount;
        EXPECT_EQ (right, input) << amount;
    }
}

TEST (ToneFilter, ReturnsToBitExactBypassAndResumesItsFrozenState)
{
    ToneFilter tone;
    tone.prepare (48000.0);
    auto left = noise (4800, 1), right = noise (4800, 2);
    processStereo (tone, left, right, -0.8f);

    // Back to 0: once the smoothed amount is below 0.001 the audio passes untouched.
    auto quietLeft = noise (48000, 4), quietRight = noise (48000, 5);
    // Processing works in place, so the input has to be kept for the comparison.
    const auto inputLeft = quietLeft;
    processStereo (tone, quietLeft, quietRight, 0.0f);
    EXPECT_LT (std::abs (tone.smoothedAmount()), 0.001f);
    // From 0.8 the amount needs about 134 ms to fall below 0.001; the last 100 ms of the second
    // are well past that.
    const int bypassFrom = 48000 - 4800;
    EXPECT_TRUE (std::equal (quietLeft.begin() + bypassFrom, quietLeft.end(), inputLeft.begin() + bypassFrom));
    // The first chunk must still differ, as the amount is only beginning to fade.
    EXPECT_FALSE (std::equal (quietLeft.begin(), quietLeft.begin() + 128, inputLeft.begin()));
}

TEST (ToneFilter, MonoFiltersTheLeftPointerWithTheFirstChannelOnly)
{
    const auto input = noise (9600, 8);
    auto stereoTone = settledFilter (48000.0, -0.6f);
    auto monoTone = settledFilter (48000.0, -0.6f);

    auto left = input, right = noise (9600, 9);
    processStereo (stereoTone, left, right, -0.6f);
    auto mono = input;
    // Passing one vector for both channels gives equal pointers, which the filter treats as mono.
    processStereo (monoTone, mono, mono, -0.6f);
    EXPECT_EQ (mono, left);

    // The second channel's state was never touched by mono processing: it still starts from rest.
    auto fresh = settledFilter (48000.0, -0.6f);
    // The same noise goes to a fresh filter's first channel and to the mono filter's second. The
    // outputs match only if that second channel is still at rest, while its first has a history
    // and gets other noise.
    const auto next = noise (4800, 10);
    auto freshLeft = next, freshRight = next;
    processStereo (fresh, freshLeft, freshRight, -0.6f);
    auto monoLeft = noise (4800, 11), monoRight = next;
    processStereo (monoTone, monoLeft, monoRight, -0.6f);
    EXPECT_EQ (monoRight, freshLeft);
}

TEST (ToneFilter, NonFiniteInputIsReadAsSilence)
{
    const float bad[] = { std::nanf (""), HUGE_VALF, -HUGE_VALF };
    const float amounts[] = { -1.0f, 0.7f };
    for (float amount : amounts)
        for (float value : bad)
        {
            auto spoiled = settledFilter (48000.0, amount), clean = settledFilter (48000.0, amount);
            auto left = sine (440.0, 48000.0, 9600, 0.5f), right = left;
            auto cleanLeft = left, cleanRight = right;
            // The channels are spoiled at different places, so each one's check stands on its own.
            // The clean run has zeros at the same places, and exact equality afterwards shows that
            // the state took no harm either.
            left[1000] = value;
            right[3000] = value;
            cleanLeft[1000] = 0.0f;
            cleanRight[3000] = 0.0f;
            processStereo (spoiled, left, right, amount);
            processStereo (clean, cleanLeft, cleanRight, amount);
            EXPECT_TRUE (allFinite (left) && allFinite (right)) << value;
            EXPECT_EQ (left, cleanLeft);
            EXPECT_EQ (right, cleanRight);
        }
}

TEST (ToneFilter, TailDiesAwayWithoutSubnormalsWhenFlushing)
{
    // Sets the processor to flush subnormals for the whole test; the claim holds under that mode.
    const juce::ScopedNoDenormals noDenormals;
    const float amounts[] = { -1.0f, -0.3f, 0.3f, 1.0f };
    for (float amount : amounts)
    {
        auto tone = settledFilter (48000.0, amount);
        auto left = impulse (48000 * 2), right = impulse (48000 * 2);
        processStereo (tone, left, right, amount);
        // Checked from one second after the start of the two-second buffer.
        EXPECT_TRUE (settledSilent (left, 48000)) << amount;
        EXPECT_TRUE (settledSilent (right, 48000)) << amount;
    }
}

TEST (ToneFilter, UnusableRatesKeepTheLastAndStayFinite)
{
    const double rates[] = { 0.0, -48000.0, std::nan ("") };
    for (double rate : rates)
    {
        ToneFilter tone, reference;
        tone.prepare (32000.0);
        // The unusable rate comes after a valid one, which the filter has to keep.
        tone.prepare (rate);
        reference.prepare (32000.0);
        auto left = noise (3200, 1), right = noise (3200, 2);
        auto refLeft = left, refRight = right;
        // At this amount the cut-off would be about 18023 Hz but is held at 0.45 * 32000 = 14400,
        // so the output depends on the rate and a filter that fell back to 44100 would differ.
        processStereo (tone, left, right, -0.02f);
        processStereo (reference, refLeft, refRight, -0.02f);
        EXPECT_EQ (left, refLeft) << rate;
        EXPECT_EQ (right, refRight);
    }
}

TEST (ToneFilter, ProcessDoesNotAllocate)
{
    auto tone = settledFilter (48000.0, 0.0f);
    auto left = noise (128, 1), right = noise (128, 2);
    AllocationProbe probe;
    // The change of sign halfway takes the filter from dark to thin, so both kinds of output and
    // the sweep between them run under the probe.
    for (int chunk = 0; chunk < 1000; ++chunk)
        tone.process (left.data(), right.data(), 128, chunk < 500 ? -0.9f : 0.9f);
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (probe.frees(), 0);
}
