#include "ui/Platform.h"

#include <juce_graphics/juce_graphics.h>

namespace pelimor::ui
{
juce::File applicationDataFolderFrom (const juce::File& reported)
{
    const auto path = reported.getFullPathName();
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        return reported;
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File applicationDataFolder()
{
    return applicationDataFolderFrom (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

juce::String interfaceTypefaceNameFrom (const juce::StringArray& installed)
{
    if (installed.contains ("Bahnschrift", false))
        return "Bahnschrift";
    return juce::Font::getDefaultSansSerifFontName();
}

juce::String interfaceTypefaceName()
{
    return interfaceTypefaceNameFrom (juce::Font::findAllTypefaceNames());
}
} // namespace pelimor::ui
