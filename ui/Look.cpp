/*
 * Supplies the colours, font, border and background that JUCE asks for when it draws popup menus
 * and text editors under this look. The constructor registers colours by id, and the background
 * method reads its own back before laying grain over it.
 */
#include "ui/Look.h"

#include "ui/Fonts.h"
#include "ui/Noise.h"
#include "ui/Palette.h"

namespace pelimor::ui
{
Look::Look()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF141924));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFE9ECF4));
    setColour (juce::PopupMenu::headerTextColourId, gold);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF2A3247));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF080A10));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xFFE9ECF4));
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, gold);
    // 0x66 is 102 of 255, an alpha of 0.4. The cast selects the 8-bit overload, as a plain int
    // would be ambiguous between that and the float one.
    setColour (juce::TextEditor::highlightColourId, gold.withAlpha ((juce::uint8) 0x66));
}

void Look::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                               const juce::PopupMenu::Options&)
{
    g.fillAll (isColourSpecified (juce::PopupMenu::backgroundColourId)
                   ? findColour (juce::PopupMenu::backgroundColourId)
                   : juce::Colours::black);
    // The grain is drawn after the fill, which would otherwise cover it.
    paintNoise (g, { 0, 0, width, height }, 0.03f);
}

juce::Font Look::getPopupMenuFont()
{
    return uiFont (16.0f, false);
}

int Look::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    return 6;
}
} // namespace pelimor::ui
