/*
 * Tests the selector, segments, switch and shape picker, the widgets that set a parameter to one
 * of a few values. Most tests set a parameter, build the widget on the shared scene, call its
 * mouse handlers directly and then check the parameter, the value shown, the gestures sent to the
 * host or the number of checkpoints. Others paint a widget to an image and measure its pixels.
 * Only the selector's popup menu needs the message loop, because it opens and reports its choice
 * asynchronously.
 */
#include "ControlTestSupport.h"
#include "engine/GrainWindows.h"
#include "plugin/ParameterLayout.h"
#include "support/MessageLoop.h"
#include "ui/Segments.h"
#include "ui/Look.h"
#include "ui/Selector.h"
#include "ui/ShapePicker.h"
#include "ui/Switch.h"

#include <memory>

using namespace pelimor;
using test::leftButton;
using test::rightButton;

namespace
{
// Adds placing and clicking to the shared control fixture. The widgets get bounds but need no
// window, since the handlers are called without going through the desktop.
struct ChoiceWidgets : test::ControlFixture
{
    template <typename Widget>
    Widget& place (Widget& w, int width, int height)
    {
        w.setBounds (0, 0, width, height);
        w.setVisible (true);
        return w;
    }

    void click (juce::Component& c, float x, juce::ModifierKeys modifiers = leftButton)
    {
        // Press and release share one point at half the height, so only x decides which part of
        // the widget is hit and no drag takes place.
        const juce::Point<float> at (x, (float) c.getHeight() * 0.5f);
        c.mouseDown (test::mouseAt (c, at, modifiers));
        c.mouseUp (test::mouseAt (c, at, modifiers));
    }
};
} // namespace

TEST_F (ChoiceWidgets, SelectorRangesAndTitles)
{
    // `first` is the lowest plain value and `count` the number of values: "steps" starts at 2 and
    // has 15, so it runs from 2 to 16, while the choice parameters run from 0 to 6.
    const struct { const char* id; const char* label; int first, count; const char* title; } cases[] = {
        { "steps", "steps", 2, 15, "Steps" },        { "steplength", "each", 0, 7, "Step length" },
        { "chord", "", 0, 7, "Harmony notes" },      { "echotime", "", 0, 7, "Echo time" },
    };
    for (const auto& c : cases)
    {
        ui::Selector selector (scene, c.id, c.label, ui::gold);
        EXPECT_EQ (selector.getFirst(), c.first) << c.id;
        EXPECT_EQ (selector.getCount(), c.count) << c.id;
        EXPECT_EQ (selector.getTitle(), c.title);
        EXPECT_EQ (selector.getIndex(), ui::parameterIndex (parameter (c.id)));
        EXPECT_EQ (selector.getValueText(), parameter (c.id).getCurrentValueAsText());
    }
}

TEST_F (ChoiceWidgets, SelectorArrowsWrapAndTheWheelClamps)
{
    // A labelled box of 130: the label takes 0..37, the left arrow 38..57, the right arrow 111..129.
    const struct { const char* id; const char* label; int width; float start; const char* action; float x; float expected; } cases[] = {
        { "steps", "steps", 130, 16, "click", 120, 2 },   { "steps", "steps", 130, 2, "click", 40, 16 },
        { "steps", "steps", 130, 9, "click", 57, 8 },     { "steps", "steps", 130, 9, "click", 111, 10 },
        { "steps", "steps", 130, 9, "click", 20, 9 },     { "steps", "steps", 130, 2, "wheel up", 0, 2 },
        { "steps", "steps", 130, 2, "wheel down", 0, 3 }, { "steps", "steps", 130, 16, "wheel down", 0, 16 },
        { "steps", "steps", 130, 9, "wheel up", 0, 8 },   { "steps", "steps", 130, 9, "wheel tiny", 0, 9 },
        // Without a label the arrows sit at the very ends.
        { "chord", "", 148, 0, "click", 5, 6 },           { "chord", "", 148, 6, "click", 140, 0 },
        { "echotime", "", 148, 3, "click", 19, 2 },       { "echotime", "", 148, 3, "click", 129, 4 },
    };
    for (const auto& c : cases)
    {
        // The value is set before the selector is built, which reads it on construction, and
        // before the log is attached, so this change does not appear among the logged gestures.
        setPlain (c.id, c.start);
        ui::Selector selector (scene, c.id, c.label, ui::gold);
        place (selector, c.width, 28);
        test::GestureLog log { &parameter (c.id) };
        const juce::String action (c.action);
        if (action == "click")
            click (selector, c.x);
        else
            selector.mouseWheelMove (test::mouseAt (selector, { 60, 14 }),
                                     test::wheelOf (action == "wheel up" ? 0.3f : (action == "wheel down" ? -0.3f : 0.005f)));
        EXPECT_EQ (plain (c.id), c.expected) << c.id << " " << c.action << " at " << c.x << " from " << c.start;
        // The index is the plain value and not an offset from the first one: "steps" at 16 has
        // index 16, although it is the fifteenth value.
        EXPECT_EQ (selector.getIndex(), (int) c.expected) << "shown at once";
        // Only a tiny wheel move or a click on the label is silent. A wheel step held at the end
        // of the range, such as up from 2, leaves the value alone but still sends one begin and
        // one end.
        const bool changes = ! (action == "wheel tiny" || (action == "click" && c.x < 38 && c.label[0] != 0));
        EXPECT_EQ (log.begins, changes ? 1 : 0) << log.text();
        EXPECT_EQ (log.ends, changes ? 1 : 0) << log.text();
    }
}

TEST_F (ChoiceWidgets, SelectorChecksPointsEveryChange)
{
    // The right arrow takes 8 to 9 and the wheel takes 9 to 10, each with its own checkpoint; the
    // click on the label adds neither a change nor a checkpoint.
    setPlain ("steps", 8);
    ui::Selector selector (scene, "steps", "steps", ui::gold);
    place (selector, 130, 28);
    click (selector, 120);
    selector.mouseWheelMove (test::mouseAt (selector, { 60, 14 }), test::wheelOf (-0.3f));
    click (selector, 10); // the label
    EXPECT_EQ (checkpoints(), 2);
    EXPECT_EQ (plain ("steps"), 10.0f);
}

namespace
{
// How far the pixels of an area of an opaque picture moved from `ground` toward `ink`, summed:
// the ink laid there, in fully covered pixels.
double inkOver (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground, juce::Colour ink)
{
    // The signed sum of the channel differences stands for full coverage, so a pixel halfway
    // between the two colours counts as 0.5. It works for ink lighter or darker than the ground,
    // as the signs cancel in the division, but the two colours must differ in their channel sums.
    const int span = ink.getRed() - ground.getRed() + ink.getGreen() - ground.getGreen() + ink.getBlue()
                     - ground.getBlue();
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int moved = c.getRed() - ground.getRed() + c.getGreen() - ground.getGreen() + c.getBlue()
                              - ground.getBlue();
            // The limit keeps a pixel that moved past the ink or away from it from adding more
            // than 1 or less than 0.
            sum += juce::jlimit (0.0, 1.0, (double) moved / span);
        }
    return sum;
}

juce::Path chevron (bool pointsLeft)
{
    // Both directions span x 9..15 and y 6..18 around the same centre of 12, so swapping the tip
    // with the ends mirrors the arrow without shifting it.
    const float tip = pointsLeft ? 9.0f : 15.0f, ends = pointsLeft ? 15.0f : 9.0f;
    juce::Path path;
    path.startNewSubPath (ends, 6.0f);
    path.lineTo (tip, 12.0f);
    path.lineTo (ends, 18.0f);
    return path;
}
} // namespace

TEST_F (ChoiceWidgets, SelectorArrowsAreThinOnScreen)
{
    // Stroked 3 units thick on their grid, which is scaled by 0.55: 1.65 units on screen.
    const struct { const char* id; const char* label; int width; } cases[] = {
        { "chord", "", 148 }, { "steps", "steps", 130 }, { "echotime", "", 148 },
    };
    for (const auto& c : cases)
    {
        ui::Selector selector (scene, c.id, c.label, ui::cyan);
        place (selector, c.width, 28);
        const auto image = test::paintAlone (selector);
        // With a label, the box is the rightmost 92 units, so it starts at 38 in a width of 130;
        // without one it fills the whole width.
        const int x0 = c.label[0] != 0 ? c.width - 92 : 0;
        // The grid's centre of 12 scales by 0.55 to 6.6, so this offset puts the arrow's middle at
        // 14, half of the height of 28.
        const float y = 14.0f - 6.6f;

        // Each arrow's square of the box, clear of its rounded corners and of the value.
        const struct { bool left; float x; juce::Rectangle<int> area; } arrows[] = {
            { true, (float) x0 + 2.0f, { x0, 8, 16, 13 } },
            { false, (float) c.width - 15.0f, { c.width - 16, 8, 16, 13 } },
        };
        for (const auto& a : arrows)
        {
            // Comparing summed ink with a reference stroke of the expected thickness tolerates
            // differences in antialiasing, while a stroke that is clearly too thick or too thin
            // falls outside the 8 percent.
            const double ink = inkOver (image, a.area, scene.palette[10], ui::cyan);
            const auto reference = test::referenceStroke (c.width, 28, chevron (a.left),
                                                          juce::AffineTransform::scale (0.55f).translated (a.x, y),
                                                          1.65f, juce::PathStrokeType::mitered,
                                                          juce::PathStrokeType::butt);
            EXPECT_NEAR (ink / test::inkOf (reference, a.area), 1.0, 0.08)
                << c.id << (a.left ? " left" : " right");
        }
    }
}

namespace
{
// The menu window that a selector opened inside `parent`, or null.
juce::Component* openMenuIn (juce::Component& parent)
{
    // Takes the first visible child that is not a selector, so it suits only a window that holds
    // nothing but selectors besides the menu.
    for (auto* child : parent.getChildren())
        if (child->isVisible() && dynamic_cast<ui::Selector*> (child) == nullptr)
            return child;
    return nullptr;
}
} // namespace

TEST_F (ChoiceWidgets, SelectorMenuListsEveryValueAndSetsTheChoice)
{
    setPlain ("echotime", 3);
    // The look is declared before the window so that it outlives it; JUCE components must not be
    // left pointing at a deleted look.
    ui::Look look;
    juce::Component window;
    window.setLookAndFeel (&look);
    window.setSize (400, 400);
    ui::Selector selector (scene, "echotime", {}, ui::lavender);
    window.addAndMakeVisible (selector);
    selector.setBounds (20, 20, 148, 28);

    test::GestureLog log { &parameter ("echotime") };
    // On a box of 148 without a label, x 70 lies between the two arrows, which opens the menu and
    // does not step the value.
    click (selector, 70);
    juce::Component* menu = nullptr;
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return (menu = openMenuIn (window)) != nullptr; }, 2000));

    // The menu is drawn inside the editor's window, in the window's look; nothing changed yet.
    EXPECT_EQ (menu->getParentComponent(), &window);
    EXPECT_EQ (&menu->getLookAndFeel(), &look);
    const auto picture = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
    ASSERT_GT (picture.getWidth(), 6);
    // Within the border of 6, inside the framework's faint frame lines: the dark background
    // under its faint grain.
    const juce::Rectangle<int> border (1, 1, picture.getWidth() - 2, 4);
    // The strip is 4 pixels high, so the expected count means that every pixel in it lies within
    // the tolerance of the background colour.
    EXPECT_EQ (test::pixelsNear (picture, border, juce::Colour (0xFF141924), 8), border.getWidth() * 4);
    EXPECT_EQ (log.events.size(), 0);

    // Down from the top to the sixth item, then return.
    for (int i = 0; i < 6; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    // The first down key lands on item 0, so six of them reach index 5. The choice arrives through
    // the message loop, hence the wait for the gesture's end before the parameter is checked.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return log.ends > 0; }, 2000));
    EXPECT_EQ (plain ("echotime"), 5.0f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (selector.getIndex(), 5);
}

TEST_F (ChoiceWidgets, SelectorMenuDismissedOrOrphanedChangesNothing)
{
    setPlain ("chord", 2);
    juce::Component window;
    window.setSize (400, 400);
    auto selector = std::make_unique<ui::Selector> (scene, "chord", juce::String(), ui::cyan);
    window.addAndMakeVisible (*selector);
    selector->setBounds (20, 20, 148, 28);
    test::GestureLog log { &parameter ("chord") };

    click (*selector, 70);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return openMenuIn (window) != nullptr; }, 2000));
    juce::PopupMenu::dismissAllActiveMenus();
    // Gives the dismissed menu's callback time to arrive, so that a wrongly sent gesture would be
    // in the log by the next check.
    test::runMessageLoop (100);
    EXPECT_EQ (log.events.size(), 0);

    // The selector goes while its menu is open; a choice then is ignored.
    click (*selector, 70);
    juce::Component* menu = nullptr;
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return (menu = openMenuIn (window)) != nullptr; }, 2000));
    // Deleting the selector may take the menu with it. The safe pointer turns null in that case,
    // and the key presses are skipped instead of reaching a deleted component.
    juce::Component::SafePointer<juce::Component> safeMenu (menu);
    selector.reset();
    if (safeMenu != nullptr)
    {
        safeMenu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        safeMenu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }
    // A choice made just now is delivered here, after its selector is gone, and must neither touch
    // the parameter nor reach the log.
    test::runMessageLoop (100);
    juce::PopupMenu::dismissAllActiveMenus();
    test::runMessageLoop (50);
    EXPECT_EQ (log.events.size(), 0);
    EXPECT_EQ (plain ("chord"), 2.0f);
}

TEST_F (ChoiceWidgets, SegmentsPickTheSegmentUnderThePress)
{
    // The cases sit on the segment borders. Three segments over 232 are 77.33 wide, so 77 picks
    // the first and 78 the second, 154 still the second and 155 the third. Two over 108 meet at
    // 54. A press at 300, beyond the width of 160, picks the last segment.
    const struct { const char* id; int width; float start; float x; float expected; } cases[] = {
        { "mode", 232, 0, 154, 1 },    { "mode", 232, 0, 77, 0 },     { "mode", 232, 0, 78, 1 },
        { "mode", 232, 0, 155, 2 },    { "mode", 232, 2, 231, 2 },    { "mode", 232, 1, 0, 0 },
        { "slices", 108, 1, 107, 2 },  { "slices", 108, 1, 35, 0 },   { "slicing", 108, 0, 54, 1 },
        { "slicing", 108, 1, 53, 0 },  { "windshape", 160, 0, 107, 2 }, { "windshape", 160, 0, 300, 2 },
    };
    for (const auto& c : cases)
    {
        setPlain (c.id, c.start);
        ui::Segments segments (scene, c.id, parameter (c.id).getAllValueStrings(), ui::cyan);
        place (segments, c.width, 28);
        EXPECT_EQ (segments.getIndex(), (int) c.start);
        test::GestureLog log { &parameter (c.id) };
        click (segments, c.x);
        EXPECT_EQ (plain (c.id), c.expected) << c.id << " at " << c.x;
        EXPECT_EQ (segments.getIndex(), (int) c.expected);
        // The selected segment again: nothing at all.
        EXPECT_EQ (log.begins, c.expected == c.start ? 0 : 1) << log.text();
        EXPECT_EQ (segments.getTitle(), parameter (c.id).getName (40));
    }
}

TEST_F (ChoiceWidgets, SegmentsCheckpointOnlyForANewSegment)
{
    setPlain ("mode", 0);
    // Segments are about 77 wide, so the presses at 10, 154, 100 and 200 hit segments 0, 1, 1 and
    // 2. Only the second and fourth press change the value and add a checkpoint.
    ui::Segments segments (scene, "mode", modeChoices, ui::softWhite);
    place (segments, 232, 28);
    click (segments, 10);
    EXPECT_EQ (checkpoints(), 0);
    click (segments, 154);
    EXPECT_EQ (checkpoints(), 1);
    click (segments, 100);
    EXPECT_EQ (checkpoints(), 1);
    click (segments, 200);
    EXPECT_EQ (checkpoints(), 2);
}

TEST_F (ChoiceWidgets, SwitchTogglesAndShowsAtTheNextRefresh)
{
    // Unlike the selector and the segments, which show a new value at once, the switch writes the
    // parameter on a click and keeps its old look until refresh reads the value back. Refresh
    // returns true and repaints only when the state differs from the one shown.
    setPlain ("sync", 0);
    ui::Switch sw (scene, "sync", ui::gold);
    place (sw, 46, 20);
    EXPECT_EQ (sw.getTitle(), "sync");
    EXPECT_FALSE (sw.isOn());
    auto& repaints = test::RepaintCounter::installOn (sw);
    test::GestureLog log { &parameter ("sync") };

    click (sw, 10);
    EXPECT_EQ (plain ("sync"), 1.0f);
    EXPECT_EQ (log.text(), "begin, value 1.000, end");
    EXPECT_FALSE (sw.isOn());
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_TRUE (sw.refresh());
    EXPECT_TRUE (sw.isOn());
    EXPECT_FALSE (sw.refresh());
    EXPECT_EQ (repaints.count(), 1);

    click (sw, 10);
    EXPECT_EQ (plain ("sync"), 0.0f);
    EXPECT_TRUE (sw.refresh());
    EXPECT_FALSE (sw.isOn());

    // Opened while on, it shows on from its construction.
    setPlain ("sync", 1);
    // Building a second switch with the parameter already on shows that the constructor reads the
    // value, so the first refresh finds nothing to do.
    ui::Switch second (scene, "sync", ui::gold);
    EXPECT_TRUE (second.isOn());
    EXPECT_FALSE (second.refresh());
}

TEST_F (ChoiceWidgets, ShapePickerStepsAndWraps)
{
    // A left click or a wheel move down steps forward, a right click or a wheel move up steps
    // back. Both wrap between 6 and 0, also by wheel, where the selector would stop at the end.
    const struct { float start; const char* action; float expected; } cases[] = {
        { 6, "click", 0 },     { 0, "right click", 6 }, { 3, "click", 4 },   { 3, "wheel up", 2 },
        { 0, "wheel up", 6 },  { 6, "wheel down", 0 },  { 2, "wheel tiny", 2 },
    };
    for (const auto& c : cases)
    {
        setPlain ("window", c.start);
        ui::ShapePicker picker (scene);
        place (picker, 148, 88);
        test::GestureLog log { &parameter ("window") };
        const juce::String action (c.action);
        if (action.contains ("click"))
            click (picker, 70, action == "right click" ? rightButton : leftButton);
        else
            picker.mouseWheelMove (test::mouseAt (picker, { 70, 40 }),
                                   test::wheelOf (action == "wheel up" ? 0.2f : (action == "wheel down" ? -0.2f : 0.01f)));
        EXPECT_EQ (plain ("window"), c.expected) << c.action << " from " << c.start;
        EXPECT_EQ (picker.getShape(), (int) c.expected);
        EXPECT_EQ (log.begins, action == "wheel tiny" ? 0 : 1);
    }

    ui::ShapePicker picker (scene);
    EXPECT_EQ (picker.getTitle(), "Grain shape");
    EXPECT_EQ (picker.getHelpText(), "shape: how each grain fades in and out. Click or scroll for the next one.");
}

TEST_F (ChoiceWidgets, ShapePickerChecksPointsEveryStep)
{
    ui::ShapePicker picker (scene);
    place (picker, 148, 88);
    // A click, a wheel step and a right click each change the shape, so each must leave its own
    // checkpoint.
    click (picker, 10);
    picker.mouseWheelMove (test::mouseAt (picker, { 70, 40 }), test::wheelOf (0.3f));
    click (picker, 10, rightButton);
    EXPECT_EQ (checkpoints(), 3);
}

TEST_F (ChoiceWidgets, ShapeDustSitsUnderTheCurveFromAFixedSeed)
{
    for (int shape = 0; shape < numWindowShapes; ++shape)
    {
        const auto dust = ui::shapeDust (shape, 124.0f, 50.0f, 59.0f);
        // A second call with the same arguments must return identical dust, otherwise the grains
        // would jump about at every repaint.
        EXPECT_EQ (dust, ui::shapeDust (shape, 124.0f, 50.0f, 59.0f)) << shape;
        EXPECT_GT (dust.size(), 60u) << shape;
        // There are 620 candidates, so a smaller count shows that some were rejected for lying
        // above the curve.
        EXPECT_LT (dust.size(), 620u) << shape;
        for (const auto& d : dust)
        {
            // Undoes the mapping to the screen: x starts at 12 and spans 124, y rises 50 from the
            // base line at 59. A speck at y 34 is therefore at height (59 - 34) / 50 = 0.5.
            const float x = (d.getX() - 12.0f) / 124.0f;
            const float y = (59.0f - d.getY()) / 50.0f;
            // Specks stay 0.03 below the curve; the last term allows for the float error of
            // mapping to the screen and back.
            EXPECT_LT (y, windowShape (shape, x) - 0.03f + 1.0e-4f);
            EXPECT_GE (d.getWidth(), 0.8f);
            EXPECT_LE (d.getWidth(), 1.7f);
        }
    }
    // The candidates are the generator's with seed 5.
    juce::Random random (5);
    std::vector<juce::Rectangle<float>> expected;
    for (int i = 0; i < 620; ++i)
    {
        // Each candidate draws x, y and size in this order, and the size is drawn even when the
        // speck is then rejected. Skipping that draw or reordering the three would shift all the
        // later numbers and change the pattern.
        const float x = random.nextFloat(), y = random.nextFloat(), s = random.nextFloat() * 0.9f + 0.8f;
        if (y < windowShape (3, x) - 0.03f)
            expected.emplace_back (12.0f + 100.0f * x, 100.0f - 100.0f * y, s, s);
    }
    EXPECT_EQ (ui::shapeDust (3, 100.0f, 100.0f, 100.0f), expected);
    // "hard" covers more of its box than "peak".
    EXPECT_GT (ui::shapeDust (4, 10, 10, 10).size(), ui::shapeDust (2, 10, 10, 10).size());
}

TEST_F (ChoiceWidgets, ShapePickerDrawsItsShapeAndName)
{
    // Shape 4 is "hard", whose curve is near full height right at the edges, so gold shows in the
    // narrow strips at both ends and along the top.
    setPlain ("window", 4);
    ui::ShapePicker picker (scene);
    place (picker, 148, 88);
    const auto hard = test::paintAlone (picker);
    // The curve's box: x 12..136, value 0 at y 59, value 1 at y 9. "hard" rises straight at both ends.
    EXPECT_GT (test::pixelsNear (hard, { 10, 20, 5, 30 }, ui::gold, 40), 20);
    EXPECT_GT (test::pixelsNear (hard, { 133, 20, 5, 30 }, ui::gold, 40), 20);
    EXPECT_GT (test::pixelsNear (hard, { 30, 7, 90, 5 }, ui::gold, 40), 80);
    // The name in the bottom 20 units.
    EXPECT_GT (test::pixelsNear (hard, { 0, 68, 148, 20 }, scene.palette[13], 60), 20);

    setPlain ("window", 2);
    // The picker keeps the shape it last read, so without this refresh the second picture would
    // still show the first shape.
    picker.refresh();
    const auto peak = test::paintAlone (picker);
    // "peak" is still low near its left end, so the strip that held the steep edge of "hard" has
    // no gold at all.
    EXPECT_EQ (test::pixelsNear (peak, { 10, 20, 5, 30 }, ui::gold, 40), 0);
    EXPECT_FALSE (test::sameImages (hard.getClippedImage ({ 0, 68, 148, 20 }), peak.getClippedImage ({ 0, 68, 148, 20 })));
}

TEST_F (ChoiceWidgets, RefreshRepaintsOnlyOnAChange)
{
    ui::Segments segments (scene, "mode", modeChoices, ui::softWhite);
    ui::Selector selector (scene, "steps", "steps", ui::gold);
    ui::ShapePicker picker (scene);
    place (segments, 232, 28);
    place (selector, 130, 28);
    place (picker, 148, 88);
    auto& segmentRepaints = test::RepaintCounter::installOn (segments);
    auto& selectorRepaints = test::RepaintCounter::installOn (selector);
    auto& pickerRepaints = test::RepaintCounter::installOn (picker);

    // The call right after construction must not repaint, as the widgets already show the current
    // values. After the changes two calls are made, and a count of 1 each proves that the second
    // one found nothing new.
    const auto refreshAll = [&] {
        segments.refresh();
        selector.refresh();
        picker.refresh();
    };
    refreshAll();
    EXPECT_EQ (segmentRepaints.count() + selectorRepaints.count() + pickerRepaints.count(), 0);

    setPlain ("mode", 2);
    setPlain ("steps", 12);
    setPlain ("window", 5);
    refreshAll();
    refreshAll();
    EXPECT_EQ (segmentRepaints.count(), 1);
    EXPECT_EQ (selectorRepaints.count(), 1);
    EXPECT_EQ (pickerRepaints.count(), 1);
    EXPECT_EQ (selector.getValueText(), "12");
}

TEST_F (ChoiceWidgets, SegmentsDrawTheSelectedSegmentInTheAccent)
{
    setPlain ("windshape", 1);
    ui::Segments segments (scene, "windshape", windShapeChoices, ui::mint);
    place (segments, 160, 28);
    const auto image = test::paintAlone (segments);
    // Segment 1 spans 53.3..106.7 and is filled inside a 2.5 margin.
    EXPECT_EQ (image.getPixelAt (58, 5).getARGB(), ui::mint.getARGB());
    EXPECT_EQ (image.getPixelAt (102, 22).getARGB(), ui::mint.getARGB());
    EXPECT_NE (image.getPixelAt (30, 5).getARGB(), ui::mint.getARGB());
    EXPECT_NE (image.getPixelAt (130, 5).getARGB(), ui::mint.getARGB());
}
