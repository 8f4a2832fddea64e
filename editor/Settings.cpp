/*
 * Reads and writes single text settings, opening the properties file anew for each call, so no
 * state but the file's location is kept between calls.
 */
#include "editor/Settings.h"

#include "ui/Platform.h"

#include <juce_data_structures/juce_data_structures.h>

namespace pelimor
{
juce::File settingsFileIn (const juce::File& applicationData)
{
    return ui::applicationDataFolderFrom (applicationData).getChildFile ("Pelimor").getChildFile ("Window.settings");
}

// The static is set by the first call and stays for the life of the process.
juce::File settingsFile()
{
    static const juce::File file = settingsFileIn (ui::applicationDataFolder());
    return file;
}

juce::String getSettingFrom (const juce::File& file, const juce::String& key)
{
    const juce::PropertiesFile properties (file, juce::PropertiesFile::Options());
    return properties.getValue (key, {});
}

void setSettingIn (const juce::File& file, const juce::String& key, const juce::String& value)
{
    // Opening loads the values already stored, so saving one key keeps the others. The outcome of
    // the save is not passed on to the caller.
    juce::PropertiesFile properties (file, juce::PropertiesFile::Options());
    properties.setValue (key, value);
    properties.saveIfNeeded();
}

juce::String getSetting (const juce::String& key)
{
    return getSettingFrom (settingsFile(), key);
}

void setSetting (const juce::String& key, const juce::String& value)
{
    setSettingIn (settingsFile(), key, value);
}
} // namespace pelimor
