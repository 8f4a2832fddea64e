/*
 * Draws and drives a rotary dial for one parameter and, where it has one, for its wind depth. bind
 * resolves both, and refresh copies their values into the shown fields from which paint draws the
 * dial, so a change shows on the dial only after refresh has run. A drag goes through the Gesture
 * opened in mouseDown, while double-clicks, the wheel and typed text each make one complete change
 * through setWithGesture. Dial geometry is in units around the dial's centre, scaled by 1.5 when
 * big; the text is placed in component pixels.
 */
#include "ui/Knob.h"

#include "plugin/ParameterLayout.h"
#include "plugin/PelimorProcessor.h"
#include "ui/Fonts.h"
#include "ui/Geometry.h"
#include "ui/ParameterHelpers.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
constexpr float halfSweep = 2.4504423f; // 140.4 degrees

std::array<KnobStar, numKnobStars> makeKnobStars()
{
    std::array<KnobStar, numKnobStars> stars {};
    juce::Random random (613);
    // With a at 0.5 the radii for k = 0, 1, 2 are 23.4, 26.9 and 25.15, as 2k mod 3 runs 0, 2, 1.
    // The fixed seed repeats the same jitter only while each star draws exactly these two floats
    // in this order.
    for (int k = 0; k < numKnobStars; ++k)
    {
        const float a = random.nextFloat();
        const float b = random.nextFloat();
        // Three rings 1.75 units apart, taken in turn.
        stars[(size_t) k] = { (float) k / 120.0f, (a - 0.5f) * 1.1f + 23.4f + 1.75f * (float) ((2 * k) % 3),
                              b * 0.55f + 0.5f };
    }
    return stars;
}
} // namespace

const std::array<KnobStar, numKnobStars>& knobStars()
{
    static const auto stars = makeKnobStars();
    return stars;
}

// Maps 0, 0.5 and 1 to -2.4504, 0 and +2.4504 radians, which leaves the dial's gap centred at the
// bottom. The input is not clamped here, so callers keep it in range, as paint does for the ends
// of the wind arc.
float knobAngle (float normalised)
{
    return (2.0f * normalised - 1.0f) * halfSweep;
}

Knob::Knob (Scene& s, const juce::String& parameterId, const juce::String& knobLabel, juce::Colour colour,
            const juce::String& help)
    : scene (&s), label (knobLabel), accent (colour)
{
    setHelpText (help);
    bind (parameterId);
}

Knob::~Knob()
{
    // The box's own callbacks must not reach a knob that is going.
    if (valueEditor != nullptr)
    {
        // The box is a member and is destroyed only after this body ends, so its callbacks have to
        // be cleared here.
        valueEditor->onReturnKey = nullptr;
        valueEditor->onEscapeKey = nullptr;
        valueEditor->onFocusLost = nullptr;
    }
}

void Knob::bind (const juce::String& parameterId)
{
    parameter = &findParameter (*scene, parameterId);
    // A negative index means the parameter takes no wind; windParameter then stays null, and the
    // rest of the class tests that pointer before using it.
    windIndex = windTargetIndex (parameterId);
    windParameter = windIndex >= 0
                        ? &findParameter (*scene, juce::String ("wind_") + windTargetIds[windIndex])
                        : nullptr;
    // A bipolar dial lights its dots from the middle and its drags stick at the middle. "output"
    // is excluded, so it fills from the low end even if its range starts below zero.
    bipolar = parameter->getNormalisableRange().start < 0.0f && parameterId != "output";
    setTitle (parameter->getName (40));
    refresh();
    // refresh stays silent when the new parameter's values happen to match the shown ones, so the
    // repaint is asked for here regardless.
    repaint();
}

void Knob::refresh()
{
    const float v = parameter->getValue();
    // The stored depth has its zero at 0.5: a parameter value of 0.75 gives d = 0.5, and 0.25
    // gives -0.5.
    const float d = windParameter != nullptr ? windParameter->getValue() * 2.0f - 1.0f : 0.0f;
    // The live value equals the plain value unless the depth and the overall wind amount are both
    // noticeable; only then is the processor's modulated position read.
    float live = v;
    const auto& processor = scene->processor;
    if (std::abs (d) > 0.004f && processor.windAmountDisplay.load (std::memory_order_relaxed) > 0.001f)
        live = processor.modulatedPositions[windIndex].load (std::memory_order_relaxed);

    if (std::abs (v - shownValue) > 0.00001f || std::abs (d - shownDepth) > 0.00001f)
    {
        shownValue = v;
        shownDepth = d;
        shownLive = live;
        repaint();
    }
    else if (std::abs (live - shownLive) > 0.002f)
    {
        // Only the dot moves (the wind of a still knob), so only its two places are painted again.
        const auto before = liveDotArea (shownLive);
        // The old dot area had to be worked out before this assignment, or the dot's previous
        // place would not be cleared.
        shownLive = live;
        if (std::abs (shownDepth) > 0.004f)
            repaint (before.getUnion (liveDotArea (live)));
    }
}

// Repeats the transform and the 32.5 unit radius that paint uses for the dot. Change one without
// the other and refresh repaints the wrong spot, leaving traces of the dot behind.
juce::Rectangle<int> Knob::liveDotArea (float live) const
{
    const float scale = big ? 1.5f : 1.0f;
    const auto centre = polarPoint ({ (float) getWidth() * 0.5f, big ? 51.0f : 35.0f }, 32.5f * scale, knobAngle (live));
    // The dot is 5 dial units across; a unit more at each side holds its anti-aliased edge.
    const float reach = 3.5f * scale;
    return juce::Rectangle<float> (centre.x - reach, centre.y - reach, 2.0f * reach, 2.0f * reach)
        .getSmallestIntegerContainer();
}

void Knob::setBig (bool shouldBeBig)
{
    // The dial scale, the text rows, the typing box and the border tested by onDial all depend on
    // this flag.
    big = shouldBeBig;
    repaint();
}

void Knob::mouseEnter (const juce::MouseEvent&) { repaint(); }
void Knob::mouseExit (const juce::MouseEvent&) { repaint(); }

void Knob::mouseDown (const juce::MouseEvent& e)
{
    const bool wind = e.mods.isRightButtonDown() || e.mods.isAltDown();
    if (wind && windParameter == nullptr)
        return;

    // When a wind press is refused above, both flags stay false, and mouseDrag ignores the
    // movement that follows.
    draggingWind = wind;
    draggingValue = ! wind;
    auto& p = wind ? *windParameter : *parameter;
    dragValue = p.getValue();
    lastDragPosition = e.position;
    gesture.press (*scene, p);
    repaint();
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingValue && ! draggingWind)
        return;

    const float dx = e.position.x - lastDragPosition.x;
    const float dy = e.position.y - lastDragPosition.y;
    lastDragPosition = e.position;

    const bool fine = e.mods.isShiftDown();
    // Right and up both raise the value: 20 pixels to the right add 0.1, or about 0.014 with
    // shift. Clamping the running value means that overshoot is not stored, so turning back takes
    // effect at once.
    dragValue = juce::jlimit (0.0f, 1.0f, dragValue + (dx - dy) / (fine ? 1400.0f : 200.0f));

    // The middle holds a little while passing it, except in fine mode.
    float v = dragValue;
    // Only the local copy snaps. If dragValue itself were set to 0.5, slow moves of one pixel,
    // 0.005 each, could never get out of the 0.012 band.
    if ((draggingWind || bipolar) && std::abs (v - 0.5f) < 0.012f && ! fine)
        v = 0.5f;

    gesture.set (v);
    refresh();
}

void Knob::mouseUp (const juce::MouseEvent&)
{
    gesture.end();
    draggingValue = false;
    draggingWind = false;
    repaint();
}

bool Knob::onDial (float y) const noexcept
{
    // The limits lie one pixel above the rows where paint starts the label, 102 and 66.
    return y <= (big ? 101.0f : 65.0f);
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isAltDown())
    {
        // A parameter value of 0.5 is zero wind depth, so this gesture turns the wind off for the
        // knob.
        if (windParameter != nullptr)
            setWithGesture (*windParameter, 0.5f);
    }
    else if (onDial (e.position.y))
    {
        setWithGesture (*parameter, parameter->getDefaultValue());
    }
    else
    {
        typeValue();
    }
    refresh();
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Counted from the range's interval: the framework's float parameter reports no steps of its own.
    const int n = parameter->juce::RangedAudioParameter::getNumSteps();
    const float delta = wheel.deltaY * (wheel.isReversed ? -1.0f : 1.0f) * (e.mods.isShiftDown() ? 0.03f : 0.18f);
    float step = delta;
    // With few positions one wheel event moves exactly one position, whatever its size and whether
    // or not shift is held: n = 5 gives steps of 0.25.
    if (n >= 2 && n <= 99)
        step = (delta > 0.0f ? 1.0f : -1.0f) / (float) (n - 1);

    // An event without vertical movement must stop here, since the sign test above would turn it
    // into a step down on a stepped parameter.
    if (wheel.deltaY == 0.0f)
        return;

    setWithGesture (*parameter, parameter->getValue() + step);
    refresh();
}

void Knob::typeValue()
{
    valueEditor = std::make_unique<juce::TextEditor>();
    auto* box = valueEditor.get();
    addAndMakeVisible (box);

    const int w = juce::jmin (getWidth() - 8, 90);
    box->setBounds ((getWidth() - w) / 2, big ? 121 : 76, w, 20);
    box->setFont (uiFont (13.0f, false));
    box->setJustification (juce::Justification::centred);
    // The false keeps the box from sending a change message for its initial text, which is then
    // selected so that typing replaces it.
    box->setText (parameter->getCurrentValueAsText(), false);
    box->selectAll();
    box->grabKeyboardFocus();

    // Each callback carries its own box, which lets finishTyping ignore a call from one that is no
    // longer current.
    box->onReturnKey = [this, box] { finishTyping (box, true); };
    box->onFocusLost = [this, box] { finishTyping (box, true); };
    box->onEscapeKey = [this, box] { finishTyping (box, false); };
}

// Return and focus loss commit the text, while escape drops it.
void Knob::finishTyping (juce::TextEditor* box, bool commit)
{
    if (valueEditor == nullptr || valueEditor.get() != box)
        return;

    // Only the first of return, escape and focus loss acts.
    box->onReturnKey = nullptr;
    box->onFocusLost = nullptr;
    box->onEscapeKey = nullptr;

    if (commit)
    {
        // The checkpoint comes before the change so that undo leads back to the value before
        // typing.
        pushCheckpoint (*scene);
        setWithGesture (*parameter, parameter->getValueForText (box->getText()));
    }

    // The box goes later, never inside its own key or focus callback.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Knob> (this), box] {
        // By the time this runs the knob may be gone, which empties the safe pointer, or a newer
        // box may have replaced this one and must stay.
        if (safe != nullptr && safe->valueEditor.get() == box)
            safe->valueEditor.reset();
    });
}

void Knob::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    const bool hot = isMouseOverOrDragging (true);
    const float width = (float) getWidth();
    const float v = shownValue;

    {
        juce::Graphics::ScopedSaveState state (g);
        // Scales first and then moves the origin to the dial's centre, so the shapes in this block
        // use dial units. The saved state ends with the block, before any text is drawn.
        g.addTransform (juce::AffineTransform::scale (big ? 1.5f : 1.0f).translated (width * 0.5f, big ? 51.0f : 35.0f));

        if (big)
        {
            g.setGradientFill (juce::ColourGradient (accent.withAlpha (hot ? 0.2f : 0.12f), 0.0f, 0.0f,
                                                     accent.withAlpha (0.0f), 32.0f, 0.0f, true));
            g.fillEllipse (-32.0f, -32.0f, 64.0f, 64.0f);
        }

        juce::Path lit, unlit;
        for (const auto& star : knobStars())
        {
            // At v = 0.75 a bipolar dial lights stars 60 to 90, and the 0.006 margin keeps the
            // middle star lit at 0.5. On other dials the v > 0.001 test keeps the star at t = 0
            // dark when the value is zero.
            const bool on = bipolar ? (juce::jmin (v, 0.5f) - 0.006f <= star.t && star.t <= juce::jmax (v, 0.5f) + 0.006f)
                                    : (star.t <= v && v > 0.001f);
            const float d = star.size * (on ? 2.2f : 1.7f);
            const auto c = polarPoint ({}, star.radius, knobAngle (star.t));
            (on ? lit : unlit).addEllipse (c.x - d * 0.5f, c.y - d * 0.5f, d, d);
        }
        g.setColour (palette[11].brighter (hot ? 0.75f : 0.45f));
        g.fillPath (unlit);
        g.setColour (accent);
        g.fillPath (lit);

        // The body's light side faces the pointer.
        const float a = knobAngle (v);
        const auto c1 = palette[10].interpolatedWith (accent, hot ? 0.62f : 0.5f);
        const auto c2 = palette[9].interpolatedWith (palette[10], 0.55f);
        // Angles run clockwise from straight up, so the direction is (sin a, -cos a). The
        // gradient's centre lies 15 units toward the pointer and its edge point 9 units the
        // opposite way, a radius of 24.
        juce::ColourGradient body (c1, 15.0f * std::sin (a), -15.0f * std::cos (a), c2, -9.0f * std::sin (a),
                                   9.0f * std::cos (a), true);
        body.addColour (0.45, c2.interpolatedWith (c1, 0.32f));
        g.setGradientFill (body);
        g.fillEllipse (-15.5f, -15.5f, 31.0f, 31.0f);

        const auto pointer = polarPoint ({}, 10.6f, a);
        g.setColour (palette[13]);
        g.fillEllipse (pointer.x - 2.7f, pointer.y - 2.7f, 5.4f, 5.4f);

        if (std::abs (shownDepth) > 0.004f)
        {
            const float depth = std::abs (shownDepth);
            juce::Path arc;
            // The arc reaches the depth to both sides of the value and is cut at the ends: v = 0.8
            // with depth 0.5 spans 0.3 to 1. The sign of the depth does not show here, only in the
            // text of a wind drag.
            arc.addCentredArc (0.0f, 0.0f, 32.5f, 32.5f, 0.0f, knobAngle (juce::jmax (v - depth, 0.0f)),
                               knobAngle (juce::jmin (v + depth, 1.0f)), true);
            g.setColour (mint.withAlpha (draggingWind ? 0.9f : 0.45f));
            g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            const auto live = polarPoint ({}, 32.5f, knobAngle (shownLive));
            g.setColour (mint);
            g.fillEllipse (live.x - 2.5f, live.y - 2.5f, 5.0f, 5.0f);
        }
    }

    const int w = getWidth();
    int y = big ? 102 : 66;
    // The height left under the dial is shared from the top, so a short knob loses its value text
    // before its label, and no height goes negative.
    int rest = juce::jmax (0, getHeight() - y);

    if (big)
    {
        g.setFont (uiFont (13.0f, false));
        g.setColour (palette[13].withAlpha (hot ? 0.85f : 0.62f));
        const int middle = w / 2;
        g.drawText (captionLeft, middle - 80, 86, 66, 15, juce::Justification::centred, false);
        g.drawText (captionRight, middle + 14, 86, 66, 15, juce::Justification::centred, false);
    }

    g.setFont (uiFont (big ? 18.0f : 14.5f, true));
    g.setColour (palette[13]);
    const int h = juce::jmin (rest, big ? 21 : 16);
    g.drawText (label, 0, y, w, h, juce::Justification::centred, false);
    y += h;
    rest -= h;

    g.setFont (uiFont (big ? 14.0f : 13.0f, false));
    g.setColour (draggingWind ? mint : (hot ? accent : palette[14]));
    const auto text = draggingWind ? "wind " + juce::String (juce::roundToInt (shownDepth * 100.0f)) + " %"
                                   : parameter->getCurrentValueAsText();
    g.drawText (text, 0, y, w, juce::jmin (rest, 15), juce::Justification::centred, false);
}
} // namespace pelimor::ui
