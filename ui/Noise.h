#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pelimor::ui
{
// A 256 x 256 film-grain texture: white or black pixels, mostly nearly transparent.
juce::Image makeNoiseTexture();

// The one texture of the process, built on first use.
juce::Image noiseTexture();

// Lays the texture, tiled from the area's top-left corner, over the area.
void paintNoise (juce::Graphics& g, juce::Rectangle<int> area, float opacity);
} // namespace pelimor::ui
