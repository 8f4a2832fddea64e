#include "sounds/SoundFixtures.h"

#include "sounds/PitchAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
constexpr float noPitch = -1.0f;

double frequencyOf (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// A tone that changes frequency at `split` (0..1 of its length).
Signal twoTones (double first, double second, double split, int frames, double rate)
{
    return [=] (int, int i) {
        const double f = i < split * frames ? first : second;
        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate);
    };
}

struct PitchCase
{
    const char* label;
    double rate;
    int channels;
    int frames;
    std::function<Signal (int frames, double rate)> signal;
    float rootNote; // noPitch: none expected
    float tuneOffset;
    float tolerance;
};

Signal toneOf (double frequency, int, double rate)
{
    return sine (frequency, rate);
}

const PitchCase pitchCases[] = {
    { "440 Hz", 44100, 1, 44100, [] (int n, double r) { return toneOf (440.0, n, r); }, 69.0f, 3.0f, 0.03f },
    { "middle C", 44100, 1, 44100, [] (int n, double r) { return toneOf (261.63, n, r); }, 60.0f, 0.0f, 0.03f },
    { "415.3 Hz", 44100, 1, 44100, [] (int n, double r) { return toneOf (415.3, n, r); }, 68.0f, 4.0f, 0.03f },
    { "110 Hz", 44100, 1, 44100, [] (int n, double r) { return toneOf (110.0, n, r); }, 45.0f, 3.0f, 0.03f },
    { "1 kHz", 44100, 1, 44100, [] (int n, double r) { return toneOf (1000.0, n, r); }, 83.2131f, 0.7869f, 0.05f },
    { "440 Hz at 48 kHz stereo", 48000, 2, 48000, [] (int n, double r) { return toneOf (440.0, n, r); }, 69.0f, 3.0f, 0.03f },
    { "440 Hz at 96 kHz", 96000, 1, 96000, [] (int n, double r) { return toneOf (440.0, n, r); }, 69.0f, 3.0f, 0.03f },
    { "440 Hz at 32 kHz (full rate)", 32000, 1, 32000, [] (int n, double r) { return toneOf (440.0, n, r); }, 69.0f, 3.0f, 0.03f },
    { "right channel inverted", 44100, 2, 44100,
      [] (int, double r) { return [=] (int ch, int i) { return (ch == 0 ? 0.5f : -0.5f) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / r); }; },
      69.0f, 3.0f, 0.03f },
    { "just long enough", 44100, 1, 1830, [] (int n, double r) { return toneOf (440.0, n, r); }, 69.0f, 3.0f, 0.05f },
    { "too short for the window", 44100, 1, 1800, [] (int n, double r) { return toneOf (440.0, n, r); }, noPitch, 0.0f, 0.0f },
    { "A then E: no majority", 44100, 1, 88200, [] (int n, double r) { return twoTones (440.0, 659.255, 0.5, n, r); }, noPitch, 0.0f, 0.0f },
    { "A over 70 % then E", 44100, 1, 88200, [] (int n, double r) { return twoTones (440.0, 659.255, 0.7, n, r); }, 69.0f, 3.0f, 0.05f },
    { "220 Hz over 60 % then 440 Hz", 44100, 1, 88200, [] (int n, double r) { return twoTones (220.0, 440.0, 0.6, n, r); }, 57.0f, 3.0f, 0.05f },
    { "220 Hz over 25 % then 440 Hz", 44100, 1, 88200, [] (int n, double r) { return twoTones (220.0, 440.0, 0.25, n, r); }, 69.0f, 3.0f, 0.05f },
    { "silence", 44100, 1, 44100, [] (int, double) { return silence(); }, noPitch, 0.0f, 0.0f },
    { "white noise", 44100, 1, 44100, [] (int, double) { return noise (5); }, noPitch, 0.0f, 0.0f },
};

class DetectPitch : public ::testing::TestWithParam<PitchCase>
{
};

// Through a float WAV file and fromFile, which runs the detector.
TEST_P (DetectPitch, FindsTheNoteAndTheOffset)
{
    const auto& c = GetParam();
    juce::WavAudioFormat wav;
    const auto file = fixtureFolder().getChildFile (juce::String ("pitch-") + juce::String (c.label).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789") + ".wav");
    ASSERT_TRUE (writeAudio (file, wav, makeBuffer (c.channels, c.frames, c.signal (c.frames, c.rate)), c.rate, 32));
    juce::String error;
    const auto sound = SampleData::fromFile (basicFormats(), file, error);
    ASSERT_NE (sound, nullptr) << error;

    if (c.rootNote == noPitch)
    {
        EXPECT_EQ (sound->rootNote, noPitch);
        EXPECT_EQ (sound->tuneOffset, 0.0f);
        return;
    }
    EXPECT_NEAR (sound->rootNote, c.rootNote, c.tolerance);
    EXPECT_NEAR (sound->tuneOffset, c.tuneOffset, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Tones, DetectPitch, ::testing::ValuesIn (pitchCases),
                          [] (const auto& row) { return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

TEST (DetectPitchDirect, BuiltSoundsStayUnpitchedUntilAsked)
{
    auto sound = SampleData::create (makeBuffer (1, 44100, sine (frequencyOf (64.0), 44100.0)), 44100.0, "tone");
    ASSERT_NE (sound, nullptr);
    EXPECT_EQ (sound->rootNote, noPitch);
    detectPitch (*sound);
    EXPECT_NEAR (sound->rootNote, 64.0f, 0.03f);
    EXPECT_NEAR (sound->tuneOffset, -4.0f, 0.03f);
}

double noteOf (double frequency)
{
    return 69.0 + 12.0 * std::log2 (frequency / 440.0);
}

// A band-limited sawtooth: every harmonic below 9 kHz at 1/k, so its dips are narrow.
Signal sawtooth (double frequency, double rate)
{
    return [=] (int, int i) {
        double sum = 0.0;
        for (int k = 1; k * frequency < 9000.0; ++k)
            sum += std::sin (2.0 * juce::MathConstants<double>::pi * k * frequency * i / rate) / k;
        return 0.3f * (float) sum;
    };
}

// A fundamental at `fundamental` times the level of its octave.
Signal strongOctave (double frequency, double fundamental, double rate)
{
    return [=] (int, int i) {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
        return 0.5f * (float) (fundamental * std::sin (w) + std::sin (2.0 * w));
    };
}

// A sine of amplitude 0.5 over noise `snr` dB below it (uniform noise: RMS = amplitude / sqrt 3).
Signal noisyTone (double frequency, double snr, double rate)
{
    const auto hiss = noise (7, (float) (0.5 / std::sqrt (2.0) * std::pow (10.0, -snr / 20.0) * std::sqrt (3.0)));
    const auto tone = sine (frequency, rate);
    return [=] (int c, int i) { return tone (c, i) + hiss (c, i); };
}

// A at full level over the first 3 % (about one frame in 48), then E `decibels` below it.
Signal loudAThenQuietE (double decibels, int frames, double rate)
{
    const double level = std::pow (10.0, decibels / 20.0);
    return [=] (int, int i) {
        const bool first = i < 0.03 * frames;
        const double f = first ? 440.0 : frequencyOf (76.0);
        return (float) ((first ? 0.5 : 0.5 * level) * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate));
    };
}

struct DirectCase
{
    const char* label;
    int frames; // at 44.1 kHz
    std::function<Signal()> signal; // made afresh for every run, noise included
    double rootNote;
    double tolerance;
};

const DirectCase directCases[] = {
    // The analysis runs at 22050 Hz, where 55.06 Hz has a period of 400.5 samples: no multiple
    // fits below the longest lag, so the precision is the parabola's alone.
    { "sawtooth at 55.06 Hz", 44100, [] { return sawtooth (55.06, 44100.0); }, noteOf (55.06), 0.004 },
    // The multiples of the period sharpen what the parabola gives on a narrow dip.
    { "sawtooth at 146.83 Hz", 44100, [] { return sawtooth (146.83, 44100.0); }, noteOf (146.83), 0.004 },
    { "sawtooth at 440 Hz", 44100, [] { return sawtooth (440.0, 44100.0); }, noteOf (440.0), 0.004 },
    { "sawtooth at 987.77 Hz", 44100, [] { return sawtooth (987.77, 44100.0); }, noteOf (987.77), 0.004 },
    // Noise 6 dB down, of which the half-rate level keeps about half, raises every dip to about
    // 0.1: still below 0.14, and the note stays within a cent.
    { "A 6 dB above noise", 44100, [] { return noisyTone (440.0, 6.0, 44100.0); }, 69.0, 0.008 },
    // The difference at half the period is about twice the fundamental's share of the energy:
    // 0.22 stays above the 0.14 that a dip must reach, 0.12 falls below it, an octave up.
    { "octave over a fundamental at 0.35", 44100, [] { return strongOctave (440.0, 0.35, 44100.0); }, 69.0, 0.01 },
    { "octave over a fundamental at 0.25", 44100, [] { return strongOctave (440.0, 0.25, 44100.0); }, 81.0, 0.01 },
    // Frames more than 20 dB below the loudest are left out of the vote; those within it vote.
    { "quiet E 23 dB down is left out", 88200, [] { return loudAThenQuietE (-23.0, 88200, 44100.0); }, 69.0, 0.03 },
    { "quiet E 17 dB down outvotes A", 88200, [] { return loudAThenQuietE (-17.0, 88200, 44100.0); }, 76.0, 0.03 },
};

class DetectPitchOf : public ::testing::TestWithParam<DirectCase>
{
};

TEST_P (DetectPitchOf, FindsTheNote)
{
    const auto& c = GetParam();
    auto sound = SampleData::create (makeBuffer (1, c.frames, c.signal()), 44100.0, "tone");
    ASSERT_NE (sound, nullptr);
    detectPitch (*sound);
    EXPECT_NEAR (sound->rootNote, c.rootNote, c.tolerance);
    EXPECT_NEAR (sound->tuneOffset, -foldSemitones ((float) c.rootNote), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Sounds, DetectPitchOf, ::testing::ValuesIn (directCases),
                          [] (const auto& row) { return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

TEST (DetectPitchDirect, LagsReachFrom38To1500Hertz)
{
    // Tones near 38 Hz and 1500 Hz walk the lag table to its ends; 1600 Hz still dips at the
    // shortest lag. The period of 3000 Hz is shorter than that lag, so its first dip there is two
    // periods: an octave low.
    const std::pair<double, double> cases[] = { { 38.0, 0.0 },   { 39.0, 0.0 },   { 41.0, 0.0 },
                                                { 1490.0, 0.0 }, { 1600.0, 0.0 }, { 3000.0, -12.0 } };
    for (const auto& [frequency, octave] : cases)
        for (const double rate : { 22050.0, 44100.0, 48000.0 })
        {
            auto sound = SampleData::create (makeBuffer (1, (int) rate, sine (frequency, rate)), rate, "edge");
            ASSERT_NE (sound, nullptr);
            detectPitch (*sound);
            EXPECT_NEAR (sound->rootNote, noteOf (frequency) + octave, 0.01) << frequency << " Hz at " << rate;
        }
}

struct VoteCase
{
    const char* label;
    std::vector<PitchCandidate> candidates;
    float totalWeight;
    float rootNote;
    float tuneOffset;
};

const VoteCase voteCases[] = {
    { "an exact half goes up", { { 66.0f, 1.0f } }, 1.0f, 66.0f, 6.0f },
    { "just below the half", { { 65.9f, 1.0f } }, 1.0f, 65.9f, -5.9f },
    { "a C needs nothing", { { 60.0f, 1.0f } }, 1.0f, 60.0f, 0.0f },
    { "A", { { 69.0f, 1.0f } }, 1.0f, 69.0f, 3.0f },
    { "half A, half E", { { 69.0f, 1.0f }, { 69.0f, 1.0f }, { 64.0f, 1.0f }, { 64.0f, 1.0f } }, 4.0f, noPitch, 0.0f },
    { "60 % A wins", { { 69.0f, 0.6f }, { 64.0f, 0.4f } }, 1.0f, 69.0f, 3.0f },
    { "unpitched frames count against", { { 69.0f, 0.5f }, { 64.0f, 0.4f } }, 1.0f, noPitch, 0.0f },
    { "octaves agree, mean picks the octave", { { 57.0f, 1.0f }, { 69.0f, 1.0f }, { 69.0f, 1.0f } }, 3.0f, 69.0f, 3.0f },
    { "weighted pitch class", { { 68.8f, 1.0f }, { 69.2f, 1.0f } }, 2.0f, 69.0f, 3.0f },
    { "agreement across a C", { { 59.8f, 1.0f }, { 60.2f, 1.0f } }, 2.0f, 60.0f, 0.0f },
    { "half a semitone apart disagree", { { 60.0f, 1.0f }, { 60.5f, 1.0f } }, 2.0f, noPitch, 0.0f },
    { "no candidates", {}, 1.0f, noPitch, 0.0f },
    { "no weight", { { 69.0f, 0.0f } }, 0.0f, noPitch, 0.0f },
};

class VoteOnPitch : public ::testing::TestWithParam<VoteCase>
{
};

TEST_P (VoteOnPitch, FoldsOctavesAndNeedsAMajority)
{
    const auto& c = GetParam();
    const auto result = voteOnPitch (c.candidates, c.totalWeight);
    EXPECT_NEAR (result.rootNote, c.rootNote, 1e-4f);
    EXPECT_NEAR (result.tuneOffset, c.tuneOffset, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Votes, VoteOnPitch, ::testing::ValuesIn (voteCases),
                          [] (const auto& row) { return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

TEST (FoldSemitones, StaysWithinSixEitherWay)
{
    const std::pair<float, float> cases[] = { { 0.0f, 0.0f }, { 6.0f, -6.0f }, { -6.0f, 6.0f }, { 5.9f, 5.9f }, { 7.0f, -5.0f },
                                              { 13.0f, 1.0f }, { -13.0f, -1.0f }, { 66.0f, -6.0f }, { 65.9f, 5.9f } };
    for (const auto& [in, out] : cases)
        EXPECT_NEAR (foldSemitones (in), out, 1e-4f) << in;
}

struct LoudnessCase
{
    const char* label;
    int frames;
    Signal signal;
    float loudness;
};

const float fullSine = 20.0f * std::log10 (0.89f) - 3.0103f; // a sine normalised to a 0.89 peak

const LoudnessCase loudnessCases[] = {
    { "a sine at any level", 44100, sine (300.0, 44100.0, 0.3f), fullSine },
    { "a quiet sine held at gain 16", 44100, sine (300.0, 44100.0, 0.01f), 20.0f * std::log10 (0.16f) - 3.0103f },
    { "silence is -90", 44100, silence(), -90.0f },
    { "silent blocks are gated out", 88200, [] (int, int i) { return i < 22050 ? 0.5f * (float) std::sin (i * 0.04) : 0.0f; }, fullSine },
    // Ten blocks of tone, then thirty of a tail: within 30 dB of the tone it counts, beyond it not.
    { "a tail 25 dB down counts", 88200, [] (int, int i) { return (i < 22050 ? 0.5f : 0.5f * 0.056234f) * (float) std::sin (i * 0.04); },
      fullSine + 10.0f * std::log10 ((10.0f + 30.0f * 0.0031623f) / 40.0f) },
    { "a tail 35 dB down is gated out", 88200, [] (int, int i) { return (i < 22050 ? 0.5f : 0.5f * 0.017783f) * (float) std::sin (i * 0.04); }, fullSine },
    // Twenty whole blocks 20 dB below the 1000 loudest samples, which lie after the last block.
    { "the remainder is not measured", 45100, [] (int, int i) { return (i < 44100 ? 0.05f : 0.5f) * (float) std::sin (i * 0.04); }, fullSine - 20.0f },
    { "40 ms is one block", 1764, sine (300.0, 44100.0, 0.5f), fullSine },
};

class MeasureLoudness : public ::testing::TestWithParam<LoudnessCase>
{
};

TEST_P (MeasureLoudness, GatesQuietBlocks)
{
    const auto& c = GetParam();
    const auto sound = SampleData::create (makeBuffer (2, c.frames, c.signal), 44100.0, "l");
    ASSERT_NE (sound, nullptr);
    EXPECT_NEAR (sound->loudness, c.loudness, 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Levels, MeasureLoudness, ::testing::ValuesIn (loudnessCases),
                          [] (const auto& row) { return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });
} // namespace
