#pragma once

#include <juce_core/juce_core.h>

namespace pelimor::ui
{
// The few services the editor needs from the system, in one place.

// The per-user application data folder (~/.config on Linux). When the system reports none, the
// temporary folder stands in, so a path is never built on an empty base.
juce::File applicationDataFolder();

// The same rule applied to a reported folder; `reported` may be empty.
juce::File applicationDataFolderFrom (const juce::File& reported);

// "Bahnschrift" when it is installed, else the default sans-serif face.
juce::String interfaceTypefaceName();

// The choice made from a list of installed family names (compared with their case).
juce::String interfaceTypefaceNameFrom (const juce::StringArray& installed);

// Whether the physical key that types `character` in the current keyboard layout is down at
// this moment. Letters are looked up by their upper-case form; on X11 the key codes are keysyms,
// and a letter's upper- and lower-case keysyms name the same key.
bool isCharacterKeyDown (juce::juce_wchar character);

// Whether the command modifier (Ctrl) is held, as the last input event reported it.
bool isCommandKeyDown();
} // namespace pelimor::ui
