/*
 * Shows the "output" parameter as a horizontal track and sets it from the pointer's x position.
 * valueAt turns x into a normalised value using the same trackStart and trackWidth that paint
 * uses, so the handle lands under the pointer. A press opens the gesture, drags set values within
 * it and the release ends it; refresh after each set updates the shown value.
 */
#include "ui/LevelSlider.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParameterHelpers.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
constexpr float trackStart = 50.0f;  // room for the label
constexpr float valueRoom = 56.0f;   // room for the value text
} // namespace

LevelSlider::LevelSlider (Scene& s, const juce::String& sliderLabel)
    : scene (&s), parameter (&findParameter (s, "output")), label (sliderLabel)
{
    setTitle (parameter->getName (40));
    shownValue = parameter->getValue();
}

void LevelSlider::refresh()
{
    const float v = parameter->getValue();
    if (std::abs (v - shownValue) > 0.00001f)
    {
        shownValue = v;
        repaint();
    }
}

float LevelSlider::trackWidth() const noexcept
{
    // A component 300 pixels wide has a track of 194; one of 106 or less has none.
    return juce::jmax (0.0f, juce::jmax (0.0f, (float) getWidth() - trackStart) - valueRoom);
}

float LevelSlider::valueAt (float x) const noexcept
{
    const float tw = trackWidth();
    // Guards the division below and keeps a non-finite x out of the parameter.
    if (! (tw > 0.0f) || ! std::isfinite (x))
        return parameter->getValue();
    // With that 194 pixel track, x = 147 gives 97 / 194 = 0.5, and positions beyond either end
    // give 0 or 1.
    return juce::jlimit (0.0f, 1.0f, (x - trackStart) / tw);
}

void LevelSlider::mouseDown (const juce::MouseEvent& e)
{
    gesture.press (*scene, *parameter);
    // The value jumps to the pressed position at once, so the gesture must already be open.
    gesture.set (valueAt (e.position.x));
    refresh();
}

void LevelSlider::mouseDrag (const juce::MouseEvent& e)
{
    gesture.set (valueAt (e.position.x));
    refresh();
}

void LevelSlider::mouseUp (const juce::MouseEvent&)
{
    gesture.end();
}

void LevelSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    setWithGesture (*parameter, parameter->getDefaultValue());
    refresh();
}

void LevelSlider::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    const float cy = (float) getHeight() * 0.5f;
    const float tw = trackWidth();
    const float vx = trackStart + tw * shownValue;

    g.setFont (uiFont (13.0f, false));
    g.setColour (palette[14]);
    g.drawText (label, getLocalBounds(), juce::Justification::centredLeft, false);

    g.setColour (palette[11]);
    g.drawLine (trackStart, cy, trackStart + tw, cy, 2.0f);
    g.setColour (softWhite);
    g.drawLine (trackStart, cy, vx, cy, 2.0f);
    g.fillEllipse (vx - 5.5f, cy - 5.5f, 11.0f, 11.0f);

    g.setColour (palette[13]);
    g.drawText (parameter->getCurrentValueAsText(), getLocalBounds(), juce::Justification::centredRight, false);
}
} // namespace pelimor::ui
