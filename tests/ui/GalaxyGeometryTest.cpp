/*
 * Checks the galaxy view's geometry and mouse handling against numbers worked out beforehand,
 * without looking at a picture. The geometry tests use a place t along the arms, 0 at one tip, 0.5
 * at the core and 1 at the other tip, and go from t to view points and back. The mouse tests
 * press, drag and release at such points and watch what reaches the processor: the position
 * parameter, the keyboard state and the undo stack. Where a test sets parameters, it runs ticks
 * before it presses or reads the view.
 */
#include "GalaxyTestSupport.h"
#include "UiTestSupport.h"
#include "ui/GalaxyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;

namespace
{
// Records the gesture and value messages of one parameter.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    // The log hears messages from its construction on, so a test builds it after the set-up it
    // does not want recorded. The parameter has to outlive the log, since the destructor takes the
    // listener off again.
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    juce::StringArray events;
    int values = 0;
};

float positionValue (test::GalaxyRig& rig)
{
    return rig.processor.apvts.getParameter ("position")->getValue();
}

juce::MouseEvent rightClickAt (juce::Component& c, juce::Point<float> p)
{
    return test::mouseAt (c, p, juce::ModifierKeys::rightButtonModifier);
}

} // namespace

TEST (GalaxyGeometry, ArmAngleRunsFromTheCoreToTheTip)
{
    const struct { float r, angle; } cases[] = {
        { 1.0f, 0.0f }, { 0.0f, -6.8287f }, { 0.13f, -5.6734f }, { 0.5f, -2.2294f }, { 1.2f, 0.5993f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ui::armAngle (c.r), c.angle, 2.0e-3f) << c.r;

    for (float r = 0.0f; r < 1.1f; r += 0.01f)
        EXPECT_LT (ui::armAngle (r), ui::armAngle (r + 0.01f)) << "the arm winds outward without turning back at " << r;
}

TEST (GalaxyGeometry, ArmPointsAtBothViewHeights)
{
    // Core at the fixed centre; the tips about 530 units either side and 75 above or below.
    const struct { int height; float t, x, dy; } cases[] = {
        { 372, 0.5f, 590.0f, 0.0f },     { 372, 1.0f, 1119.77f, -74.65f }, { 372, 0.0f, 60.23f, 74.65f },
        { 440, 0.5f, 590.0f, 0.0f },     { 440, 1.0f, 1119.77f, -74.65f }, { 440, 0.0f, 60.23f, 74.65f },
        { 200, 0.5f, 590.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // The x values sit evenly about 590, half the width of 1180: 1119.77 - 590 and 590 - 60.23
        // are both 529.77, so t and 1 - t are mirror points through the core.
        test::GalaxyRig rig (1180, c.height);
        const auto p = rig.view->armPoint (c.t);
        const float centreY = (float) c.height * 0.5215f;
        EXPECT_NEAR (p.x, c.x, 0.05f) << c.height << " " << c.t;
        EXPECT_NEAR (p.y, centreY + c.dy, 0.05f) << c.height << " " << c.t;
    }
}

TEST (GalaxyGeometry, ResizedSetsCentreAndSlant)
{
    // The small heights are the edge cases: at 100 the tilt drops to 0.0543, and at 0 both values
    // must be plain zeros, not NaN, which EXPECT_NEAR would reject.
    const struct { int height; float centreY, tilt; } cases[] = {
        { 372, 194.0f, 0.3f }, { 440, 229.46f, 0.3731f }, { 100, 52.15f, 0.0543f }, { 0, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        test::GalaxyRig rig (1180, c.height);
        auto probe = rig.probe();
        EXPECT_NEAR (probe.centreY(), c.centreY, 0.05f) << c.height;
        EXPECT_NEAR (probe.tilt(), c.tilt, 1.0e-3f) << c.height;
        EXPECT_EQ (probe.renderScale(), 0.0f);
    }
}

TEST (GalaxyGeometry, PositionToPointAndBack)
{
    for (const int height : { 372, 440 })
    {
        test::GalaxyRig rig (1180, height);
        // The values are multiples of 1/800, for instance 0.4475 is sample 358; the rounding in
        // the check removes the float error of t. An anchor of -1 asks for a free search of both
        // arms.
        for (const float t : { 0.0f, 0.025f, 0.1f, 0.25f, 0.39f, 0.4475f, 0.5f, 0.5525f, 0.61f, 0.75f, 0.9f, 1.0f })
        {
            // The grid has 801 samples, so these positions are found exactly.
            EXPECT_FLOAT_EQ (rig.view->nearestT (rig.view->armPoint (t), -1.0f), std::round (t * 800.0f) / 800.0f)
                << height << " " << t;
        }
        // A point off the arms picks the nearest sample, and the first of equal minima.
        const auto off = rig.view->armPoint (0.8f) + juce::Point<float> (0.0f, 3.0f);
        EXPECT_NEAR (rig.view->nearestT (off, -1.0f), 0.8f, 0.01f);
    }
}

TEST (GalaxyGeometry, InverseProjectionFindsTheDiskPoint)
{
    const float tilt = 0.3f, centreY = 194.0f;
    const struct { float x, y; } cases[] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { -0.7f, 0.4f }, { 0.2f, -0.9f }, { 0.5f, 0.5f } };
    for (const auto& c : cases)
    {
        const auto view = ui::projectDisk (c.x, c.y, 0.0f, tilt, centreY);
        const auto disk = ui::unprojectView (view.x, view.y, tilt, centreY);
        ASSERT_TRUE (disk.onDisk);
        EXPECT_NEAR (disk.x, c.x, 1.0e-4f);
        EXPECT_NEAR (disk.y, c.y, 1.0e-4f);
        EXPECT_NEAR (disk.radius, std::hypot (c.x, c.y), 1.0e-4f);
    }

    // Beyond the horizon of a nearly flat disk there is no disk point.
    const auto above = ui::unprojectView (590.0f, -400.0f, 0.001f, 2.0f);
    EXPECT_FALSE (above.onDisk);
}

TEST (GalaxyGeometry, ArmCoordinatesOfPointsOnAndBetweenTheArms)
{
    const float pi = juce::MathConstants<float>::pi;
    // t is 0.5 + r / 2 on arm A and 0.5 - r / 2 on arm B, which lies half a turn away. The
    // distance is the signed angle to the nearer arm times r times 0.287. At 0.4 pi arm A is
    // nearer, giving about 0.216; at 0.6 pi arm B is nearer and still 0.4 pi ahead, giving -0.216
    // and t = 0.2. At radius 0 the distance vanishes and t is 0.5.
    const struct { float r, dTheta, distance, t; } cases[] = {
        { 0.6f, 0.0f, 0.0f, 0.8f },                      // on arm A
        { 0.6f, pi, 0.0f, 0.2f },                        // on arm B
        { 0.6f, -pi, 0.0f, 0.2f },
        { 0.6f, 2.0f * pi, 0.0f, 0.8f },                 // arm A one turn on
        { 0.6f, 0.4f * pi, 0.4f * pi * 0.6f * 0.287f, 0.8f },
        { 0.6f, 0.6f * pi, -0.4f * pi * 0.6f * 0.287f, 0.2f },
        { 1.2f, 0.0f, 0.0f, 1.0f },                      // beyond the tip, held to 1
        { 0.0f, 1.0f, 0.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto a = ui::armCoordinates (c.r, c.dTheta);
        EXPECT_NEAR (a.distance, c.distance, 1.0e-5f) << c.r << " " << c.dTheta;
        EXPECT_NEAR (a.t, c.t, 1.0e-6f) << c.r << " " << c.dTheta;
    }
}

TEST (GalaxyGeometry, RenderScaleStepsInQuarters)
{
    // The factor goes to the nearest quarter and is held between 1 and 1.5: 1.2 is 4.8 quarters,
    // so 5 quarters or 1.25, while 1.1 is 4.4 quarters and falls to 1. A factor of 0 or NaN gives
    // 1 as well.
    const struct { float factor, scale; } cases[] = {
        { 1.0f, 1.0f },  { 0.6f, 1.0f },  { 1.1f, 1.0f }, { 1.2f, 1.25f }, { 1.3f, 1.25f },
        { 1.4f, 1.5f },  { 2.0f, 1.5f },  { 0.0f, 1.0f }, { std::nanf (""), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ui::renderScaleFor (c.factor), c.scale) << c.factor;
}

TEST (GalaxyGeometry, AnchoredDragStaysOnItsArm)
{
    // Drag along arm B towards the core with the mouse pushed more than halfway towards arm A,
    // where the arms pass close: a fresh pick jumps across, an anchored one follows the arm.
    test::GalaxyRig rig (1180, 440);
    auto& view = *rig.view;
    float anchor = 0.31f;
    int freeJumps = 0;
    for (float t = 0.31f; t <= 0.405f; t += 0.01f)
    {
        const auto b = view.armPoint (t);
        float gap = 1.0e9f, other = 0.0f;
        // Samples 420 to 800 are t from 0.525 to 1: arm A without the part next to the core, where
        // the two arms meet.
        for (int j = 420; j <= 800; ++j)
        {
            const float d = view.armPoint ((float) j / 800.0f).getDistanceFrom (b);
            if (d < gap)
            {
                gap = d;
                other = (float) j / 800.0f;
            }
        }
        // At 0.55 of the gap the mouse is nearer to arm A than to the point on arm B it set out
        // from, which is what tempts a free pick.
        const auto mouse = b + (view.armPoint (other) - b) * 0.55f;
        if (view.nearestT (mouse, -1.0f) > 0.5f)
            ++freeJumps;
        // The result becomes the next anchor, so an error in one step would carry on into the
        // following ones.
        anchor = view.nearestT (mouse, anchor);
        EXPECT_NEAR (anchor, t, 0.03f) << t;
    }
    // This shows that the path is hard enough: if free picks stayed on arm B too, the anchored
    // result would prove nothing.
    EXPECT_GE (freeJumps, 5);

    // Within 0.06 of the anchor the pick is free.
    EXPECT_FLOAT_EQ (view.nearestT (view.armPoint (0.61f), 0.56f), 0.61f);
}

TEST (GalaxyGeometry, SliceLookupAndShownStart)
{
    test::GalaxyRig rig;
    auto& view = *rig.view;
    auto probe = rig.probe();

    // No sound: slice 0 and the plain position.
    rig.setParameter ("mode", 2);
    rig.setParameter ("position", 40.0f);
    rig.ticks (1);
    EXPECT_EQ (view.sliceAt (0.9f), 0);
    EXPECT_NEAR (view.shownStart(), 0.4f, 1.0e-5f);

    rig.processor.setCurrentSample (test::makeGalaxySound());
    // Indices 0, 1 and 2 choose 4, 8 and 16 slices. Even slices are t * count rounded down: 0.374
    // * 8 = 2.99 gives 2 and 0.375 * 8 = 3 gives 3. With hits the borders lie elsewhere, so 0.22
    // is in slice 2 where 8 even slices would give 1, and 0.05 is in slice 1 where 16 even ones
    // would give 0.
    const struct { int slicesIndex; bool hits; float t; int slice; } cases[] = {
        { 1, false, 0.0f, 0 },    { 1, false, 0.374f, 2 }, { 1, false, 0.375f, 3 }, { 1, false, 0.99f, 7 },
        { 0, false, 0.5f, 2 },    { 2, false, 0.5f, 8 },   { 1, true, 0.21f, 1 },   { 1, true, 0.22f, 2 },
        { 1, true, 0.95f, 7 },    { 0, true, 0.44f, 1 },   { 2, true, 0.05f, 1 },   { 2, true, 0.049f, 0 },
    };
    for (const auto& c : cases)
    {
        rig.setParameter ("slices", (float) c.slicesIndex);
        rig.setParameter ("slicing", c.hits ? 1.0f : 0.0f);
        rig.ticks (1);
        EXPECT_EQ (view.sliceAt (c.t), c.slice) << c.slicesIndex << " " << c.hits << " " << c.t;
    }

    // Outside play mode "position" is a place inside the current slice.
    rig.setParameter ("slices", 1.0f);
    rig.setParameter ("slicing", 0.0f);
    rig.ticks (1);
    probe.setCurrentSlice (3);
    // Slice 3 of 8 starts at 0.375 and is 0.125 long, so position 0.4 lands at 0.425. In mode 0
    // the same parameter is read as 0.4 of the whole sound.
    EXPECT_NEAR (view.shownStart(), 0.375f + 0.125f * 0.4f, 1.0e-5f);
    rig.setParameter ("mode", 0);
    rig.ticks (1);
    EXPECT_NEAR (view.shownStart(), 0.4f, 1.0e-5f);
}

TEST (GalaxyMouse, PressesByModeAndButton)
{
    // Slice mode, 8 even slices, a press at t = 0.40: slice 3 (start 0.375), position 0.2, note 63.
    const struct
    {
        const char* name;
        int mode;
        float t;
        float yOverride;
        bool rightButton;
        bool voiceSounding;
        bool acts;
        // The normalised value after the press. In slice and sequence mode it is the place inside
        // the slice: (0.40 - 0.375) * 8 = 0.2. Where the press is ignored, the 0.1 from the set-up
        // must remain.
        float position;
        int slice;
        // Slice mode adds the slice number to 60. Sequence mode plays 60 although slice 3 was
        // pressed, and a sounding voice suppresses the preview, shown as -1.
        int note;
    } cases[] = {
        { "play", 0, 0.25f, -1.0f, false, false, true, 0.25f, 0, 60 },
        { "slice", 2, 0.40f, -1.0f, false, false, true, 0.2f, 3, 63 },
        { "sequence", 1, 0.40f, -1.0f, false, false, true, 0.2f, 3, 60 },
        { "voice sounding", 0, 0.7f, -1.0f, false, true, true, 0.7f, 0, -1 },
        { "right button", 0, 0.25f, -1.0f, true, false, false, 0.1f, 0, -1 },
        { "top band", 0, 0.25f, 55.0f, false, false, false, 0.1f, 0, -1 },
    };
    for (const auto& c : cases)
    {
        test::GalaxyRig rig;
        rig.processor.setCurrentSample (test::makeGalaxySound());
        rig.setParameter ("mode", (float) c.mode);
        rig.setParameter ("position", 10.0f);
        if (c.voiceSounding)
            rig.setVoice (0, 72, 0.5f, 0.5f, 1);
        rig.ticks (2);

        ParameterLog log (*rig.processor.apvts.getParameter ("position"));
        auto p = rig.view->armPoint (c.t);
        if (c.yOverride >= 0.0f)
            p.y = c.yOverride;
        rig.view->mouseDown (c.rightButton ? rightClickAt (*rig.view, p) : test::mouseAt (*rig.view, p));

        EXPECT_EQ (rig.view->isDragging(), c.acts) << c.name;
        EXPECT_EQ (log.events.joinIntoString (" "), c.acts ? "begin" : "") << c.name;
        EXPECT_NEAR (positionValue (rig), c.position, 1.0e-4f) << c.name;
        EXPECT_EQ (rig.probe().currentSlice(), c.slice) << c.name;
        EXPECT_EQ (rig.probe().previewNote(), c.note) << c.name;
        // The scan of notes 50 to 79 also finds a wrong or second note, and for -1 it demands
        // silence in the whole range.
        for (int note = 50; note < 80; ++note)
            EXPECT_EQ (rig.processor.keyboardState.isNoteOn (1, note), note == c.note) << c.name << " " << note;

        rig.view->mouseUp (test::mouseAt (*rig.view, p));
        EXPECT_EQ (log.events.joinIntoString (" "), c.acts ? "begin end" : "") << c.name;
        // isNoteOn is false for a number outside 0 to 127, so the cases with note -1 pass here
        // without a special branch.
        EXPECT_FALSE (rig.processor.keyboardState.isNoteOn (1, c.note)) << c.name;
        EXPECT_FALSE (rig.view->isDragging());
    }
}

TEST (GalaxyMouse, DragKeepsTheSliceAndClosesTheGestureOnRelease)
{
    test::GalaxyRig rig;
    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.setParameter ("mode", 2);
    rig.ticks (2);
    ParameterLog log (*rig.processor.apvts.getParameter ("position"));

    auto& view = *rig.view;
    view.mouseDown (test::mouseAt (view, view.armPoint (0.40f)));
    EXPECT_EQ (rig.probe().currentSlice(), 3);

    // Along the arm within the slice, then beyond it: the slice stays, the value runs to 1.
    view.mouseDrag (test::mouseAt (view, view.armPoint (0.45f)));
    EXPECT_NEAR (positionValue (rig), 0.6f, 1.0e-4f);
    // Small steps keep the mouse within reach of the anchored pick, which is free only within 0.06
    // of its anchor. Slice 3 ends at 0.5, so from there on the value is held at 1.
    for (float t = 0.46f; t <= 0.56f; t += 0.01f)
        view.mouseDrag (test::mouseAt (view, view.armPoint (t)));
    EXPECT_EQ (rig.probe().currentSlice(), 3);
    EXPECT_FLOAT_EQ (positionValue (rig), 1.0f);
    EXPECT_EQ (log.events.joinIntoString (" "), "begin");
    EXPECT_GE (log.values, 3);

    view.mouseUp (test::mouseAt (view, view.armPoint (0.56f)));
    EXPECT_EQ (log.events.joinIntoString (" "), "begin end");
    EXPECT_FALSE (rig.processor.keyboardState.isNoteOn (1, 63));

    // A drag after the release changes nothing.
    const int values = log.values;
    view.mouseDrag (test::mouseAt (view, view.armPoint (0.2f)));
    EXPECT_EQ (log.values, values);
}

TEST (GalaxyMouse, OneCheckpointPerPress)
{
    test::GalaxyRig rig;

    auto& view = *rig.view;
    rig.ticks (1);
    const struct { float press, drag1, drag2; } presses[] = { { 0.25f, 0.27f, 0.3f }, { 0.7f, 0.72f, 0.75f }, { 0.9f, 0.88f, 0.85f } };
    size_t expected = 0;
    for (const auto& p : presses)
    {
        view.mouseDown (test::mouseAt (view, view.armPoint (p.press)));
        ++expected;
        EXPECT_EQ (rig.processor.undoStack.size(), expected);
        view.mouseDrag (test::mouseAt (view, view.armPoint (p.drag1)));
        view.mouseDrag (test::mouseAt (view, view.armPoint (p.drag2)));
        view.mouseUp (test::mouseAt (view, view.armPoint (p.drag2)));
        EXPECT_EQ (rig.processor.undoStack.size(), expected);
    }

    // Presses that do nothing take no checkpoint.
    view.mouseDown (rightClickAt (view, view.armPoint (0.4f)));
    view.mouseDown (test::mouseAt (view, { 590.0f, 20.0f }));
    EXPECT_EQ (rig.processor.undoStack.size(), expected);
}

TEST (GalaxyMouse, DestroyingTheViewEndsTheGestureAndTheNote)
{
    test::GalaxyRig rig;
    rig.ticks (1);
    ParameterLog log (*rig.processor.apvts.getParameter ("position"));
    rig.view->mouseDown (test::mouseAt (*rig.view, rig.view->armPoint (0.3f)));
    // The note must be sounding before the view goes, otherwise finding it off afterwards would
    // prove nothing.
    ASSERT_TRUE (rig.processor.keyboardState.isNoteOn (1, 60));
    ASSERT_EQ (log.events.joinIntoString (" "), "begin");

    rig.view.reset();
    EXPECT_EQ (log.events.joinIntoString (" "), "begin end");
    EXPECT_FALSE (rig.processor.keyboardState.isNoteOn (1, 60));
}

TEST (GalaxyMouse, APressWithoutReleaseLeavesNoNoteBehind)
{
    test::GalaxyRig rig;
    rig.setParameter ("mode", 2);
    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.ticks (1);
    auto& view = *rig.view;

    // Two presses on different slices, the first release lost: one note sounds at a time.
    view.mouseDown (test::mouseAt (view, view.armPoint (0.40f)));
    // With 8 slices, 0.40 is slice 3 and 0.80 is slice 6, since 0.80 * 8 = 6.4; hence notes 63 and
    // 66. The second press has to end note 63 itself, because a single release follows.
    view.mouseDown (test::mouseAt (view, view.armPoint (0.80f)));
    EXPECT_FALSE (rig.processor.keyboardState.isNoteOn (1, 63));
    EXPECT_TRUE (rig.processor.keyboardState.isNoteOn (1, 66));
    view.mouseUp (test::mouseAt (view, view.armPoint (0.80f)));
    for (int note = 55; note < 80; ++note)
        EXPECT_FALSE (rig.processor.keyboardState.isNoteOn (1, note)) << note;
}

TEST (GalaxyMouse, HoverBelowTheTopBand)
{
    test::GalaxyRig rig;
    auto& view = *rig.view;
    // The band ends at y = 56, which already counts as below it; 55.9 is still inside.
    const struct { float y; bool hover; } cases[] = { { 10.0f, false }, { 55.9f, false }, { 56.0f, true }, { 300.0f, true } };
    for (const auto& c : cases)
    {
        view.mouseMove (test::mouseAt (view, { 400.0f, c.y }));
        EXPECT_EQ (rig.probe().hover(), c.hover) << c.y;
        EXPECT_EQ (view.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), c.hover) << c.y;
    }
    view.mouseMove (test::mouseAt (view, { 400.0f, 300.0f }));
    view.mouseExit (test::mouseAt (view, { 400.0f, 300.0f }));
    EXPECT_FALSE (rig.probe().hover());
}
