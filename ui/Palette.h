#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace pelimor::ui
{
// The fifteen colours every component paints with. Entries by role:
// 0 space, 1-2 nebula, 3 core glow, 4-6 stars, 7 arm light, 8 sparks, 9 background,
// 10 panel, 11 outline and track, 12 bright text, 13 text, 14 dim text.
struct Palette
{
    static constexpr int size = 15;

    std::array<juce::Colour, size> colours;

    juce::Colour& operator[] (int index) { return colours[(size_t) index]; }
    const juce::Colour& operator[] (int index) const { return colours[(size_t) index]; }

    bool operator== (const Palette& other) const { return colours == other.colours; }
    bool operator!= (const Palette& other) const { return colours != other.colours; }
};

// The palette for a tone from -1 (ember red, dark) to 1 (icy cyan, thin); 0 is the night blue.
Palette paletteForTone (float tone);

// Entry by entry, a moved toward b by t (0 gives a, 1 gives b).
Palette mixPalette (const Palette& a, const Palette& b, float t);

// Fixed accent colours of the control groups; they do not follow the tone.
inline const juce::Colour gold { 0xFFFFC766 };
inline const juce::Colour pink { 0xFFFF7D95 };
inline const juce::Colour cyan { 0xFF6FD2F0 };
inline const juce::Colour lavender { 0xFFB3A2FF };
inline const juce::Colour softWhite { 0xFFE6E9F5 };
inline const juce::Colour mint { 0xFF7FECB6 };
} // namespace pelimor::ui
