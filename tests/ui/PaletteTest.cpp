/*
 * Checks how a tone value is turned into a palette. Five reference palettes are written out as
 * literals; the tests expect them exactly at the stops and beyond the ends, and compare the tones
 * in between with a blend worked out here. The mixing function and the accent colours are also
 * checked on their own.
 */
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pelimor::ui;

namespace
{
// Entries are filled in list order and the index is not checked, so a list must not hold more
// colours than a Palette has entries.
Palette expected (std::initializer_list<juce::uint32> argb)
{
    Palette p;
    int i = 0;
    for (auto c : argb)
        p[i++] = juce::Colour (c);
    return p;
}

// The five references run from the lowest tone to the highest: ember at -0.85, dusk at -0.45,
// night from -0.12 to 0.08, tide at 0.45 and ice at 0.85.
const Palette ember = expected ({ 0xFF0B0506, 0xFF5A1C14, 0xFF361226, 0xFFFFA95C, 0xFFFF9A58, 0xFFFF8658, 0xFFFF4A60,
                                  0xFFC23C2A, 0xFFFFE0B4, 0xFF120C0C, 0xFF251918, 0xFF46322E, 0xFFFFEADB, 0xFFF6E7DE,
                                  0xFFA58D84 });
const Palette dusk = expected ({ 0xFF0A0710, 0xFF452046, 0xFF5A2620, 0xFFFFC684, 0xFFFFB274, 0xFFF2AEBB, 0xFFFF5F7E,
                                 0xFFB4567C, 0xFFFFEBCB, 0xFF100E14, 0xFF201C27, 0xFF3E3648, 0xFFFAEEE8, 0xFFF2EAEE,
                                 0xFF988C9E });
const Palette night = expected ({ 0xFF060912, 0xFF1F3564, 0xFF54294A, 0xFFFFDCA4, 0xFFFFC98E, 0xFFA6C8FF, 0xFFFF7A98,
                                  0xFF4A86F0, 0xFFFFF4D8, 0xFF0C0F17, 0xFF191E2B, 0xFF343B4F, 0xFFF4F2EA, 0xFFE9ECF4,
                                  0xFF868DA3 });
const Palette tide = expected ({ 0xFF040A13, 0xFF15405E, 0xFF2C2D68, 0xFFFFF0D4, 0xFFE9E2D6, 0xFF8FD9FF, 0xFFB993FF,
                                 0xFF3A9AD8, 0xFFF9FBF0, 0xFF0A1017, 0xFF16212B, 0xFF2F404E, 0xFFF0F7F8, 0xFFE6F0F5,
                                 0xFF8094A3 });
const Palette ice = expected ({ 0xFF030B11, 0xFF0F4656, 0xFF1C3A6C, 0xFFE8FBFF, 0xFFC4ECFF, 0xFF7EEAFF, 0xFF93B2FF,
                                0xFF22A8BC, 0xFFF2FFFF, 0xFF091217, 0xFF14232A, 0xFF2B444E, 0xFFEDFBFF, 0xFFE3F2F5,
                                0xFF7B98A1 });

// The largest single difference counts, not the sum, so a limit of 1 allows every channel to be
// off by one.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}
} // namespace

TEST (Palette, FixedStopsAndTheNeutralPlateau)
{
    const struct { float tone; const Palette* palette; } cases[] = {
        { -1.0f, &ember },  { -0.85f, &ember }, { -0.45f, &dusk }, { -0.12f, &night }, { 0.0f, &night },
        { 0.08f, &night },  { 0.45f, &tide },   { 0.85f, &ice },   { 1.0f, &ice },     { 7.0f, &ice },
        { -7.0f, &ember },
    };
    // The comparison is exact: tones at a stop, on the plateau around 0 or past either end must
    // give the reference itself, without rounding.
    for (const auto& c : cases)
        EXPECT_TRUE (paletteForTone (c.tone) == *c.palette) << "tone " << c.tone;
}

TEST (Palette, NotANumberGivesTheLastPalette)
{
    // NaN compares false with every number, so no ordering of the stops settles its result; this
    // fixes it as ice.
    EXPECT_TRUE (paletteForTone (std::numeric_limits<float>::quiet_NaN()) == ice);
}

TEST (Palette, BlendsBetweenStopsChannelByChannel)
{
    // Halfway between the first two stops, and a quarter of the way from +0.08 toward +0.45.
    const struct { float tone; const Palette* a; const Palette* b; float t; } cases[] = {
        { -0.65f, &ember, &dusk, 0.5f },
        { 0.08f + 0.25f * 0.37f, &night, &tide, 0.25f },
        { -0.12f - 0.33f * 0.1f, &dusk, &night, 0.9f },
    };
    // The fraction is the distance from the lower stop over the gap: -0.65 lies 0.2 into the 0.4
    // between -0.85 and -0.45, which is 0.5. The last case is -0.153, or 0.297 into a gap of 0.33,
    // which is 0.9.
    for (const auto& c : cases)
    {
        const auto p = paletteForTone (c.tone);
        for (int i = 0; i < Palette::size; ++i)
        {
            const auto a = (*c.a)[i], b = (*c.b)[i];
            const auto mid = juce::Colour::fromRGB ((juce::uint8) juce::roundToInt (a.getRed() + (b.getRed() - a.getRed()) * c.t),
                                                    (juce::uint8) juce::roundToInt (a.getGreen() + (b.getGreen() - a.getGreen()) * c.t),
                                                    (juce::uint8) juce::roundToInt (a.getBlue() + (b.getBlue() - a.getBlue()) * c.t));
            // One unit of slack covers a different rounding. Halfway from ember to dusk, entry 1
            // has red between 90 and 69, or 79.5, which may end up as 79 or 80.
            EXPECT_LE (channelDistance (p[i], mid), 1) << "tone " << c.tone << " entry " << i;
        }
    }
}

TEST (Palette, MixEndsAreExact)
{
    EXPECT_TRUE (mixPalette (ember, ice, 0.0f) == ember);
    // Amounts outside 0 to 1 are held at the nearer end instead of extrapolating.
    EXPECT_TRUE (mixPalette (ember, ice, -3.0f) == ember);
    EXPECT_TRUE (mixPalette (ember, ice, 1.0f) == ice);
    EXPECT_TRUE (mixPalette (ember, ice, 2.0f) == ice);
}

TEST (Palette, AccentColours)
{
    const struct { juce::Colour colour; juce::uint32 argb; } cases[] = {
        { gold, 0xFFFFC766 }, { pink, 0xFFFF7D95 },      { cyan, 0xFF6FD2F0 },
        { lavender, 0xFFB3A2FF }, { softWhite, 0xFFE6E9F5 }, { mint, 0xFF7FECB6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.argb);
}
