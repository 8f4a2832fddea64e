/*
 * Builds vector shapes from fixed coordinates. makeIcon() returns centre lines on a 24-unit grid,
 * which the caller strokes at the width it wants. makeLogo() strokes its letters itself and
 * returns them as an outline, with the ring and centre dot as separate paths of ellipses.
 */
#include "ui/Icons.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
// Starting a new sub-path at the first point keeps successive polylines in one path unconnected.
// The line is left open, and an empty list adds nothing.
void addPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> points)
{
    bool first = true;
    for (auto p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
}

void addDot (juce::Path& path, float cx, float cy, float diameter)
{
    path.addEllipse (cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter);
}

// The shaft starts again at the arrowhead's tip, then doubles back through a curve that reaches x
// 19.25, so the shape stays inside the grid.
juce::Path undoIcon()
{
    juce::Path path;
    addPolyline (path, { { 8.5f, 5.0f }, { 4.5f, 9.0f }, { 8.5f, 13.0f } });
    path.startNewSubPath (4.5f, 9.0f);
    path.lineTo (14.0f, 9.0f);
    path.cubicTo (21.0f, 9.0f, 21.0f, 18.5f, 14.0f, 18.5f);
    path.lineTo (9.0f, 18.5f);
    return path;
}
} // namespace

// An unknown id gives an empty path, which strokes to nothing.
juce::Path makeIcon (int id)
{
    juce::Path path;
    switch (id)
    {
        case 0:
            path.addRoundedRectangle (4.0f, 4.0f, 16.0f, 16.0f, 4.0f);
            // Each pip is smaller than the stroke laid on it: a 1.9 stroke covers the hole and
            // gives a solid dot 2.9 across.
            for (auto pip : { juce::Point<float> { 8.5f, 8.5f }, { 15.5f, 8.5f }, { 12.0f, 12.0f },
                              { 8.5f, 15.5f }, { 15.5f, 15.5f } })
                addDot (path, pip.x, pip.y, 1.0f);
            break;
        case 1:
            path = undoIcon();
            break;
        case 2:
            path = undoIcon();
            // Mirrors the undo arrow. Negating x alone would put it left of the grid, so it is
            // moved back by 24: the tip at 4.5 lands at 19.5.
            path.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (24.0f, 0.0f));
            break;
        case 3:
            addPolyline (path, { { 12.0f, 4.0f }, { 12.0f, 14.5f } });
            addPolyline (path, { { 7.5f, 10.5f }, { 12.0f, 15.0f }, { 16.5f, 10.5f } });
            addPolyline (path, { { 4.0f, 15.5f }, { 4.0f, 19.5f }, { 20.0f, 19.5f }, { 20.0f, 15.5f } });
            break;
        case 4:
            addPolyline (path, { { 15.0f, 6.0f }, { 9.0f, 12.0f }, { 15.0f, 18.0f } });
            break;
        case 5:
            addPolyline (path, { { 9.0f, 6.0f }, { 15.0f, 12.0f }, { 9.0f, 18.0f } });
            break;
        case 6:
            // Two lines swap heights between x 7 and 17 and cross at the grid's centre, (12, 12).
            // Each ends just short of its arrowhead's tip.
            path.startNewSubPath (3.5f, 7.0f);
            path.lineTo (7.0f, 7.0f);
            path.cubicTo (12.0f, 7.0f, 12.0f, 17.0f, 17.0f, 17.0f);
            path.lineTo (20.0f, 17.0f);
            path.startNewSubPath (3.5f, 17.0f);
            path.lineTo (7.0f, 17.0f);
            path.cubicTo (12.0f, 17.0f, 12.0f, 7.0f, 17.0f, 7.0f);
            path.lineTo (20.0f, 7.0f);
            addPolyline (path, { { 17.5f, 4.5f }, { 20.5f, 7.0f }, { 17.5f, 9.5f } });
            addPolyline (path, { { 17.5f, 14.5f }, { 20.5f, 17.0f }, { 17.5f, 19.5f } });
            break;
        case 7:
            path.addEllipse (3.5f, 3.5f, 17.0f, 17.0f);
            path.startNewSubPath (9.3f, 9.8f);
            path.cubicTo (9.3f, 6.4f, 14.8f, 6.4f, 14.8f, 9.8f);
            path.cubicTo (14.8f, 12.0f, 12.0f, 11.8f, 12.0f, 13.8f);
            path.addEllipse (11.6f, 16.4f, 0.8f, 0.8f);
            break;
        default:
            break;
    }
    return path;
}

Logo makeLogo()
{
    // Letters on the x-height band 11.5 to the baseline 32.5; bowls have radius 10.5 about y 22.
    constexpr float top = 11.5f, base = 32.5f, mid = 22.0f, bowl = 10.5f;
    // Holds the letters' centre lines only. The ink reaches 1.7 units beyond them once they are
    // stroked.
    juce::Path skeleton;

    // p: a stem with the one descender, and its bowl.
    skeleton.startNewSubPath (2.0f, top);
    skeleton.lineTo (2.0f, 44.0f);
    // The bowl's centre is one radius right of the stem, so its leftmost point falls on the stem's
    // line at x 2.
    skeleton.addCentredArc (2.0f + bowl, mid, bowl, bowl, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);

    // e: a bar across the bowl, the bowl open at its lower right.
    const float ex = 39.0f;
    skeleton.startNewSubPath (ex - bowl, mid);
    skeleton.lineTo (ex + bowl, mid);
    // Angles run clockwise from the top. The arc leaves the bar's right end and goes anticlockwise
    // for a full turn less 1 radian, which makes the gap. The final false continues the bar's
    // sub-path, so the two join without a break.
    skeleton.addCentredArc (ex, mid, bowl, bowl, 0.0f, juce::MathConstants<float>::halfPi,
                            juce::MathConstants<float>::halfPi - juce::MathConstants<float>::twoPi + 1.0f, false);

    // l and i: stems; the i's dot is a stroke of almost no length, which its round caps make round.
    skeleton.startNewSubPath (56.0f, 1.5f);
    skeleton.lineTo (56.0f, base);
    skeleton.startNewSubPath (64.0f, top);
    skeleton.lineTo (64.0f, base);
    skeleton.startNewSubPath (64.0f, 4.4f);
    skeleton.lineTo (64.0f, 4.45f);

    // m: a stem and two arches.
    skeleton.startNewSubPath (72.0f, base);
    skeleton.lineTo (72.0f, top);
    skeleton.startNewSubPath (72.0f, 19.0f);
    // The curve peaks at a quarter of 19 plus three quarters of 10, y 12.25, just under the
    // x-height line, though its control points lie above it.
    skeleton.cubicTo (72.0f, 10.0f, 86.0f, 10.0f, 86.0f, 19.0f);
    skeleton.lineTo (86.0f, base);
    skeleton.startNewSubPath (86.0f, 19.0f);
    skeleton.cubicTo (86.0f, 10.0f, 100.0f, 10.0f, 100.0f, 19.0f);
    skeleton.lineTo (100.0f, base);

    // r, after the ring of dots that stands for the o: a stem and a long sweeping arm.
    skeleton.startNewSubPath (135.0f, base);
    skeleton.lineTo (135.0f, top);
    skeleton.startNewSubPath (135.0f, 23.0f);
    // The two curves meet at (156, 11.5) with control points level on both sides, so the arm
    // passes through without a kink.
    skeleton.cubicTo (136.0f, 14.0f, 146.0f, 11.5f, 156.0f, 11.5f);
    skeleton.cubicTo (166.0f, 11.5f, 174.0f, 13.0f, 181.0f, 16.0f);

    Logo logo;
    // Turns the lines into an outline to be filled, so the letters' thickness scales with any
    // transform applied to the wordmark.
    juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (logo.wordmark, skeleton);

    constexpr float cx = 116.5f, cy = 22.0f, radius = 10.9f;
    for (int i = 0; i < 16; ++i)
    {
        const float a = (float) i * juce::MathConstants<float>::twoPi / 16.0f;
        // Halving the angle gives one swell per turn: about 3.1 at the top, 4.3 at dot 5 and 2.2
        // at dot 13. For the last two dots the sine is negative, and without abs they would shrink
        // below 2.
        const float diameter = 2.0f * (1.0f + 1.15f * std::abs (std::sin (0.5f * a + 0.5f)));
        addDot (logo.ring, cx + radius * std::sin (a), cy - radius * std::cos (a), diameter);
    }
    addDot (logo.dot, cx, cy, 7.0f);
    return logo;
}
} // namespace pelimor::ui
