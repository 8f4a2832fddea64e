/*
 * A text button that repaints as the pointer enters and leaves, and calls onClick when a press is
 * released inside it. The style picks the background, and paint reads the colours from the scene's
 * palette each time, so a new palette shows at the next repaint.
 */
#include "ui/Pill.h"

#include "ui/ClickRule.h"
#include "ui/Fonts.h"

namespace pelimor::ui
{
Pill::Pill (Scene& s, const juce::String& label, const juce::String& help, int pillStyle, juce::Colour colour,
            std::function<void()> click)
    : onClick (std::move (click)), scene (&s), text (label), style (pillStyle), accent (colour)
{
    setTitle (text);
    setHelpText (help);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Pill::setText (const juce::String& newText)
{
    text = newText;
    setTitle (text);
    repaint();
}

void Pill::mouseEnter (const juce::MouseEvent&) { repaint(); }
void Pill::mouseExit (const juce::MouseEvent&) { repaint(); }

void Pill::mouseUp (const juce::MouseEvent& e)
{
    // An empty onClick is allowed and makes the click do nothing.
    if (releasedInside (*this, e) && onClick)
        onClick();
}

void Pill::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    const bool hover = isMouseOver();
    // Inset by one pixel on each side, with the size held at zero for tiny components.
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2),
                                    (float) juce::jmax (0, getHeight() - 2));

    juce::Colour textColour = accent.withAlpha (hover ? 1.0f : 0.8f);
    // Style 0 fills with the accent and writes in the background colour, style 1 fills with the
    // panel colour, and other styles draw the text alone.
    if (style == 0)
    {
        g.setColour (hover ? accent.brighter (0.35f) : accent);
        g.fillRoundedRectangle (r, 8.0f);
        textColour = palette[9];
    }
    else if (style == 1)
    {
        g.setColour (hover ? palette[10].brighter (0.15f) : palette[10]);
        g.fillRoundedRectangle (r, 7.0f);
    }

    g.setColour (textColour);
    g.setFont (uiFont (14.5f, true));
    g.drawText (text, r, juce::Justification::centred, false);
}
} // namespace pelimor::ui
