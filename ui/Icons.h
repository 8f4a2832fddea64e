#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pelimor::ui
{
// The outline of a button icon on a 24 x 24 grid, for stroking: 0 dice, 1 undo, 2 redo, 3 save,
// 4 previous, 5 next, 6 shuffle, 7 guide; any other id gives an empty path.
juce::Path makeIcon (int id);

// The logo in logo units: the product name, the ring of dots that stands for its "o", the dot
// at the ring's centre. The wordmark is already a stroke outline, to be filled.
struct Logo
{
    juce::Path wordmark;
    juce::Path ring;
    juce::Path dot;
};

Logo makeLogo();
} // namespace pelimor::ui
