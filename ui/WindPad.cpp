/*
 * Turns a drag into two parameter values and animates streaks that show them. The mouse handlers
 * write to the parameters through gestures, while tick copies the parameters into the cached wind
 * and speed and advances phase. The streaks, glow and puck are drawn from those cached values, so
 * they follow a change only after the next tick. No streak is stored between frames: each paint
 * rebuilds them all from phase and wind.
 */
#include "ui/WindPad.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParameterHelpers.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
constexpr float margin = 10.0f;

float along (float position, float extent, float current) noexcept
{
    // The range ends a margin inside each edge: with an extent of 220, room is 200 and position 60
    // gives 0.25.
    const float room = extent - 2.0f * margin;
    if (! (room > 0.0f) || ! std::isfinite (position))
        return current;
    return juce::jlimit (0.0f, 1.0f, (position - margin) / room);
}
} // namespace

std::vector<WindStreak> windStreaks (float phase, float wind, float w, float h)
{
    const float cy = h * 0.5f;
    const int n = 26 + (int) (110.0f * wind);
    std::vector<WindStreak> streaks;
    streaks.reserve ((size_t) juce::jmax (0, n));

    // The fixed seed and four draws per streak give streak i the same traits in each frame, so
    // rising wind adds streaks at the end without disturbing the earlier ones.
    juce::Random random (31);
    for (int i = 0; i < n; ++i)
    {
        const float a = random.nextFloat();
        const float b = random.nextFloat();
        const float c = random.nextFloat();
        const float d = random.nextFloat();

        const float lane = 2.0f * a - 1.0f;
        const float pace = 0.9f * b + 0.55f;
        const float thick = 1.3f * d + 1.0f;
        // Progress across the pad, wrapping to the left edge at 1: phase 10, pace 1 and c 0.5 give
        // 2.7, so p is 0.7.
        const float p = std::fmod (phase * pace * 0.22f + c, 1.0f);
        // The lanes fan out as the streaks travel and wave with the wind.
        const float y = cy + cy * lane * (0.95f * p + 0.22f)
                        + std::sin (7.0f * p - 1.6f * phase + 3.0f * lane) * (9.0f * wind + 1.0f);
        // Fades in over the first sixth of the way and out over the last fifth, which hides the
        // jump when p wraps.
        const float alpha = juce::jlimit (0.0f, 1.0f,
                                          (0.5f * wind + 0.22f) * juce::jmin (6.0f * p, 5.0f * (1.0f - p), 1.0f));
        const float len = (16.0f * wind + 4.0f) * pace * p + 3.0f;
        streaks.push_back ({ { p * w - len, y - len * 0.22f * lane }, { p * w, y }, alpha, 0.45f * thick + 0.5f });
    }
    return streaks;
}

WindPad::WindPad (Scene& s)
    : scene (&s), windParameter (&findParameter (s, "wind")), speedParameter (&findParameter (s, "windspeed"))
{
    setTitle ("Wind");
    setHelpText ("solar wind: drag up for more, right for faster. Right-drag any knob to choose how much the wind "
                 "moves it. The mod wheel adds to it.");
}

void WindPad::tick (float dt)
{
    wind = windParameter->getValue();
    speed = speedParameter->getValue();
    // The added constants keep a slow drift of 0.0375 per second when both values are 0.
    phase += (speed * 2.2f + 0.15f) * dt * (wind + 0.25f);

    const bool wasOdd = oddTick;
    oddTick = ! oddTick;
    if (! wasOdd || isMouseButtonDown())
        repaint();
}

float WindPad::speedAt (float x) const noexcept
{
    return along (x, (float) getWidth(), speedParameter->getValue());
}

// Like along, but flipped because y grows downwards: at height 120, y 35 gives 0.75.
float WindPad::windAt (float y) const noexcept
{
    const float room = (float) getHeight() - 2.0f * margin;
    if (! (room > 0.0f) || ! std::isfinite (y))
        return windParameter->getValue();
    return juce::jlimit (0.0f, 1.0f, 1.0f - (y - margin) / room);
}

// Inverse of speedAt and windAt inside the margins, but from the cached values.
juce::Point<float> WindPad::puckCentre() const noexcept
{
    return { margin + ((float) getWidth() - 2.0f * margin) * speed,
             (float) getHeight() - margin - ((float) getHeight() - 2.0f * margin) * wind };
}

void WindPad::setFrom (juce::Point<float> position)
{
    speedGesture.set (speedAt (position.x));
    windGesture.set (windAt (position.y));
}

void WindPad::mouseDown (const juce::MouseEvent& e)
{
    // Both gestures are opened before setFrom, so a press alone already moves both values to the
    // pointer.
    windGesture.press (*scene, *windParameter);
    speedGesture.begin (*speedParameter);
    setFrom (e.position);
}

void WindPad::mouseDrag (const juce::MouseEvent& e)
{
    setFrom (e.position);
}

void WindPad::mouseUp (const juce::MouseEvent&)
{
    windGesture.end();
    speedGesture.end();
}

void WindPad::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cy = h * 0.5f;

    juce::Path pad;
    pad.addRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (palette[10]);
    g.fillPath (pad);

    {
        // Limits the rounded clip to this block; the puck and text are drawn without it.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (pad);

        g.setGradientFill (juce::ColourGradient (mint.withAlpha (0.1f + 0.28f * wind), -14.0f, cy,
                                                 mint.withAlpha (0.0f), 0.75f * w, cy, true));
        g.fillRect (0.0f, 0.0f, w, h);

        for (const auto& streak : windStreaks (phase, wind, w, h))
        {
            g.setColour (mint.withAlpha (streak.alpha));
            g.drawLine ({ streak.from, streak.to }, streak.thickness);
        }
    }

    const auto puck = puckCentre();
    // The cast selects the 0 to 255 alpha overload, so 64 is about a quarter opaque.
    g.setColour (mint.withAlpha ((juce::uint8) 64));
    g.fillEllipse (puck.x - 12.0f, puck.y - 12.0f, 24.0f, 24.0f);
    g.setColour (mint);
    g.fillEllipse (puck.x - 6.0f, puck.y - 6.0f, 12.0f, 12.0f);

    if (isMouseButtonDown())
    {
        // Kept away from the puck.
        g.setFont (uiFont (13.0f, true));
        g.setColour (palette[13]);
        // Reads the live parameters, so the text can be ahead of the puck until the next tick.
        g.drawText (windParameter->getCurrentValueAsText() + "  " + speedParameter->getCurrentValueAsText(),
                    juce::Rectangle<float> (9.0f, 6.0f, juce::jmax (0.0f, w - 18.0f), juce::jmax (0.0f, h - 12.0f)),
                    puck.y < cy ? juce::Justification::bottomLeft : juce::Justification::topLeft, false);
    }
}
} // namespace pelimor::ui
