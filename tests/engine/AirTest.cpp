/*
 * Tests a haze effect that works on a stereo pair in place: a pre-delay and diffusers feed a
 * network of eight delay lines, whose sound is mixed under a lowered dry signal. Expected values
 * come from formulas written out here, or from a second Air run on a matching input. Most tests
 * call prepare first and then feed blocks through processStereo; those that measure levels or
 * decay start from settledAir, so that the smoothed amount no longer moves. Exact comparison is
 * used where two runs must take the same path, and a tolerance where only the arithmetic may
 * differ.
 */
#include "engine/Air.h"

#include "EffectSignals.h"
#include "support/AllocationProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// Overwrites both vectors with the output. The left one sets the length, so the right must be at
// least as long. Passing the same vector twice hands process one buffer for both sides, which is
// how the mono cases are run.
void processStereo (Air& air, std::vector<float>& left, std::vector<float>& right, float amount, int chunk = 128)
{
    inChunks ((int) left.size(), chunk, [&] (int pos, int n) { air.process (left.data() + pos, right.data() + pos, n, amount); });
}

// Prepared, with the smoothed amount at the target after two silent seconds.
Air settledAir (double sampleRate, float amount)
{
    Air air;
    air.prepare (sampleRate);
    // With the 8 Hz smoothing, two seconds are about 100 time constants, so nothing measurable is
    // left of the ramp. Silence as input keeps the delay lines empty for the impulse that follows.
    std::vector<float> left ((size_t) (2 * sampleRate), 0.0f), right = left;
    processStereo (air, left, right, amount);
    return air;
}

// A band-pass biquad (constant peak gain), run over the signal.
std::vector<double> bandPass (const std::vector<float>& x, double hz, double q, double sampleRate)
{
    const double w = 2.0 * pi * hz / sampleRate, alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    // The middle feed-forward coefficient of this filter is zero, so the sum below has no x1 term.
    // All coefficients are already divided by a0.
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y (x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double out = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = out;
        y[i] = out;
    }
    return y;
}

// Decay time in seconds of a response around hz: Schroeder's backward integral, with a line
// fitted between -5 and -35 dB.
double decayTime (const std::vector<float>& response, double hz, double sampleRate)
{
    // A q of 4 passes a band about a quarter of its centre wide, for example 125 Hz around 500 Hz.
    const auto band = bandPass (response, hz, 4.0, sampleRate);
    std::vector<double> energy (band.size());
    double sum = 0.0;
    // The test runs before the decrement, so the body sees the last index down to 0 and the
    // unsigned counter never wraps inside it.
    for (size_t i = band.size(); i-- > 0;)
    {
        sum += band[i] * band[i];
        energy[i] = sum;
    }
    const double total = energy[0];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / total);
        // The first 5 dB hold the uneven onset. Below -35 dB the curve starts to bend down,
        // because the sum lacks the energy after the end of the recording.
        if (db > -5.0 || db < -35.0)
            continue;
        const double t = (double) i / sampleRate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    // Least-squares slope in dB per second, a negative number for a decay. A slope of -26.4 gives
    // 60 / 26.4 = 2.27 s.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}
} // namespace

TEST (Air, LineLengthsAndSizesFollowTheRate)
{
    Air air;
    air.prepare (44100.0);

    // Lengths are milliseconds times the rate: 31.3 ms at 44.1 kHz is 1380.33 samples. Capacities
    // are powers of two with room beyond the length, which is why 1900.71 gets 4096 although 2048
    // would hold the bare length.
    const struct { float length; int capacity; } network[] = {
        { 1380.33f, 2048 }, { 1671.39f, 2048 }, { 1900.71f, 4096 }, { 2191.77f, 4096 },
        { 2518.11f, 4096 }, { 2809.17f, 4096 }, { 3170.79f, 4096 }, { 3497.13f, 4096 },
    };
    for (int i = 0; i < Air::numLines; ++i)
    {
        EXPECT_NEAR (air.networkLineLength (i), network[i].length, 0.01f) << "line " << i;
        EXPECT_EQ (air.networkLine (i).capacity(), network[i].capacity) << "line " << i;
    }

    // Stage lengths are whole samples, so they are compared exactly. The second channel's stages
    // are about 7 percent longer than the first's.
    const struct { float length; int capacity; } stages[2][4] = {
        { { 210, 256 }, { 158, 256 }, { 561, 1024 }, { 410, 512 } },
        { { 225, 256 }, { 169, 256 }, { 600, 1024 }, { 439, 512 } },
    };
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (air.preDelayLine (c).capacity(), 2048);
        for (int j = 0; j < Air::numStages; ++j)
        {
            EXPECT_EQ (air.diffuserStageLength (c, j), stages[c][j].length) << c << " " << j;
            EXPECT_EQ (air.diffuserStage (c, j).capacity(), stages[c][j].capacity) << c << " " << j;
        }
    }

    // Preparing the same object again must resize every line: 31.3 ms is now 3004.8 samples.
    air.prepare (96000.0);
    EXPECT_NEAR (air.networkLineLength (0), 3004.8f, 0.01f);
    EXPECT_EQ (air.networkLine (7).capacity(), 8192);
    EXPECT_EQ (air.preDelayLine (0).capacity(), 4096);
}

TEST (Air, DryLevelDipsAndTheFirstWetArrivesAfterPreDelayAndLine)
{
    // An impulse on one side: even lines take the left, odd lines the right. The first wet sound
    // is the shortest line of that side after the 14 ms pre-delay, moved by up to 0.7 ms.
    const struct { double sampleRate; float amount, dry; bool leftSide; double lineMs; } cases[] = {
        { 44100, 0.3f, 0.895f, true, 31.3 },  { 44100, 1.0f, 0.65f, true, 31.3 }, { 44100, 0.3f, 0.895f, false, 37.9 },
        { 48000, 0.5f, 0.825f, true, 31.3 },  { 96000, 0.05f, 0.9825f, false, 37.9 },
    };
    for (const auto& c : cases)
    {
        auto air = settledAir (c.sampleRate, c.amount);
        const int n = (int) (0.1 * c.sampleRate);
        auto left = impulse (n), right = std::vector<float> ((size_t) n, 0.0f);
        if (! c.leftSide)
            std::swap (left, right);
        processStereo (air, left, right, c.amount);

        const auto& hit = c.leftSide ? left : right;
        // No wet sound can have arrived at sample 0, so it shows the dry gain alone.
        EXPECT_NEAR (hit[0], c.dry, 2e-5f) << c.sampleRate << " " << c.amount;
        // At 44.1 kHz and 31.3 ms this is 617 + 1 + 1380 = 1998, and the latest is 1998 + 31 + 1 =
        // 2030. The diffusers add nothing to the bound, so part of the sound has to pass them
        // without delay.
        const int earliest = (int) (0.014 * c.sampleRate) + 1 + (int) (c.lineMs * 0.001 * c.sampleRate);
        const int latest = earliest + (int) std::ceil (0.0007 * c.sampleRate) + 1;
        for (const auto* out : { &left, &right })
        {
            // The search starts at 1 to step over the dry impulse. Both outputs are checked
            // although only one side was fed, since each line is heard on both.
            const int first = firstNonZero (*out, 1);
            EXPECT_GE (first, earliest) << c.sampleRate << " " << c.amount;
            EXPECT_LE (first, latest) << c.sampleRate << " " << c.amount;
        }
    }
}

TEST (Air, DecayTimeInTheMidBand)
{
    // The network loses 60 dB over the decay time; the damping low-pass takes a little more on
    // every pass through a line, which the expectation adds at the lines' mean pass rate.
    const struct { double sampleRate; float amount; double decaySeconds, hz; } cases[] = {
        { 44100, 0.3f, 2.27, 500.0 },  { 48000, 0.3f, 2.27, 400.0 },  { 48000, 0.6f, 5.78, 500.0 },
        { 48000, 1.0f, 14.1, 250.0 },  { 48000, 1.0f, 14.1, 500.0 },  { 44100, 0.0001f, 1.1, 500.0 },
    };
    const double lineMs[] = { 31.3, 37.9, 43.1, 49.7, 57.1, 63.7, 71.9, 79.3 };
    double passesPerSecond = 0.0;
    // The mean over the eight lines, about 20.2 passes per second.
    for (double ms : lineMs)
        passesPerSecond += 1000.0 / ms / 8.0;

    for (const auto& c : cases)
    {
        EXPECT_NEAR (1.1 + 13.0 * c.amount * c.amount, c.decaySeconds, 0.005);
        const double damping = std::abs (onePoleLowPass (onePoleCoefficientAt (6500.0 - 2500.0 * c.amount, c.sampleRate), c.hz, c.sampleRate));
        // The logarithm is negative, so subtracting it adds loss. At full amount the network alone
        // loses 60 / 14.1 = 4.3 dB per second; the damping at 500 Hz adds about 1.3, which
        // shortens 14.1 s to roughly 11 s.
        const double dbPerSecond = 60.0 / c.decaySeconds - 20.0 * std::log10 (damping) * passesPerSecond;
        const double expected = 60.0 / dbPerSecond;

        auto air = settledAir (c.sampleRate, c.amount);
        // 1.2 decay times let the response fall by at least 72 dB, so the cut end hardly touches
        // the fit that stops at -35 dB.
        const int n = (int) (c.decaySeconds * 1.2 * c.sampleRate);
        auto left = impulse (n), right = impulse (n);
        processStereo (air, left, right, c.amount);
        // Left in, this one sample would dominate the total energy and push the whole tail down
        // the curve.
        left[0] = 0.0f; // the dry impulse
        EXPECT_NEAR (decayTime (left, c.hz, c.sampleRate), expected, 0.07 * expected)
            << c.amount << " at " << c.hz << " Hz";
    }
}

TEST (Air, SilentHazeLeavesAudioBitExact)
{
    Air air;
    air.prepare (48000.0);
    const auto inputLeft = noise (48000, 1), inputRight = noise (48000, 2);
    auto left = inputLeft, right = inputRight;
    // This also requires a freshly prepared Air to start at amount 0. A leftover amount would take
    // time to fade and would colour the first blocks.
    processStereo (air, left, right, 0.0f);
    EXPECT_EQ (left, inputLeft);
    EXPECT_EQ (right, inputRight);
    EXPECT_TRUE (air.isCleared());
}

TEST (Air, FadesOutWithTheAmountThenClearsOnce)
{
    const double rate = 48000.0;
    Air air;
    air.prepare (rate);
    auto left = noise (96000, 1), right = noise (96000, 2);
    processStereo (air, left, right, 0.3f);
    ASSERT_NEAR (air.smoothedAmount(), 0.3f, 1e-4f);

    // From 0.3 to below 0.0001 with the 8 Hz one-pole: about 0.16 s.
    const double expectedSeconds = std::log (0.0001 / air.smoothedAmount()) / std::log (1.0 - onePoleCoefficientAt (8.0, rate)) / rate;
    // From 0.3 the amount falls by a factor of 3000, and ln 3000 / (2 pi * 8) = 8.0 / 50.3 = 0.159
    // s.
    EXPECT_NEAR (expectedSeconds, 0.16, 0.005);

    // 25600 samples are 0.53 s, over three times the expected fade.
    const int fadeLength = 128 * 200;
    const auto input = noise (fadeLength, 3);
    auto fadeLeft = input, fadeRight = input;
    int untouchedFrom = -1;
    for (int pos = 0; pos < fadeLength; pos += 128)
    {
        air.process (fadeLeft.data() + pos, fadeRight.data() + pos, 128, 0.0f);
        // Equality is exact, so a block counts as untouched only once the haze has stopped
        // altering the samples at all.
        const bool untouched = std::equal (fadeLeft.begin() + pos, fadeLeft.begin() + pos + 128, input.begin() + pos)
                               && std::equal (fadeRight.begin() + pos, fadeRight.begin() + pos + 128, input.begin() + pos);
        if (untouched && untouchedFrom < 0)
            untouchedFrom = pos;
        // A changed block after an untouched one starts the search over, so the result is the
        // start of the final unbroken run.
        if (! untouched)
            untouchedFrom = -1;
    }
    ASSERT_GE (untouchedFrom, 0);
    // Only block starts are recorded, hence the tolerance of two blocks, about 5.3 ms.
    EXPECT_NEAR (untouchedFrom / rate, expectedSeconds, 2 * 128 / rate);
    EXPECT_TRUE (air.isCleared());

    // The ringing tail was discarded: the haze wakes up silent.
    std::vector<float> silentLeft (48000, 0.0f), silentRight (48000, 0.0f);
    processStereo (air, silentLeft, silentRight, 0.3f);
    EXPECT_EQ (firstNonZero (silentLeft), -1);
    EXPECT_EQ (firstNonZero (silentRight), -1);
}

TEST (Air, TurningDownShortensARingingTailAtOnce)
{
    auto ringing = [] (float after)
    {
        auto air = settledAir (48000.0, 1.0f);
        auto left = impulse (48000), right = impulse (48000);
        processStereo (air, left, right, 1.0f);
        std::vector<float> tailLeft (48000 * 2, 0.0f), tailRight = tailLeft;
        processStereo (air, tailLeft, tailRight, after);
        double energy = 0.0;
        // Only the second after the first one counts. By then a decay of 1.1 + 13 * 0.04 = 1.62 s
        // has lost about 37 dB, against 4 dB at 14.1 s. The gap is well over the 20 dB that a
        // hundredth of the energy stands for, provided the new decay also acts on sound already in
        // the lines.
        for (int i = 48000; i < 96000; ++i)
            energy += (double) tailLeft[(size_t) i] * tailLeft[(size_t) i];
        return energy;
    };
    EXPECT_LT (ringing (0.2f), 0.01 * ringing (1.0f));
}

TEST (Air, MonoRunsBothChainsAndMixesBothTaps)
{
    const auto input = noise (48000, 7);
    Air stereo, mono;
    stereo.prepare (48000.0);
    mono.prepare (48000.0);
    auto left = input, right = input, single = input;
    processStereo (stereo, left, right, 0.6f);
    // One buffer for both sides must give the mean of what the stereo run gives for two equal
    // inputs. The sums are formed differently, so rounding may differ slightly.
    processStereo (mono, single, single, 0.6f);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (single[i], 0.5f * (left[i] + right[i]), 1e-5f) << i;
}

TEST (Air, NonFiniteInputIsReadAsSilence)
{
    const float bad[] = { std::nanf (""), HUGE_VALF, -HUGE_VALF };
    for (float value : bad)
    {
        Air spoiled, clean;
        spoiled.prepare (48000.0);
        clean.prepare (48000.0);
        auto left = sine (440.0, 48000.0, 48000, 0.5f), right = left;
        auto cleanLeft = left, cleanRight = right;
        left[1000] = value;
        right[2000] = value;
        // Only the bad sample itself becomes zero. The other side keeps its value at that moment,
        // and the exact comparison below would show any wider muting.
        cleanLeft[1000] = cleanRight[2000] = 0.0f;
        processStereo (spoiled, left, right, 0.9f);
        processStereo (clean, cleanLeft, cleanRight, 0.9f);
        EXPECT_TRUE (allFinite (left) && allFinite (right)) << value;
        EXPECT_EQ (left, cleanLeft);
        EXPECT_EQ (right, cleanRight);

        auto mono = sine (440.0, 48000.0, 4800, 0.5f);
        mono[100] = value;
        // This goes on with the instance that has already met bad samples and is still ringing. It
        // has no matching run, so only finiteness is checked.
        processStereo (spoiled, mono, mono, 0.9f);
        EXPECT_TRUE (allFinite (mono)) << value;
    }
}

TEST (Air, TailDiesAwayWithoutSubnormalsWhenFlushing)
{
    const juce::ScopedNoDenormals noDenormals;
    // The runs must outlast the range of normal floats, about 759 dB. At 0.3 the tail loses 60 dB
    // in 2.27 s, so 40 s make over 1050 dB; at 0.6, 80 s make about 830 dB.
    const struct { float amount; int seconds; } cases[] = { { 0.3f, 40 }, { 0.6f, 80 } };
    for (const auto& c : cases)
    {
        auto air = settledAir (48000.0, c.amount);
        const int n = 48000 * c.seconds;
        auto left = impulse (n), right = impulse (n);
        processStereo (air, left, right, c.amount);
        // While the amount is up the lines are not discarded, so the silence below comes from the
        // decay itself.
        EXPECT_FALSE (air.isCleared());
        EXPECT_TRUE (settledSilent (left, n - 48000)) << c.amount;
        EXPECT_TRUE (settledSilent (right, n - 48000)) << c.amount;
    }
}

TEST (Air, UnusableRatesKeepTheLastAndStayFinite)
{
    const double rates[] = { 0.0, -48000.0, std::nan ("") };
    for (double rate : rates)
    {
        Air air, reference;
        air.prepare (44100.0);
        // An unusable rate must leave the earlier preparation as it was, so the output has to
        // match a reference that never saw the second call.
        air.prepare (rate);
        reference.prepare (44100.0);
        EXPECT_NEAR (air.networkLineLength (0), 1380.33f, 0.01f);
        auto left = noise (44100, 1), right = noise (44100, 2);
        auto refLeft = left, refRight = right;
        processStereo (air, left, right, 0.6f);
        processStereo (reference, refLeft, refRight, 0.6f);
        EXPECT_EQ (left, refLeft) << rate;
        EXPECT_EQ (right, refRight);
    }
}

TEST (Air, ProcessDoesNotAllocate)
{
    Air air;
    air.prepare (48000.0);
    auto left = noise (128, 1), right = noise (128, 2);
    // Created after prepare and the noise vectors, whose allocations are allowed and must not be
    // counted.
    AllocationProbe probe;
    // Each half lasts 2.7 s, so the probe watches the fade in, the full haze, the fade out of
    // about 0.18 s and the clearing. The check of isCleared proves that the last of these was
    // reached.
    for (int chunk = 0; chunk < 2000; ++chunk)
        air.process (left.data(), right.data(), 128, chunk < 1000 ? 1.0f : 0.0f);
    EXPECT_TRUE (air.isCleared());
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (probe.frees(), 0);
}

TEST (Air, ProcessingBeforePrepareStaysFinite)
{
    // A default-constructed Air has to accept process calls. Only finite output is asked for here,
    // not a particular sound.
    Air air;
    auto left = noise (4410, 1), right = noise (4410, 2);
    processStereo (air, left, right, 0.8f);
    EXPECT_TRUE (allFinite (left) && allFinite (right));
}
