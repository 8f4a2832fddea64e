#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pelimor
{
// The lower panel's stars: the same 170 squares at every paint over the band from `top`,
// `height` units high; one in four is drawn brighter.
struct PanelStars
{
    juce::Path bright;
    juce::Path faint;
};

PanelStars makePanelStars (int top, int height);
} // namespace pelimor
