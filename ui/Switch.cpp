/*
 * Mirrors one parameter as a two-state box: a click writes only to the parameter, and the picture
 * changes when refresh next polls it, so refresh has to be called repeatedly.
 */
#include "ui/Switch.h"

#include "ui/Fonts.h"
#include "ui/ParameterHelpers.h"

namespace pelimor::ui
{
Switch::Switch (Scene& s, const juce::String& switchLabel, juce::Colour colour)
    : scene (&s), parameter (&findParameter (s, "sync")), label (switchLabel), accent (colour)
{
    setTitle (label);
    // Picks up the current value, so the first paint doesn't assume off.
    refresh();
}

bool Switch::refresh()
{
    const bool v = parameter->getValue() > 0.5f;
    if (v == on)
        return false;
    on = v;
    repaint();
    return true;
}

void Switch::mouseDown (const juce::MouseEvent&)
{
    // Runs before the write, while the parameter still has its old value.
    pushCheckpoint (*scene);
    setWithGesture (*parameter, on ? 0.0f : 1.0f);
}

void Switch::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    // The one-pixel inset leaves room for the outline, which reaches 0.7 outside r.
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2),
                                    (float) juce::jmax (0, getHeight() - 2));
    if (on)
    {
        g.setColour (accent);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (palette[9]);
    }
    else
    {
        g.setColour (palette[11]);
        g.drawRoundedRectangle (r, 6.0f, 1.4f);
        g.setColour (palette[14]);
    }
    g.setFont (uiFont (13.0f, true));
    g.drawText (label, r, juce::Justification::centred, false);
}
} // namespace pelimor::ui
