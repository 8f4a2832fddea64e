/*
 * Drives a level slider and a wind pad with synthetic mouse events and checks what reaches the
 * parameters. A test builds a control on the fixture's scene, gives it a size, then feeds it
 * press, drag and release, while a gesture log records the begin, value and end events in order.
 * Expected values are worked out from pixel positions, so they hold for the sizes used here, 190 x
 * 28 and 160 x 154. Other tests go from parameter to picture: they set a value, call refresh or
 * tick so that the control picks it up, and then count repaints or pixels.
 */
#include "ControlTestSupport.h"
#include "ui/LevelSlider.h"
#include "ui/WindPad.h"

#include <cmath>
#include <memory>

using namespace pelimor;
using test::leftButton;

namespace
{
// GoogleTest constructs a new fixture for each TEST_F, but the cases of a loop inside one test
// share it. A parameter therefore starts a case with the value the previous case left.
struct LevelAndWind : test::ControlFixture
{
    // The size has to be set before any mouse event, because positions are turned into values
    // through the track or pad area that follows from it. Tests that count repaints call this
    // before installing the counter.
    template <typename Widget>
    Widget& place (Widget& w, int width, int height)
    {
        w.setBounds (0, 0, width, height);
        w.setVisible (true);
        return w;
    }
};
} // namespace

TEST_F (LevelAndWind, SliderJumpsToThePressAndFollowsTheDrag)
{
    // A slider of 190 has its track from 50 to 134.
    const struct { float press; std::vector<float> drags; float expected; const char* text; } cases[] = {
        { 20, {}, 0.0f, "-inf" },   { 50, {}, 0.0f, "-inf" },      { 134, {}, 1.0f, "+6.0 dB" },
        { 180, {}, 1.0f, "+6.0 dB" }, { 92, {}, 0.5f, nullptr },   { 60, { 70, 113 }, 0.75f, nullptr },
        { 100, { -40 }, 0.0f, "-inf" },
    };
    for (const auto& c : cases)
    {
        ui::LevelSlider slider (scene, "output");
        place (slider, 190, 28);
        EXPECT_FLOAT_EQ (slider.trackWidth(), 84.0f);
        test::GestureLog log { &parameter ("output") };
        float x = c.press;
        slider.mouseDown (test::mouseAt (slider, { x, 14 }));
        // The assignment inside the braces keeps the last drag position in x, so the release below
        // happens where the drag stopped and not back at the press.
        for (float d : c.drags)
            slider.mouseDrag (test::mouseAt (slider, { x = d, 14 }));
        slider.mouseUp (test::mouseAt (slider, { x, 14 }));
        EXPECT_NEAR (parameter ("output").getValue(), c.expected, 2.0e-3f) << c.press;
        EXPECT_NEAR (slider.getShownValue(), parameter ("output").getValue(), 1.0e-6f);
        if (c.text != nullptr)
        {
            EXPECT_EQ (parameter ("output").getCurrentValueAsText(), c.text);
        }
        EXPECT_TRUE (log.events[0] == "begin" && log.events[log.events.size() - 1] == "end") << log.text();
        EXPECT_EQ (log.begins, 1);
        // The three are begin, the value from the press, and end; each drag adds one value and the
        // release adds none. A value is sent even when it is unchanged, as in the second case,
        // which presses to 0 when the level is already 0.
        EXPECT_EQ (log.events.size(), 3 + (int) c.drags.size());
    }
    ui::LevelSlider slider (scene, "output");
    EXPECT_EQ (slider.getTitle(), "Output");
}

TEST_F (LevelAndWind, SliderDoubleClickResetsToZeroDecibels)
{
    ui::LevelSlider slider (scene, "output");
    place (slider, 190, 28);
    slider.mouseDown (test::mouseAt (slider, { 60, 14 }));
    slider.mouseUp (test::mouseAt (slider, { 60, 14 }));
    EXPECT_LT (parameter ("output").getValue(), 0.2f);
    // Created after the first click, so the log holds just the gesture of the double click.
    test::GestureLog log { &parameter ("output") };
    slider.mouseDoubleClick (test::mouseAt (slider, { 60, 14 }));
    EXPECT_EQ (parameter ("output").getCurrentValueAsText(), "0.0 dB");
    EXPECT_EQ (log.text(), "begin, value " + juce::String (parameter ("output").getDefaultValue(), 3) + ", end");
    EXPECT_EQ (checkpoints(), 1) << "only the press took one";
}

TEST_F (LevelAndWind, NarrowSliderSendsNoNonNumbers)
{
    // At 190 wide the track takes 84, leaving 106 for the rest, so 106 is the widest slider here
    // with no track left. Mapping a position would then divide by zero, which is what the
    // non-finite count watches for.
    for (int width : { 106, 100, 50, 20, 0 })
    {
        ui::LevelSlider slider (scene, "output");
        place (slider, width, 28);
        auto& output = parameter ("output");
        output.setValueNotifyingHost (0.3f);
        const float before = output.getValue();
        test::GestureLog log { &output };
        for (float x : { -10.0f, 0.0f, 50.0f, 60.0f, 300.0f })
        {
            slider.mouseDown (test::mouseAt (slider, { x, 14 }));
            slider.mouseDrag (test::mouseAt (slider, { x + 1.0f, 14 }));
            slider.mouseUp (test::mouseAt (slider, { x + 1.0f, 14 }));
        }
        EXPECT_EQ (log.nonFinite, 0) << width;
        EXPECT_EQ (output.getValue(), before) << width << ": without a track the level stays";
        EXPECT_EQ (log.begins, log.ends);
        (void) test::paintAlone (slider);
    }
}

TEST_F (LevelAndWind, SliderRefreshRepaintsOnlyOnAChange)
{
    ui::LevelSlider slider (scene, "output");
    place (slider, 190, 28);
    auto& repaints = test::RepaintCounter::installOn (slider);
    slider.refresh();
    // The new slider already shows the parameter's value, so a refresh with nothing changed
    // requests no repaint. Of the two refreshes after the change, the first repaints and the
    // second finds the value already shown.
    EXPECT_EQ (repaints.count(), 0);
    parameter ("output").setValueNotifyingHost (0.25f);
    slider.refresh();
    slider.refresh();
    EXPECT_EQ (repaints.count(), 1);
}

TEST_F (LevelAndWind, SliderDrawsTheLevel)
{
    ui::LevelSlider slider (scene, "output");
    place (slider, 190, 28);
    parameter ("output").setValueNotifyingHost (0.5f);
    slider.refresh();
    const auto image = test::paintAlone (slider);
    // The soft white line runs to the thumb at 92, the track beyond.
    EXPECT_GT (test::pixelsNear (image, { 55, 13, 30, 2 }, ui::softWhite, 20), 30);
    EXPECT_EQ (test::pixelsNear (image, { 100, 13, 30, 2 }, ui::softWhite, 20), 0);
    EXPECT_GT (test::pixelsNear (image, juce::Rectangle<int> (8, 8).withCentre ({ 92, 14 }), ui::softWhite, 20), 40);
}

TEST_F (LevelAndWind, PadMapsThePressToSpeedAndWind)
{
    // A pad of 160 x 154 with a margin of 10.
    const struct { juce::Point<float> at; float speed, wind; } cases[] = {
        { { 150, 10 }, 1.0f, 1.0f }, { { 159, 0 }, 1.0f, 1.0f },  { { 10, 144 }, 0.0f, 0.0f },
        { { -5, 200 }, 0.0f, 0.0f }, { { 80, 77 }, 0.5f, 0.5f },  { { 45, 43.5f }, 0.25f, 0.75f },
    };
    for (const auto& c : cases)
    {
        ui::WindPad pad (scene);
        place (pad, 160, 154);
        auto& wind = parameter ("wind");
        auto& speed = parameter ("windspeed");
        test::GestureLog log { &wind, &speed };
        pad.mouseDown (test::mouseAt (pad, c.at));
        pad.mouseUp (test::mouseAt (pad, c.at));
        EXPECT_NEAR (speed.getValue(), c.speed, 2.0e-4f) << c.at.x << ", " << c.at.y;
        EXPECT_NEAR (wind.getValue(), c.wind, 2.0e-4f) << c.at.x << ", " << c.at.y;
        // One press moves two parameters, so both gestures are opened before either value is sent
        // and both are closed afterwards. The exact order is part of the check.
        EXPECT_EQ (log.events.size(), 6);
        EXPECT_EQ (log.events[0], "wind begin");
        EXPECT_EQ (log.events[1], "windspeed begin");
        EXPECT_TRUE (log.events[2].startsWith ("windspeed value"));
        EXPECT_TRUE (log.events[3].startsWith ("wind value"));
        EXPECT_EQ (log.events[4], "wind end");
        EXPECT_EQ (log.events[5], "windspeed end");
    }
    EXPECT_EQ (parameter ("windspeed").getText (1.0f, 40), "12.0 Hz");
    EXPECT_EQ (parameter ("wind").getText (1.0f, 40), "100 %");
}

TEST_F (LevelAndWind, PadDragAndCheckpoint)
{
    ui::WindPad pad (scene);
    place (pad, 160, 154);
    test::GestureLog log { &parameter ("wind"), &parameter ("windspeed") };
    pad.mouseDown (test::mouseAt (pad, { 80, 77 }));
    pad.mouseDrag (test::mouseAt (pad, { 150, 10 }));
    pad.mouseDrag (test::mouseAt (pad, { 120, 40 }));
    pad.mouseUp (test::mouseAt (pad, { 120, 40 }));
    EXPECT_EQ (log.begins, 2);
    EXPECT_EQ (log.ends, 2);
    // Two begins, then two values for each of three positions (the press and two drags), then two
    // ends. The whole drag takes a single checkpoint although it changes two parameters.
    EXPECT_EQ (log.events.size(), 2 + 6 + 2);
    EXPECT_NEAR (parameter ("windspeed").getValue(), 110.0f / 140.0f, 2.0e-4f);
    EXPECT_NEAR (parameter ("wind").getValue(), 1.0f - 30.0f / 134.0f, 2.0e-4f);
    EXPECT_EQ (checkpoints(), 1);
    EXPECT_EQ (pad.getTitle(), "Wind");
    EXPECT_TRUE (pad.getHelpText().startsWith ("solar wind: drag up for more, right for faster."));
}

TEST_F (LevelAndWind, NarrowPadSendsNoNonNumbers)
{
    // The margins use 20 in each direction, so a side of 20 or less has no travel and its value
    // must stay, while the other axis still works. At 21 there is one pixel of travel: the drag to
    // (10, 10) ends at speed 0 and wind 1, both different from the starting 0.4 and 0.3.
    const struct { int width, height; bool speedMoves, windMoves; } cases[] = {
        { 20, 154, false, true }, { 160, 20, true, false }, { 5, 5, false, false }, { 0, 0, false, false },
        { 21, 21, true, true },
    };
    for (const auto& c : cases)
    {
        ui::WindPad pad (scene);
        place (pad, c.width, c.height);
        auto& wind = parameter ("wind");
        auto& speed = parameter ("windspeed");
        wind.setValueNotifyingHost (0.3f);
        speed.setValueNotifyingHost (0.4f);
        const float windBefore = wind.getValue(), speedBefore = speed.getValue();
        test::GestureLog log { &wind, &speed };
        pad.mouseDown (test::mouseAt (pad, { 100, 0 }));
        pad.mouseDrag (test::mouseAt (pad, { 10, 10 }));
        pad.mouseUp (test::mouseAt (pad, { 10, 10 }));
        EXPECT_EQ (log.nonFinite, 0) << c.width << " x " << c.height;
        EXPECT_EQ (speed.getValue() != speedBefore, c.speedMoves) << c.width << " x " << c.height;
        EXPECT_EQ (wind.getValue() != windBefore, c.windMoves) << c.width << " x " << c.height;
        pad.tick (0.1f);
        (void) test::paintAlone (pad);
    }
}

TEST_F (LevelAndWind, GesturesOpenWhenTheControlsGoAreEnded)
{
    // Declared outside the inner block so that it outlives both controls and sees the ends sent
    // while they are destroyed. No release is sent; the three gestures are the pad's two and the
    // slider's one.
    test::GestureLog log { &parameter ("wind"), &parameter ("windspeed"), &parameter ("output") };
    {
        ui::WindPad pad (scene);
        ui::LevelSlider slider (scene, "output");
        place (pad, 160, 154);
        place (slider, 190, 28);
        pad.mouseDown (test::mouseAt (pad, { 40, 40 }));
        slider.mouseDown (test::mouseAt (slider, { 70, 14 }));
        EXPECT_EQ (log.begins, 3);
        EXPECT_EQ (log.ends, 0);
    }
    EXPECT_EQ (log.ends, 3) << log.text();
}

TEST_F (LevelAndWind, PadTickMovesThePhaseAndRepaintsEverySecondTick)
{
    ui::WindPad pad (scene);
    place (pad, 160, 154);
    auto& repaints = test::RepaintCounter::installOn (pad);

    // With both at 0 the streaks still drift, at 0.0375 phase units a second.
    parameter ("wind").setValueNotifyingHost (0.0f);
    parameter ("windspeed").setValueNotifyingHost (0.0f);
    for (int i = 0; i < 10; ++i)
        pad.tick (0.1f);
    // Ten ticks of 0.1 make one second, and the rate is 0.15 * 0.25 = 0.0375. The wind factor is
    // 0.25 at no wind and 1.25 at full wind, as the second check shows.
    EXPECT_NEAR (pad.getPhase(), 0.0375f, 1.0e-5f);
    EXPECT_EQ (repaints.count(), 5);

    parameter ("wind").setValueNotifyingHost (1.0f);
    parameter ("windspeed").setValueNotifyingHost (0.5f);
    const float before = pad.getPhase();
    pad.tick (0.5f);
    // With speed 0.5 this is (1.1 + 0.15) * 0.5 * 1.25 = 0.78125. The tick has to read the new
    // parameter values before it advances the phase, or the old rate would apply.
    EXPECT_NEAR (pad.getPhase() - before, (pad.getSpeed() * 2.2f + 0.15f) * 0.5f * 1.25f, 1.0e-5f);
    EXPECT_FLOAT_EQ (pad.getWind(), 1.0f);
    EXPECT_NEAR (pad.getSpeed(), 0.5f, 1.0e-4f);
    EXPECT_LT (pad.puckCentre().getDistanceFrom ({ 80.0f, 10.0f }), 0.05f);
}

TEST_F (LevelAndWind, PadStreaksFromAFixedSeed)
{
    // The counts follow 26 + 110 * wind, rounded down: 0.999 gives 135.89 and so 135.
    const struct { float wind; size_t count; } counts[] = { { 0.0f, 26 }, { 1.0f, 136 }, { 0.5f, 81 }, { 0.999f, 135 } };
    for (const auto& c : counts)
        EXPECT_EQ (ui::windStreaks (1.3f, c.wind, 160, 154).size(), c.count) << c.wind;

    const auto a = ui::windStreaks (2.0f, 0.4f, 160, 154);
    const auto b = ui::windStreaks (2.0f, 0.4f, 160, 154);
    const auto later = ui::windStreaks (2.5f, 0.4f, 160, 154);
    // An ASSERT, because the loop below indexes b by the size of a and must not run if they
    // differ.
    ASSERT_EQ (a.size(), b.size());
    int moved = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].from, b[i].from);
        EXPECT_EQ (a[i].to, b[i].to);
        moved += a[i].to != later[i].to ? 1 : 0;
        EXPECT_GE (a[i].alpha, 0.0f);
        EXPECT_LE (a[i].alpha, 1.0f);
        EXPECT_GE (a[i].to.x, 0.0f);
        EXPECT_LE (a[i].to.x, 160.0f);
        EXPECT_GE (a[i].thickness, 0.95f);
        EXPECT_LE (a[i].thickness, 1.535f + 1.0e-4f);
    }
    EXPECT_EQ (moved, (int) a.size());

    // The first streak is the generator's first four draws with seed 31.
    juce::Random random (31);
    // The order of the draws matters: ra sets the height, rb the pace and rc the starting offset.
    // Swapping them would describe a different streak.
    const float ra = random.nextFloat(), rb = random.nextFloat(), rc = random.nextFloat();
    const float p = std::fmod (2.0f * (0.9f * rb + 0.55f) * 0.22f + rc, 1.0f);
    EXPECT_NEAR (a[0].to.x, p * 160.0f, 1.0e-3f);
    // The spread around the middle, 77, widens from 0.22 to 1.17 of the half height as p goes from
    // 0 to 1, and the sine adds a wobble of up to 9 * 0.4 + 1 = 4.6 pixels. A streak can thus
    // leave the pad vertically, so the loop above bounds x but not y.
    EXPECT_NEAR (a[0].to.y, 77.0f + 77.0f * (2 * ra - 1) * (0.95f * p + 0.22f)
                                + std::sin (7 * p - 3.2f + 3 * (2 * ra - 1)) * (9 * 0.4f + 1), 1.0e-3f);
}

TEST_F (LevelAndWind, PadDrawsThePuckWhereTheValuesAre)
{
    ui::WindPad pad (scene);
    place (pad, 160, 154);
    parameter ("wind").setValueNotifyingHost (0.25f);
    parameter ("windspeed").setValueNotifyingHost (0.75f);
    // A tick of zero length picks up the parameter values without moving the phase. Speed 0.75
    // puts the puck at 10 + 105 = 115, and wind 0.25 at 144 - 33.5 = 110.5.
    pad.tick (0.0f);
    EXPECT_LT (pad.puckCentre().getDistanceFrom ({ 115.0f, 154.0f - 10.0f - 134.0f * 0.25f }), 0.05f);
    const auto image = test::paintAlone (pad);
    const auto centre = pad.puckCentre().roundToInt();
    // All 36 pixels of the 6 x 6 square must be mint, so nothing may be drawn over the middle of
    // the puck.
    EXPECT_EQ (test::pixelsNear (image, juce::Rectangle<int> (6, 6).withCentre (centre), ui::mint, 4), 36);
    // Before the first tick the puck sits at the bottom left.
    ui::WindPad fresh (scene);
    place (fresh, 160, 154);
    // The parameters still hold 0.25 and 0.75 here, so this also shows that the pad does not take
    // them over when it is built.
    EXPECT_EQ (fresh.puckCentre(), juce::Point<float> (10.0f, 144.0f));
}
