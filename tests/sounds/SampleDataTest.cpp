/*
 * Builds sounds from signals written as functions of channel and frame, turns them into SampleData
 * and compares the stored fields with numbers worked out by hand or by a second implementation.
 * The first tests go through create and cover gain, half-rate levels, overview and start. Later
 * ones ask for slice ranges and levels, then send sounds through fromFile and fromFlac. Refused
 * input comes back as a null pointer, so results are tested for null before they are read.
 */
#include "sounds/SoundFixtures.h"

#include "sounds/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
SampleData::Ptr makeSound (int channels, int frames, const Signal& signal, double rate = 44100.0)
{
    return SampleData::create (makeBuffer (channels, frames, signal), rate, "test");
}

TEST (SampleDataCreate, RefusesShortBuffersAndBadRates)
{
    struct Case
    {
        int frames;
        double rate;
        bool made;
    };
    // 64 frames is the shortest length accepted, so 63 is the nearest refusal. NaN has its own
    // case because it compares false with everything: a check written as rate <= 0 would let it
    // through.
    const Case cases[] = {
        { 64, 44100.0, true }, { 63, 44100.0, false }, { 0, 44100.0, false },
        { 1000, 0.0, false },  { 1000, -1.0, false }, { 1000, std::nan (""), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeSound (1, c.frames, sine (440.0, 44100.0), c.rate) != nullptr, c.made) << c.frames << " at " << c.rate;
}

TEST (SampleDataCreate, GainFollowsThePeak)
{
    struct Case
    {
        float peak;
        float gain;
    };
    // The gain is 0.89 divided by the peak: 0.89 / 0.5 = 1.78 and 0.89 / 2 = 0.445. For 0.01 the
    // quotient is 89, held to 16. A peak of 0.00005 counts as silence and keeps gain 1, as 0 does.
    const Case cases[] = { { 0.89f, 1.0f }, { 0.5f, 1.78f }, { 2.0f, 0.445f }, { 0.01f, 16.0f }, { 0.00005f, 1.0f }, { 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        // The only peak is negative and on the second channel, so a search that ignored negative
        // samples or read just the first channel would miss it.
        const auto sound = makeSound (2, 4096, [&] (int ch, int i) { return (i == 1000 && ch == 1) ? -c.peak : 0.0f; });
        ASSERT_NE (sound, nullptr);
        EXPECT_NEAR (sound->gain, c.gain, 1e-4f) << "peak " << c.peak;
    }
}

TEST (SampleDataCreate, LevelsHaveHalvingLengths)
{
    for (const int frames : { 64, 65, 100, 4097, 100001 })
    {
        const auto sound = makeSound (2, frames, noise (3));
        ASSERT_NE (sound, nullptr);
        int expected = frames;
        for (int k = 0; k < SampleData::numLevels; ++k)
        {
            EXPECT_EQ (sound->levels[k].getNumSamples(), expected) << frames << " level " << k;
            EXPECT_EQ (sound->levels[k].getNumChannels(), 2);
            // Odd lengths round down and no level gets shorter than 4: 100 leads to 50, 25, 12, 6,
            // then 4 because 6 / 2 is 3.
            expected = juce::jmax (4, expected / 2);
        }
    }
}

// The decimation filter as defined, in double precision, for comparison.
double referenceHalf (const float* in, int n, int m)
{
    double taps[31];
    double sum = 0.0;
    for (int i = -15; i <= 15; ++i)
    {
        // This Blackman window reaches zero at i = -16 and 16, which leaves 31 taps that count.
        const double w = 0.42 + 0.5 * std::cos (juce::MathConstants<double>::pi * i / 16.0)
                         + 0.08 * std::cos (2.0 * juce::MathConstants<double>::pi * i / 16.0);
        const double x = 0.46 * juce::MathConstants<double>::pi * i;
        taps[i + 15] = w * (i == 0 ? 1.0 : std::sin (x) / x);
        sum += taps[i + 15];
    }
    double acc = 0.0;
    // Output m is centred on input 2 * m, and inputs outside the buffer count as zero. For m = 0,
    // p runs from 0 to 15 and uses taps 15 to 30. The sum still covers all taps, so a constant
    // signal has gain 1 in the middle and less near the ends.
    for (int p = juce::jmax (0, 2 * m - 15); p <= juce::jmin (n - 1, 2 * m + 15); ++p)
        acc += taps[p - 2 * m + 15] * in[p];
    return acc / sum;
}

TEST (SampleDataCreate, HalfRateLevelsMatchTheFilterEverywhere)
{
    for (const int frames : { 64, 77, 600, 5000 })
    {
        const auto sound = makeSound (2, frames, noise (frames));
        ASSERT_NE (sound, nullptr);
        for (int k = 1; k < SampleData::numLevels; ++k)
        {
            const auto& in = sound->levels[k - 1];
            const auto& out = sound->levels[k];
            for (int ch = 0; ch < 2; ++ch)
                for (int m = 0; m < out.getNumSamples(); ++m)
                {
                    // Where the minimum length of 4 is more than half the input, the extra samples
                    // must be zero: 6 inputs give 3 filtered samples and a fourth of 0.
                    const double expected = m < in.getNumSamples() / 2 ? referenceHalf (in.getReadPointer (ch), in.getNumSamples(), m) : 0.0;
                    ASSERT_NEAR (out.getSample (ch, m), expected, 1e-5) << frames << " level " << k << " sample " << m;
                }
        }
    }
}

TEST (SampleDataCreate, HalvingPassesLowTonesAndStopsHighOnes)
{
    struct Case
    {
        double frequency; // at 44.1 kHz, measured on level 1
        double minGain;
        double maxGain;
    };
    const Case cases[] = {
        { 0.0, 0.999, 1.001 },    // DC
        { 1000.0, 0.99, 1.01 },
        { 6000.0, 0.995, 1.005 },
        { 8000.0, 0.94, 0.97 },   // 0.18 of the input rate: the filter's edge
        { 11025.0, 0.2, 0.3 },    // the output's Nyquist frequency, 12 dB down
        { 16000.0, 0.0, 0.001 },  // stop band
        { 20000.0, 0.0, 0.001 },
    };
    for (const auto& c : cases)
    {
        // A cosine starts at its crest, so 0 Hz gives a constant 0.5. At 11025 Hz every second
        // input sample is 0.5 or -0.5 in turn; a sine would be zero at all of them and measure
        // nothing.
        const auto sound = makeSound (1, 44100, [&] (int, int i) { return 0.5f * (float) std::cos (2.0 * juce::MathConstants<double>::pi * c.frequency * i / 44100.0); });
        ASSERT_NE (sound, nullptr);
        const auto& half = sound->levels[1];
        // Leaves out 1000 samples at each end, where the filter reaches past the sound and the
        // level is not the steady one.
        const float level = half.getMagnitude (0, 1000, half.getNumSamples() - 2000);
        EXPECT_GE (level / 0.5f, c.minGain) << c.frequency << " Hz";
        EXPECT_LE (level / 0.5f, c.maxGain) << c.frequency << " Hz";
    }
}

TEST (SampleDataCreate, OverviewAndStart)
{
    struct Case
    {
        const char* label;
        int frames;
        Signal signal;
        float start;
        float overviewPeak;
    };
    // A column holds its peak times the gain over 0.89, and start is the first column to reach
    // 0.12, as a fraction of 2048. In the second case 0.05 gives 0.1, too low, so start waits for
    // column 2047. A peak of 0.01 at gain 16 gives 0.18 and counts, in column 5000 / 10 = 500;
    // 0.005 gives 0.09 and leaves start at 0.
    const Case cases[] = {
        { "silence", 10000, silence(), 0.0f, 0.0f },
        { "only the last column", 2048 * 10, [] (int, int i) { return i >= 2047 * 10 ? 0.5f : 0.05f; }, 2047.0f / 2048.0f, 1.0f },
        { "quiet sound below 0.12 at gain 16", 20480, [] (int, int i) { return i == 100 ? 0.005f : 0.0f; }, 0.0f, 0.005f * 16.0f / 0.89f },
        { "from the middle", 20480, [] (int, int i) { return i >= 10240 ? 0.8f : 0.0f; }, 0.5f, 1.0f },
        { "quiet peak held at gain 16", 20480, [] (int, int i) { return i == 5000 ? 0.01f : 0.0f; }, 500.0f / 2048.0f, 0.01f * 16.0f / 0.89f },
        { "shorter than the overview", 100, [] (int, int i) { return i == 50 ? 0.3f : 0.0f; }, 1024.0f / 2048.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto sound = makeSound (1, c.frames, c.signal);
        ASSERT_NE (sound, nullptr);
        EXPECT_FLOAT_EQ (sound->start, c.start) << c.label;
        float peak = 0.0f;
        for (const float v : sound->overview)
        {
            ASSERT_GE (v, 0.0f);
            ASSERT_LE (v, 1.0f);
            peak = juce::jmax (peak, v);
        }
        EXPECT_NEAR (peak, c.overviewPeak, 1e-5f) << c.label;
    }
}

TEST (SampleDataCreate, ShortSoundsFillEveryColumn)
{
    // 100 samples over 2048 columns: each column covers at least one sample.
    const auto sound = makeSound (1, 100, [] (int, int) { return 0.5f; });
    ASSERT_NE (sound, nullptr);
    for (const float v : sound->overview)
        ASSERT_FLOAT_EQ (v, 1.0f);
}

TEST (SampleDataSlices, RangesClampAndFollowTheTables)
{
    // Four hits give onset tables; steady noise gives even ones.
    const auto sound = makeSound (1, 65536, [] (int, int i) { return (i % 16384) < 200 ? 0.9f * (float) std::sin (i * 0.3) : 0.0f; });
    ASSERT_NE (sound, nullptr);
    // The tables for 4, 8 and 16 slices; an entry is where its slice starts, as a fraction of the
    // sound.
    const auto& four = sound->hits[0];
    const auto& eight = sound->hits[1];
    const auto& sixteen = sound->hits[2];

    struct Case
    {
        int slice;
        int count;
        bool useHits;
        float start;
        float end;
    };
    // The slice is held to 0 .. count - 1, so 20 of 8 reads slice 7 and -3 reads slice 0. A slice
    // ends where the next begins, and the last ends at 1. Slice 4 of 5 therefore runs to 1.0, not
    // to eight[5], and no tail is lost.
    const Case cases[] = {
        { 7, 8, false, 0.875f, 1.0f },
        { 0, 4, false, 0.0f, 0.25f },
        { 20, 8, true, eight[7], 1.0f },
        { 0, 4, true, 0.0f, four[1] },
        { 3, 4, true, four[3], 1.0f },
        { 2, 5, true, eight[2], eight[3] },   // 5 uses the 8-slice table
        { 4, 5, true, eight[4], 1.0f },
        { 15, 16, true, sixteen[15], 1.0f },
        { -3, 4, false, 0.0f, 0.25f },
        { 0, 0, false, 0.0f, 1.0f },            // a count of 0 is held to 1
        { 0, 0, true, 0.0f, 1.0f },
        { 40, 100, false, 15.0f / 16.0f, 1.0f }, // a count above 16 is held to 16
        { 40, 100, true, sixteen[15], 1.0f },
        { 5, -2, true, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto range = sound->sliceRange (c.slice, c.count, c.useHits);
        EXPECT_FLOAT_EQ (range.start, c.start) << c.slice << " of " << c.count << (c.useHits ? " hits" : " even");
        EXPECT_FLOAT_EQ (range.end, c.end) << c.slice << " of " << c.count << (c.useHits ? " hits" : " even");
    }
}

TEST (SampleDataLevel, LevelAtBlendsWithTheLoudness)
{
    // Half a second of tone, then a second of silence.
    const auto sound = makeSound (2, 66150, [] (int, int i) { return i < 22050 ? 0.5f * (float) std::sin (i * 0.05) : 0.0f; });
    ASSERT_NE (sound, nullptr);
    const float loudness = sound->loudness;
    // At gain 0.89 / 0.5 the tone peaks at 0.89, and a sine's RMS is 3.01 dB below its peak: about
    // -4.02 dB. The second of silence must not pull this down.
    EXPECT_NEAR (loudness, 20.0f * std::log10 (0.89f) - 3.0103f, 0.05f);

    struct Case
    {
        float position;
        float expected;
    };
    // The result lies halfway in dB between the loudness and the window's own level. Half a window
    // of tone has half the power, 3.01 dB less, so the result drops by 1.5 dB, which is what 5 *
    // log10 gives. The drop stops at 12 dB. Positions outside 0 .. 1 are held to the ends, and NaN
    // goes to the start.
    const Case cases[] = {
        { 0.0f, loudness },         // the tone's own level equals the loudness
        // The 350 ms window (15435 samples) from 7717 samples before the tone ends: half tone.
        { 14333.5f / 66150.0f, loudness + 5.0f * std::log10 (7717.0f / 15435.0f) },
        { 0.7f, loudness - 12.0f }, // silence
        { 1.0f, loudness - 12.0f }, // the last samples
        { 2.0f, loudness - 12.0f },
        { -1.0f, loudness },
        { std::nanf (""), loudness },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (sound->levelAt (c.position), c.expected, 0.05f) << c.position;

    const auto silent = makeSound (1, 44100, silence());
    ASSERT_NE (silent, nullptr);
    EXPECT_EQ (silent->loudness, -90.0f);
    EXPECT_FLOAT_EQ (silent->levelAt (0.5f), -90.0f);
}

TEST (SampleDataFlac, RoundTripKeepsTheSound)
{
    juce::WavAudioFormat wav;
    const auto file = fixtureFolder().getChildFile ("roundtrip.wav");
    // The channels differ in size and sign, so swapping or mixing them would show in the sample
    // comparison below.
    ASSERT_TRUE (writeAudio (file, wav, makeBuffer (2, 44100, [] (int ch, int i) { return (ch == 0 ? 0.7f : -0.4f) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0); }), 44100.0, 24));
    juce::String error;
    const auto original = SampleData::fromFile (basicFormats(), file, error);
    ASSERT_NE (original, nullptr);
    ASSERT_GT (original->flac.getSize(), 0u);

    const auto restored = SampleData::fromFlac (original->flac, "restored");
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->name, "restored");
    EXPECT_TRUE (restored->path.isEmpty());
    EXPECT_EQ (restored->flac, original->flac);
    EXPECT_EQ (restored->sampleRate, original->sampleRate);
    ASSERT_EQ (restored->levels[0].getNumChannels(), 2);
    ASSERT_EQ (restored->levels[0].getNumSamples(), original->levels[0].getNumSamples());
    // A 24-bit step is 1 / 8388608, so the copy may be off by two steps.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 44100; ++i)
            ASSERT_NEAR (restored->levels[0].getSample (ch, i), original->levels[0].getSample (ch, i), 2.0f / 8388608.0f);
    EXPECT_NEAR (restored->gain, original->gain, 1e-5f);
    EXPECT_NEAR (restored->rootNote, original->rootNote, 1e-3f);
    EXPECT_NEAR (restored->rootNote, 69.0f, 0.05f);
    EXPECT_NEAR (restored->tuneOffset, original->tuneOffset, 1e-3f);
    EXPECT_EQ (restored->hits[2], original->hits[2]);
}

TEST (SampleDataFlac, LoudFloatSoundsKeepTheirPeaksInTheCopy)
{
    juce::WavAudioFormat wav;
    const auto file = fixtureFolder().getChildFile ("loud-copy.wav");
    ASSERT_TRUE (writeAudio (file, wav, makeBuffer (1, 22050, sine (300.0, 44100.0, 3.0f)), 44100.0, 32));
    juce::String error;
    const auto original = SampleData::fromFile (basicFormats(), file, error);
    ASSERT_NE (original, nullptr);
    const auto restored = SampleData::fromFlac (original->flac, "loud");
    ASSERT_NE (restored, nullptr);

    // Played level (sample times gain) is the same; clipping would flatten the crests.
    for (int i = 0; i < 22050; ++i)
        ASSERT_NEAR (restored->levels[0].getSample (0, i) * restored->gain,
                     original->levels[0].getSample (0, i) * original->gain, 1e-5f) << i;
    EXPECT_NEAR (restored->loudness, original->loudness, 0.01f);
    // The copy is scaled to a peak of 1, because FLAC stores integers with no room above full
    // scale. Its gain is then 0.89 where the original's is about 0.89 / 3, and both play at 0.89.
    EXPECT_NEAR (restored->levels[0].getMagnitude (0, 0, 22050), 1.0f, 1e-5f);
}

TEST (SampleDataFlac, LengthLimitsAndBadBlocks)
{
    juce::FlacAudioFormat flac;
    struct Case
    {
        const char* label;
        juce::MemoryBlock block;
        bool made;
    };
    // The longest sound accepted is 61 s: 61 * 8000 = 488000 samples pass and one more does not.
    // The last block has the right marker but no stream behind it; its 25 bytes leave out the
    // text's closing zero.
    const Case cases[] = {
        { "61 s", encodeAudio (flac, makeBuffer (1, 61 * 8000, sine (100.0, 8000.0)), 8000.0, 24), true },
        { "61 s and one sample", encodeAudio (flac, makeBuffer (1, 61 * 8000 + 1, sine (100.0, 8000.0)), 8000.0, 24), false },
        { "63 samples", encodeAudio (flac, makeBuffer (2, 63, sine (100.0, 8000.0)), 8000.0, 16), false },
        { "64 samples", encodeAudio (flac, makeBuffer (2, 64, sine (100.0, 8000.0)), 8000.0, 16), true },
        { "empty", juce::MemoryBlock(), false },
        { "not FLAC", juce::MemoryBlock ("fLaC but nothing after it", 25), false },
    };
    for (const auto& c : cases)
    {
        const auto sound = SampleData::fromFlac (c.block, "x");
        EXPECT_EQ (sound != nullptr, c.made) << c.label;
    }

    // A cut copy decodes what it holds or nothing, never garbage.
    auto cut = encodeAudio (flac, makeBuffer (1, 44100, sine (440.0, 44100.0)), 44100.0, 24);
    cut.setSize (cut.getSize() / 2);
    if (const auto sound = SampleData::fromFlac (cut, "cut"))
    {
        EXPECT_LE (sound->levels[0].getMagnitude (0, 0, sound->levels[0].getNumSamples()), 0.51f);
    }
}
} // namespace
