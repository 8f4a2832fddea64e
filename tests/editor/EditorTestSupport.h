#pragma once

#include "editor/Settings.h"
#include "plugin/PelimorProcessor.h"
#include "sounds/SampleData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor::test
{
// Removes the process's settings file before and after a test, so every editor starts from the
// defaults.
struct CleanSettings
{
    CleanSettings() { settingsFile().deleteFile(); }
    ~CleanSettings() { settingsFile().deleteFile(); }
};

// Marks the tour as seen, so editors open without it over their controls.
struct TourSeen
{
    TourSeen() { setSetting ("guide", "seen"); }
};

// Waits until the processor's load job has finished.
bool waitForLoad (PelimorProcessor& processor, int timeoutMs = 10000);

// The whole component painted at its current size, scale 1.
juce::Image renderComponent (juce::Component& component);

// A user's sound of one second of a sine, with the given record fields.
SampleData::Ptr makeUserSound (const juce::String& name, float rootNote, float tuneOffset, float start = 0.0f);

// How two images of one size differ: the largest channel difference and the share of pixels
// whose difference exceeds `tolerance`.
struct ImageDifference
{
    int largest = 0;
    double shareOver = 0.0;
    bool sizesDiffer = false;
};

ImageDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance);

// Pixels of the area whose colour lies within `tolerance` of `colour` in every channel.
int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance);

// The mean of the red, green and blue channels over the area, 0..255.
double meanBrightness (const juce::Image& image, juce::Rectangle<int> area);
} // namespace pelimor::test
