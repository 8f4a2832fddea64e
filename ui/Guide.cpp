/*
 * Runs a tour over the controls beneath it: start() loads the steps, and next(), skip() or
 * stepDone() move the index until it passes the last one, when the guide hides and calls onClose.
 * layout() and paint() both take their positions from guideGeometry(), which depends on nothing
 * but the step and the guide's size. layout() has to follow a change of steps, index or size,
 * because it places the pills and stores the bubble that paint() draws.
 */
#include "ui/Guide.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
constexpr float margin = 20.0f;     // between the bubble and the guide's edges or the target
constexpr float corner = 14.0f;
constexpr float pointerSize = 11.0f;
// The pointer's base reaches 11 units either side of its centre, so this inset keeps it 19 from
// the bubble's side, clear of the rounded corner.
constexpr float pointerInset = 30.0f;
} // namespace

GuideGeometry guideGeometry (const GuideStep& step, float width, float height)
{
    GuideGeometry g;
    const auto target = step.target.toFloat();
    const float halfWidth = GuideGeometry::bubbleWidth * 0.5f;
    const float edge = halfWidth + margin;

    g.aim = target.getX() + target.getWidth() * step.anchor;
    float centre = g.aim;
    // Keeps the bubble 20 units inside the left and right edges. In a guide 1000 wide, the centre
    // stays within 216 to 784, so an aim of 30 gives a bubble from 20 to 412.
    if (g.aim < edge)
        centre = edge;
    else if (g.aim > width - edge)
        centre = width - edge;

    // The bubble goes below a target whose middle lies above 45% of the height, and above it
    // otherwise. At a height of 600 the change comes at y 270.
    g.bubbleBelow = 0.45f * height > target.getY() + target.getHeight() * 0.5f;
    const float y = g.bubbleBelow ? target.getBottom() + margin
                                  : target.getY() - margin - GuideGeometry::bubbleHeight;
    g.bubble = { centre - halfWidth, y, GuideGeometry::bubbleWidth, GuideGeometry::bubbleHeight };

    const int bx = juce::roundToInt (g.bubble.getX());
    const int by = juce::roundToInt (g.bubble.getY());
    g.nextPill = { bx + 300, by + 100, 76, 28 };
    g.skipPill = { bx + 234, by + 100, 60, 28 };

    // The pointer follows the aim, not the bubble's centre, as far as the inset allows: an aim of
    // 30 with the bubble starting at 20 puts it at 50.
    g.pointerX = juce::jlimit (g.bubble.getX() + pointerInset, g.bubble.getRight() - pointerInset, g.aim);
    return g;
}

Guide::Guide (Scene& s, std::function<void()> close)
    : nextPill (s, "next", {}, 0, gold, {}),
      skipPill (s, "skip", {}, 2, softWhite, {}),
      onClose (std::move (close)),
      scene (&s)
{
    nextPill.onClick = [this] { next(); };
    skipPill.onClick = [this] { skip(); };
    addAndMakeVisible (nextPill);
    addAndMakeVisible (skipPill);
    setInterceptsMouseClicks (false, true);
    setTitle ("Guide");
    setVisible (false);
}

void Guide::start (std::vector<GuideStep> newSteps)
{
    steps = std::move (newSteps);
    index = 0;
    setVisible (! steps.empty());
    layout();
}

void Guide::next()
{
    if (! showsStep())
        return;

    // After the last step the index stays equal to the step count, so a further call returns early
    // and onClose runs once per tour.
    ++index;
    if (showsStep())
    {
        layout();
        return;
    }

    // Hiding comes before the callback, so a callback that starts another tour leaves the guide
    // visible.
    setVisible (false);
    if (onClose)
        onClose();
}

void Guide::skip()
{
    if (! showsStep())
        return;

    // Jumps to the last step and lets next() run past it, so skipping and finishing share one
    // ending.
    index = (int) steps.size() - 1;
    next();
}

bool Guide::stepDone (int step)
{
    // An action that belongs to an earlier or later step is ignored, so the tour advances only on
    // the one being shown.
    if (! isVisible() || ! showsStep() || index != step)
        return false;
    next();
    return true;
}

void Guide::updateSteps (std::vector<GuideStep> newSteps)
{
    // A list of another length is dropped, which keeps the index valid; the layout is still redone
    // with the old steps.
    if (newSteps.size() == steps.size())
        steps = std::move (newSteps);
    layout();
}

void Guide::resized()
{
    layout();
}

void Guide::layout()
{
    if (! showsStep())
        return;

    const auto g = guideGeometry (steps[(size_t) index], (float) getWidth(), (float) getHeight());
    bubble = g.bubble;

    const bool last = index == (int) steps.size() - 1;
    nextPill.setText (last ? "got it" : "next");
    nextPill.setBounds (g.nextPill);
    skipPill.setBounds (g.skipPill);
    skipPill.setVisible (! last);
    repaint();
}

void Guide::paint (juce::Graphics& g)
{
    if (! showsStep())
        return;

    const auto& palette = scene->palette;
    const auto& step = steps[(size_t) index];
    const auto target = step.target.toFloat();
    const auto geometry = guideGeometry (step, (float) getWidth(), (float) getHeight());

    juce::Path dim;
    dim.addRectangle (getLocalBounds().toFloat());
    dim.addRoundedRectangle (target, corner);
    // With even-odd filling, the target lies inside two outlines and stays undimmed. Non-zero
    // winding could cover the spotlight too.
    dim.setUsingNonZeroWinding (false);
    g.setColour (palette[9].withAlpha ((juce::uint8) 87));
    g.fillPath (dim);

    g.setColour (gold);
    g.drawRoundedRectangle (target, corner, 1.8f);

    const float px = geometry.pointerX;
    juce::Path pointer;
    if (bubble.getY() > target.getY())
        pointer.addTriangle (px - pointerSize, bubble.getY(), px + pointerSize, bubble.getY(), px,
                             bubble.getY() - pointerSize);
    else
        pointer.addTriangle (px - pointerSize, bubble.getBottom(), px + pointerSize, bubble.getBottom(), px,
                             bubble.getBottom() + pointerSize);

    juce::Path shape;
    shape.addRoundedRectangle (bubble, corner);
    shape.addPath (pointer);
    shape.setUsingNonZeroWinding (true);
    g.setColour (palette[10].brighter (0.1f));
    g.fillPath (shape);

    const float bx = bubble.getX(), by = bubble.getY();
    const juce::Rectangle<float> disc (bx + 16.0f, by + 14.0f, 26.0f, 26.0f);
    g.setColour (gold);
    g.fillEllipse (disc);
    g.setColour (palette[9]);
    g.setFont (uiFont (16.0f, true));
    g.drawText (juce::String (index + 1), disc, juce::Justification::centred, false);

    g.setColour (palette[13]);
    g.setFont (uiFont (19.0f, true));
    g.drawText (step.title, juce::Rectangle<float> (bx + 53.0f, by + 14.0f, 323.0f, 26.0f),
                juce::Justification::centredLeft, true);

    g.setColour (palette[13].withAlpha ((juce::uint8) 219));
    g.setFont (uiFont (15.0f, false));
    // A minimum scale of 1 keeps the letters from being squeezed to fit. The box ends at 91, above
    // the pills that start at 100.
    g.drawFittedText (step.text, juce::Rectangle<float> (bx + 16.0f, by + 49.0f, 360.0f, 42.0f).toNearestInt(),
                      juce::Justification::topLeft, 2, 1.0f);

    for (int i = 0; i < (int) steps.size(); ++i)
    {
        g.setColour (i == index ? gold : palette[14].withAlpha ((juce::uint8) 153));
        // The dots are centred on y 114, like the pills. Sixteen fit before the skip pill: the
        // last spans 227 to 233, and the pill starts at 234.
        g.fillEllipse (bx + 17.0f + 14.0f * (float) i, by + 111.0f, 6.0f, 6.0f);
    }
}
} // namespace pelimor::ui
