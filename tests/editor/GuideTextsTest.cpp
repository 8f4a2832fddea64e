/*
 * Tests the three-step tour that greets a new user. The first tests check its plain parts: where
 * each step points, what it says, and the rules for when playing or a knob completes a step. The
 * EditorTour tests then drive a real editor through the same rules. The tour moves on from inside
 * the update or guideTick, so a test changes the sound, the voices or a knob and runs a frame
 * before looking at the step. Skipping or finishing stores the setting "guide" as "seen", which
 * keeps the tour from opening by itself again.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/GuideTexts.h"
#include "support/AudioFixtures.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pelimor;

namespace
{
// One frame at 30 per second, in seconds.
constexpr float frame = 1.0f / 30.0f;
} // namespace

TEST (GuideSteps, GrowingKeepsSizesAtZeroOrMore)
{
    // The rectangle grows on both sides: 272 - 6 = 266 and 352 + 2 * 6 = 364. When shrinking by 3
    // a width of 4 would become -2 and is held at 0, while the corner still moves by the full 3.
    const struct { juce::Rectangle<int> r; int dx, dy; juce::Rectangle<int> grown; } cases[] = {
        { { 272, 8, 352, 46 }, 6, 5, { 266, 3, 364, 56 } },
        { { 28, 444, 1124, 64 }, 8, 6, { 20, 438, 1140, 76 } },
        { { 10, 10, 4, 4 }, -3, -1, { 13, 11, 0, 2 } },
        { { 0, 0, 0, 0 }, 2, 2, { -2, -2, 4, 4 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (grownBy (c.r, c.dx, c.dy), c.grown) << c.r.toString();
}

TEST (GuideSteps, TextsAndTargetsFollowViewAndKeyboard)
{
    const juce::Rectangle<int> chip (272, 8, 352, 46);
    const struct
    {
        // The view decides the text about the knobs, and the keyboard flag decides the text about
        // playing. The last two rows differ in that flag alone, which shows that one does not
        // influence the other.
        bool simple, keyboard;
        juce::Rectangle<int> strip, knobs;
        const char* playText;
        const char* knobText;
    } cases[] = {
        { true, true, { 28, 444, 1124, 64 }, { 16, 552, 1148, 174 },
          "Press a key here, on your MIDI keyboard, or A S D F on the computer's. Higher keys, higher notes.",
          "Turn any of these and listen. The dice up there turns them all, and undo brings them back." },
        { false, false, { 28, 376, 1124, 64 }, { 16, 486, 1148, 240 },
          "Press a key here or on your MIDI keyboard. Drag the ring on the galaxy to start from another place.",
          "Turn any of these and listen. Too many? Press fewer controls." },
        { false, true, { 28, 376, 1124, 64 }, { 16, 486, 1148, 240 },
          "Press a key here, on your MIDI keyboard, or A S D F on the computer's. Higher keys, higher notes.",
          "Turn any of these and listen. Too many? Press fewer controls." },
    };
    for (const auto& c : cases)
    {
        const auto steps = guideSteps (chip, c.strip, c.simple, c.keyboard);
        ASSERT_EQ (steps.size(), 3u);
        EXPECT_EQ (steps[0].title, "Choose a sound");
        EXPECT_EQ (steps[0].text, "Drop any audio file on this window, or press load a sound. Or stay with the one that "
                                  "is already here.");
        EXPECT_EQ (steps[0].target, juce::Rectangle<int> (266, 3, 364, 56));
        EXPECT_EQ (steps[0].anchor, 0.5f);
        EXPECT_EQ (steps[1].title, "Play it");
        EXPECT_EQ (steps[1].text, c.playText);
        // The strip passed in lies at the keys themselves, and the frame around it leaves some
        // room: 28 - 8 = 20 and 1124 + 16 = 1140.
        EXPECT_EQ (steps[1].target, grownBy (c.strip, 8, 6));
        EXPECT_EQ (steps[1].anchor, 0.78f);
        EXPECT_EQ (steps[2].title, "Make it yours");
        EXPECT_EQ (steps[2].text, c.knobText);
        // The knob area is not passed in, so it has to follow from the other arguments. In both
        // views it ends at the same height: 552 + 174 and 486 + 240 are both 726.
        EXPECT_EQ (steps[2].target, c.knobs);
        EXPECT_EQ (steps[2].anchor, 0.5f);
    }
}

TEST (GuideRules, PlayingMoreThanTheTimeThenLettingGo)
{
    // Frames of (voices, frames); the frame at which the step is done, or -1.
    const struct
    {
        // Only frames with a voice add to the time, and silence between notes does not reset it.
        // In the first row 30 + 21 frames make 1.7 s, and index 61 is the first silent frame after
        // them. 48 frames are exactly 1.6 s and not enough, while 49 are about 1.63 s.
        std::vector<std::pair<int, int>> frames;
        int doneAt;
    } cases[] = {
        { { { 1, 30 }, { 0, 10 }, { 1, 21 }, { 0, 5 } }, 61 },  // 1 s, then 0.7 s: done at that release
        { { { 2, 150 }, { 0, 3 } }, 150 },                      // held 5 s: only the release counts
        { { { 1, 48 }, { 0, 30 } }, -1 },                       // exactly 1.6 s is not more than it
        { { { 1, 49 }, { 0, 1 } }, 49 },
        { { { 0, 100 } }, -1 },
    };
    for (size_t n = 0; n < std::size (cases); ++n)
    {
        float playTime = 0.0f;
        int index = 0, doneAt = -1;
        // playStepDone adds to playTime on each call, so it stands first in the condition and
        // still runs once doneAt is set. The second half keeps the first index found.
        for (const auto& [voices, count] : cases[n].frames)
            for (int f = 0; f < count; ++f, ++index)
                if (playStepDone (playTime, voices, frame) && doneAt < 0)
                    doneAt = index;
        EXPECT_EQ (doneAt, cases[n].doneAt) << "case " << n;
    }
}

TEST (GuideRules, KnobCountsWhenLetGo)
{
    // True appears on just the one frame where touching changes from yes to no. A knob that was
    // never touched gives nothing, and a second press counts anew.
    const struct { std::vector<bool> touching; std::vector<bool> letGo; } cases[] = {
        { { false, true, true, false, false }, { false, false, false, true, false } },
        { { true, false, true, false }, { false, true, false, true } },
        { { false, false }, { false, false } },
    };
    for (const auto& c : cases)
    {
        // Carries the touch from one frame to the next, so it must live outside the loop.
        bool touched = false;
        for (size_t i = 0; i < c.touching.size(); ++i)
            EXPECT_EQ (knobLetGo (touched, c.touching[i]), c.letGo[i]) << i;
    }
}

namespace
{
// Unlike a fixture that marks the tour as seen, this one has just clean settings, so a new editor
// opens with the tour.
struct EditorTour : ::testing::Test
{
    test::CleanSettings settings;
    PelimorProcessor processor;
};
} // namespace

TEST_F (EditorTour, FirstEditorShowsTheFirstStepAroundTheSoundChip)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    auto& guide = probe.guide();
    EXPECT_TRUE (guide.isVisible());
    EXPECT_EQ (guide.getIndex(), 0);
    EXPECT_EQ (guide.getSteps().size(), 3u);
    // The target follows the chip's real bounds, so moving the chip in the layout moves the frame
    // as well.
    EXPECT_EQ (guide.getSteps()[0].target, grownBy (probe.soundChip().getBounds(), 6, 5));
    EXPECT_EQ (guide.getBounds(), juce::Rectangle<int> (0, 0, 1180, 760));
    // Topmost child of the content.
    EXPECT_EQ (probe.content().getChildComponent (probe.content().getNumChildComponents() - 1), &guide);
}

TEST_F (EditorTour, ANewSoundMovesItToPlayIt)
{
    // Loaded before the editor exists, so the editor starts out with this sound and must not take
    // it for a new one.
    processor.loadFactorySound (0);
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    auto& guide = probe.guide();

    // The sound already current is the same object: no advance.
    processor.loadFactorySound (0);
    probe.update (frame);
    EXPECT_EQ (guide.getIndex(), 0);

    // A different sound completes the first step. No wait is needed, as a factory sound is current
    // when the call returns.
    processor.loadFactorySound (4);
    probe.update (frame);
    EXPECT_EQ (guide.getIndex(), 1);
    EXPECT_TRUE (guide.isVisible());

    // A later change of sound leaves the second step alone.
    processor.loadFactorySound (5);
    probe.update (frame);
    EXPECT_EQ (guide.getIndex(), 1);
}

TEST_F (EditorTour, ALoadedFileMovesItOnceItArrives)
{
    test::TemporaryFolder folder;
    ASSERT_TRUE (test::writeSineFile (folder.file ("tone.wav"), 0.3));
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    probe.update (frame);
    probe.loadFileOrPreset (folder.file ("tone.wav"));
    // The file is read on another thread. The tour moves at the first update after it has arrived
    // and not when it is asked for.
    ASSERT_TRUE (test::waitForLoad (processor));
    probe.update (frame);
    EXPECT_EQ (probe.guide().getIndex(), 1);
}

TEST_F (EditorTour, SkippingIsRememberedAndTheButtonStartsItAgain)
{
    {
        PelimorEditor editor (processor);
        PelimorEditorProbe probe (editor);
        EXPECT_TRUE (getSetting ("guide").isEmpty());
        // Calls the button's handler directly, which needs no mouse and no message loop.
        probe.guide().skipPill.onClick();
        EXPECT_FALSE (probe.guide().isVisible());
        EXPECT_EQ (getSetting ("guide"), "seen");
    }
    {
        PelimorEditor editor (processor);
        PelimorEditorProbe probe (editor);
        // This second editor shares nothing with the first but the processor and the stored
        // settings, so the setting must be what keeps the tour hidden.
        EXPECT_FALSE (probe.guide().isVisible());
        probe.guideButton().onClick();
        EXPECT_TRUE (probe.guide().isVisible());
        EXPECT_EQ (probe.guide().getIndex(), 0);

        // Finishing by "next" and "got it" writes the same.
        settingsFile().deleteFile();
        // Two presses lead to the last step and the third ends the tour. The stored setting was
        // deleted just before, so finding it again shows that finishing wrote it.
        for (int i = 0; i < 3; ++i)
            probe.guide().nextPill.onClick();
        EXPECT_FALSE (probe.guide().isVisible());
        EXPECT_EQ (getSetting ("guide"), "seen");
    }
}

TEST_F (EditorTour, SwitchingTheViewMovesTheStepShown)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    auto& guide = probe.guide();
    guide.next();
    guide.next();
    // Remembered to show later that the bubble moves along with its target.
    const auto simpleBubble = guide.getBubble();
    EXPECT_EQ (guide.getSteps()[2].target, juce::Rectangle<int> (16, 552, 1148, 174));

    probe.setSimpleView (false);
    // The steps are made anew for the other view, but the tour stays where it was and does not
    // start over.
    EXPECT_EQ (guide.getIndex(), 2);
    EXPECT_EQ (guide.getSteps()[2].target, juce::Rectangle<int> (16, 486, 1148, 240));
    EXPECT_EQ (guide.getSteps()[2].text, "Turn any of these and listen. Too many? Press fewer controls.");
    EXPECT_EQ (guide.getSteps()[1].target, juce::Rectangle<int> (20, 370, 1140, 76));
    EXPECT_NE (guide.getBubble(), simpleBubble);
}

TEST_F (EditorTour, MinimumWindowScalesTheOverlayWithTheContent)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    const auto bubble = probe.guide().getBubble();
    // Both sides shrink by the same factor: 708 / 1180 and 456 / 760 are 0.6. The overlay keeps
    // its own coordinates, and the scaling happens above it.
    editor.setSize (708, 456);
    EXPECT_EQ (probe.guide().getBounds(), juce::Rectangle<int> (0, 0, 1180, 760));
    EXPECT_EQ (probe.guide().getBubble(), bubble);
    const auto shown = editor.getLocalArea (&probe.guide(), bubble);
    // The bubble is 392 wide in the content and 392 * 0.6 = 235.2 on the screen.
    EXPECT_NEAR (shown.getWidth(), 392.0f * 0.6f, 0.01f);
}

TEST_F (EditorTour, PlayingForLongEnoughMovesPastPlayIt)
{
    // The harness brings its own processor, prepared for rendering, because this test needs real
    // voices and not just values written by hand.
    test::ProcessorHarness harness;
    harness.prepare();
    auto& p = harness.processor();
    p.loadFactorySound (1);
    harness.settle();
    // A short release lets the voices end within the samples rendered after each note off.
    harness.setParameter ("release", 20.0f);

    PelimorEditor editor (p);
    PelimorEditorProbe probe (editor);
    probe.guide().next();
    ASSERT_EQ (probe.guide().getIndex(), 1);

    // Playing 1 s, letting go, then 0.7 s more: the second release moves the tour on.
    const struct { float seconds; bool advanced; } phrases[] = { { 1.0f, false }, { 0.7f, true } };
    for (const auto& phrase : phrases)
    {
        // Starts the voice. Rendering does not move the tour's time, which advances only in
        // guideTick.
        harness.render (2048, { test::noteOn (0, 60) });
        ASSERT_GT (p.engine.activeVoiceCount.load(), 0);
        // The small margin keeps rounding from adding a tick: a float sum of 0.1 steps can end
        // just below 0.7 and would then pass the test once more.
        for (float t = 0.0f; t < phrase.seconds - 1.0e-4f; t += 0.1f)
            probe.guideTick (0.1f);
        // Even with 1.7 s played the step holds while the note sounds, since the release is what
        // completes it.
        EXPECT_EQ (probe.guide().getIndex(), 1);

        harness.render (48000, { test::noteOff (0, 60) });
        ASSERT_EQ (p.engine.activeVoiceCount.load(), 0);
        probe.guideTick (frame);
        EXPECT_EQ (probe.guide().getIndex(), phrase.advanced ? 2 : 1) << phrase.seconds;
    }
    // The two phrases add up, and the ticks after the releases add nothing because no voice was
    // active.
    EXPECT_NEAR (probe.guidePlayTime(), 1.7f, 1.0e-4f);
    // Leaving "Play it" shows no closing message.
    EXPECT_EQ (probe.messageLife(), 0);
}

namespace
{
// Builds a single click without movement near the top of the component, so the handlers can be
// called directly. Position and press position are the same, which keeps the value from being
// dragged.
juce::MouseEvent pressOn (juce::Component& component, juce::ModifierKeys modifiers)
{
    const juce::Point<float> centre (component.getWidth() * 0.5f, 30.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, centre, now, 1, false);
}

// Presses a knob without moving it and lets go, with a frame of the tour in between and after.
void pressAndRelease (PelimorEditorProbe& probe, ui::Knob& knob, juce::ModifierKeys modifiers)
{
    knob.mouseDown (pressOn (knob, modifiers));
    // This frame has to see the knob held. Without it the press would begin and end between two
    // frames, and the tour would never notice it.
    probe.guideTick (frame);
    knob.mouseUp (pressOn (knob, modifiers));
    probe.guideTick (frame);
}
} // namespace

TEST_F (EditorTour, LettingGoOfAKnobEndsOnlyTheLastStep)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    auto& guide = probe.guide();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    // On the first two steps a knob changes nothing and says nothing.
    for (int step = 0; step < 2; ++step)
    {
        // The release is noticed on these steps too, but it may neither move the tour nor show the
        // closing message.
        pressAndRelease (probe, probe.grainsKnob(), left);
        EXPECT_EQ (guide.getIndex(), step);
        EXPECT_TRUE (guide.isVisible());
        EXPECT_EQ (probe.messageLife(), 0) << step;
        guide.next();
    }

    // On the last one, letting go of a press on the wind depth ends the tour with its message.
    auto* knob = probe.allKnobs()[2];
    // The right button reaches for the wind depth, so the knob chosen must have one for the press
    // to take hold.
    ASSERT_NE (knob->getWindParameter(), nullptr);
    // A press without any change of value is enough, and the wind depth counts as much as the knob
    // itself.
    pressAndRelease (probe, *knob, right);
    EXPECT_FALSE (guide.isVisible());
    EXPECT_EQ (probe.message(), "That's all. This line explains whatever is under the mouse.");
    EXPECT_FALSE (probe.messageIsError());
    EXPECT_EQ (getSetting ("guide"), "seen");

    // Once the tour is over, knobs bring no message back.
    probe.showMessage ({}, false);
    for (int i = 0; i < 180; ++i)
        probe.update (frame);
    // The message from the end of the tour has run out by now, so a life above zero here could
    // only come from this press.
    pressAndRelease (probe, probe.grainsKnob(), left);
    EXPECT_EQ (probe.messageLife(), 0);
}
