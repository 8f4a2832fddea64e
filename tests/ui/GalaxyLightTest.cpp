#include "ui/GalaxyLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace pelimor;

namespace
{
// Every vector width the processor has, narrowest first.
std::vector<int> vectorWidths()
{
    ui::limitVectorBits (512);
    std::vector<int> widths { 128 };
    for (int bits = 256; bits <= ui::vectorBits(); bits *= 2)
        widths.push_back (bits);
    return widths;
}

struct WidestVectors
{
    ~WidestVectors() { ui::limitVectorBits (512); }
};

// Light spread over the whole range the galaxy meets: black space, faint stars, the bright core
// and glows piled far past it.
ui::LightCell randomLight (juce::Random& random)
{
    const auto channel = [&random] {
        const float u = random.nextFloat();
        return u < 0.1f ? 0.0f : u < 0.8f ? random.nextFloat() * 0.2f : random.nextFloat() * random.nextFloat() * 40.0f;
    };
    return { channel(), channel(), channel(), 0.0f };
}
} // namespace

TEST (GalaxyLight, ToneMappingFollowsItsFormulaAtEveryVectorWidth)
{
    // Each channel c: m = c + c^2 / 2, then m / (1 + m) of the scale over the floor plus the
    // dither, truncated. The vector loops must round exactly as this does (a fused multiply-add
    // would not), for rows of any length.
    const WidestVectors restore;
    juce::Random random (19);
    std::vector<float> dither (256);
    for (auto& d : dither)
        d = 1.5f * (random.nextFloat() - random.nextFloat()) + 0.5f;

    for (const int bits : vectorWidths())
    {
        ui::limitVectorBits (bits);
        int wrong = 0, pixels = 0;
        // A fused rounding moves a level once in about a hundred thousand channels: rows of
        // every length, and a million pixels in all.
        for (const int width : { 1, 2, 3, 7, 8, 9, 10, 15, 16, 17, 18, 19, 33, 255, 1180, 1475, 1770 })
        {
            for (int row = 0; row < (width > 1000 ? 200 : 12); ++row)
            {
                std::vector<ui::LightCell> light ((size_t) width);
                for (auto& c : light)
                    c = randomLight (random);
                const float scale = row % 2 == 0 ? 255.0f : 255.0f * random.nextFloat();
                const ui::LightCell floor { 30.0f * random.nextFloat(), 30.0f * random.nextFloat(), 30.0f * random.nextFloat(), 0.0f };

                // Guard bytes after the row: nothing may be written past its end.
                std::vector<juce::uint8> out ((size_t) width * 3 + 16, 0xA5);
                ui::toneMapRow (light.data(), dither.data(), out.data(), width, scale, floor);

                for (int x = 0; x < width; ++x)
                {
                    const float d = dither[(size_t) (x & 255)];
                    const auto level = [&] (float c, float f) {
                        const float m = c + c * c * 0.5f;
                        const float v = m / (1.0f + m) * scale + f + d;
                        return (juce::uint8) std::min (std::max (v, 0.0f), 255.0f);
                    };
                    const auto& c = light[(size_t) x];
                    const juce::uint8* p = out.data() + 3 * x;
                    wrong += p[0] != level (c.b, floor.b) || p[1] != level (c.g, floor.g) || p[2] != level (c.r, floor.r);
                    ++pixels;
                }
                for (size_t i = (size_t) width * 3; i < out.size(); ++i)
                    EXPECT_EQ (out[i], 0xA5) << bits << " bits wrote past a row of " << width;
            }
        }
        EXPECT_EQ (wrong, 0) << "of " << pixels << " pixels at " << bits << " bits";
    }
}

TEST (GalaxyLight, GlowsAreTheSameAtEveryVectorWidth)
{
    // A glow adds colour times the row and column weights to each cell it reaches; wide and
    // narrow loops must give the same sums, whatever the run's length and start.
    const WidestVectors restore;
    constexpr int width = 301, height = 121;
    const auto paint = [&] (int bits) {
        ui::limitVectorBits (bits);
        std::vector<ui::LightCell> buffer ((size_t) width * height);
        juce::Random random (23);
        for (auto& c : buffer)
            c = randomLight (random);
        const auto canvas = ui::LightCanvas::of (buffer, width, height);
        for (int i = 0; i < 400; ++i)
        {
            const float x = random.nextFloat() * 340.0f - 20.0f, y = random.nextFloat() * 150.0f - 15.0f;
            const float radius = 0.2f + random.nextFloat() * random.nextFloat() * 30.0f;
            ui::addGlow (canvas, x, y, radius, randomLight (random), random.nextFloat() * 3.0f);
        }
        return buffer;
    };

    const auto narrow = paint (128);
    for (const int bits : vectorWidths())
    {
        const auto wide = paint (bits);
        int wrong = 0;
        for (size_t i = 0; i < narrow.size(); ++i)
            wrong += wide[i].r != narrow[i].r || wide[i].g != narrow[i].g || wide[i].b != narrow[i].b
                     || wide[i].unused != 0.0f;
        EXPECT_EQ (wrong, 0) << bits << " bits";
    }
}
