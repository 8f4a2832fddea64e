#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace pelimor
{
// One named group of knob cells in the full view.
struct Section
{
    const char* name;
    int firstColumn; // the first 80-unit column
    int columns;
    int index;       // also counts the 17-unit gaps in front of the section
    juce::uint32 colour;
};

extern const std::array<Section, 6> sectionTable;

// Design-space geometry of the two views.
namespace layout
{
inline constexpr int designWidth = 1180;
inline constexpr int designHeight = 760;
inline constexpr int minWidth = 708, minHeight = 456;    // 0.6 times the design size
inline constexpr int maxWidth = 2360, maxHeight = 1520;  // twice the design size

int galaxyHeight (bool simpleView);
int stripY (bool simpleView);
int controlRowY (bool simpleView);

// The cell of a control in the full view's grid of sections.
juce::Rectangle<int> sectionCell (int section, int column, int row, int span);

// The left edge of a section's first cell.
int sectionX (const Section& section);
} // namespace layout
} // namespace pelimor
