#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pelimor::ui
{
// The interface typeface at `size` design units, bold or plain.
juce::Font uiFont (float size, bool bold);
} // namespace pelimor::ui
