/*
 * Builds one grain image from a fixed seed and tiles it faintly over whatever has already been
 * painted in an area.
 */
#include "ui/Noise.h"

namespace pelimor::ui
{
juce::Image makeNoiseTexture()
{
    constexpr int side = 256;
    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Random random (7);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const float a = random.nextFloat();
            const float b = random.nextFloat();
            const bool white = random.nextBool();
            // The product of two random numbers favours low alphas: the average is about 57 of 255
            // and the ceiling about 230.
            const auto alpha = (juce::uint8) juce::roundToInt (255.0f * a * b * 0.9f);
            pixels.setPixelColour (x, y, (white ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
        }
    }
    return image;
}

juce::Image noiseTexture()
{
    static const juce::Image texture = makeNoiseTexture();
    // Copies of a juce::Image share their pixels, so returning by value is cheap, but drawing into
    // the result would alter the shared texture.
    return texture;
}

void paintNoise (juce::Graphics& g, juce::Rectangle<int> area, float opacity)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    g.setTiledImageFill (noiseTexture(), area.getX(), area.getY(), opacity);
    g.fillRect (area);
}
} // namespace pelimor::ui
