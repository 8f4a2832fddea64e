/*
 * Runs the ping-pong echo over synthetic signals and compares its output with figures computed
 * apart from it, such as arrival times, levels and fade length, or with a second echo used as a
 * reference. Audio is processed in place through one helper, by default in chunks of 128 samples.
 * An echo carries its lines and smoothed values from call to call, so tests that go on with the
 * same object depend on what the earlier calls left behind.
 */
#include "engine/Echo.h"

#include "EffectSignals.h"
#include "support/AllocationProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// The length comes from left alone, so right must be at least as long. Passing one vector for both
// gives the echo equal pointers, which is how the mono tests call it.
void processStereo (Echo& echo, std::vector<float>& left, std::vector<float>& right, float amount, double seconds,
                    int chunk = 128)
{
    inChunks ((int) left.size(), chunk,
              [&] (int pos, int n) { echo.process (left.data() + pos, right.data() + pos, n, amount, seconds); });
}

// The wobble of a fresh echo at each sample, in samples: 0.6 ms at 0.7 Hz, its phase stepped in
// single precision from 0.
std::vector<double> wobbleTrack (int numSamples, double sampleRate)
{
    std::vector<double> track ((size_t) numSamples);
    const float step = 4.3982296f / (float) sampleRate;
    float phase = 0.0f;
    for (auto& w : track)
    {
        // The phase steps before the sine is taken, so the first entry is already one step in. At
        // 48000 Hz the delay swings by up to 0.0006 * 48000 = 28.8 samples either way.
        phase += step;
        if (phase > 6.2831855f)
            phase -= 6.2831855f;
        w = std::sin (phase) * 0.0006 * sampleRate;
    }
    return track;
}

// The largest fitted amplitude near hz, as the wobble bends the echoes' pitch by up to 0.3 %.
double amplitudeNear (const std::vector<float>& x, int start, int length, double hz, double sampleRate)
{
    double best = 0.0;
    // Tries 41 frequencies up to 0.4 % to either side: for 1000 Hz, 996 to 1004 Hz in steps of 0.2
    // Hz. A fit at the nominal pitch alone would read low as the bent echo drifts out of phase
    // with it.
    for (int k = -20; k <= 20; ++k)
        best = std::max (best, amplitudeAt (x, start, length, hz * (1.0 + 0.0002 * k), sampleRate));
    return best;
}

// Level at hz of one pass through the band filters (4200 Hz low-pass, 180 Hz taken away).
double bandLevel (double hz, double sampleRate)
{
    const auto lowPass = onePoleLowPass (onePoleCoefficientAt (4200.0, sampleRate), hz, sampleRate);
    const auto lowCut = onePoleLowPass (onePoleCoefficientAt (180.0, sampleRate), hz, sampleRate);
    // The subtraction works on complex responses, since the 180 Hz low-pass shifts phase as well
    // as level; subtracting magnitudes would give another result.
    return std::abs (lowPass * (1.0 - lowCut));
}
} // namespace

TEST (Echo, LinesHoldOverFourSeconds)
{
    // At 32000 Hz four seconds are 128000 samples, which 131072 could hold. The 262144 expected
    // shows that the lines have room beyond the longest delay.
    const struct { double sampleRate; int capacity; } cases[] = {
        { 32000, 262144 }, { 44100, 262144 }, { 48000, 262144 }, { 88200, 524288 }, { 96000, 524288 }, { 192000, 1048576 },
    };
    for (const auto& c : cases)
    {
        Echo echo;
        echo.prepare (c.sampleRate);
        EXPECT_EQ (echo.line (0).capacity(), c.capacity) << c.sampleRate;
        EXPECT_EQ (echo.line (1).capacity(), c.capacity) << c.sampleRate;
    }
}

TEST (Echo, PingPongArrivesLeftThenRightAtTheNoteValue)
{
    const struct { double sampleRate, bpm, beats, expectedSeconds; } cases[] = {
        { 44100, 120, 0.75, 0.375 }, // the default dotted eighth at the default tempo
        { 48000, 90, 1.0, 0.6666667 },
        { 48000, 140, 0.25, 0.1071429 },
        { 96000, 60, 2.0, 2.0 },
        { 44100, 30, 2.0, 4.0 },
        { 44100, 20, 2.0, 4.0 },     // six seconds, held at four
        { 48000, 1000, 0.25, 0.015 },
        { 48000, 3000, 0.25, 0.01 }, // five milliseconds, held at ten
    };
    for (const auto& c : cases)
    {
        const double seconds = c.beats * 60.0 / c.bpm;
        const double held = std::min (4.0, std::max (0.01, seconds));
        EXPECT_NEAR (held, c.expectedSeconds, 1e-6);
        const double delay = (double) (float) (held * c.sampleRate);
        const int n = (int) (3.5 * delay) + 4000;
        const auto wobble = wobbleTrack (n, c.sampleRate);
        const auto wobbleAt = [&] (int t) { return wobble[(size_t) t]; };

        Echo echo;
        echo.prepare (c.sampleRate);
        auto left = impulse (n), right = impulse (n);
        processStereo (echo, left, right, 0.5f, seconds);

        // A read d samples back first sees the impulse at the sample after floor (d); the
        // wobble moves d by up to 0.6 ms.
        const int firstLeft = firstNonZero (left, 1);
        const int firstRight = firstNonZero (right, 1);
        // The first sample after floor (d) lies between d and d + 1, so d + 0.5 is the middle of
        // that range and 0.6 covers its half width with 0.1 to spare.
        EXPECT_NEAR (firstLeft, delay + wobbleAt (firstLeft) + 0.5, 0.6) << c.bpm << " bpm, " << c.beats << " beats";
        EXPECT_NEAR (firstRight, firstLeft + delay + wobbleAt (firstRight) + 0.5, 0.6) << c.bpm << " bpm";

        // The left channel's second echo comes after three delays, weaker by the feedback.
        const int third = peakIndex (left, (int) (2.5 * delay), (int) (3.5 * delay));
        EXPECT_NEAR (third, firstRight + delay + wobbleAt (third), 0.0001 * c.sampleRate + 3.0); // the band filters' peak lag
        const int firstPeak = peakIndex (left, 1, (int) (1.5 * delay));
        EXPECT_LT (std::abs (left[(size_t) third]), std::abs (left[(size_t) firstPeak]));
    }
}

TEST (Echo, LevelsFollowTheAmount)
{
    // A 1 kHz burst: each echo is the wet level times one band pass; the next echo on the same
    // side went through the feedback and two more band passes.
    const struct { float amount; double feedback, wet; } cases[] = {
        { 0.25f, 0.33, 0.2125 }, { 0.5f, 0.48, 0.425 }, { 1.0f, 0.78, 0.85 },
    };
    const double rate = 48000.0, seconds = 0.25, hz = 1000.0;
    const int delay = 12000, burst = 4800, lead = 48000;
    for (const auto& c : cases)
    {
        Echo echo;
        echo.prepare (rate);
        std::vector<float> left ((size_t) (lead + 4 * delay), 0.0f);
        const auto tone = sine (hz, rate, burst, 0.5f);
        std::copy (tone.begin(), tone.end(), left.begin() + lead);
        auto right = left;
        processStereo (echo, left, right, c.amount, seconds); // a second of silence settles the mix

        const double band = bandLevel (hz, rate);
        // Skips the first 1440 samples of an echo and measures 1920, ending at 3360 of 4800. This
        // keeps the filters' onset and the burst's edges, which the wobble shifts by up to 29
        // samples, out of the window.
        const auto window = [&] (int echoes) { return lead + echoes * delay + 1440; };
        const double first = amplitudeNear (left, window (1), 1920, hz, rate) / 0.5;
        const double second = amplitudeNear (right, window (2), 1920, hz, rate) / 0.5;
        const double third = amplitudeNear (left, window (3), 1920, hz, rate) / 0.5;
        EXPECT_NEAR (first, c.wet * band, 0.01 * c.wet) << c.amount;
        // The crossing to the right side adds a band pass but no feedback. At 0.5 this echo is
        // 0.425 * band * band, while the next one on the left is also scaled by 0.48.
        EXPECT_NEAR (second, c.wet * band * band, 0.01 * c.wet) << c.amount;
        EXPECT_NEAR (third / first, c.feedback * band * band, 0.01) << c.amount;
    }
}

TEST (Echo, SilentEchoLeavesAudioBitExact)
{
    Echo echo;
    echo.prepare (48000.0);
    const auto input = noise (48000, 1);
    auto left = input, right = noise (48000, 2);
    const auto inputRight = right;
    processStereo (echo, left, right, 0.0f, 0.375);
    EXPECT_EQ (left, input);
    EXPECT_EQ (right, inputRight);
    EXPECT_TRUE (echo.isCleared());
}

TEST (Echo, FadesOutWithTheMixThenClearsOnce)
{
    const double rate = 48000.0;
    Echo echo;
    echo.prepare (rate);
    auto left = noise (48000, 1), right = noise (48000, 2);
    processStereo (echo, left, right, 0.5f, 0.3);
    const float startMix = echo.smoothedMix();
    ASSERT_NEAR (startMix, 0.5f, 1e-4f);

    // From 0.5 to below 0.0001 with the 8 Hz one-pole: about 0.17 s.
    const double expectedSeconds = std::log (0.0001 / startMix) / std::log (1.0 - onePoleCoefficientAt (8.0, rate)) / rate;
    // After n samples the mix is startMix * (1 - c)^n, so n is a ratio of logarithms: ln (0.0001 /
    // 0.5) is about -8.52, and each second takes off 2 pi * 8 = 50.3, which gives 0.17 s.
    EXPECT_NEAR (expectedSeconds, 0.17, 0.005);

    const int fadeLength = 128 * 200;
    const auto input = noise (fadeLength, 3);
    auto fadeLeft = input, fadeRight = input;
    int untouchedFrom = -1;
    for (int pos = 0; pos < fadeLength; pos += 128)
    {
        echo.process (fadeLeft.data() + pos, fadeRight.data() + pos, 128, 0.0f, 0.3);
        const bool untouched = std::equal (fadeLeft.begin() + pos, fadeLeft.begin() + pos + 128, input.begin() + pos);
        // Keeps the start of the last unbroken run of untouched chunks. A later altered chunk
        // resets it, so one that happens to pass unchanged during the fade does not count as the
        // end.
        if (untouched && untouchedFrom < 0)
            untouchedFrom = pos;
        if (! untouched)
            untouchedFrom = -1;
    }
    ASSERT_GE (untouchedFrom, 0);
    EXPECT_NEAR (untouchedFrom / rate, expectedSeconds, 2 * 128 / rate);
    EXPECT_TRUE (echo.isCleared());

    // What the lines held was discarded: the echo wakes up silent.
    std::vector<float> silentLeft (48000, 0.0f), silentRight (48000, 0.0f);
    // One second of silent input is longer than the 0.3 s delay, so anything left in the lines
    // would come out here.
    processStereo (echo, silentLeft, silentRight, 0.5f, 0.3);
    EXPECT_EQ (firstNonZero (silentLeft), -1);
    EXPECT_EQ (firstNonZero (silentRight), -1);
}

TEST (Echo, StartsWithTheExactDelayAndGlidesWhileActive)
{
    const double rate = 48000.0;
    Echo echo;
    echo.prepare (rate);
    std::vector<float> left (9600, 0.0f), right (9600, 0.0f);
    processStereo (echo, left, right, 0.5f, 0.3);
    EXPECT_EQ (echo.smoothedDelaySamples(), 14400.0f);

    // A new time while active glides: 63 % of the way in 1 / (2 pi 2.5) s.
    const int glideSamples = (int) std::lround (rate / (2.0 * pi * 2.5));
    std::vector<float> glideLeft ((size_t) glideSamples, 0.0f), glideRight = glideLeft;
    processStereo (echo, glideLeft, glideRight, 0.5f, 0.2);
    // glideSamples is 3056, one time constant, so e^-1 of the 4800-sample distance is left: 9600 +
    // 1766 = 11366.
    EXPECT_NEAR (echo.smoothedDelaySamples(), 9600.0f + 4800.0f * std::exp (-1.0f), 3.0f);

    // Silence clears the echo; the next start snaps to the new time, and clear keeps the delay.
    std::vector<float> quietLeft (48000, 0.0f), quietRight = quietLeft;
    processStereo (echo, quietLeft, quietRight, 0.0f, 0.2);
    ASSERT_TRUE (echo.isCleared());
    const float kept = echo.smoothedDelaySamples();
    // A value above 9600 means that the glide had not arrived when the echo fell silent, so the
    // exact 4800 below can only come from a snap.
    EXPECT_GT (kept, 9600.0f);
    echo.clear();
    EXPECT_EQ (echo.smoothedDelaySamples(), kept);

    auto impulseLeft = impulse (12000), impulseRight = impulse (12000);
    processStereo (echo, impulseLeft, impulseRight, 0.5f, 0.1);
    EXPECT_EQ (echo.smoothedDelaySamples(), 4800.0f);
    EXPECT_NEAR (firstNonZero (impulseLeft, 1), 4800.0, 0.0006 * rate + 2.0);
}

TEST (Echo, MonoSumsBothLinesAtHalfWeight)
{
    const auto input = noise (48000, 7);
    Echo stereo, mono;
    stereo.prepare (48000.0);
    mono.prepare (48000.0);
    auto left = input, right = input, single = input;
    processStereo (stereo, left, right, 0.7f, 0.1);
    // Both channels are the same vector here. Its input equals both stereo inputs, so the average
    // of the stereo outputs is the expected result.
    processStereo (mono, single, single, 0.7f, 0.1);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (single[i], 0.5f * (left[i] + right[i]), 1e-5f) << i;
}

TEST (Echo, NonFiniteInputIsReadAsSilence)
{
    const float bad[] = { std::nanf (""), HUGE_VALF, -HUGE_VALF };
    for (float value : bad)
    {
        Echo spoiled, clean;
        spoiled.prepare (48000.0);
        clean.prepare (48000.0);
        auto left = sine (440.0, 48000.0, 48000, 0.5f), right = left;
        auto cleanLeft = left, cleanRight = right;
        // The channels are spoiled at different samples, so each must be handled on its own. The
        // reference has zeros in those places and the outputs must match exactly. With a delay of
        // 2400 samples, the spoiled ones would also return as echoes within the run.
        left[1000] = value;
        right[2000] = value;
        cleanLeft[1000] = cleanRight[2000] = 0.0f;
        processStereo (spoiled, left, right, 0.9f, 0.05);
        processStereo (clean, cleanLeft, cleanRight, 0.9f, 0.05);
        EXPECT_TRUE (allFinite (left) && allFinite (right)) << value;
        EXPECT_EQ (left, cleanLeft);
        EXPECT_EQ (right, cleanRight);

        auto mono = sine (440.0, 48000.0, 4800, 0.5f);
        mono[100] = value;
        processStereo (spoiled, mono, mono, 0.9f, 0.05);
        EXPECT_TRUE (allFinite (mono)) << value;
    }
}

TEST (Echo, TailDiesAwayWithoutSubnormalsWhenFlushing)
{
    // Makes the processor flush subnormals to zero on this thread until the end of the test, so
    // the tail can reach zero instead of lingering in the subnormal range.
    const juce::ScopedNoDenormals noDenormals;
    const struct { float amount; double seconds; } cases[] = { { 1.0f, 0.05 }, { 0.3f, 0.5 } };
    for (const auto& c : cases)
    {
        Echo echo;
        echo.prepare (48000.0);
        // At amount 1 the feedback is 0.78 for each round trip of two delays, 0.1 s. After 59 s
        // that is about 590 trips, and 0.78^590 is near 1e-64, far below the 1e-30 limit for the
        // last second.
        const int n = 48000 * 60;
        auto left = impulse (n), right = impulse (n);
        processStereo (echo, left, right, c.amount, c.seconds);
        EXPECT_FALSE (echo.isCleared());
        EXPECT_TRUE (settledSilent (left, n - 48000)) << c.amount;
        EXPECT_TRUE (settledSilent (right, n - 48000)) << c.amount;
    }
}

TEST (Echo, UnusableRatesKeepTheLastAndStayFinite)
{
    const double rates[] = { 0.0, -48000.0, std::nan ("") };
    for (double rate : rates)
    {
        Echo echo, reference;
        echo.prepare (44100.0);
        // This call must change nothing: the output is compared with an echo prepared just once at
        // 44100 Hz.
        echo.prepare (rate);
        reference.prepare (44100.0);
        EXPECT_EQ (echo.line (0).capacity(), 262144);
        auto left = noise (44100, 1), right = noise (44100, 2);
        auto refLeft = left, refRight = right;
        processStereo (echo, left, right, 0.6f, 0.1);
        processStereo (reference, refLeft, refRight, 0.6f, 0.1);
        EXPECT_EQ (left, refLeft) << rate;
        EXPECT_EQ (right, refRight);
    }

    Echo echo;
    echo.prepare (48000.0);
    auto left = noise (4800, 1), right = noise (4800, 2);
    processStereo (echo, left, right, 0.6f, std::nan (""));
    EXPECT_TRUE (allFinite (left) && allFinite (right));
}

TEST (Echo, ProcessDoesNotAllocate)
{
    Echo echo;
    echo.prepare (48000.0);
    auto left = noise (128, 1), right = noise (128, 2);
    // Created after the buffers and prepare, so that their allocations are not counted. The loop
    // then covers a steady echo, a glide from 0.2 s to 0.4 s at chunk 500 and a fade to the
    // cleared state from chunk 1000.
    AllocationProbe probe;
    for (int chunk = 0; chunk < 2000; ++chunk)
        echo.process (left.data(), right.data(), 128, chunk < 1000 ? 1.0f : 0.0f, chunk < 500 ? 0.2 : 0.4);
    EXPECT_TRUE (echo.isCleared());
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (probe.frees(), 0);
}

TEST (Echo, ProcessingBeforePrepareStaysFinite)
{
    Echo echo;
    auto left = noise (4410, 1), right = noise (4410, 2);
    processStereo (echo, left, right, 0.8f, 0.3);
    EXPECT_TRUE (allFinite (left) && allFinite (right));
}
