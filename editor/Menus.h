#pragma once

#include "sounds/FactoryPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace pelimor
{
// Result ids of the sound and preset menus; built-in sound i is i + 1, factory preset i is i + 1.
namespace menuItem
{
inline constexpr int loadSound = 100;
inline constexpr int tuneSound = 101;
inline constexpr int keepSound = 102;
inline constexpr int openPreset = 900;
inline constexpr int firstUserPreset = 1000;
} // namespace menuItem

inline constexpr const char* presetExtension = ".pelimor";

// What the sound menu shows.
struct SoundMenuFacts
{
    bool userSound = false;
    bool hasSound = false;
    float rootNote = -1.0f;   // of the sound the editor holds
    int builtInIndex = -1;    // of the sound the editor holds; -1 for a file or no sound
    bool inTune = false;      // "intune" above 0.5
    bool keepSound = false;
};

juce::PopupMenu makeSoundMenu (const SoundMenuFacts& facts, const juce::StringArray& builtInNames);

// One column per factory category, a last column "yours" for the user's files, then the
// open item.
juce::PopupMenu makePresetMenu (const std::vector<FactoryPreset>& presets, const juce::Array<juce::File>& userFiles,
                                const juce::String& presetName);

// A preset's name as the menus show it: the file name of a path without its extension.
juce::String presetDisplayName (const juce::String& path);

// The preset files directly inside a folder, sorted by full path without regard to case.
juce::Array<juce::File> presetFilesIn (const juce::File& folder);

// The built-in sound one step away; `current` is -1 for none, wrapping at both ends.
int steppedBuiltInSound (int current, bool hasSound, int delta, int count);

// The entry of a preset list one step away from the last entry named `current`; next from
// a name found nowhere is entry 0, previous the last entry.
int steppedPreset (const juce::StringArray& names, const juce::String& current, int delta);
} // namespace pelimor
