#include "RenderedSounds.h"
#include "SoundMeasures.h"

#include "sounds/BuiltInSounds.h"
#include "sounds/SynthToolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace pelimor;

namespace
{
constexpr int choirIndex = 0;
constexpr int feltIndex = 1;
constexpr int bellsIndex = 2;
constexpr int stringsIndex = 3;
constexpr int harpIndex = 4;
constexpr int glassIndex = 5;
constexpr int drumsIndex = 6;
constexpr int duskIndex = 7;
constexpr int breathIndex = 8;

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

double cents (double hz, double referenceHz)
{
    return 100.0 * test::semitonesBetween (hz, referenceHz);
}

// The strongest peak within a semitone of `hz` in `size` samples from `start`.
double peakNear (const juce::AudioBuffer<float>& buffer, int start, int size, double hz)
{
    const auto peaks = test::spectralPeaks (test::magnitudeSpectrum (buffer, start, size), 44100.0, hz / 1.06, hz * 1.06);
    return peaks.empty() ? 0.0 : peaks[0].hz;
}
} // namespace

TEST (BuiltInSounds, ChordNotesAreTheSpectralPeaks)
{
    const struct
    {
        int index;
        std::vector<int> chord;
        int lowest, highest; // the notes checked for silence between the chord notes
    } cases[] = {
        { choirIndex, { 48, 55, 60, 67 }, 40, 70 },
        // Above 63 the fifth and seventh harmonics of the low C sound too.
        { stringsIndex, { 36, 48, 55, 60, 62, 67 }, 34, 63 },
    };

    for (const auto& c : cases)
    {
        for (int second : { 1, 5 })
        {
            SCOPED_TRACE (FactorySounds::names()[c.index] + " at " + juce::String (second) + " s");
            const auto magnitudes = test::magnitudeSpectrum (test::renderedBuffer (c.index), second * 44100, 1 << 17);
            const double loudest = *std::max_element (magnitudes.begin(), magnitudes.end());
            auto levelOf = [&] (int note) { return decibels (test::strongestNear (magnitudes, 44100.0, noteToHz (note), 35.0) / loudest); };

            double weakestChordNote = 0.0;
            for (int note : c.chord)
            {
                EXPECT_GT (levelOf (note), -20.0) << "chord note " << note;
                weakestChordNote = std::min (weakestChordNote, levelOf (note));
            }
            for (int note = c.lowest; note <= c.highest; ++note)
            {
                if (std::find (c.chord.begin(), c.chord.end(), note) == c.chord.end())
                {
                    EXPECT_LT (levelOf (note), weakestChordNote - 10.0) << "note " << note;
                }
            }

            const auto peaks = test::spectralPeaks (magnitudes, 44100.0, 60.0, 420.0);
            for (size_t p = 0; p < 10 && p < peaks.size(); ++p)
            {
                const double note = 69.0 + test::semitonesBetween (peaks[p].hz, 440.0);
                const auto nearest = std::min_element (c.chord.begin(), c.chord.end(), [note] (int a, int b) {
                    return std::abs (a - note) < std::abs (b - note);
                });
                EXPECT_LT (std::abs (*nearest - note), 0.35) << "peak at " << peaks[p].hz << " Hz";
            }
        }
    }
}

TEST (BuiltInSounds, BellPartialsHaveTheirInharmonicRatios)
{
    // The first bell (note 72) sounds alone until 1.255 s.
    const auto magnitudes = test::magnitudeSpectrum (test::renderedBuffer (bellsIndex), 400, 1 << 15);
    const auto peaks = test::spectralPeaks (magnitudes, 44100.0, 100.0, 4000.0);
    ASSERT_FALSE (peaks.empty());
    const double f0 = peaks[0].hz;
    EXPECT_NEAR (test::semitonesBetween (f0, noteToHz (72.0)), 0.0, 0.05);

    for (double ratio : { 0.5, 2.0, 2.76, 3.01, 4.07, 5.4, 6.8 })
        EXPECT_NEAR (test::nearestPeak (peaks, f0 * ratio, 24) / f0, ratio, 0.002 * ratio) << "partial " << ratio;
}

TEST (BuiltInSounds, FeltSeventhPartialIsSoftened)
{
    // The first note (C4) alone, over its first 93 ms.
    const auto magnitudes = test::magnitudeSpectrum (test::renderedBuffer (feltIndex), 300, 4096);
    auto partialLevel = [&] (int m) {
        const double hz = m * noteToHz (60.0) * std::sqrt (1.0 + 0.0004 * m * m);
        return decibels (test::strongestNear (magnitudes, 44100.0, hz, 10.0));
    };
    // Without softening the seventh would lie near the mean of its neighbours; 0.3 is -10.5 dB.
    const double dip = 0.5 * (partialLevel (6) + partialLevel (8)) - partialLevel (7);
    EXPECT_GT (dip, 7.0);
    EXPECT_LT (dip, 15.0);
}

TEST (BuiltInSounds, DrumOnsetsFallOnTheBarsEvents)
{
    // Steps with an event; 1, 17 and 21 are empty, and one snare falls between steps 30 and 31.
    const std::vector<double> eventSteps = { 0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                             18, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 30.5, 31 };
    const double kicksAndSnares[] = { 0, 7, 10, 16, 22, 26, 4, 12, 20, 28, 30.5 };
    auto startOf = [] (double step) { return (int) std::floor (step * 0.125 * 44100.0); };

    // An energy detector over 256-sample frames: an onset is reported at the start of the frame it
    // rises in, so up to one frame early.
    constexpr int frame = 256;
    const auto onsets = test::energyOnsets (test::renderedBuffer (drumsIndex), frame, 4, 3.0, -40.0);
    ASSERT_FALSE (onsets.empty());
    auto nearEvent = [&] (int onset, double step) {
        const int offset = onset - startOf (step);
        return offset >= -frame && offset <= 530;
    };

    for (int onset : onsets)
    {
        bool matched = false;
        for (double step : eventSteps)
            matched = matched || nearEvent (onset, step);
        EXPECT_TRUE (matched) << "onset at step " << onset / 5512.5;
    }
    for (double step : kicksAndSnares)
    {
        bool found = false;
        for (int onset : onsets)
            found = found || nearEvent (onset, step);
        EXPECT_TRUE (found) << "no onset at step " << step;
    }
}

TEST (BuiltInSounds, DrumEventsDrawTheirWholeLengthAndWriteOnlyInsideTheBuffer)
{
    using Event = std::function<void (juce::AudioBuffer<float>&, juce::Random&, juce::int64)>;
    const struct
    {
        const char* name;
        Event event;
        int length;
    } events[] = {
        { "kick", [] (auto& b, auto& r, juce::int64 s) { addKick (b, r, s, 0.9); }, kickSamples },
        { "snare", [] (auto& b, auto& r, juce::int64 s) { addSnare (b, r, s, 0.3); }, snareSamples },
        { "hat", [] (auto& b, auto& r, juce::int64 s) { addHat (b, r, s, 0.45, 70.0, 0.35); }, hatSamples },
    };
    constexpr int bufferLength = 20000;

    for (const auto& e : events)
    {
        for (int start : { 0, bufferLength - 100, bufferLength + 50 })
        {
            SCOPED_TRACE (juce::String (e.name) + " from " + juce::String (start));
            juce::AudioBuffer<float> buffer (2, bufferLength);
            buffer.clear();
            juce::Random random (1234);
            e.event (buffer, random, start);

            juce::Random reference (1234);
            for (int i = 0; i < e.length; ++i)
                reference.nextDouble();
            EXPECT_EQ (random.nextInt(), reference.nextInt());

            const int end = std::min (bufferLength, start + e.length);
            for (int c = 0; c < 2; ++c)
            {
                if (start > 0)
                {
                    EXPECT_EQ (buffer.getMagnitude (c, 0, std::min (start, bufferLength)), 0.0f);
                }
                if (end < bufferLength)
                {
                    EXPECT_EQ (buffer.getMagnitude (c, end, bufferLength - end), 0.0f);
                }
                if (start < bufferLength)
                {
                    EXPECT_GT (buffer.getMagnitude (c, start, end - start), 0.0f);
                }
            }
        }
    }
}

TEST (BuiltInSounds, HarpPlucksItsSixteenNotesEveryHalfSecond)
{
    const double notes[] = { 48, 55, 60, 62, 64, 67, 72, 74, 76, 79, 76, 72, 69, 67, 64, 62 };
    const auto sound = test::renderedSounds().get (harpIndex);
    const auto& buffer = sound->levels[0];
    const double length = buffer.getNumSamples();
    const auto& sixteen = sound->hits[2];
    ASSERT_EQ (sixteen.size(), 16u);

    for (int i = 0; i < 16; ++i)
    {
        const int start = (int) std::floor ((0.5 * i + 0.005) * 44100.0);
        // The 16 slices start at the plucks: 64 samples before the frame of 256 that holds each.
        if (i > 0)
        {
            EXPECT_GE (sixteen[(size_t) i] * length, start - 320.0) << "note " << i;
            EXPECT_LE (sixteen[(size_t) i] * length, start) << "note " << i;
        }
        // The string's loop (line, fraction and averaging) is one period of the note.
        const double hz = noteToHz (notes[i]);
        EXPECT_NEAR (cents (peakNear (buffer, start + 256, 16384, hz), hz), 0.0, 5.0) << "note " << i;
    }

    // The first note, alone until 0.505 s, loses 60 dB over 3.2 s and its fade 0.8 nepers a
    // second: 25.7 dB a second in all.
    const double c3 = noteToHz (48.0);
    auto levelOfC3At = [&] (double seconds) {
        return decibels (test::strongestNear (test::magnitudeSpectrum (buffer, (int) (seconds * 44100.0), 2048), 44100.0, c3, 30.0));
    };
    EXPECT_NEAR (levelOfC3At (0.02) - levelOfC3At (0.45), 0.43 * (60.0 / 3.2 + decibels (std::exp (0.8))), 0.7);
}

TEST (BuiltInSounds, GlassVoicesAreTheChordWithTwoInharmonicPartials)
{
    const auto peaks = test::spectralPeaks (test::magnitudeSpectrum (test::renderedBuffer (glassIndex), 44100, 1 << 17),
                                            44100.0, 200.0, 5000.0);
    for (double note : { 60, 67, 72, 74, 79, 84 })
    {
        const double hz = noteToHz (note);
        EXPECT_NEAR (cents (test::nearestPeak (peaks, hz, 16), hz), 0.0, 3.0) << "note " << note;
    }
    // The partials of the two loud notes whose swell is high at this time.
    for (double note : { 67, 72 })
        for (double ratio : { 2.32, 4.25 })
        {
            const double hz = noteToHz (note) * ratio;
            EXPECT_NEAR (cents (test::nearestPeak (peaks, hz, 32), hz), 0.0, 3.0) << "note " << note << " partial " << ratio;
        }
}

TEST (BuiltInSounds, DuskChimeStrikesAtSixPointTwoSecondsWithStretchedPartials)
{
    const auto& buffer = test::renderedBuffer (duskIndex);
    constexpr int size = 8192;
    const int strike = (int) (6.2 * 44100.0);
    // Windows of 186 ms ending and starting 10 ms from the strike.
    const auto before = test::magnitudeSpectrum (buffer, strike - 441 - size, size);
    const auto after = test::magnitudeSpectrum (buffer, strike + 441, size);
    for (int p = 1; p <= 5; ++p)
    {
        const double hz = noteToHz (72.0) * p * (1.0 + 0.004 * (p - 1) * (p - 1));
        EXPECT_NEAR (cents (peakNear (buffer, strike + 441, size, hz), hz), 0.0, 5.0) << "partial " << p;
        EXPECT_GT (decibels (test::strongestNear (after, 44100.0, hz, 10.0) / test::strongestNear (before, 44100.0, hz, 10.0)), 15.0)
            << "partial " << p;
    }
}

TEST (BuiltInSounds, DuskChirpsSingInTheirBirdsBands)
{
    // Bird n sings at 3700 + 320 n Hz plus up to 120 Hz, a tone of its own; the wind above 3 kHz is
    // broadband. The many short chirps scatter the peaks a few hertz around each tone.
    const auto& buffer = test::renderedBuffer (duskIndex);
    const auto peaks = test::spectralPeaks (test::magnitudeSpectrum (buffer, 0, 1 << 19), 44100.0, 3000.0, 6000.0);
    bool heard[5] = {};
    for (size_t p = 0; p < 40 && p < peaks.size(); ++p)
    {
        const double above = peaks[p].hz - 3680.0;
        const int bird = (int) std::floor (above / 320.0);
        const bool inBand = bird >= 0 && bird < 5 && above - 320.0 * bird <= 160.0;
        EXPECT_TRUE (inBand) << peaks[p].hz << " Hz";
        if (inBand)
            heard[bird] = true;
    }
    for (int bird = 0; bird < 5; ++bird)
        EXPECT_TRUE (heard[bird]) << "bird " << bird;
}

TEST (BuiltInSounds, BreathSingsMiddleCWithoutAFourthHarmonic)
{
    // From 0.2 s, while the vibrato is still within 5 cents.
    const auto magnitudes = test::magnitudeSpectrum (test::renderedBuffer (breathIndex), 8820, 16384);
    const double c4 = noteToHz (60.0);
    const auto fundamental = test::spectralPeaks (magnitudes, 44100.0, c4 / 1.06, c4 * 1.06);
    ASSERT_FALSE (fundamental.empty());
    // The pitch drift adds up to 5 cents.
    EXPECT_NEAR (cents (fundamental[0].hz, c4), 0.0, 10.0);

    auto harmonic = [&] (int k) { return decibels (test::strongestNear (magnitudes, 44100.0, k * c4, 20.0) / fundamental[0].magnitude); };
    // 0.03 against 0.5 for the fifth; the fourth is only noise.
    EXPECT_NEAR (harmonic (5), decibels (0.03 / 0.5), 3.0);
    EXPECT_LT (harmonic (4), harmonic (5) - 12.0);
}
