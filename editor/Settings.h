#pragma once

#include <juce_core/juce_core.h>

namespace pelimor
{
// The editor's small settings file, "Window.settings" in the product's folder of the per-user
// application data folder, shared by the plug-in and the standalone program. Keys: "view"
// ("simple" or "full") and "guide" ("seen"). Opened, read or written and closed on each access.

// The location, worked out once per process.
juce::File settingsFile();

// The location inside a given application data folder.
juce::File settingsFileIn (const juce::File& applicationData);

// The stored value, or the empty text when the file or the key is missing.
juce::String getSetting (const juce::String& key);

// Stores the value and writes the file at once; an unchanged value writes nothing.
void setSetting (const juce::String& key, const juce::String& value);

juce::String getSettingFrom (const juce::File& file, const juce::String& key);
void setSettingIn (const juce::File& file, const juce::String& key, const juce::String& value);
} // namespace pelimor
