/*
 * Draws an icon built once in the constructor and scaled to the button's size at each paint. Hover
 * is not stored: entering and leaving just ask for a repaint, and paint() reads the mouse state
 * itself.
 */
#include "ui/IconButton.h"

#include "ui/ClickRule.h"
#include "ui/Icons.h"

namespace pelimor::ui
{
IconButton::IconButton (Scene& s, int iconId, const juce::String& help, bool isBright, std::function<void()> click)
    : onClick (std::move (click)), scene (&s), icon (makeIcon (iconId)), bright (isBright)
{
    setTitle (help);
    setHelpText (help);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void IconButton::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    repaint();
}

void IconButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void IconButton::mouseExit (const juce::MouseEvent&) { repaint(); }

void IconButton::mouseUp (const juce::MouseEvent& e)
{
    // The state is read at release, so a button made inactive while held down does not fire.
    if (active && releasedInside (*this, e) && onClick)
        onClick();
}

void IconButton::paint (juce::Graphics& g)
{
    const auto c = scene->palette[bright ? 12 : 13];
    const bool hover = isMouseOver();
    if (active && hover)
    {
        g.setColour (c.withAlpha ((juce::uint8) 36));
        g.fillEllipse (getLocalBounds().toFloat());
    }

    const float w = (float) getWidth(), h = (float) getHeight();
    // The shorter side sets the scale. At 34 units it is 1, leaving 5 around the 24-unit grid; an
    // empty button gives 0 and draws no icon.
    const float s = juce::jmin (w, h) / 34.0f;
    if (s <= 0.0f)
        return;

    // Centres the 24-unit grid. The stroke is laid after the transform, so its width is in screen
    // units: 1.9 until the button shrinks below 34, then thinner with the icon.
    const auto transform = juce::AffineTransform::scale (s).translated (w * 0.5f - 12.0f * s, h * 0.5f - 12.0f * s);
    // Inactive takes precedence over hover, so a dimmed icon does not brighten under the mouse.
    g.setColour (c.withAlpha (! active ? 0.28f : (hover ? 1.0f : 0.8f)));
    g.strokePath (icon,
                  juce::PathStrokeType (1.9f * juce::jmin (s, 1.0f), juce::PathStrokeType::curved,
                                        juce::PathStrokeType::rounded),
                  transform);
}
} // namespace pelimor::ui
