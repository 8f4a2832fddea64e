/*
 * Draws a rounded two-line button and runs its callback on a release inside its bounds. Hover is
 * not stored: painting asks JUCE for it, so entering and leaving only request a repaint. Until the
 * owner sets textArea, only the background is drawn.
 */
#include "ui/Chip.h"

#include "ui/ClickRule.h"
#include "ui/Fonts.h"

namespace pelimor::ui
{
Chip::Chip (Scene& s, const juce::String& title, const juce::String& help, std::function<void()> click)
    : onClick (std::move (click)), scene (&s)
{
    setTitle (title);
    setHelpText (help);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Chip::setText (const juce::String& newCaption, const juce::String& newValue)
{
    if (newCaption == caption && newValue == value)
        return;
    caption = newCaption;
    value = newValue;
    repaint();
}

void Chip::mouseEnter (const juce::MouseEvent&) { repaint(); }
void Chip::mouseExit (const juce::MouseEvent&) { repaint(); }

void Chip::mouseUp (const juce::MouseEvent& e)
{
    // An empty onClick is allowed and checked here, since calling an empty std::function throws.
    if (releasedInside (*this, e) && onClick)
        onClick();
}

void Chip::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    g.setColour (palette[10].withAlpha ((juce::uint8) 168));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    const auto t = textArea;
    if (t.isEmpty())
        return;
    // The top 19 units belong to the caption: at height 46 it fills y 5 to 19 and the value 19 to
    // 43. In very low areas jmax keeps both heights from going negative.
    const int h19 = juce::jmin (t.getHeight(), 19);

    g.setFont (uiFont (12.0f, false));
    g.setColour (palette[12].withAlpha ((juce::uint8) 158));
    g.drawText (caption, t.getX(), t.getY() + 5, t.getWidth(), juce::jmax (0, h19 - 5),
                juce::Justification::centred, true);

    g.setFont (uiFont (18.0f, true));
    g.setColour (isMouseOver() ? palette[12] : palette[12].withAlpha (0.94f));
    g.drawText (value, t.getX(), t.getY() + h19, t.getWidth(), juce::jmax (0, t.getHeight() - h19 - 3),
                juce::Justification::centred, true);
}
} // namespace pelimor::ui
