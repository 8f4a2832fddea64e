/*
 * Drives a Strip through its mouse handlers and checks what reaches the processor and the screen.
 * The fixture sets the mode, step and slice parameters, then builds a strip of 1124 by 64, the
 * size behind the numbers in the tests. Presses and drags show up as notes in the keyboard state,
 * as edited steps, or as checkpoints and host reports. In the other direction the strip picks up
 * processor changes in refresh(), so a test calls it after changing a parameter or engine value
 * and before looking at the result.
 */
#include "ControlTestSupport.h"
#include "ui/Strip.h"

#include <memory>

using namespace pelimor;
using test::leftButton;
using test::rightButton;

namespace
{
// The notes the keyboard state sees, as "on 60 0.80" and "off 60".
struct KeyLog : juce::MidiKeyboardState::Listener
{
    // The log is registered for exactly its own lifetime, so it must be destroyed before the
    // keyboard state it refers to.
    explicit KeyLog (juce::MidiKeyboardState& s) : state (s) { state.addListener (this); }
    ~KeyLog() override { state.removeListener (this); }

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        // The channel is written only when it is not 1, so a note on a wrong channel breaks the
        // text comparison. Two decimals keep float noise out of the velocity.
        events.add ("on " + juce::String (note) + (channel == 1 ? "" : " channel " + juce::String (channel))
                    + " " + juce::String (velocity, 2));
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        events.add ("off " + juce::String (note) + (channel == 1 ? "" : " channel " + juce::String (channel)));
    }

    juce::String text() const { return events.joinIntoString (", "); }

    juce::MidiKeyboardState& state;
    juce::StringArray events;
};

// Counts the processor's reports of a change outside its parameters.
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of change carry this flag as false and are not counted.
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    int stateChanges = 0;
};

// Mode 0 shows piano keys, mode 1 the step sequence and mode 2 the slice keys.
struct Strips : test::ControlFixture
{
    // Empty until makeStrip runs, and the helpers below dereference it. Owning it by pointer lets
    // a test destroy the strip in the middle of a press.
    std::unique_ptr<ui::Strip> strip;

    // The slices argument is a choice index, not a count: 1 gives eight slices and 2 gives
    // sixteen. The parameters are set before the strip is built, and the closing refresh() makes
    // it take them up.
    ui::Strip& makeStrip (int mode, int steps = 8, int slices = 1)
    {
        setPlain ("mode", (float) mode);
        setPlain ("steps", (float) steps);
        setPlain ("slices", (float) slices);
        strip = std::make_unique<ui::Strip> (scene);
        strip->setBounds (0, 0, 1124, 64);
        strip->setVisible (true);
        strip->refresh();
        return *strip;
    }

    void press (juce::Point<float> at, juce::ModifierKeys modifiers = leftButton)
    {
        // The handler is called directly, without hit testing, so a test can also press at points
        // outside the strip.
        strip->mouseDown (test::mouseAt (*strip, at, modifiers));
    }

    void dragTo (juce::Point<float> at, juce::ModifierKeys modifiers = leftButton)
    {
        strip->mouseDrag (test::mouseAt (*strip, at, modifiers));
    }

    void release (juce::Point<float> at = {}, juce::ModifierKeys modifiers = leftButton)
    {
        strip->mouseUp (test::mouseAt (*strip, at, modifiers));
    }

    void click (juce::Point<float> at, juce::ModifierKeys modifiers = leftButton)
    {
        press (at, modifiers);
        release (at, modifiers);
    }

    // The middle of a step column at a height.
    juce::Point<float> column (int c, float y) const
    {
        // The lane column takes the first 84 pixels and the steps share the other 1040. With 16
        // steps each is 65 wide, so the middle of column 5 is at 84 + 5.5 * 65 = 441.5.
        const float e = (1124.0f - 84.0f) / (float) strip->getStepCount();
        return { 84.0f + ((float) c + 0.5f) * e, y };
    }

    // Clicks the middle of the lane's row; lane 2 is clicked at a height of 40.
    void chooseLane (int lane) { click ({ 40.0f, (float) lane * 16.0f + 8.0f }); }

    Step& step (int i) { return processor.steps[i]; }
};
} // namespace

TEST_F (Strips, KeyGeometry)
{
    makeStrip (0);
    // Notes 36 to 96 hold 36 white keys, five octaves of seven and the closing C, so each slot is
    // about 31.22 wide.
    const float kw = 1124.0f / 36.0f;
    EXPECT_EQ (ui::Strip::whiteKeysBelow (36), 0);
    EXPECT_EQ (ui::Strip::whiteKeysBelow (60), 14);
    EXPECT_EQ (ui::Strip::whiteKeysBelow (96), 35);
    // The count excludes the note itself: 96 has 35 white keys below it, and 97 also counts 96.
    EXPECT_EQ (ui::Strip::whiteKeysBelow (97), 36);
    for (int n : { 37, 39, 42, 44, 46, 61, 94 })
        EXPECT_TRUE (ui::Strip::isBlackKey (n)) << n;
    for (int n : { 36, 38, 40, 41, 43, 45, 47, 60, 96 })
        EXPECT_FALSE (ui::Strip::isBlackKey (n)) << n;

    const auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b) {
        return std::abs (a.getX() - b.getX()) < 1.0e-3f && std::abs (a.getWidth() - b.getWidth()) < 1.0e-3f
               && std::abs (a.getHeight() - b.getHeight()) < 1.0e-3f && a.getY() == b.getY();
    };
    EXPECT_TRUE (near (strip->keyBounds (36), { 1.2f, 0, kw - 2.4f, 64 }));
    EXPECT_TRUE (near (strip->keyBounds (60), { 14 * kw + 1.2f, 0, kw - 2.4f, 64 }));
    // A black key is centred on the border between two slots. Key 37 runs from about 22.2 to 40.3
    // and down to 38.4.
    EXPECT_TRUE (near (strip->keyBounds (37), { kw - 0.29f * kw, 0, 0.58f * kw, 0.6f * 64 }));
    EXPECT_TRUE (near (strip->keyBounds (96), { 35 * kw + 1.2f, 0, kw - 2.4f, 64 }));
}

TEST_F (Strips, NoteUnderThePointer)
{
    makeStrip (0);
    // Key 37 covers x = 25 down to 38.4, so a height of 38 gives 37 and 39 gives 36. The right and
    // bottom edges are outside: 1124 and 64 both give -1.
    const struct { float x, y; int note; } cases[] = {
        // A black key wins where it overlaps a white key's slot; below 0.6 h the white key plays.
        { 25, 10, 37 },   { 25, 38, 37 },   { 25, 39, 36 },   { 25, 63.5f, 36 }, { 40, 10, 37 },
        { 41, 10, 38 },   { 5, 10, 36 },    { 0.5f, 50, 36 }, { 450, 50, 60 },  { 465, 20, 61 },
        { 1110, 30, 96 }, { 1123.5f, 63, 96 }, { 1124, 10, -1 }, { 500, 64, -1 }, { -1, 10, -1 },
        // The gap between two white keys belongs to the slot.
        { 31.3f, 50, 38 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (strip->noteAt ({ c.x, c.y }), c.note) << c.x << ", " << c.y;
}

TEST_F (Strips, KeysPlayThroughTheKeyboardState)
{
    makeStrip (0);
    KeyLog keys (processor.keyboardState);
    press ({ 450, 50 });
    EXPECT_EQ (strip->getHeldNote(), 60);
    // Sliding along plays one note after another, also above and below the strip.
    dragTo ({ 465, 20 });
    // Still on key 61, so this drag must add no events.
    dragTo ({ 465, 25 });
    // Heights outside the strip are brought back to its edge during a drag: 200 plays a white key
    // at the bottom, and x = 490 is in slot 15, note 62.
    dragTo ({ 490, 200 });
    dragTo ({ 520, -40 });
    release ({ 520, -40 });
    // Each note is released before the next one starts, so two never overlap.
    EXPECT_EQ (keys.text(), "on 60 0.80, off 60, on 61 0.80, off 61, on 62 0.80, off 62, on 64 0.80, off 64");
    EXPECT_EQ (strip->getHeldNote(), -1);

    // A press beside the keys holds nothing; a drag from there plays nothing.
    keys.events.clear();
    // x = 1130 is past the right edge, so no note starts, and the later drag over key 60 has no
    // press to continue.
    press ({ 1130, 30 });
    dragTo ({ 450, 50 });
    release();
    EXPECT_EQ (keys.text(), "");

    // Over a gap the held note keeps sounding.
    press ({ 1110, 30 });
    dragTo ({ 1200, 30 });
    EXPECT_EQ (keys.text(), "on 96 0.80");
    release();
    EXPECT_EQ (keys.text(), "on 96 0.80, off 96");
}

TEST_F (Strips, HeldNoteIsReleasedByAModeChangeAndByDestruction)
{
    makeStrip (0);
    KeyLog keys (processor.keyboardState);
    press ({ 450, 50 });
    // A refresh in the same mode must leave the held note alone; it is the mode change below that
    // ends it.
    strip->refresh();
    EXPECT_EQ (keys.text(), "on 60 0.80");
    setPlain ("mode", 1);
    strip->refresh();
    EXPECT_EQ (keys.text(), "on 60 0.80, off 60");
    EXPECT_EQ (strip->getHeldNote(), -1);

    setPlain ("mode", 2);
    strip->refresh();
    press ({ 5, 30 });
    // The strip is destroyed with the button still down. Without a release in its destructor, note
    // 60 would sound on with nothing left to end it.
    strip.reset();
    EXPECT_EQ (keys.text(), "on 60 0.80, off 60, on 60 0.80, off 60");
}

TEST_F (Strips, SliceKeysWithoutASound)
{
    makeStrip (2, 8, 2);
    ASSERT_EQ (processor.getCurrentSample(), nullptr);
    EXPECT_EQ (strip->getSliceCount(), 16);
    // With no sound loaded the sixteen keys share the width evenly, 70.25 each.
    const float w = 1124.0f / 16.0f;
    for (int i = 0; i < 16; ++i)
    {
        const auto key = strip->sliceKeyBounds (i);
        EXPECT_NEAR (key.getX(), w * (float) i + 1.5f, 1.0e-3f);
        EXPECT_NEAR (key.getWidth(), w - 3.0f, 1.0e-3f);
        // Slice keys are numbered upwards from note 60, so slice 3 plays 63.
        EXPECT_EQ (strip->noteAt ({ w * ((float) i + 0.5f), 30 }), 60 + i);
    }
    // The gap of 3 between keys is split between the keys on either side.
    EXPECT_EQ (strip->noteAt ({ w - 0.5f, 30 }), 60);
    EXPECT_EQ (strip->noteAt ({ w + 0.5f, 30 }), 61);
    EXPECT_EQ (strip->noteAt ({ 0.2f, 30 }), 60);
    EXPECT_EQ (strip->noteAt ({ 1124.5f, 30 }), -1);

    KeyLog keys (processor.keyboardState);
    click ({ w * 3.5f, 30 });
    EXPECT_EQ (keys.text(), "on 63 0.80, off 63");
}

TEST_F (Strips, SliceKeysFollowTheSound)
{
    auto sound = test::makeRenderedSound();
    // These eight onsets are the ones an eight-slice division uses when slicing follows the hits.
    sound->hits[1] = { 0.0f, 0.05f, 0.1f, 0.4f, 0.45f, 0.7f, 0.8f, 0.95f };
    processor.setCurrentSample (sound);
    for (float slicing : { 0.0f, 1.0f })
    {
        setPlain ("slicing", slicing);
        makeStrip (2, 8, 1);
        for (int i = 0; i < 8; ++i)
        {
            const auto range = sound->sliceRange (i, 8, slicing > 0.0f);
            const auto key = strip->sliceKeyBounds (i);
            EXPECT_NEAR (key.getX(), 1124.0f * range.start + 1.5f, 1.0e-3f) << i;
            // The slot is taken as at least 3 wide before the gap of 3 is removed, so a very short
            // slice gives a width of 0 and never a negative one.
            EXPECT_NEAR (key.getWidth(), juce::jmax (1124.0f * (range.end - range.start), 3.0f) - 3.0f, 1.0e-3f) << i;
        }
    }
    // With "hits" the keys take the onsets' places: slice 3 runs from 0.4 to 0.45.
    EXPECT_NEAR (strip->sliceKeyBounds (3).getX(), 1124.0f * 0.4f + 1.5f, 1.0e-3f);
    // The loop ends with slicing at 1, which these last checks rely on. The slice covers 0.05 *
    // 1124 = 56.2 pixels, less the gap of 3.
    EXPECT_NEAR (strip->sliceKeyBounds (3).getWidth(), 1124.0f * 0.05f - 3.0f, 1.0e-2f);
    EXPECT_EQ (strip->noteAt ({ 1124.0f * 0.42f, 30 }), 63);
}

TEST_F (Strips, SequenceLanesMapHeightToValues)
{
    makeStrip (1, 16);
    // For pitch, level and chance the full range lies between heights 60 and 4, and anything
    // beyond is held at the end. A level at height 20 is 40 / 56 = 71 percent, rounded to 70; a
    // pitch at 18 is 42 / 56 of the way from -12 to 12, which is 6.
    const struct { int lane; float y; int slice, pitch, level, chance; } cases[] = {
        { 1, 4, 0, 12, 100, 100 },  { 1, 0, 0, 12, 100, 100 },  { 1, 60, 0, -12, 100, 100 },
        { 1, 64, 0, -12, 100, 100 }, { 1, 32, 0, 0, 100, 100 },  { 1, 18, 0, 6, 100, 100 },
        { 2, 4, 0, 0, 100, 100 },   { 2, 60, 0, 0, 0, 100 },    { 2, 20, 0, 0, 70, 100 },
        { 2, 33, 0, 0, 50, 100 },   { 3, 46, 0, 0, 100, 25 },   { 3, 0, 0, 0, 100, 100 },
        // The slice lane: eight slices over the height.
        { 0, 4, 7, 0, 100, 100 },   { 0, 60, 0, 0, 100, 100 },  { 0, 32, 4, 0, 100, 100 },
        { 0, 38, 3, 0, 100, 100 },
    };
    for (const auto& c : cases)
    {
        // An empty text restores the default pattern, where step 5 plays slice 5 at pitch 0 with
        // level and chance 100. Each case therefore shows any stray edit in the other lanes.
        processor.setSequence ({});
        chooseLane (c.lane);
        EXPECT_EQ (strip->getLane(), c.lane);
        click (column (5, c.y));
        const auto& s = step (5);
        EXPECT_EQ (s.slice.load(), c.lane == 0 ? c.slice : 5) << c.lane << " at " << c.y;
        EXPECT_EQ (s.pitch.load(), c.pitch) << c.lane << " at " << c.y;
        EXPECT_EQ (s.level.load(), c.level) << c.lane << " at " << c.y;
        EXPECT_EQ (s.chance.load(), c.chance) << c.lane << " at " << c.y;
        EXPECT_EQ (s.level.load() % 5, 0);
    }
}

TEST_F (Strips, ColumnsAndLaneChoice)
{
    makeStrip (1, 16);
    const float e = (1124.0f - 84.0f) / 16.0f;
    const auto c3 = strip->columnBounds (3);
    // Each column is inset by 3 on both sides: column 3 starts at 84 + 195 + 3 = 282 and is 59
    // wide.
    EXPECT_NEAR (c3.getX(), 84.0f + 3.0f * e + 3.0f, 1.0e-3f);
    EXPECT_NEAR (c3.getWidth(), e - 6.0f, 1.0e-3f);

    // The lane column: four rows of 16.
    const struct { float y; int lane; } lanes[] = { { 0, 0 }, { 15.9f, 0 }, { 16, 1 }, { 40, 2 }, { 63.9f, 3 }, { 70, 3 } };
    for (const auto& c : lanes)
    {
        click ({ 20, c.y });
        EXPECT_EQ (strip->getLane(), c.lane) << c.y;
        EXPECT_EQ (strip->getHelpText(), ui::Strip::laneHelp[c.lane]);
    }

    // A drag edits the one column under the pointer, wherever it goes.
    chooseLane (2);
    processor.setSequence ({});
    press (column (0, 60));
    dragTo (column (1, 60));
    dragTo (column (2, 4));
    // Past the right edge the last column is edited, and left of the columns the first one is.
    dragTo ({ 2000, 4 });
    dragTo ({ 0, 60 });
    release();
    EXPECT_EQ (step (0).level.load(), 0);
    EXPECT_EQ (step (1).level.load(), 0);
    EXPECT_EQ (step (2).level.load(), 100);
    EXPECT_EQ (step (15).level.load(), 100);
    // The pointer jumped from column 15 to column 0 at a height that writes 0. Step 3 still has
    // 100, so columns skipped between two drag events are not filled in.
    EXPECT_EQ (step (3).level.load(), 100);
}

TEST_F (Strips, RestsAndRightDrags)
{
    makeStrip (1, 16, 1);
    // The first number of each step is its slice, and -1 is a rest: steps 2, 9, 10 and 13 rest
    // here.
    processor.setSequence ("0:0:100:100 1:0:100:100 -1:0:100:100 3:0:100:100 4:0:100:100 5:0:100:100 "
                           "6:0:100:100 7:0:100:100 8:0:100:100 -1:0:100:100 -1:0:100:100 11:0:100:100 "
                           "12:0:100:100 -1:0:100:100 14:0:100:100 15:0:100:100");
    strip->refresh();

    // A left edit of another lane turns a rest into slice 0.
    chooseLane (2);
    click (column (2, 32));
    EXPECT_EQ (step (2).slice.load(), 0);
    EXPECT_EQ (step (2).level.load(), 50);

    // A right press on the rest of column 9 paints slice 9 mod 8 = 1 over every column it crosses.
    press (column (9, 30), rightButton);
    dragTo (column (10, 30), rightButton);
    // The heights vary on purpose: a right drag ignores them and paints the slice chosen by the
    // press.
    dragTo (column (11, 50), rightButton);
    dragTo (column (12, 10), rightButton);
    release (column (12, 10), rightButton);
    for (int c : { 9, 10, 11, 12 })
        EXPECT_EQ (step (c).slice.load(), 1) << c;
    EXPECT_EQ (step (13).slice.load(), -1);
    EXPECT_EQ (step (12).level.load(), 100) << "a right drag changes only the slice";

    // A right press on a playing step makes rests.
    press (column (3, 30), rightButton);
    dragTo (column (4, 30), rightButton);
    dragTo (column (13, 30), rightButton);
    release (column (13, 30), rightButton);
    for (int c : { 3, 4, 13 })
        EXPECT_EQ (step (c).slice.load(), -1) << c;
    EXPECT_EQ (step (5).slice.load(), 5);
}

TEST_F (Strips, DoubleClickResetsTheLaneValue)
{
    makeStrip (1, 8);
    const struct { int lane; float y; int pitch, level, chance, slice; } cases[] = {
        { 1, 10, 0, 100, 100, 4 },  // the press sets the pitch, the double-click zeroes it
        { 2, 50, 0, 100, 100, 4 },
        { 3, 50, 0, 100, 100, 4 },
        { 0, 50, 0, 100, 100, 1 },  // the slice lane keeps the press's own edit
    };
    for (const auto& c : cases)
    {
        processor.setSequence ({});
        chooseLane (c.lane);
        const auto at = column (4, c.y);
        // The calls follow the order JUCE uses for a double-click, with both presses and releases
        // first, so the reset acts on a value the presses have already written.
        click (at);
        press (at);
        release (at);
        strip->mouseDoubleClick (test::mouseAt (*strip, at));
        EXPECT_EQ (step (4).pitch.load(), c.pitch) << c.lane;
        EXPECT_EQ (step (4).level.load(), c.level) << c.lane;
        EXPECT_EQ (step (4).chance.load(), c.chance) << c.lane;
        EXPECT_EQ (step (4).slice.load(), c.slice) << c.lane;
    }

    // Not with the right button, and not on the lane column.
    processor.setSequence ({});
    chooseLane (2);
    // A level of 30 differs from the reset value of 100, so an unwanted reset would show.
    step (4).level = 30;
    strip->mouseDoubleClick (test::mouseAt (*strip, column (4, 50), rightButton));
    strip->mouseDoubleClick (test::mouseAt (*strip, { 60, 40 }));
    EXPECT_EQ (step (4).level.load(), 30);
}

TEST_F (Strips, PatternEditsTakeACheckpointAndTellTheHost)
{
    makeStrip (1, 8);
    processor.setSequence ({});
    // Listening starts after the pattern is set, so that change is not in the count.
    HostLog host (processor);

    chooseLane (2);
    EXPECT_EQ (host.stateChanges, 0);
    EXPECT_EQ (checkpoints(), 0) << "choosing a lane takes no checkpoint";

    const auto before = processor.getSequence();
    press (column (1, 60));
    dragTo (column (2, 60));
    // Height 61 gives level 0, just as 60 did, so this drag changes nothing and is not reported.
    dragTo (column (2, 61));
    release();
    EXPECT_EQ (host.stateChanges, 2) << "two steps changed";
    // One checkpoint covers the whole gesture, however many steps it edits.
    EXPECT_EQ (checkpoints(), 1);
    // The checkpoint holds the pattern from before the press.
    EXPECT_EQ (processor.undoStack.back().sequence, before);

    // A press that writes the value already there tells the host nothing.
    click (column (1, 60));
    EXPECT_EQ (host.stateChanges, 2);
    strip->mouseDoubleClick (test::mouseAt (*strip, column (1, 60)));
    EXPECT_EQ (host.stateChanges, 3);
    // The click and the double-click together add a single checkpoint.
    EXPECT_EQ (checkpoints(), 2);
}

TEST_F (Strips, RefreshFollowsTheEngineAndThePattern)
{
    makeStrip (1, 8);
    auto& repaints = test::RepaintCounter::installOn (*strip);
    // Refreshing twice after one change shows that the strip remembers what it has seen: a count
    // of 1 means the second refresh found nothing new.
    const auto repaintsAfter = [&] (auto change) {
        repaints.reset();
        change();
        strip->refresh();
        strip->refresh();
        return repaints.count();
    };

    EXPECT_EQ (repaintsAfter ([] {}), 0);
    EXPECT_EQ (repaintsAfter ([&] { processor.engine.currentStep = 3; }), 1);
    EXPECT_EQ (strip->getCurrentStep(), 3);
    EXPECT_EQ (repaintsAfter ([&] { processor.steps[7].pitch = 5; }), 1);
    EXPECT_EQ (repaintsAfter ([&] { processor.setSequence ("1:2:3:4"); }), 1);
    EXPECT_EQ (repaintsAfter ([&] { setPlain ("steps", 12); }), 1);
    EXPECT_EQ (strip->getStepCount(), 12);
    EXPECT_EQ (repaintsAfter ([&] { setPlain ("slices", 2); }), 1);
    EXPECT_EQ (repaintsAfter ([&] { setPlain ("slicing", 1); }), 1);
    EXPECT_EQ (repaintsAfter ([&] { processor.setCurrentSample (test::makeRenderedSound()); }), 1);

    // Held notes: 36 to 99 count, others do not.
    EXPECT_EQ (repaintsAfter ([&] { processor.engine.voiceDisplay[0].note = 30; }), 0);
    EXPECT_EQ (repaintsAfter ([&] { processor.engine.voiceDisplay[1].note = 100; }), 0);
    EXPECT_EQ (repaintsAfter ([&] { processor.engine.voiceDisplay[2].note = 40; }), 1);
    // Bit n stands for note 36 + n, so note 40 sets bit 4 and note 99 sets bit 63, the last one
    // that fits.
    EXPECT_EQ (strip->getHeldMask(), std::uint64_t (1) << 4);
    EXPECT_EQ (repaintsAfter ([&] { processor.engine.voiceDisplay[3].note = 99; }), 1);
    EXPECT_EQ (strip->getHeldMask(), (std::uint64_t (1) << 4) | (std::uint64_t (1) << 63));

    // Outside sequence mode the pattern is not compared.
    setPlain ("mode", 0);
    // This refresh takes up the mode change, whose repaint would otherwise be counted below.
    strip->refresh();
    EXPECT_EQ (repaintsAfter ([&] { processor.steps[0].level = 5; }), 0);
    EXPECT_EQ (strip->getHelpText(), "keys: click to play, or use your MIDI keyboard. C3 is home.");
    setPlain ("mode", 2);
    strip->refresh();
    EXPECT_EQ (strip->getHelpText(), "slices: one key each, from C3 up. Click to hear them.");
    EXPECT_EQ (strip->getTitle(), "Strip");
}

TEST_F (Strips, HeldNotesLightKeysAndSliceKeys)
{
    makeStrip (0);
    processor.engine.voiceDisplay[0].note = 62;
    // Note 97 falls within the held mask but lies above the top key, 96, so it must light nothing.
    processor.engine.voiceDisplay[1].note = 97; // no key
    strip->refresh();
    auto image = test::paintAlone (*strip);
    const auto lit = [&] (juce::Rectangle<float> r) {
        // The area starts 43 pixels down, below the black keys, which end at 38.4, so they cannot
        // hide part of a white key. The image is captured by reference, so the same lambda reads
        // the second painting later on.
        return test::pixelsNear (image, r.reduced (3.0f).withTrimmedTop (40.0f).toNearestInt(), ui::gold, 8);
    };
    EXPECT_GT (lit (strip->keyBounds (62)), 50);
    EXPECT_EQ (lit (strip->keyBounds (60)), 0);
    EXPECT_EQ (lit (strip->keyBounds (96)), 0);

    // In slice mode the note 62 plays slice 2 of 8, and 70 plays slice 2 again.
    setPlain ("mode", 2);
    // With eight slices the notes wrap round: 70 - 60 = 10, and 10 mod 8 = 2.
    processor.engine.voiceDisplay[1].note = 70;
    strip->refresh();
    image = test::paintAlone (*strip);
    EXPECT_GT (lit (strip->sliceKeyBounds (2)), 200);
    EXPECT_EQ (lit (strip->sliceKeyBounds (1)), 0);
    EXPECT_EQ (lit (strip->sliceKeyBounds (3)), 0);
}

TEST_F (Strips, SequenceDrawsTheCurrentStepAndRests)
{
    makeStrip (1, 8);
    // Only steps 0 and 1 are given; step 2 keeps its default and plays, which makes it the gold
    // bar to compare with.
    processor.setSequence ("0:0:100:100 -1:0:100:100");
    processor.engine.currentStep = 0;
    chooseLane (2);
    strip->refresh();
    const auto image = test::paintAlone (*strip);
    // Step 0 is the current one: its bar in the sparks colour; step 2 plays in gold; step 1 rests.
    const auto bar = [&] (int c, juce::Colour colour) {
        return test::pixelsNear (image, strip->columnBounds (c).reduced (6.0f).withTrimmedTop (25.0f).toNearestInt(),
                                 colour, 6);
    };
    EXPECT_GT (bar (0, scene.palette[8]), 100);
    // The current step's colour replaces the gold instead of being drawn over part of it.
    EXPECT_EQ (bar (0, ui::gold), 0);
    EXPECT_GT (bar (2, ui::gold), 100);
    EXPECT_EQ (bar (1, ui::gold), 0);
    const auto restDot = strip->columnBounds (1).getCentre().toInt();
    // The square holds 16 pixels and more than half must match, which leaves room for the dot's
    // soft or uncovered corners.
    EXPECT_GT (test::pixelsNear (image, juce::Rectangle<int> (4, 4).withCentre (restDot), scene.palette[11], 6), 8);
}
