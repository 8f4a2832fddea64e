#pragma once

#include "ui/Palette.h"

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

// The still part of the lower panel in design units: its fill, grain and stars, and in the full
// view the section headings.
void paintPanel (juce::Graphics& g, const ui::Palette& palette, bool simpleView);

// The panel kept as a picture at the window's pixel scale, so a frame only copies it. It is
// drawn again when the view, the colours it uses or the scale change.
class PanelLayer
{
public:
    void paint (juce::Graphics& g, const ui::Palette& palette, bool simpleView);

private:
    juce::Image image;
    float scale = 0.0f;
    int deviceTop = 0;
    bool simple = true;
    juce::Colour background, text;
};
// The logo picture drawn stretched into its place. Where the window's pixel scale is 1 or 2 (where
// the scaling is exact in binary and the place falls on whole pixels), the stretched picture is
// kept at that scale and only copied: the same pixels as stretching it again.
class LogoLayer
{
public:
    void paint (juce::Graphics& g, const juce::Image& logo, juce::Rectangle<float> area);
    void forget() { scaled = {}; }

private:
    juce::Image scaled;
    float scale = 0.0f;
};
} // namespace pelimor
