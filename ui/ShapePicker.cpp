/*
 * Draws the curve of the selected grain window over a scatter of dots, with its name below, and
 * steps through the shapes by click or wheel. Input ends in setShape, which writes the parameter
 * and lets refresh read it back; paint then works from the cached shape. The dots and the curve
 * are laid out from the same box measures, so they stay aligned at any size.
 */
#include "ui/ShapePicker.h"

#include "engine/GrainWindows.h"
#include "plugin/ParameterLayout.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParameterHelpers.h"

namespace pelimor::ui
{
namespace
{
constexpr int hardShape = 4;
constexpr int dustCandidates = 620;
} // namespace

std::vector<juce::Rectangle<float>> shapeDust (int shape, float cw, float ch, float base)
{
    std::vector<juce::Rectangle<float>> dust;
    // The fixed seed repeats the same candidates at each call, so the dust does not flicker
    // between repaints.
    juce::Random random (5);
    for (int i = 0; i < dustCandidates; ++i)
    {
        const float x = random.nextFloat();
        const float y = random.nextFloat();
        // The size is drawn before the test, so a rejected candidate uses up as many random
        // numbers as an accepted one and those after it stay the same for each shape.
        const float s = random.nextFloat() * 0.9f + 0.8f;
        if (y < windowShape (shape, x) - 0.03f)
            dust.emplace_back (12.0f + cw * x, base - ch * y, s, s);
    }
    return dust;
}

ShapePicker::ShapePicker (Scene& s) : scene (&s), parameter (&findParameter (s, "window"))
{
    setTitle ("Grain shape");
    setHelpText ("shape: how each grain fades in and out. Click or scroll for the next one.");
    refresh();
}

void ShapePicker::refresh()
{
    const int s = parameterIndex (*parameter);
    if (s != shape)
    {
        shape = s;
        repaint();
    }
}

void ShapePicker::setShape (int i)
{
    pushCheckpoint (*scene);
    // The second remainder handles negative steps: with 7 shapes, -1 becomes (-1 + 7) % 7 = 6, the
    // last one.
    const int v = ((i % numWindowShapes) + numWindowShapes) % numWindowShapes;
    setWithGesture (*parameter, parameter->convertTo0to1 ((float) v));
    refresh();
}

void ShapePicker::mouseDown (const juce::MouseEvent& e)
{
    setShape (e.mods.isRightButtonDown() ? shape - 1 : shape + 1);
}

void ShapePicker::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (std::abs (wheel.deltaY) > 0.01f)
        setShape (wheel.deltaY > 0.0f ? shape - 1 : shape + 1);
}

void ShapePicker::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    const float w = (float) getWidth(), h = (float) getHeight();

    // The bottom 20 units hold the name, or the whole height if there is less.
    const float c = juce::jmin (h, 20.0f);
    g.setColour (palette[10]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h - c, 8.0f);

    const float cw = juce::jmax (0.0f, w - 24.0f);
    // Leaves 9 units above and below the curve: at a height of 100 the panel is 80 high, ch is 62
    // and base is 71, so the curve runs between y = 9 and y = 71.
    const float ch = juce::jmax (0.0f, h - c - 18.0f);
    const float base = ch + 9.0f;

    juce::Path curve;
    for (int i = 0; i <= 80; ++i)
    {
        const float t = (float) i / 80.0f;
        // The rectangle shows its vertical edges.
        const float y = shape == hardShape && (i == 0 || i == 80) ? 0.0f : windowShape (shape, t);
        const juce::Point<float> p (12.0f + cw * t, base - ch * y);
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    // One path for all dots means one fill, so overlapping dots do not build up a denser colour.
    juce::Path dots;
    for (const auto& d : shapeDust (shape, cw, ch, base))
        dots.addEllipse (d);

    g.setColour (gold.withAlpha ((juce::uint8) 158));
    g.fillPath (dots);
    g.setColour (gold);
    g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (uiFont (14.5f, true));
    g.setColour (palette[13]);
    g.drawText (windowChoices[shape], juce::Rectangle<float> (0.0f, h - c, w, c), juce::Justification::centredBottom,
                false);
}
} // namespace pelimor::ui
