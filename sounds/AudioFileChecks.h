#pragma once

#include <juce_core/juce_core.h>

namespace pelimor
{
// True for a regular file (not a folder, FIFO or device), so that opening it never blocks.
bool isRegularFile (const juce::File& file);
} // namespace pelimor
