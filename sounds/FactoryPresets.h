#pragma once

#include <vector>

namespace pelimor
{
struct FactoryPreset
{
    const char* name;
    const char* category; // "Pads", "Keys", "Sequences", "Slices" or "Textures"
    const char* sound;    // a built-in sound's name
    const char* parameters; // "id=value" tokens separated by spaces
    const char* sequence;   // a step pattern, or empty for the default one
};

// The twenty factory presets in menu order.
const std::vector<FactoryPreset>& factoryPresets();
} // namespace pelimor
