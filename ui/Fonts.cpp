#include "ui/Fonts.h"

#include "ui/Platform.h"

namespace pelimor::ui
{
juce::Font uiFont (float size, bool bold)
{
    // The installed list is searched once per process.
    static const juce::String typeface = interfaceTypefaceName();
    return juce::Font (typeface, size, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace pelimor::ui
