/*
 * Pins down the generated noise texture and how it is painted. The first two tests build fresh
 * textures to check repeatability and the order of random draws behind each pixel, and the last
 * one uses the shared texture and paints it over a plain fill.
 */
#include "ui/Noise.h"

#include <gtest/gtest.h>

using namespace pelimor::ui;

TEST (Noise, TextureIsFixedBySeed)
{
    const auto a = makeNoiseTexture();
    const auto b = makeNoiseTexture();
    ASSERT_EQ (a.getWidth(), 256);
    ASSERT_EQ (a.getHeight(), 256);
    EXPECT_EQ (a.getFormat(), juce::Image::ARGB);

    int largestAlpha = 0, faint = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const auto pa = a.getPixelAt (x, y);
            ASSERT_EQ (pa.getARGB(), b.getPixelAt (x, y).getARGB());
            largestAlpha = juce::jmax (largestAlpha, (int) pa.getAlpha());
            faint += pa.getAlpha() < 64 ? 1 : 0;
        }
    EXPECT_LE (largestAlpha, 230);
    // Alpha is 255 * a * b * 0.9 with both draws below 1, so it cannot pass 230.
    EXPECT_GE (largestAlpha, 200);
    EXPECT_GT (faint, 256 * 256 / 2);
}

TEST (Noise, PixelsFollowTheDrawOrder)
{
    const auto image = makeNoiseTexture();
    // The same seed is replayed here: two floats, then a bool for each pixel, along the top row.
    // An extra or swapped draw shifts every later column.
    juce::Random random (7);
    for (int x = 0; x < 40; ++x)
    {
        const float a = random.nextFloat(), b = random.nextFloat();
        const bool white = random.nextBool();
        const int alpha = juce::roundToInt (255.0f * a * b * 0.9f);
        const auto pixel = image.getPixelAt (x, 0);
        EXPECT_EQ ((int) pixel.getAlpha(), alpha) << "column " << x;
        // ARGB images hold premultiplied colour, so a faint pixel keeps too little of it to tell
        // white from dark.
        if (alpha > 40)
        {
            EXPECT_EQ (pixel.getRed() > 128, white) << "column " << x;
        }
    }
}

TEST (Noise, SharedTextureAndPaintStaysInItsArea)
{
    EXPECT_EQ (noiseTexture().getPixelData(), noiseTexture().getPixelData());

    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::grey);
        paintNoise (g, { 20, 20, 50, 40 }, 1.0f);
    }
    int changedInside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const bool inside = x >= 20 && x < 70 && y >= 20 && y < 60;
            const bool changed = image.getPixelAt (x, y) != juce::Colours::grey;
            if (! inside)
            {
                ASSERT_FALSE (changed) << x << ", " << y;
            }
            changedInside += changed ? 1 : 0;
        }
    // Noise pixels with almost no alpha leave the grey as it was, so just over half of the 2000
    // are required.
    EXPECT_GT (changedInside, 50 * 40 / 2);
}
