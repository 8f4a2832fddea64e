/*
 * Answers small questions about the system through JUCE: where to keep data, which typeface to
 * use, which keys are down. For the folder and the typeface, one function fetches the system's
 * answer and its From counterpart makes the decision, so the rule can be run on any input.
 */
#include "ui/Platform.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor::ui
{
juce::File applicationDataFolderFrom (const juce::File& reported)
{
    const auto path = reported.getFullPathName();
    // A relative path takes the fallback too, not just an empty one.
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

bool isCharacterKeyDown (juce::juce_wchar character)
{
    return juce::KeyPress::isKeyCurrentlyDown ((int) juce::CharacterFunctions::toUpperCase (character));
}

bool isCommandKeyDown()
{
    return juce::ModifierKeys::getCurrentModifiers().isCommandDown();
}
} // namespace pelimor::ui
