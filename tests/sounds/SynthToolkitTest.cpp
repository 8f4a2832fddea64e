/*
 * Checks the synthesis helpers against numbers worked out independently: closed formulas for
 * panning, drift, partials and fades, and measured gains or spectra for the filter and the saw.
 * The drift, the filter and the saw's phase carry state from call to call, so their tests step
 * them one sample at a time and the expected value depends on how many calls came before.
 * finishSound comes last in a sound's path: it takes a finished buffer and returns the faded,
 * normalised one.
 */
#include "SoundMeasures.h"

#include "sounds/SynthToolkit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The comparison is exact, so the faintest leak counts as sound, and so does a NaN, which differs
// from zero. An empty buffer is silent.
bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;
    return true;
}
} // namespace

TEST (SynthToolkit, NoteToHz)
{
    const struct
    {
        double note, hz;
    } cases[] = { { 69.0, 440.0 }, { 81.0, 880.0 }, { 57.0, 220.0 }, { 60.0, 261.6255653 }, { 69.5, 452.8929841 } };
    for (const auto& c : cases)
        EXPECT_NEAR (noteToHz (c.note), c.hz, 1e-6) << c.note;
}

TEST (SynthToolkit, MakeBufferIsStereoClearedAndFloorsTheLength)
{
    // 9.6 has no exact binary form, yet its product with the rate must still floor to 423360 and
    // not to 423359. 0.001 s is 44.1 samples, floored to 44.
    const struct
    {
        double seconds;
        int samples;
    } cases[] = { { 9.6, 423360 }, { 9.0, 396900 }, { 12.0, 529200 }, { 0.001, 44 }, { 0.0, 0 } };
    for (const auto& c : cases)
    {
        const auto buffer = makeBuffer (c.seconds);
        EXPECT_EQ (buffer.getNumChannels(), 2) << c.seconds;
        EXPECT_EQ (buffer.getNumSamples(), c.samples) << c.seconds;
        EXPECT_TRUE (isSilent (buffer)) << c.seconds;
    }
}

TEST (SynthToolkit, PanAddIsConstantPowerAndIgnoresIndicesOutsideTheBuffer)
{
    const struct
    {
        // Pan -1 to 1 maps to an angle of (pan + 1) * pi / 4, with the cosine on the left and the
        // sine on the right. Pan 0.5 gives 3 * pi / 8. The two adds below must sum to 0.75, so the
        // power is 0.5625 at each pan.
        double pan, left, right;
    } cases[] = { { -1.0, 1.0, 0.0 }, { 0.0, std::sqrt (0.5), std::sqrt (0.5) }, { 1.0, 0.0, 1.0 },
                  { 0.5, std::cos (3.0 * pi / 8.0), std::sin (3.0 * pi / 8.0) } };
    for (const auto& c : cases)
    {
        auto buffer = makeBuffer (0.01);
        panAdd (buffer, 10, 0.5, c.pan);
        panAdd (buffer, 10, 0.25, c.pan);
        EXPECT_NEAR (buffer.getSample (0, 10), 0.75 * c.left, 1e-7) << c.pan;
        EXPECT_NEAR (buffer.getSample (1, 10), 0.75 * c.right, 1e-7) << c.pan;
        EXPECT_NEAR (std::pow (buffer.getSample (0, 10), 2.0) + std::pow (buffer.getSample (1, 10), 2.0), 0.5625, 1e-6);
    }

    auto buffer = makeBuffer (0.01);
    // The last index doesn't fit in 32 bits. Narrowed to an int before the range check it would
    // become 0 and write to the first sample.
    for (juce::int64 index : { (juce::int64) -1, (juce::int64) buffer.getNumSamples(), (juce::int64) 1 << 40 })
        panAdd (buffer, index, 1.0, 0.0);
    EXPECT_TRUE (isSilent (buffer));
}

TEST (SynthToolkit, SmoothRandomDrawsOncePerTargetAndPassesThroughEachTarget)
{
    // Four steps per target: the drift reaches each target exactly on every fourth sample.
    juce::Random random (5);
    // A twin generator with the same seed predicts each target. The drift starts at 0 and eases
    // along phase^2 * (3 - 2 * phase), so the three steps between targets cover 0.15625, 0.5 and
    // 0.84375 of the way.
    juce::Random reference (5);
    SmoothRandom drift (random, synthRate / 4.0);

    double previous = 0.0;
    double target = 2.0 * reference.nextDouble() - 1.0;
    for (int cycle = 0; cycle < 6; ++cycle)
    {
        for (int step = 1; step <= 3; ++step)
        {
            const double phase = step / 4.0;
            EXPECT_NEAR (drift.next(), previous + (target - previous) * phase * phase * (3.0 - 2.0 * phase), 1e-12);
        }
        EXPECT_DOUBLE_EQ (drift.next(), target);
        previous = target;
        target = 2.0 * reference.nextDouble() - 1.0;
    }
    // Equal next values prove equal numbers of draws: seven on each side, one for the first target
    // and one more on reaching each of the six. They also show that the drift draws from the
    // caller's generator and not from a copy.
    EXPECT_EQ (random.nextInt(), reference.nextInt());
}

TEST (SynthToolkit, SmoothRandomStaysWithinItsRange)
{
    juce::Random random (11);
    SmoothRandom drift (random, 7.0);
    // Ten seconds at seven targets a second pass about 70 targets.
    for (int i = 0; i < 441000; ++i)
    {
        const double v = drift.next();
        ASSERT_GE (v, -1.0);
        ASSERT_LE (v, 1.0);
    }
}

TEST (SynthToolkit, SvfPassesDcThroughTheLowPassAndNotTheBandPass)
{
    Svf filter;
    for (int i = 0; i < 44100; ++i)
        filter.process (1.0, 500.0, 0.8);
    EXPECT_NEAR (filter.lowPass, 1.0, 1e-9);
    EXPECT_NEAR (filter.bandPass, 0.0, 1e-9);
}

TEST (SynthToolkit, SvfBandPassPeaksAtItsCutoffWithGainQ)
{
    const struct
    {
        // The band-pass output isn't normalised: at the cutoff a unit sine comes out with
        // amplitude q, so 720 Hz with q 5 peaks at 5. The first two seconds are skipped to let the
        // filter settle; the slowest case, 261.6 Hz with q 14, has a time constant of about 17 ms.
        double cutoff, q;
    } cases[] = { { 1000.0, 0.8 }, { 720.0, 5.0 }, { 2650.0, 9.0 }, { 261.6, 14.0 }, { 7200.0, 0.9 } };
    for (const auto& c : cases)
    {
        Svf filter;
        double peak = 0.0;
        for (int i = 0; i < 4 * 44100; ++i)
        {
            filter.process (std::sin (twoPi * c.cutoff * i / synthRate), c.cutoff, c.q);
            if (i > 2 * 44100)
                peak = std::max (peak, std::abs (filter.bandPass));
        }
        EXPECT_NEAR (peak, c.q, 0.01 * c.q) << c.cutoff;
    }
}

TEST (SynthToolkit, SvfLowPassFallsTwelveDecibelsAnOctave)
{
    Svf filter;
    double peak = 0.0;
    for (int i = 0; i < 2 * 44100; ++i)
    {
        filter.process (std::sin (twoPi * 4000.0 * i / synthRate), 500.0, 0.7071);
        if (i > 44100)
            peak = std::max (peak, std::abs (filter.lowPass));
    }
    // Three octaves above the cutoff.
    EXPECT_NEAR (20.0 * std::log10 (peak), -36.0, 2.0);
}

TEST (SynthToolkit, SvfHoldsItsCutoffBelowNyquist)
{
    juce::Random random (3);
    Svf held, above, coefficients;
    // 19845 is 0.45 * 44100, the highest cutoff the filter uses. A request for 30000 must give the
    // very same output, bit for bit, and so must coefficients computed once ahead of the loop.
    const Svf::Coefficients fixed (19845.0, 0.9);
    for (int i = 0; i < 4096; ++i)
    {
        const double x = 2.0 * random.nextDouble() - 1.0;
        held.process (x, 19845.0, 0.9);
        above.process (x, 30000.0, 0.9);
        coefficients.process (x, fixed);
        ASSERT_EQ (held.lowPass, above.lowPass);
        ASSERT_EQ (held.bandPass, above.bandPass);
        ASSERT_EQ (held.lowPass, coefficients.lowPass);
        ASSERT_EQ (held.bandPass, coefficients.bandPass);
    }
}

TEST (SynthToolkit, BlepSawFollowsTheRampAwayFromItsWrap)
{
    double phase = 0.3;
    const double hz = 441.0;
    const double dt = hz / synthRate;
    for (int i = 0; i < 10000; ++i)
    {
        // blepSaw advances phase first and returns the value for the new phase, which is why out
        // is compared with phase after the call. Here dt is 0.01, so only phases below 0.01 or
        // above 0.99 may differ from the plain ramp.
        const double out = blepSaw (phase, hz);
        ASSERT_GE (phase, 0.0);
        ASSERT_LT (phase, 1.0);
        if (phase >= dt && phase <= 1.0 - dt)
        {
            ASSERT_DOUBLE_EQ (out, 2.0 * phase - 1.0);
        }
        ASSERT_LE (std::abs (out), 1.0 + 1e-12);
    }
}

TEST (SynthToolkit, BlepSawAliasesFarLessThanANaiveSaw)
{
    // Share of the energy away from the harmonics (folded back from above Nyquist).
    auto aliasShare = [] (bool blep, double hz) {
        constexpr int size = 1 << 14;
        juce::AudioBuffer<float> buffer (1, size);
        double phase = 0.0;
        for (int i = 0; i < size; ++i)
        {
            double out = 0.0;
            if (blep)
            {
                out = blepSaw (phase, hz);
            }
            else
            {
                phase += hz / synthRate;
                phase -= std::floor (phase);
                out = 2.0 * phase - 1.0;
            }
            buffer.setSample (0, i, (float) out);
        }
        const auto magnitudes = test::magnitudeSpectrum (buffer, 0, size);
        const double binHz = synthRate / size;
        double alias = 0.0, total = 0.0;
        for (size_t b = 1; b < magnitudes.size(); ++b)
        {
            const double harmonic = b * binHz / hz;
            const double energy = magnitudes[b] * magnitudes[b];
            total += energy;
            // Bins are about 2.7 Hz wide, and the Hann window spreads a harmonic over two bins
            // either side, so anything more than four bins away is folded energy. At 1234.5 Hz,
            // harmonic 18 (22221 Hz) folds to 21879 Hz, 342 Hz from the nearest multiple, and
            // counts.
            if (std::abs (harmonic - std::round (harmonic)) * hz > 4.0 * binHz)
                alias += energy;
        }
        return 10.0 * std::log10 (alias / total);
    };

    for (double hz : { 440.0, 1234.5, 3150.7 })
        EXPECT_LT (aliasShare (true, hz), aliasShare (false, hz) - 10.0) << hz;
}

TEST (SynthToolkit, AddPartialIsADecayingSine)
{
    const struct
    {
        double start, hz, amplitude, decay, attack, pan, phase;
    } cases[] = {
        { 0.0, 440.0, 0.5, 0.3, 0.0, 0.0, 0.0 },          // attack 0: full level from the first sample
        { 0.01, 1234.5, 0.2, 0.05, 0.0, -0.5, 1.0 },
        { 0.0, 15000.0, 0.1, 0.02, 0.0, 1.0, 0.4 },       // the highest partial that sounds
        { 0.1, 523.0, 0.315, 0.16, 0.0008, 0.5, 0.4 },    // a drum tone hit
    };
    for (const auto& c : cases)
    {
        auto buffer = makeBuffer (1.0);
        addPartial (buffer, c.start, c.hz, c.amplitude, c.decay, c.attack, c.pan, c.phase);

        const int s0 = (int) std::floor (c.start * synthRate);
        const int count = (int) (1.2 * c.decay * synthRate);
        // r is the per-sample factor that reaches 0.001, or -60 dB, after decay seconds. The
        // partial stops at 1.2 times the decay, near -72 dB. For the 0.5 amplitude that is still
        // about 1.3e-4, far above the tolerance, so a wrong stopping point fails.
        const double r = std::pow (0.001, 1.0 / (c.decay * synthRate));
        const PanGains gains (c.pan);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double expected = 0.0;
            if (i >= s0 && i < s0 + count)
            {
                const int k = i - s0;
                const double envelope = c.attack > 0.0 ? std::min (k / (c.attack * synthRate), 1.0) : 1.0;
                expected = envelope * c.amplitude * std::pow (r, k) * std::sin (c.phase + k * twoPi * c.hz / synthRate);
            }
            ASSERT_NEAR (buffer.getSample (0, i), expected * gains.left, 2e-6) << c.hz << " at " << i;
            ASSERT_NEAR (buffer.getSample (1, i), expected * gains.right, 2e-6) << c.hz << " at " << i;
        }
    }
}

TEST (SynthToolkit, AddPartialWithoutAttackStartsAtSinOfItsPhase)
{
    auto buffer = makeBuffer (0.1);
    addPartial (buffer, 0.0, 300.0, 0.5, 0.05, 0.0, -1.0, 1.2);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), (float) (0.5 * std::sin (1.2)));
    // Dividing by an attack of 0 would give 0 / 0 at the first sample.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

TEST (SynthToolkit, AddPartialFallsSixtyDecibelsOverItsDecay)
{
    auto buffer = makeBuffer (2.0);
    addPartial (buffer, 0.0, 1000.0, 1.0, 1.0, 0.0, -1.0, 0.0);
    // One period from the start and one from the decay time.
    const auto early = buffer.getMagnitude (0, 0, 45);
    // Sample 44100 is one decay time and exactly 1000 cycles after the start, so both windows see
    // the same phase and the tolerance can be tight.
    const auto late = buffer.getMagnitude (0, 44100, 45);
    EXPECT_NEAR (20.0 * std::log10 (late / early), -60.0, 0.05);
}

TEST (SynthToolkit, AddPartialAddsNothingAboveFifteenKilohertzOrPastTheEnd)
{
    const struct
    {
        // 15001 Hz is just over the limit, while 15000 Hz still sounds in the test of the decaying
        // sine. A start of 1.0 s is the first sample past the end.
        double start, hz;
    } cases[] = { { 0.0, 15001.0 }, { 0.0, 20000.0 }, { 1.0, 440.0 }, { 5.0, 440.0 } };
    for (const auto& c : cases)
    {
        auto buffer = makeBuffer (1.0);
        addPartial (buffer, c.start, c.hz, 1.0, 0.5, 0.001, 0.0, 0.5);
        EXPECT_TRUE (isSilent (buffer)) << c.start << " s, " << c.hz << " Hz";
    }
}

TEST (SynthToolkit, AddPartialIsCutAtTheBufferEnd)
{
    auto buffer = makeBuffer (1.0);
    addPartial (buffer, 0.999, 440.0, 1.0, 4.0, 0.0, 0.0, 0.5);
    // The start falls on sample 44055, leaving 45 samples for a partial that would last 4.8 s.
    const int s0 = (int) std::floor (0.999 * synthRate);
    EXPECT_TRUE (buffer.getMagnitude (0, 0, s0) == 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, s0, buffer.getNumSamples() - s0), 0.1f);
}

TEST (SynthToolkit, FinishSoundFadesBothEndsAndPeaksAtPointEight)
{
    const struct
    {
        int samples;
        float level;
    } cases[] = { { 44100, 0.5f }, { 1000, 3.0f }, { 400, 0.01f } };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, c.samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.level, c.samples);

        buffer = finishSound (std::move (buffer), 0.0);
        const int n = c.samples;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (buffer.getSample (ch, 0), 0.0f);
            // The fades are 176 samples long, about 4 ms. The fade-in starts at exactly 0, but the
            // last sample is 0.8 / 176, hence k + 1 in the mirrored check. Even the 400-sample
            // case keeps 48 samples between its fades, where n / 2 falls.
            for (int k = 0; k < 176; ++k)
            {
                ASSERT_NEAR (buffer.getSample (ch, k), 0.8 * k / 176.0, 1e-5) << k;
                ASSERT_NEAR (buffer.getSample (ch, n - 1 - k), 0.8 * (k + 1) / 176.0, 1e-5) << k;
            }
            EXPECT_NEAR (buffer.getSample (ch, n / 2), 0.8f, 1e-6f);
        }
    }
}

TEST (SynthToolkit, FinishSoundReverbLeavesATail)
{
    const struct
    {
        double amount;
        bool tail;
    } cases[] = { { 0.0, false }, { 0.1, true }, { 0.35, true } };
    for (const auto& c : cases)
    {
        auto buffer = makeBuffer (1.0);
        // The impulse lies past the fade-in, and the tail window opens 4000 samples after it, so
        // only reverb can sound there.
        buffer.setSample (0, 1000, 1.0f);
        buffer = finishSound (std::move (buffer), c.amount);
        const float tail = juce::jmax (buffer.getMagnitude (0, 5000, 20000), buffer.getMagnitude (1, 5000, 20000));
        EXPECT_EQ (tail > 1e-3f, c.tail) << c.amount;
        EXPECT_NEAR (juce::jmax (buffer.getMagnitude (0, 0, 44100), buffer.getMagnitude (1, 0, 44100)), 0.8f, 1e-6f);
    }
}

TEST (SynthToolkit, FinishSoundLeavesSilenceSilent)
{
    // The peak is 0 here, so scaling by 0.8 / peak would divide by zero; a NaN from that would
    // fail isSilent.
    auto buffer = finishSound (makeBuffer (0.5), 0.3);
    EXPECT_TRUE (isSilent (buffer));
}
