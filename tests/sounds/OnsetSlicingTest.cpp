#include "sounds/SoundFixtures.h"

#include "sounds/OnsetSlicing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// A click of a few samples `offset` samples into frame `frame` of 256 samples.
struct Click
{
    int frame;
    float amplitude;
};

Signal clicks (std::vector<Click> list, int offset = 10)
{
    return [=] (int, int i) {
        for (const auto& c : list)
        {
            const int at = 256 * c.frame + offset;
            if (i >= at && i < at + 4)
                return (i - at) % 2 == 0 ? c.amplitude : -c.amplitude;
        }
        return 0.0f;
    };
}

float onsetAt (int frame, int frames)
{
    return (float) (256 * frame - 64) / (float) frames;
}

std::vector<float> evenTable (int count)
{
    std::vector<float> table;
    for (int i = 0; i < count; ++i)
        table.push_back ((float) i / (float) count);
    return table;
}

void expectWellFormed (const SampleData& sound, const char* label)
{
    for (size_t t = 0; t < 3; ++t)
    {
        const auto& table = sound.hits[t];
        ASSERT_EQ (table.size(), (size_t) 4 << t) << label;
        EXPECT_EQ (table[0], 0.0f) << label;
        EXPECT_TRUE (std::is_sorted (table.begin(), table.end())) << label;
        EXPECT_TRUE (std::adjacent_find (table.begin(), table.end()) == table.end()) << label;
        EXPECT_LT (table.back(), 1.0f) << label;
    }
}

// A tone of period 32 samples, so that every frame of 256 holds the same energy.
float steadyTone (int i)
{
    return 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 32.0);
}

Signal toneRisingAt (int frame, double decibels)
{
    const auto gain = (float) std::pow (10.0, decibels / 20.0);
    return [=] (int, int i) { return (i < 256 * frame ? 1.0f : gain) * steadyTone (i); };
}

// A low tone of period 256 samples, joined at the start of `frame` by one of period 8 with
// `energyRatio` times its energy.
Signal lowThenHighTone (int frame, double energyRatio)
{
    const auto high = (float) std::sqrt (energyRatio);
    return [=] (int, int i) {
        const double w = 2.0 * juce::MathConstants<double>::pi * i;
        return 0.4f * (float) std::sin (w / 256.0) + (i < 256 * frame ? 0.0f : 0.4f * high * (float) std::sin (w / 8.0));
    };
}

Signal toneWithGap (int frame, int frames)
{
    return [=] (int, int i) { return i >= 256 * frame && i < 256 * (frame + frames) ? 0.0f : steadyTone (i); };
}

// The 4-slice table of a sound with one onset at p, 1/3 < p < 2/3: both its gaps are halved.
std::vector<float> withOneOnset (float p)
{
    return { 0.0f, p / 2.0f, p, p + (1.0f - p) / 2.0f };
}

struct OnsetCase
{
    const char* label;
    int frames;
    Signal signal;
    std::vector<float> four;  // expected 4-slice table (empty: not checked)
    std::vector<float> eight; // expected 8-slice table (empty: not checked)
    std::vector<float> sixteen;
};

// Four hits at frames 0, 64, 128 and 192 of 65536 samples.
const int loop = 65536;
const float h1 = onsetAt (64, loop), h2 = onsetAt (128, loop), h3 = onsetAt (192, loop);

std::vector<float> sixteenClickTable()
{
    std::vector<float> table { 0.0f };
    for (int k = 1; k < 16; ++k)
        table.push_back (onsetAt (32 * k, 131072));
    return table;
}

std::vector<Click> sixteenClicks()
{
    std::vector<Click> list;
    for (int k = 0; k < 16; ++k)
        list.push_back ({ 32 * k, 0.9f });
    return list;
}

const OnsetCase onsetCases[] = {
    { "four hits", loop, clicks ({ { 0, 0.9f }, { 64, 0.9f }, { 128, 0.9f }, { 192, 0.9f } }),
      { 0.0f, h1, h2, h3 },
      // The widest gap is the last one, then the earliest of the equal ones.
      { 0.0f, h1 / 2.0f, h1, h1 + (h2 - h1) / 2.0f, h2, h2 + (h3 - h2) / 2.0f, h3, h3 + (1.0f - h3) / 2.0f },
      {} },
    { "sixteen clicks", 131072, clicks (sixteenClicks()), {}, {}, sixteenClickTable() },
    { "steady tone: no rise", 44100, sine (440.0, 44100.0), evenTable (4), evenTable (8), evenTable (16) },
    { "silence", 44100, silence(), evenTable (4), evenTable (8), evenTable (16) },
    { "shorter than a frame", 200, clicks ({ { 0, 0.9f } }, 100), evenTable (4), evenTable (8), evenTable (16) },
    // Rises at the start of frame 86 (sample 22016) of a tone whose frames all hold the same energy.
    { "a rise of 2.8 dB is no onset", 44100, toneRisingAt (86, 2.8), evenTable (4), evenTable (8), evenTable (16) },
    { "a rise of 3.2 dB is an onset", 44100, toneRisingAt (86, 3.2), withOneOnset (onsetAt (86, 44100)), {}, {} },
    // The pre-emphasis takes a tone of period 256 down by 10.4 dB and one of period 8 by 3 dB, so
    // the high one adds 5 dB where the plain energy would rise by only 1.5 dB.
    { "a high tone entering over a low one", 44100, lowThenHighTone (86, 0.4), withOneOnset (onsetAt (86, 44100)), {}, {} },
    // A gap of three silent frames leaves a louder frame among the four before the tone's return.
    { "a tone back after three silent frames", 44100, toneWithGap (100, 3), evenTable (4), evenTable (8), evenTable (16) },
    { "a tone back after four silent frames", 44100, toneWithGap (100, 4), withOneOnset (onsetAt (104, 44100)), {}, {} },
    // Onsets at 0.30 and 0.35: the 4-slice spacing of 1/12 keeps only the larger rise.
    { "close onsets", 65536, clicks ({ { 77, 0.3f }, { 90, 0.9f } }),
      { 0.0f, onsetAt (90, 65536) / 2.0f, onsetAt (90, 65536), onsetAt (90, 65536) + (1.0f - onsetAt (90, 65536)) / 2.0f }, {}, {} },
    // An onset in frame 1 lies closer than 1/12 to the start once the sound is longer than 2304 samples.
    { "onset in frame 1", 44100, clicks ({ { 1, 0.9f } }), evenTable (4), evenTable (8), evenTable (16) },
    // Closer than 1/12 to the end.
    { "onset near the end", 65536, clicks ({ { 250, 0.9f } }), evenTable (4), {}, {} },
};

class DetectHits : public ::testing::TestWithParam<OnsetCase>
{
};

TEST_P (DetectHits, FillsEveryTable)
{
    const auto& c = GetParam();
    const auto sound = SampleData::create (makeBuffer (2, c.frames, c.signal), 44100.0, "hits");
    ASSERT_NE (sound, nullptr);
    expectWellFormed (*sound, c.label);

    const std::vector<float>* expected[3] = { &c.four, &c.eight, &c.sixteen };
    for (size_t t = 0; t < 3; ++t)
    {
        if (expected[t]->empty())
            continue;
        ASSERT_EQ (sound->hits[t].size(), expected[t]->size());
        for (size_t i = 0; i < expected[t]->size(); ++i)
            EXPECT_NEAR (sound->hits[t][i], (*expected[t])[i], 1e-6f) << c.label << " table " << t << " entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Sounds, DetectHits, ::testing::ValuesIn (onsetCases),
                          [] (const auto& row) { return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

TEST (DetectHitsMore, OnsetsCloserThanAThirdOfASliceMerge)
{
    // A weak click at frame 77 (0.30 of the sound) and a strong one `frames` later. The spacing
    // 1/(3C) is 21.3, 10.7 and 5.3 frames of 65536 / 256 for 4, 8 and 16 slices.
    const struct
    {
        int frames;
        bool kept[3]; // the weak click in the 4-, 8- and 16-slice table
    } cases[] = {
        { 5, { false, false, false } }, { 6, { false, false, true } },  { 10, { false, false, true } },
        { 11, { false, true, true } },  { 13, { false, true, true } },  { 21, { false, true, true } },
        { 22, { true, true, true } },
    };
    for (const auto& c : cases)
    {
        const auto sound = SampleData::create (makeBuffer (1, 65536, clicks ({ { 77, 0.3f }, { 77 + c.frames, 0.9f } })), 44100.0, "close");
        ASSERT_NE (sound, nullptr);
        for (size_t t = 0; t < 3; ++t)
        {
            const auto& table = sound->hits[t];
            EXPECT_NE (std::find (table.begin(), table.end(), onsetAt (77 + c.frames, 65536)), table.end()) << c.frames;
            EXPECT_EQ (std::find (table.begin(), table.end(), onsetAt (77, 65536)) != table.end(), c.kept[t])
                << c.frames << " frames apart, table " << t;
        }
    }
}

TEST (DetectHitsMore, TablesHoldOnlyClickPositionsWhenClicksAbound)
{
    // Sixteen equal clicks: the 4- and 8-slice tables choose among them, any of them.
    const auto sound = SampleData::create (makeBuffer (1, 131072, clicks (sixteenClicks())), 44100.0, "train");
    ASSERT_NE (sound, nullptr);
    const auto all = sixteenClickTable();
    for (size_t t = 0; t < 2; ++t)
        for (const float entry : sound->hits[t])
            EXPECT_NE (std::find (all.begin(), all.end(), entry), all.end()) << "table " << t << " entry " << entry;
}

TEST (DetectHitsMore, NoiseAndNonFiniteInputStayWellFormed)
{
    const Signal signals[] = {
        noise (11),
        [] (int, int i) { return (i / 300) % 3 == 0 ? 0.8f * (float) std::sin (i * 0.7) : 0.0f; },
        [] (int, int i) { return i % 500 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.1f * (float) ((i * 7919) % 13); },
        [] (int, int i) { return i % 4096 < 8 ? 3.0e38f : 0.0f; },
    };
    for (const auto& signal : signals)
    {
        const auto sound = SampleData::create (makeBuffer (2, 100000, signal), 44100.0, "odd");
        ASSERT_NE (sound, nullptr);
        expectWellFormed (*sound, "odd");
        for (const auto& level : sound->levels)
            for (int ch = 0; ch < level.getNumChannels(); ++ch)
                for (int i = 0; i < level.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (level.getSample (ch, i)));
        EXPECT_TRUE (std::isfinite (sound->loudness));
    }
}
} // namespace
