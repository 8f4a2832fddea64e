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
constexpr int drumsIndex = 6;

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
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
    {
        double nearest = 0.0;
        for (size_t p = 0; p < 24 && p < peaks.size(); ++p)
            if (std::abs (peaks[p].hz / f0 - ratio) < std::abs (nearest - ratio))
                nearest = peaks[p].hz / f0;
        EXPECT_NEAR (nearest, ratio, 0.002 * ratio) << "partial " << ratio;
    }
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
