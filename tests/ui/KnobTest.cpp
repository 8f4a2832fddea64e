/*
 * Exercises the rotary knob by sending it mouse events directly and comparing the parameters, the
 * host gestures, the undo checkpoints and the painted pixels with worked values. A press opens a
 * gesture, drags turn travel into either the value or the wind depth, and the release closes it;
 * the double click and the text box are further ways to the same parameters. Values set from
 * outside reach the knob through refresh, so the tests call it before they look at or paint the
 * knob. Loops within a test share one processor, so their cases set the state they depend on.
 */
#include "ControlTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/Geometry.h"
#include "ui/Knob.h"

#include <cmath>
#include <memory>

using namespace pelimor;
using test::leftButton;
using test::rightButton;
using test::shiftLeft;

namespace
{
// Adds knob making and dragging to the shared control fixture. The knobs use that fixture's scene,
// so they must be gone before it is.
struct Knobs : test::ControlFixture
{
    // The id serves as the label too. The size is set to suit the small or the big layout, since
    // setBig on its own leaves the bounds as they are.
    std::unique_ptr<ui::Knob> make (const char* id, bool big = false)
    {
        auto knob = std::make_unique<ui::Knob> (scene, id, id, ui::gold, "help");
        knob->setBounds (0, 0, big ? 161 : 80, big ? 142 : 98);
        knob->setBig (big);
        knob->setVisible (true);
        return knob;
    }

    // A press at the dial's centre, moves by the given steps, a release.
    void drag (ui::Knob& knob, std::initializer_list<juce::Point<float>> moves, juce::ModifierKeys modifiers = leftButton)
    {
        // The dial's centre on a small knob. Each move is a step from the last place and not a
        // position, so two moves of 10 end 20 away.
        juce::Point<float> at (40.0f, 35.0f);
        knob.mouseDown (test::mouseAt (knob, at, modifiers));
        for (auto move : moves)
        {
            at += move;
            knob.mouseDrag (test::mouseAt (knob, at, modifiers));
        }
        knob.mouseUp (test::mouseAt (knob, at, modifiers));
    }
};
} // namespace

TEST_F (Knobs, DragMapsTravelToValue)
{
    // Travel is right minus down, divided by 200: from 0.5, 20 left and 20 down give 0.5 - 40 /
    // 200 = 0.3. With shift, 140 / 1400 adds 0.1. On "tone" 0.45 + 9 / 200 = 0.495 lies within
    // 0.012 of the middle and is sent as 0.5. Travel beyond an end is clamped, as 300 down from
    // 0.5 shows.
    const struct
    {
        const char* id;
        float start;
        std::vector<juce::Point<float>> moves;
        juce::ModifierKeys modifiers;
        float expected;
    } cases[] = {
        // Right and down cancel; up and right raise; 200 units sweep the range.
        { "spray", 0.5f, { { 100, 0 }, { 0, 100 } }, leftButton, 0.5f },
        { "spray", 0.0f, { { 0, -100 }, { 0, -100 } }, leftButton, 1.0f },
        { "spray", 0.0f, { { 50, 0 } }, leftButton, 0.25f },
        { "spray", 0.5f, { { 0, 300 } }, leftButton, 0.0f },
        { "spray", 0.5f, { { -20, 20 } }, leftButton, 0.3f },
        // Shift: 1400 units for the range.
        { "spray", 0.2f, { { 140, 0 } }, shiftLeft, 0.3f },
        { "length", 0.9f, { { 0, 700 } }, shiftLeft, 0.4f },
        // A bipolar knob holds the middle while within 0.012 of it, unless shift is held.
        { "tone", 0.45f, { { 9, 0 } }, leftButton, 0.5f },
        { "tone", 0.49f, { { 7, 0 } }, shiftLeft, 0.495f },
        { "tone", 0.45f, { { 9, 0 }, { 5, 0 } }, leftButton, 0.52f },
        { "scan", 0.52f, { { -3, 0 } }, leftButton, 0.5f },
        // A plain knob passes its middle freely.
        { "spray", 0.45f, { { 9, 0 } }, leftButton, 0.495f },
    };
    for (const auto& c : cases)
    {
        auto knob = make (c.id);
        parameter (c.id).setValueNotifyingHost (c.start);
        // Lets the knob take in the value set from outside before the press uses it as its
        // starting point.
        knob->refresh();
        juce::Point<float> at (40.0f, 35.0f);
        knob->mouseDown (test::mouseAt (*knob, at, c.modifiers));
        for (auto move : c.moves)
            knob->mouseDrag (test::mouseAt (*knob, at += move, c.modifiers));
        // Read before the release, so the value must have been sent during the drag.
        const float value = parameter (c.id).getValue();
        knob->mouseUp (test::mouseAt (*knob, at, c.modifiers));
        EXPECT_NEAR (value, c.expected, 3.0e-4f) << c.id << " from " << c.start;
        EXPECT_NEAR (knob->getShownValue(), value, 1.0e-6f) << "the knob shows its own change at once";
    }
}

TEST_F (Knobs, SnapAppliesToTheValueSentNotToTheDrag)
{
    // Passing the middle of "tone": held at 0.5, then free again on the far side.
    auto knob = make ("tone");
    // Each 2 units add 0.01, giving 0.48, 0.49, 0.50, 0.51, 0.52 and 0.53 before the snap, and the
    // middle three are sent as 0.5. If the drag went on from the snapped value, steps of 0.01
    // could not leave a zone 0.012 wide and the knob would stick.
    parameter ("tone").setValueNotifyingHost (0.47f);
    knob->refresh();
    std::vector<float> sent;
    juce::Point<float> at (40, 35);
    knob->mouseDown (test::mouseAt (*knob, at));
    for (int i = 0; i < 6; ++i)
    {
        knob->mouseDrag (test::mouseAt (*knob, at += juce::Point<float> (2, 0)));
        sent.push_back (parameter ("tone").getValue());
    }
    knob->mouseUp (test::mouseAt (*knob, at));
    const float expected[] = { 0.48f, 0.5f, 0.5f, 0.5f, 0.52f, 0.53f };
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_NEAR (sent[i], expected[i], 3.0e-4f) << i;
}

TEST_F (Knobs, WindDragMovesTheDepthAndSnapsToZero)
{
    // The right button, or alt with the left, turns the drag to the depth parameter, where 0.5
    // stands for no depth. 40 / 200 makes 0.7, and 2 / 200 makes 0.51, which snaps back to 0.5.
    const struct { const char* id; const char* depthId; juce::ModifierKeys modifiers; float move; float expected; } cases[] = {
        { "spray", "wind_spray", rightButton, 40.0f, 0.7f },
        { "spray", "wind_spray", test::altLeft, -40.0f, 0.3f },
        { "length", "wind_length", rightButton, 2.0f, 0.5f },  // 0.51 snaps to no depth
        { "grains", "wind_grains", rightButton, -2.0f, 0.5f },
        { "position", "wind_position", rightButton, 100.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto knob = make (c.id);
        parameter (c.depthId).setValueNotifyingHost (0.5f);
        const float value = parameter (c.id).getValue();
        test::GestureLog log { &parameter (c.id), &parameter (c.depthId) };
        drag (*knob, { { c.move, 0.0f } }, c.modifiers);
        EXPECT_NEAR (parameter (c.depthId).getValue(), c.expected, 3.0e-4f) << c.id;
        EXPECT_EQ (parameter (c.id).getValue(), value) << c.id << ": the value stays";
        // One move makes three events: begin, value, end. That holds even where the depth snaps
        // back to where it started.
        EXPECT_EQ (log.events.size(), 3) << log.text();
        EXPECT_TRUE (log.events[0].endsWith ("begin") && log.events[0].startsWith (c.depthId)) << log.text();
        EXPECT_TRUE (log.events[2].endsWith ("end") && log.events[2].startsWith (c.depthId)) << log.text();
        // The knob shows the depth as -1 to 1, so a parameter at 0.7 is shown as 0.4.
        EXPECT_NEAR (knob->getShownDepth(), c.expected * 2.0f - 1.0f, 1.0e-4f);
    }
}

TEST_F (Knobs, PressesTakeOneCheckpointAndOneGestureEach)
{

    auto knob = make ("spray");
    auto& spray = parameter ("spray");
    test::GestureLog log { &spray };
    spray.setValueNotifyingHost (0.2f);
    // Setting the start value was logged too, so the log is emptied before the drag.
    log.clear();

    drag (*knob, { { 10, 0 }, { 10, 0 }, { 10, 0 } });
    EXPECT_EQ (checkpoints(), 1);
    // From 0.2, each 10 units add 0.05. Three moves share one begin and one end, which lets a host
    // record the drag as a single change.
    EXPECT_EQ (log.text(), "begin, value 0.250, value 0.300, value 0.350, end");

    // The checkpoint holds the value from before the press.
    EXPECT_NEAR (processor.undoStack.back().params.getChildWithProperty ("id", "spray").getProperty ("value").toString()
                     .getFloatValue(),
                 spray.convertFrom0to1 (0.2f), 0.01f);

    drag (*knob, { { 0, 20 } });
    EXPECT_EQ (checkpoints(), 2);
    drag (*knob, { { 20, 0 } }, rightButton);
    // Value and depth drags count alike: a press takes one checkpoint whichever parameter it
    // moves.
    EXPECT_EQ (checkpoints(), 3);

    // The wheel moves the value without a checkpoint.
    knob->mouseWheelMove (test::mouseAt (*knob, { 40, 35 }), test::wheelOf (0.5f));
    EXPECT_EQ (checkpoints(), 3);
}

TEST_F (Knobs, WindPressWithoutDepthIsIgnoredWhole)
{
    // These three have no wind depth to move. A right press on them must not fall back to the
    // value, so the value, gestures, undo stack and repaints are all checked.
    for (const char* id : { "attack", "release", "wind" })
    {
        auto knob = make (id);
        auto& p = parameter (id);
        const float before = p.getValue();
        auto& repaints = test::RepaintCounter::installOn (*knob);
        test::GestureLog log { &p };
        const auto undoBefore = processor.undoStack.size();

        knob->mouseDown (test::mouseAt (*knob, { 40, 35 }, rightButton));
        EXPECT_FALSE (knob->isDragging()) << id;
        EXPECT_EQ (repaints.count(), 0) << id;
        // The drag and release still arrive after an ignored press, and must not act on a gesture
        // that was not begun.
        knob->mouseDrag (test::mouseAt (*knob, { 80, 35 }, rightButton));
        knob->mouseUp (test::mouseAt (*knob, { 80, 35 }, rightButton));
        knob->mouseDoubleClick (test::mouseAt (*knob, { 40, 35 }, rightButton));
        EXPECT_EQ (knob->getWindParameter(), nullptr) << id;
        EXPECT_EQ (log.events.size(), 0) << id << ": " << log.text();
        EXPECT_EQ (p.getValue(), before) << id;
        EXPECT_EQ (processor.undoStack.size(), undoBefore) << id;
    }
}

TEST_F (Knobs, WheelStepsAndScales)
{
    // A stepped parameter uses just the sign of the delta: 49 steps are 48 gaps, so 0.05 and 3.0
    // both move "tune" by 1 / 48. A continuous one moves by 0.18 times the delta, or 0.03 times
    // with shift: 0.3 + 0.03 * 0.5 = 0.315. A reversed wheel flips the sign, and 0.95 + 0.18 is
    // clamped to 1.
    const struct { const char* id; float start; float deltaY; bool reversed; juce::ModifierKeys modifiers; float expected; } cases[] = {
        // "tune" has 49 steps: one semitone a notch whatever the wheel's delta.
        { "tune", 0.5f, 0.05f, false, leftButton, 0.5f + 1.0f / 48.0f },
        { "tune", 0.5f, 3.0f, false, leftButton, 0.5f + 1.0f / 48.0f },
        { "tune", 0.5f, -0.2f, false, leftButton, 0.5f - 1.0f / 48.0f },
        { "tune", 0.5f, 0.2f, true, leftButton, 0.5f - 1.0f / 48.0f },
        // "division": one of its twelve values a notch.
        { "division", 7.0f / 11.0f, 0.4f, false, leftButton, 8.0f / 11.0f },
        // Continuous parameters by the scaled delta.
        { "grains", 0.3f, 0.5f, false, leftButton, 0.3f + 0.18f * 0.5f },
        { "grains", 0.3f, 0.5f, true, leftButton, 0.3f - 0.18f * 0.5f },
        { "grains", 0.3f, 0.5f, false, shiftLeft, 0.3f + 0.03f * 0.5f },
        { "spray", 0.95f, 1.0f, false, leftButton, 1.0f },
        { "spray", 0.4f, 0.0f, false, leftButton, 0.4f },
    };
    for (const auto& c : cases)
    {
        auto knob = make (c.id);
        auto& p = parameter (c.id);
        p.setValueNotifyingHost (c.start);
        test::GestureLog log { &p };
        knob->mouseWheelMove (test::mouseAt (*knob, { 40, 35 }, c.modifiers), test::wheelOf (c.deltaY, c.reversed));
        EXPECT_NEAR (p.getValue(), c.expected, 3.0e-4f) << c.id << " " << c.deltaY;
        // A delta of zero must not open a gesture, or the host would see an empty edit.
        if (c.deltaY == 0.0f)
            EXPECT_EQ (log.events.size(), 0);
        else
            EXPECT_TRUE (log.events.size() == 3 && log.events[0] == "begin" && log.events[2] == "end") << log.text();
    }

    // The wheel never moves the depth.
    auto knob = make ("spray");
    // The right button, which turns a drag to the depth, is held here on purpose and must make no
    // difference to the wheel.
    parameter ("wind_spray").setValueNotifyingHost (0.6f);
    knob->mouseWheelMove (test::mouseAt (*knob, { 40, 35 }, rightButton), test::wheelOf (0.5f));
    EXPECT_FLOAT_EQ (parameter ("wind_spray").getValue(), 0.6f);
}

TEST_F (Knobs, DoubleClickResetsOrOpensTheBox)
{
    // Above the text area a left double click resets the value; from y 66 on a small knob and 102
    // on a big one it opens the text box. The pairs 65 and 66, 101 and 102 pin both borders. With
    // the right button or alt it resets the depth instead, even at y 80 over the text.
    const struct { const char* id; bool big; float y; juce::ModifierKeys modifiers; bool resetsValue, resetsDepth, types; } cases[] = {
        { "length", false, 30.0f, leftButton, true, false, false },
        { "length", false, 65.0f, leftButton, true, false, false },
        { "length", false, 66.0f, leftButton, false, false, true },
        { "length", true, 101.0f, leftButton, true, false, false },
        { "length", true, 102.0f, leftButton, false, false, true },
        { "length", false, 30.0f, rightButton, false, true, false },
        { "length", false, 80.0f, test::altLeft, false, true, false },
    };
    for (const auto& c : cases)
    {
        auto knob = make (c.id, c.big);
        auto& p = parameter (c.id);
        auto& depth = parameter ("wind_length");
        p.setValueNotifyingHost (0.9f);
        depth.setValueNotifyingHost (0.8f);
        knob->mouseDoubleClick (test::mouseAt (*knob, { 40.0f, c.y }, c.modifiers));
        // Value and depth start away from their defaults, at 0.9 and 0.8, so a reset of the wrong
        // one shows.
        EXPECT_NEAR (p.getValue(), c.resetsValue ? p.getDefaultValue() : 0.9f, 1.0e-4f) << c.y;
        EXPECT_NEAR (depth.getValue(), c.resetsDepth ? 0.5f : 0.8f, 1.0e-4f) << c.y;
        EXPECT_EQ (knob->getValueEditor() != nullptr, c.types) << c.y;
    }
    // The default of "length" is 260 ms.
    auto& length = parameter ("length");
    EXPECT_EQ (length.getText (length.getDefaultValue(), 40), "260 ms");
}

TEST_F (Knobs, TypedValueThroughTheParameterText)
{
    // The typed text is read by the parameter and not as a bare number: "1.5 s" becomes 1500 ms,
    // "dark 40" becomes -40 and "none" becomes 0. A number out of range is clamped, so 250 on
    // "spray" ends at 100.
    const struct { const char* id; const char* typed; float expectedPlain; } cases[] = {
        { "length", "500", 500.0f },   { "length", "1.5 s", 1500.0f }, { "length", "80 ms", 80.0f },
        { "tone", "dark 40", -40.0f }, { "output", "-inf", -48.0f },  { "spray", "250", 100.0f },
        { "tune", "-7 st", -7.0f },    { "spray", "none", 0.0f },
    };
    for (const auto& c : cases)
    {
        auto knob = make (c.id);
        knob->mouseDoubleClick (test::mouseAt (*knob, { 40, 80 }));
        auto* box = knob->getValueEditor();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getText(), parameter (c.id).getCurrentValueAsText());
        // The box keeps 4 pixels from either side of the 80 wide knob.
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (4, 76, 72, 20));
        test::GestureLog log { &parameter (c.id) };
        // The false holds back the editor's change notification, so the value can reach the
        // parameter through the return key alone.
        box->setText (c.typed, false);
        box->onReturnKey();
        EXPECT_NEAR (plain (c.id), c.expectedPlain, 0.05f) << c.typed;
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
        // The box goes at the next turn of the message loop.
        EXPECT_NE (knob->getValueEditor(), nullptr);
        // Deletion has to wait because onReturnKey belongs to the box: destroying the box inside
        // it would destroy the function while it runs.
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return knob->getValueEditor() == nullptr; }, 2000));
    }
}

TEST_F (Knobs, EscapeChangesNothingAndOnlyTheFirstTriggerActs)
{
    auto knob = make ("spray");
    auto& spray = parameter ("spray");
    spray.setValueNotifyingHost (0.4f);
    test::GestureLog log { &spray };

    knob->mouseDoubleClick (test::mouseAt (*knob, { 40, 80 }));
    auto* box = knob->getValueEditor();
    ASSERT_NE (box, nullptr);
    box->setText ("90", false);
    box->onEscapeKey();
    // The typed 90 is dropped: no value, no gesture and no undo checkpoint.
    EXPECT_FLOAT_EQ (spray.getValue(), 0.4f);
    EXPECT_EQ (log.events.size(), 0);
    EXPECT_EQ (checkpoints(), 0);
    // Return or a loss of focus after escape do nothing.
    EXPECT_FALSE (box->onReturnKey);
    // The callbacks are cleared by the first trigger, because removing the box can itself cause a
    // loss of focus, which would otherwise commit the text just discarded.
    EXPECT_FALSE (box->onFocusLost);
    test::runMessageLoopUntil ([&] { return knob->getValueEditor() == nullptr; }, 2000);
    EXPECT_EQ (knob->getValueEditor(), nullptr);

    // Return commits with one checkpoint; the focus loss that follows adds nothing.
    knob->mouseDoubleClick (test::mouseAt (*knob, { 40, 80 }));
    box = knob->getValueEditor();
    box->setText ("75", false);
    box->onReturnKey();
    // Cleared after a commit as well, so the loss of focus that follows cannot take a second
    // checkpoint.
    EXPECT_FALSE (box->onFocusLost);
    EXPECT_NEAR (plain ("spray"), 75.0f, 0.01f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (checkpoints(), 1);

    // Clicking elsewhere commits too.
    test::runMessageLoopUntil ([&] { return knob->getValueEditor() == nullptr; }, 2000);
    knob->mouseDoubleClick (test::mouseAt (*knob, { 40, 80 }));
    box = knob->getValueEditor();
    box->setText ("12", false);
    // Called directly in place of a real click elsewhere; it commits like return, with a
    // checkpoint of its own.
    box->onFocusLost();
    EXPECT_NEAR (plain ("spray"), 12.0f, 0.01f);
    EXPECT_EQ (checkpoints(), 2);

    // A knob that goes before its box's deletion runs is not touched.
    test::runMessageLoopUntil ([&] { return knob->getValueEditor() == nullptr; }, 2000);
    knob->mouseDoubleClick (test::mouseAt (*knob, { 40, 80 }));
    knob->getValueEditor()->onReturnKey();
    // The deletion requested by the return key is still waiting in the message queue. The loop
    // below gives it time to run with the knob gone, which must not reach into freed memory.
    knob.reset();
    test::runMessageLoop (50);
}

TEST_F (Knobs, BindingFollowsTheWindTargets)
{
    // Two parameters can share a wind target: "grains" and "division" both use index 0 and the
    // same depth. An index of -1 goes with a null depth. Bipolar here means that the lit stars
    // start from the middle.
    const struct { const char* id; int windIndex; const char* depth; bool bipolar; } cases[] = {
        { "grains", 0, "wind_grains", false },   { "division", 0, "wind_grains", false },
        { "length", 1, "wind_length", false },   { "position", 6, "wind_position", false },
        { "scan", 7, "wind_scan", true },        { "tune", 8, "wind_tune", true },
        { "tone", 10, "wind_tone", true },       { "air", 13, "wind_air", false },
        { "attack", -1, nullptr, false },        { "release", -1, nullptr, false },
        { "wind", -1, nullptr, false },          { "output", -1, nullptr, false },
    };
    for (const auto& c : cases)
    {
        auto knob = make (c.id);
        EXPECT_EQ (knob->getParameter(), &parameter (c.id));
        EXPECT_EQ (knob->getWindIndex(), c.windIndex) << c.id;
        EXPECT_EQ (knob->getWindParameter(), c.depth != nullptr ? &parameter (c.depth) : nullptr) << c.id;
        EXPECT_EQ (knob->isBipolar(), c.bipolar) << c.id;
        EXPECT_EQ (knob->getTitle(), parameter (c.id).getName (40));
    }

    // A rebind keeps the label and the captions.
    ui::Knob knob (scene, "grains", "grains", ui::gold, "grains help");
    knob.captionLeft = "few";
    knob.captionRight = "many";
    // The label, caption and help text belong to the place on the panel and stay, while the title
    // follows the new parameter.
    knob.bind ("division");
    EXPECT_EQ (knob.getParameter(), &parameter ("division"));
    EXPECT_EQ (knob.getWindParameter(), &parameter ("wind_grains"));
    EXPECT_EQ (knob.getLabel(), "grains");
    EXPECT_EQ (knob.captionLeft, "few");
    EXPECT_EQ (knob.getTitle(), "Grains (sync)");
    EXPECT_EQ (knob.getHelpText(), "grains help");
}

TEST_F (Knobs, RefreshRepaintsOnlyPastItsThresholds)
{
    auto knob = make ("spray");
    auto& spray = parameter ("spray");
    auto& depth = parameter ("wind_spray");
    spray.setValueNotifyingHost (0.5f);
    depth.setValueNotifyingHost (0.5f);
    knob->refresh();
    auto& repaints = test::RepaintCounter::installOn (*knob);

    // Refreshes twice after a change, so a count of 1 also shows that the first refresh stored
    // what it painted and the second found nothing new.
    const auto repaintsAfter = [&] (auto change) {
        repaints.reset();
        change();
        knob->refresh();
        knob->refresh();
        return repaints.count();
    };

    EXPECT_EQ (repaintsAfter ([] {}), 0);
    // A change of 0.000004 is too small to see and must not cost a repaint.
    EXPECT_EQ (repaintsAfter ([&] { spray.setValueNotifyingHost (0.500004f); }), 0);
    EXPECT_EQ (repaintsAfter ([&] { spray.setValueNotifyingHost (0.6f); }), 1);
    EXPECT_EQ (repaintsAfter ([&] { depth.setValueNotifyingHost (0.7f); }), 1);

    // The live value counts only while the wind blows, and then past 0.002.
    auto& live = processor.modulatedPositions[2];
    EXPECT_EQ (repaintsAfter ([&] { live = 0.9f; }), 0);
    // While the wind is still, the live value is ignored and the knob shows the parameter's own
    // 0.6.
    EXPECT_FLOAT_EQ (knob->getShownLive(), 0.6f);
    EXPECT_EQ (repaintsAfter ([&] { processor.windAmountDisplay = 0.5f; }), 1);
    EXPECT_FLOAT_EQ (knob->getShownLive(), 0.9f);
    EXPECT_EQ (repaintsAfter ([&] { live = 0.9015f; }), 0);
    // Compared with the 0.9 last shown, the change is 0.003 and counts. Measured from the skipped
    // 0.9015 it would be 0.0015 and be missed, so a slow drift must be held against what was
    // painted.
    EXPECT_EQ (repaintsAfter ([&] { live = 0.903f; }), 1);
    // The live value alone moves only the dot: its old and new places are repainted.
    EXPECT_EQ (repaints.areas.front(), knob->liveDotArea (0.9f).getUnion (knob->liveDotArea (0.903f)));
    // A wind amount of 0.0005 counts as still, so the dot returns to the value at 0.6 and both
    // places are repainted.
    EXPECT_EQ (repaintsAfter ([&] { processor.windAmountDisplay = 0.0005f; }), 1);
    EXPECT_FLOAT_EQ (knob->getShownLive(), 0.6f);
    EXPECT_EQ (repaints.areas.front(), knob->liveDotArea (0.903f).getUnion (knob->liveDotArea (0.6f)));

    // Without a depth no dot is drawn, and a live value that moves repaints nothing.
    depth.setValueNotifyingHost (0.5f);
    knob->refresh();
    EXPECT_EQ (repaintsAfter ([&] { live = 0.2f; }), 0);
    EXPECT_EQ (repaintsAfter ([&] { depth.setValueNotifyingHost (0.6f); }), 1);
    // A change of depth redraws the arc as well, so the whole knob is repainted and not just the
    // dot's area.
    EXPECT_EQ (repaints.areas.front(), knob->getLocalBounds());

    // setBig repaints every time.
    repaints.reset();
    // The second call changes nothing, yet repaints as well.
    knob->setBig (false);
    knob->setBig (false);
    EXPECT_EQ (repaints.count(), 2);
}

TEST_F (Knobs, TheLiveDotStaysInsideTheAreaItRepaints)
{
    // A knob painted with one live value and then another differs only inside the two dot
    // areas, so repainting those shows the change whole; elsewhere not a pixel differs.
    processor.windAmountDisplay = 0.5f;
    // Both sizes are tried because the dial is drawn at another scale, and a bipolar knob beside a
    // plain one.
    for (const bool big : { false, true })
        for (const char* id : { "spray", "tone" })
        {
            auto knob = make (id, big);
            parameter ((juce::String ("wind_") + id).toRawUTF8()).setValueNotifyingHost (0.8f);
            const auto windIndex = knob->getWindIndex();
            ASSERT_GE (windIndex, 0);
            // Sets the live value as the audio side would, lets the knob take it in and paints the
            // whole knob, not just the dot's area.
            const auto paintAt = [&] (float value) {
                processor.modulatedPositions[windIndex] = value;
                knob->refresh();
                return test::paintAlone (*knob);
            };
            // The pairs cover a step just past the 0.002 threshold, both ends of the scale and a
            // jump across the middle region.
            for (const auto& [from, to] : { std::pair { 0.0f, 0.004f }, std::pair { 0.31f, 0.35f }, std::pair { 0.5f, 0.62f },
                                            std::pair { 0.97f, 1.0f } })
            {
                const auto before = paintAt (from), after = paintAt (to);
                ASSERT_FLOAT_EQ (knob->getShownLive(), to);
                const auto area = knob->liveDotArea (from).getUnion (knob->liveDotArea (to));
                int changed = 0, outside = 0;
                for (int y = 0; y < before.getHeight(); ++y)
                    for (int x = 0; x < before.getWidth(); ++x)
                        if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                        {
                            ++changed;
                            outside += area.contains (x, y) ? 0 : 1;
                        }
                // Guards against an empty pass: if the dot had not moved, nothing would lie
                // outside the area either.
                EXPECT_GT (changed, 8) << id << (big ? " big " : " small ") << from << " to " << to;
                EXPECT_EQ (outside, 0) << id << (big ? " big " : " small ") << from << " to " << to;
                // The area must also stay small to be worth having: under 784 square pixels on the
                // small knob and 2286 on the big one.
                EXPECT_LT (area.getWidth() * area.getHeight(), knob->getWidth() * knob->getHeight() / 10);
            }
        }
}

TEST_F (Knobs, GestureOpenWhenTheKnobGoesIsEnded)
{
    // The left button opens a gesture on the value and the right one on the depth; either may be
    // open when the knob is destroyed.
    for (auto modifiers : { leftButton, rightButton })
    {
        auto knob = make ("width");
        test::GestureLog log { &parameter ("width"), &parameter ("wind_width") };
        EXPECT_FALSE (knob->isDragging());
        knob->mouseDown (test::mouseAt (*knob, { 40, 35 }, modifiers));
        EXPECT_TRUE (knob->isDragging());
        knob->mouseDrag (test::mouseAt (*knob, { 60, 35 }, modifiers));
        // Destroyed without a release. The knob itself has to send the end, or the host would go
        // on treating the parameter as held.
        knob.reset();
        EXPECT_EQ (log.begins, 1) << log.text();
        EXPECT_EQ (log.ends, 1) << log.text();
    }
}

TEST_F (Knobs, ReleaseEndsTheGestureItsPressBegan)
{
    // The grains knob is rebound while its value is being dragged.
    auto knob = make ("grains");
    // Both are watched, so the logged events carry their ids and an end sent to the wrong
    // parameter would show.
    test::GestureLog log { &parameter ("grains"), &parameter ("division") };
    knob->mouseDown (test::mouseAt (*knob, { 40, 35 }));
    // Swaps the parameter in mid-press. The release must still go to "grains", where the gesture
    // began; ending it on "division" would leave one open and close one that was not begun.
    knob->bind ("division");
    knob->mouseUp (test::mouseAt (*knob, { 40, 35 }));
    EXPECT_EQ (log.text(), "grains begin, grains end");
}

TEST (KnobStars, FixedSeedThreeRings)
{
    const auto& stars = ui::knobStars();
    // Repeats the generator with the same seed. The order of the draws is part of the result:
    // radius first, then size, star by star.
    juce::Random random (613);
    for (int k = 0; k < ui::numKnobStars; ++k)
    {
        const float a = random.nextFloat(), b = random.nextFloat();
        const auto& star = stars[(size_t) k];
        EXPECT_FLOAT_EQ (star.t, (float) k / 120.0f);
        // (2 * k) % 3 runs 0, 2, 1, so neighbouring stars fall on different rings, at 23.4, 26.9
        // and 25.15. The random part moves a star by at most 0.55 inwards or outwards, less than
        // half the gap of 1.75, so the rings stay apart.
        EXPECT_NEAR (star.radius, (a - 0.5f) * 1.1f + 23.4f + 1.75f * (float) ((2 * k) % 3), 1.0e-5f);
        EXPECT_NEAR (star.size, b * 0.55f + 0.5f, 1.0e-6f);
        EXPECT_GE (star.radius, 22.85f + 1.75f * (float) ((2 * k) % 3) - 1.0e-4f);
        EXPECT_LE (star.radius, 23.95f + 1.75f * (float) ((2 * k) % 3) + 1.0e-4f);
    }
    // The same address both times: the stars are built once and shared.
    EXPECT_EQ (&stars, &ui::knobStars());
    // The scale runs about 140 degrees to either side of straight up, which leaves a gap at the
    // bottom.
    EXPECT_FLOAT_EQ (ui::knobAngle (0.0f), -2.4504423f);
    EXPECT_FLOAT_EQ (ui::knobAngle (1.0f), 2.4504423f);
}

namespace
{
// Turns a radius in dial units and a value into a pixel, scaling by 1.5 on a big knob. On a small
// one, radius 25 at value 0 is 15.9 left of and 19.3 below the centre at 40, 35, which rounds to
// 24, 54.
juce::Point<int> dialPoint (const ui::Knob& knob, float radius, float normalised)
{
    const float scale = knob.isBig() ? 1.5f : 1.0f;
    const juce::Point<float> centre ((float) knob.getWidth() * 0.5f, knob.isBig() ? 51.0f : 35.0f);
    return (ui::polarPoint ({}, radius, ui::knobAngle (normalised)) * scale + centre).roundToInt();
}
} // namespace

TEST_F (Knobs, DrawsStarsUpToTheValue)
{
    // A plain knob lights the stars from the start to the value; a bipolar one from the middle.
    const struct { const char* id; float value; float lit; float dark; } cases[] = {
        { "spray", 0.6f, 0.3f, 0.85f }, { "spray", 0.6f, 0.05f, 0.75f }, { "tone", 0.2f, 0.3f, 0.7f },
        { "tone", 0.9f, 0.7f, 0.3f },   { "tone", 0.9f, 0.55f, 0.1f },
    };
    for (const auto& c : cases)
    {
        // "tone" at 0.2 lights the stretch from 0.2 to 0.5, so 0.3 is lit and 0.7 dark; at 0.9 it
        // lights 0.5 to 0.9, so 0.1 stays dark.
        auto knob = make (c.id);
        parameter (c.id).setValueNotifyingHost (c.value);
        knob->refresh();
        const auto image = test::paintAlone (*knob);
        // Radius 25 runs close to the middle ring, and 7 pixels allow for the stars' scatter.
        const auto litArea = juce::Rectangle<int> (7, 7).withCentre (dialPoint (*knob, 25.0f, c.lit));
        const auto darkArea = juce::Rectangle<int> (7, 7).withCentre (dialPoint (*knob, 25.0f, c.dark));
        EXPECT_GT (test::pixelsNear (image, litArea, ui::gold, 40), 2) << c.id << " at " << c.lit;
        EXPECT_EQ (test::pixelsNear (image, darkArea, ui::gold, 40), 0) << c.id << " at " << c.dark;
    }

    // Nothing lit at 0 on a plain knob.
    auto knob = make ("spray");
    parameter ("spray").setValueNotifyingHost (0.0f);
    knob->refresh();
    // Stops at row 66, where the text area begins, so that the dial alone is judged.
    EXPECT_EQ (test::pixelsNear (test::paintAlone (*knob), { 0, 0, 80, 66 }, ui::gold, 40), 0);
}

TEST_F (Knobs, DrawsTheWindArcAndTheLiveDot)
{
    auto knob = make ("spray");
    auto& spray = parameter ("spray");
    auto& depth = parameter ("wind_spray");
    spray.setValueNotifyingHost (0.5f);
    // Radius 32.5 lies outside the rings of stars, on the track that the arc and the dot share.
    const auto mintAt = [&] (const juce::Image& image, float normalised) {
        return test::pixelsNear (image, juce::Rectangle<int> (7, 7).withCentre (dialPoint (*knob, 32.5f, normalised)),
                                 ui::mint, 60);
    };
    // Looks at a smaller square than mintAt, for the thin arc rather than the dot.
    const auto arcAt = [&] (const juce::Image& im, float normalised) {
        return test::pixelsNear (im, juce::Rectangle<int> (5, 5).withCentre (dialPoint (*knob, 32.5f, normalised)),
                                 ui::mint, 60, 40);
    };

    // No depth: neither arc nor dot.
    depth.setValueNotifyingHost (0.5f);
    knob->refresh();
    auto image = test::paintAlone (*knob);
    for (int i = 0; i <= 20; ++i)
        EXPECT_EQ (arcAt (image, (float) i / 20.0f), 0) << i;

    // A depth of 0.2 with the wind at rest: the arc over 0.3..0.7 and the dot on the value.
    depth.setValueNotifyingHost (0.6f);
    // The live value is set apart from the parameter while the wind is at rest, so a dot at 0.65
    // would be wrong here.
    processor.modulatedPositions[2] = 0.65f;
    processor.windAmountDisplay = 0.0f;
    knob->refresh();
    image = test::paintAlone (*knob);
    EXPECT_GT (mintAt (image, 0.5f), 8);
    EXPECT_GT (arcAt (image, 0.35f), 2);
    EXPECT_GT (arcAt (image, 0.65f), 2);
    EXPECT_EQ (arcAt (image, 0.2f), 0);
    EXPECT_EQ (arcAt (image, 0.85f), 0);

    // While the wind blows the dot follows the audio thread's value.
    processor.windAmountDisplay = 0.4f;
    knob->refresh();
    image = test::paintAlone (*knob);
    EXPECT_GT (mintAt (image, 0.65f), 8);
    // Fewer but not none: the dot has left 0.5, while the arc still passes through it.
    EXPECT_LT (mintAt (image, 0.5f), mintAt (image, 0.65f));

    // A negative depth draws the same arc.
    depth.setValueNotifyingHost (0.4f);
    // 0.4 stands for a depth of -0.2, whose arc also covers 0.3 to 0.7. The value, wind and live
    // position stay the same, so the sign is the sole difference between the two pictures.
    knob->refresh();
    const auto negative = test::paintAlone (*knob);
    depth.setValueNotifyingHost (0.6f);
    knob->refresh();
    EXPECT_TRUE (test::sameImages (negative, test::paintAlone (*knob)));
}

TEST_F (Knobs, BigKnobDrawsCaptionsAndHalo)
{
    auto knob = make ("spray", true);
    knob->captionLeft = "tight";
    knob->captionRight = "scattered";
    const auto big = test::paintAlone (*knob);
    // The strip below the big dial where both captions go. It is checked again after the switch to
    // small, where they must not be drawn.
    const auto captions = juce::Rectangle<int> (0, 86, 161, 15);
    EXPECT_GT (test::pixelsNear (big, captions, scene.palette[13], 90), 10);
    // The halo tints the dial's surroundings with the accent, below the body where no star is.
    EXPECT_GT (big.getPixelAt (80, 51 + 27).getAlpha(), 0);

    // The bounds stay 161 wide, so the dial remains centred at x 80 while its centre rises from y
    // 51 to 35.
    knob->setBig (false);
    const auto small = test::paintAlone (*knob);
    EXPECT_EQ (test::pixelsNear (small, captions, scene.palette[13], 90), 0);
    // The same spot of the dial as before, since 18 * 1.5 = 27; without the halo it is fully
    // transparent.
    EXPECT_EQ (small.getPixelAt (80, 35 + 18).getAlpha(), 0);
}
