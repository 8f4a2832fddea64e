/*
 * Checks the Warmth saturation stage by running buffers through it in place and comparing the
 * result with a formula, with a second instance or with the untouched input. Tests that measure a
 * tone start from settledWarmth, so that the amount's ramp and the DC tracker's start-up do not
 * blur the levels. processStereo then feeds the audio in chunks, and levelAt reads the amplitude
 * of one frequency from the second half. Warmth carries state from one call to the next, so a test
 * that compares two runs gives each run its own instance, brought to the same state beforehand.
 */
#include "engine/Warmth.h"

#include "EffectSignals.h"
#include "support/AllocationProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// Prepared, with the smoothed amount exactly at the target and the DC tracker settled on silence.
Warmth settledWarmth (double sampleRate, float amount)
{
    Warmth warmth;
    warmth.prepare (sampleRate);
    std::vector<float> silence ((size_t) sampleRate, 0.0f);
    warmth.process (silence.data(), silence.data(), (int) silence.size(), amount);
    // Five passes of one second run in all. The buffer is not cleared in between, so a later pass
    // takes in what the one before it wrote, and a start-up transient dies away together with the
    // state.
    for (int i = 0; i < 4; ++i)
        warmth.process (silence.data(), silence.data(), (int) silence.size(), amount);
    return warmth;
}

void processStereo (Warmth& warmth, std::vector<float>& left, std::vector<float>& right, float amount, int chunk = 128)
{
    // The length comes from left alone, so right must be at least as long. Passing one vector as
    // both gives the mono case, with two equal pointers.
    inChunks ((int) left.size(), chunk, [&] (int pos, int n) { warmth.process (left.data() + pos, right.data() + pos, n, amount); });
}

// Goertzel-free level of one frequency over the whole second half.
double levelAt (const std::vector<float>& x, double hz, double sampleRate)
{
    // Skipping the first half leaves out the response to the tone's onset. Of 44100 samples the
    // last 22050 are measured, half a second, in which a tone at an even number of hertz completes
    // whole cycles: 20 Hz makes 10.
    const int half = (int) x.size() / 2;
    return amplitudeAt (x, half, half, hz, sampleRate);
}

// Small-signal response: the curve's slope at the bias times drive and makeup, the half-sample
// average of the anti-aliasing, the 12 Hz DC tracker and the low-pass, mixed in.
double expectedSmallSignalLevel (double a, double hz, double sampleRate)
{
    const double drive = 1.0 + 9.0 * a * a;
    const double slope = 1.0 / std::pow (std::cosh (0.18 * a), 2.0);
    const double makeup = std::pow (drive, -0.72);
    // The stages are complex factors because their phase shifts matter once the wet path is mixed
    // with the dry one. Multiplying plain magnitudes would give a wrong level wherever the mix is
    // below 1.
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    const auto average = (1.0 + z1) * 0.5;
    const auto dcTracker = 1.0 - onePoleLowPass (onePoleCoefficientAt (12.0, sampleRate), hz, sampleRate);
    const auto lowPass = onePoleLowPass (onePoleCoefficientAt (18000.0 - 9000.0 * a, sampleRate), hz, sampleRate);
    const auto wet = drive * slope * makeup * average * dcTracker * lowPass;
    // The mix reaches 1 at an amount of 1/6. At 0.1 it is 0.6, so 40 % of the dry signal remains
    // and the drive is 1 + 9 * 0.01 = 1.09.
    const double mix = std::min (6.0 * a, 1.0);
    return std::abs (1.0 + (wet - 1.0) * mix);
}
} // namespace

TEST (Warmth, SmallSignalsFollowDriveMakeupAndLowPass)
{
    const struct { double sampleRate; float amount; double hz; } cases[] = {
        { 44100, 1.0f, 100.0 },  { 44100, 1.0f, 1000.0 }, { 44100, 1.0f, 9000.0 }, // 9 kHz low-pass
        { 44100, 1.0f, 20.0 },   { 48000, 0.5f, 1000.0 }, { 48000, 0.5f, 12000.0 },
        { 48000, 0.1f, 1000.0 }, // mixed in at 60 %
        { 96000, 0.25f, 5000.0 },
    };
    for (const auto& c : cases)
    {
        auto warmth = settledWarmth (c.sampleRate, c.amount);
        const int n = (int) c.sampleRate;
        // The amplitudes are small enough to stay on the straight part of the curve: 0.001 times
        // the largest drive of 10 is 0.01. Each channel is divided by its own input level, so both
        // must show the same gain.
        auto left = sine (c.hz, c.sampleRate, n, 0.001f);
        auto right = sine (c.hz, c.sampleRate, n, 0.0005f);
        processStereo (warmth, left, right, c.amount);

        const double expected = expectedSmallSignalLevel (c.amount, c.hz, c.sampleRate);
        EXPECT_NEAR (levelAt (left, c.hz, c.sampleRate) / 0.001, expected, 0.01 * expected)
            << c.sampleRate << " Hz, amount " << c.amount << ", at " << c.hz << " Hz";
        EXPECT_NEAR (levelAt (right, c.hz, c.sampleRate) / 0.0005, expected, 0.01 * expected);
    }

    // At full warmth the gain is drive 10 with makeup 10^-0.72 on the slope at the bias.
    EXPECT_NEAR (expectedSmallSignalLevel (1.0, 100.0, 44100.0), 10.0 * std::pow (10.0, -0.72) * 0.968, 0.02);
}

TEST (Warmth, TheBiasAddsEvenHarmonics)
{
    auto warmth = settledWarmth (48000.0, 1.0f);
    auto left = sine (200.0, 48000.0, 48000, 0.5f), right = left;
    processStereo (warmth, left, right, 1.0f);
    const double fundamental = levelAt (left, 200.0, 48000.0);
    // tanh is an odd function and alone makes odd harmonics only. The second harmonic at 400 Hz
    // therefore shows the bias at work, while the third at 600 Hz comes from the curve itself.
    EXPECT_GT (levelAt (left, 400.0, 48000.0), 0.02 * fundamental);
    EXPECT_GT (levelAt (left, 600.0, 48000.0), 0.02 * fundamental);
}

TEST (Warmth, AliasesLessThanThePlainCurve)
{
    // 7 kHz at 44100 Hz: the sixth harmonic folds back to 2100 Hz, the fifth to 9100 Hz.
    const double rate = 44100.0, hz = 7000.0;
    auto warmth = settledWarmth (rate, 1.0f);
    auto left = sine (hz, rate, 44100, 0.5f), right = left;
    const auto input = left;
    processStereo (warmth, left, right, 1.0f);

    std::vector<float> plain (input.size());
    // The same drive and bias applied sample by sample, without averaging or filtering, serve as
    // the yardstick.
    for (size_t i = 0; i < input.size(); ++i)
        plain[i] = (float) std::tanh (input[i] * 10.0 + 0.18);

    const double folds[] = { 2100.0, 9100.0 };
    for (double fold : folds)
    {
        // Each fold is taken relative to its own fundamental, since makeup and low-pass change the
        // overall level of one signal and not of the other.
        const double ours = levelAt (left, fold, rate) / levelAt (left, hz, rate);
        const double theirs = levelAt (plain, fold, rate) / levelAt (plain, hz, rate);
        EXPECT_LT (ours, 0.5 * theirs) << fold;
    }
}

TEST (Warmth, NegligibleAmountsLeaveAudioBitExact)
{
    const float amounts[] = { 0.0f, 0.001f, 0.0005f };
    for (float amount : amounts)
    {
        // The object is not settled first, so the output must equal the input from the very first
        // sample. The amount 0.001 is itself still negligible.
        Warmth warmth;
        warmth.prepare (48000.0);
        const auto input = noise (48000 * 2, 3);
        auto left = input, right = input;
        processStereo (warmth, left, right, amount);
        EXPECT_EQ (left, input) << amount;
        EXPECT_EQ (right, input) << amount;
    }
}

TEST (Warmth, RemovesTheBiasOffsetFromSilenceAndConstants)
{
    const float constants[] = { 0.0f, 0.5f, -0.8f };
    for (float value : constants)
    {
        Warmth warmth;
        warmth.prepare (48000.0);
        // With silence as input the biased curve still gives tanh (0.18), about 0.178, which the
        // 12 Hz tracker must take away. Two seconds are some 150 of its time constants, so the
        // last sample has to be near zero for loud constants too.
        std::vector<float> left (48000 * 2, value), right (48000 * 2, value);
        processStereo (warmth, left, right, 1.0f);
        EXPECT_TRUE (allFinite (left) && allFinite (right)) << value;
        EXPECT_NEAR (left.back(), 0.0f, 1e-5f) << value;
        EXPECT_NEAR (right.back(), 0.0f, 1e-5f) << value;
    }
}

TEST (Warmth, MonoProcessesTheLeftPointerWithTheFirstChannel)
{
    const auto input = sine (300.0, 48000.0, 9600, 0.7f);
    auto stereoWarmth = settledWarmth (48000.0, 0.6f), monoWarmth = settledWarmth (48000.0, 0.6f);
    auto left = input, right = noise (9600, 2);
    processStereo (stereoWarmth, left, right, 0.6f);
    auto mono = input;
    // Both pointers are the same buffer here. Running the second channel over it as well would
    // process the samples twice, and mono would no longer match the left channel of the stereo
    // run, whose right side holds unrelated noise.
    processStereo (monoWarmth, mono, mono, 0.6f);
    EXPECT_EQ (mono, left);
}

TEST (Warmth, NonFiniteInputIsReadAsSilence)
{
    const float bad[] = { std::nanf (""), HUGE_VALF, -HUGE_VALF };
    for (float value : bad)
    {
        auto spoiled = settledWarmth (48000.0, 0.8f), clean = settledWarmth (48000.0, 0.8f);
        auto left = sine (440.0, 48000.0, 9600, 0.5f), right = left;
        auto cleanLeft = left, cleanRight = right;
        // The bad samples sit at different positions, so each channel is tested on its own. Exact
        // equality up to the end also shows that no trace stays in the filter state, where a NaN
        // would otherwise spoil all later output.
        left[1000] = right[1001] = value;
        cleanLeft[1000] = cleanRight[1001] = 0.0f;
        processStereo (spoiled, left, right, 0.8f);
        processStereo (clean, cleanLeft, cleanRight, 0.8f);
        EXPECT_TRUE (allFinite (left) && allFinite (right)) << value;
        EXPECT_EQ (left, cleanLeft);
        EXPECT_EQ (right, cleanRight);
    }
}

TEST (Warmth, UnusableRatesKeepTheLastAndStayFinite)
{
    const double rates[] = { 0.0, -44100.0, std::nan ("") };
    for (double rate : rates)
    {
        Warmth warmth, reference;
        warmth.prepare (44100.0);
        // The second call must leave the 44100 Hz setting in force, so the output has to match a
        // reference that was prepared once.
        warmth.prepare (rate);
        reference.prepare (44100.0);
        auto left = noise (4410, 1), right = noise (4410, 2);
        auto refLeft = left, refRight = right;
        processStereo (warmth, left, right, 0.7f);
        processStereo (reference, refLeft, refRight, 0.7f);
        EXPECT_EQ (left, refLeft) << rate;
        EXPECT_EQ (right, refRight);
    }
}

TEST (Warmth, ProcessDoesNotAllocate)
{
    auto warmth = settledWarmth (48000.0, 0.0f);
    auto left = noise (128, 1), right = noise (128, 2);
    // The probe starts after the buffers and the warmed-up object exist, so their own allocations
    // are not counted. The amount then goes from 0 to 1 and on to 0.2, which takes in the ramps as
    // well as the steady state.
    AllocationProbe probe;
    for (int chunk = 0; chunk < 1000; ++chunk)
        warmth.process (left.data(), right.data(), 128, chunk < 500 ? 1.0f : 0.2f);
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (probe.frees(), 0);
}
