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
    { "a rise under 3 dB", 44100, [] (int, int i) { return (i < 22050 ? 0.4f : 0.5f) * (float) std::sin (i * 0.05); },
      evenTable (4), evenTable (8), evenTable (16) },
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

TEST (DetectHitsMore, CloseOnsetsBothCountWithSixteenSlices)
{
    const auto sound = SampleData::create (makeBuffer (1, 65536, clicks ({ { 77, 0.3f }, { 90, 0.9f } })), 44100.0, "close");
    ASSERT_NE (sound, nullptr);
    const auto& sixteen = sound->hits[2];
    for (const float onset : { onsetAt (77, 65536), onsetAt (90, 65536) })
        EXPECT_NE (std::find (sixteen.begin(), sixteen.end(), onset), sixteen.end()) << onset;
    const auto& four = sound->hits[0];
    EXPECT_EQ (std::find (four.begin(), four.end(), onsetAt (77, 65536)), four.end());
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
