/*
 * Checks what the editor does on each timer tick. The FrameRules tests cover the plain functions
 * for frame rate and frame time. The FrameUpdate tests replace the editor's clock with a counter
 * that moves only in tick(), so animation and message lifetimes come out the same in each run.
 * They change the processor or the probe, tick, and then read the chips, buttons, status text or
 * rendered pixels. Changes show up only after a tick, because the editor picks them up by
 * comparing the processor's state with what it last showed.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/FrameUpdate.h"
#include "editor/StatusTexts.h"
#include "ui/Palette.h"
#include "../ui/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace pelimor;

TEST (FrameRules, BusyWhileAnythingMoves)
{
    // Starts from an idle Activity and changes one thing, so each busy row has a single cause.
    const auto with = [] (auto change) { Activity a; change (a); return a; };
    // The limit for the reveal is exclusive: 2.49 still keeps the editor busy, 2.5 no longer does.
    // The untouched Activity counts as idle.
    const struct { Activity activity; bool busy; } cases[] = {
        { Activity {}, false },
        { with ([] (Activity& a) { a.activeVoices = 1; }), true },
        { with ([] (Activity& a) { a.particlesLive = true; }), true },
        { with ([] (Activity& a) { a.reveal = 2.49f; }), true },
        { with ([] (Activity& a) { a.reveal = 2.5f; }), false },
        { with ([] (Activity& a) { a.reveal = 0.0f; }), true },
        { with ([] (Activity& a) { a.ringDragging = true; }), true },
        { with ([] (Activity& a) { a.mouseInside = true; }), true },
    };
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ (isBusy (c.activity), c.busy) << "case " << i++;

    EXPECT_EQ (frameRateFor (true), 30);
    EXPECT_EQ (frameRateFor (false), 15);
    // Intervals are whole milliseconds, rounded down: 1000 / 30 gives 33 and 1000 / 15 gives 66.
    EXPECT_EQ (timerIntervalFor (30), 33);
    EXPECT_EQ (timerIntervalFor (15), 66);
}

TEST (FrameRules, FrameTimeIsHeldBetweenLimits)
{
    // The result is the difference in seconds, held between 0.005 and 0.1. From 1000 to 1033 it is
    // 0.033, a pause of 8 s gives 0.1, and a clock that runs back by 10 ms gives 0.005 and never a
    // negative step.
    const struct { double last, now; float dt; } cases[] = {
        { 0.0, 123456.0, 0.1f },  // the first tick after opening
        { 1000.0, 1033.0, 0.033f }, { 1000.0, 1066.0, 0.066f }, { 1000.0, 1001.0, 0.005f },
        { 1000.0, 1000.0, 0.005f }, { 1000.0, 9000.0, 0.1f },   { 1000.0, 990.0, 0.005f },
        { 1000.0, 1100.0, 0.1f },   { 1000.0, 1099.0, 0.099f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (frameTime (c.last, c.now), c.dt, 1.0e-6f) << c.last << " -> " << c.now;
}

namespace
{
// Holds an editor under a clock set by hand. The order of the members matters: settings and the
// seen tour come before the editor, which reads them when it is built, and the probe comes after
// the editor it refers to.
struct FrameUpdate : ::testing::Test
{
    test::CleanSettings settings;
    // With the tour marked as seen, its overlay does not cover the editor in the rendered images.
    test::TourSeen tourSeen;
    PelimorProcessor processor;
    std::unique_ptr<PelimorEditor> editor = std::make_unique<PelimorEditor> (processor);
    PelimorEditorProbe probe { *editor };
    double now = 50000.0;

    // From here on the editor's ticks read the counter and not the real time.
    void SetUp() override { probe.setClock ([this] { return now; }); }

    void tick (int frames = 1, double stepMs = 1000.0 / 30.0)
    {
        for (int i = 0; i < frames; ++i)
        {
            // The clock moves before the tick, so after tick() the editor's last tick time equals
            // now.
            now += stepMs;
            probe.tick();
        }
    }

    void setPlain (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        // Parameters take normalised values from 0 to 1, so a plain value such as mode 2 has to be
        // converted first.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::Image statusBand()
    {
        // The status line is the lowest 32 pixels of the 760 pixel high editor: 728 + 32 = 760.
        return test::renderComponent (*editor).getClippedImage ({ 0, 728, 1180, 32 });
    }
};
} // namespace

TEST_F (FrameUpdate, RateFollowsWhatMoves)
{
    // A new editor's galaxy lights up first: busy until its reveal passes 2.5.
    tick();
    EXPECT_DOUBLE_EQ (probe.lastTickMs(), now);
    EXPECT_EQ (probe.timerHz(), 30);
    // The first tick counts as 0.1 s because there was none before it. With 50 more at 1/30 s that
    // makes about 1.77 s, enough for the reveal to pass its limit.
    tick (50);
    EXPECT_EQ (probe.timerHz(), 15);
    EXPECT_EQ (editor->getTimerInterval(), 66);

    // A note number of 0 or more marks a voice as sounding and -1 marks it as free. The test
    // writes these directly, with no audio running.
    processor.engine.voiceDisplay[0].note = 60;
    processor.engine.voiceDisplay[1].note = 67;
    tick();
    EXPECT_EQ (probe.timerHz(), 30);
    EXPECT_EQ (editor->getTimerInterval(), 33);

    processor.engine.voiceDisplay[0].note = -1;
    processor.engine.voiceDisplay[1].note = -1;
    tick();
    EXPECT_EQ (editor->getTimerInterval(), 66);
}

TEST_F (FrameUpdate, MessageLivesFor180Frames)
{
    const struct { bool isError; juce::Colour colour; } cases[] = { { true, ui::pink }, { false, ui::gold } };
    for (const auto& c : cases)
    {
        probe.showMessage ("Saved Night Garden.", c.isError);
        tick();
        EXPECT_EQ (probe.statusText(), "Saved Night Garden.");
        // The counted area ends at x = 1000, left of the grain count, so just the message's own
        // pixels are measured.
        EXPECT_GT (test::countPixelsNear (statusBand(), { 0, 0, 1000, 32 }, c.colour, 40), 30);

        // The life starts at 180 and each tick takes one. One tick above and 178 here leave 1, and
        // the message is still shown on that last frame.
        tick (178);
        EXPECT_EQ (probe.messageLife(), 1);
        EXPECT_EQ (probe.statusText(), "Saved Night Garden.");

        tick();
        EXPECT_EQ (probe.messageLife(), 0);
        EXPECT_EQ (probe.statusText(), defaultHint (true));
        const auto band = statusBand();
        EXPECT_EQ (test::countPixelsNear (band, { 0, 0, 1000, 32 }, c.colour, 40), 0);
        // The hint that comes back is drawn in the dim text colour, so the band must hold that and
        // nothing of the message's colour.
        EXPECT_GT (test::countPixelsNear (band, { 0, 0, 1000, 32 }, juce::Colour (0xFF868DA3), 30), 30);
    }

    // A new message replaces the one shown at once.
    probe.showMessage ("first", false);
    tick (10);
    probe.showMessage ("second", true);
    tick();
    EXPECT_EQ (probe.statusText(), "second");
    // The second message starts again at 180 and has lost one tick. It does not inherit the 170
    // left from the first.
    EXPECT_EQ (probe.messageLife(), 179);
    EXPECT_TRUE (probe.messageIsError());
}

TEST_F (FrameUpdate, ProcessorErrorsShowInPink)
{
    processor.loadFile (juce::File ("/nowhere/missing-take.wav"));
    // The load fails on another thread, and the error can be shown only once it is over.
    ASSERT_TRUE (test::waitForLoad (processor));
    tick();
    EXPECT_EQ (probe.statusText(), "Can't read missing-take.wav");
    EXPECT_TRUE (probe.messageIsError());
    // The tick took the error out of the processor, so asking again gives an empty text. Otherwise
    // the same error would return on the next frame.
    EXPECT_EQ (processor.takeStatusMessage(), "");
}

TEST_F (FrameUpdate, ChipsFollowThePresetAndTheSound)
{
    processor.setPresetName ("Night Garden");
    tick();
    EXPECT_EQ (probe.presetChip().getCaption(), "preset");
    EXPECT_EQ (probe.presetChip().getValue(), "Night Garden");
    EXPECT_EQ (probe.soundChip().getCaption(), "sound");
    EXPECT_EQ (probe.soundChip().getValue(), "none");

    setPlain ("intune", 1.0f);
    // Note 58 is written A#2, in the naming where 60 is C3.
    processor.setCurrentSample (test::makeUserSound ("Cello", 58.0f, 0.05f));
    tick();
    EXPECT_EQ (probe.soundChip().getCaption(), "your sound, tuned from A#2");
    EXPECT_EQ (probe.soundChip().getValue(), "Cello");

    // Same name and note, but the third argument drops from 0.05 to 0.03, which is too little for
    // the caption to mention tuning.
    processor.setCurrentSample (test::makeUserSound ("Cello", 58.0f, 0.03f));
    tick();
    EXPECT_EQ (probe.soundChip().getCaption(), "your sound");

    // Set by hand to hold the loading state still. The waiting text then replaces the name of a
    // sound that is still current.
    processor.loading = true;
    tick();
    EXPECT_EQ (probe.soundChip().getValue(), "one moment...");
    processor.loading = false;
}

TEST_F (FrameUpdate, UndoAndRedoButtonsFollowTheStacks)
{
    tick();
    EXPECT_FALSE (probe.undoButton().isActive());
    EXPECT_FALSE (probe.redoButton().isActive());
    // The stack is filled directly. The button follows it at the next tick, without any notice
    // from the processor.
    processor.undoStack.push_back (processor.makeSnapshot());
    tick();
    EXPECT_TRUE (probe.undoButton().isActive());
    EXPECT_FALSE (probe.redoButton().isActive());
    processor.redoStack.push_back (processor.makeSnapshot());
    // With undo empty and redo filled, the two buttons can't be reading the same stack.
    processor.undoStack.clear();
    tick();
    EXPECT_FALSE (probe.undoButton().isActive());
    EXPECT_TRUE (probe.redoButton().isActive());
}

TEST_F (FrameUpdate, ShuffleShowsInSequenceModeOnly)
{
    auto& content = probe.content();
    auto& repaints = test::RepaintCounter::installOn (content);
    // Mode 1 is the sequence, 2 the slices and 0 plain playing. Each row differs from the one
    // before, so a repaint of the band is due every time.
    const struct { float mode; bool shown; } cases[] = { { 1.0f, true }, { 2.0f, false }, { 1.0f, true }, { 0.0f, false } };
    for (const auto& c : cases)
    {
        setPlain ("mode", c.mode);
        // Cleared after the parameter change, so the repaints that are counted come from the tick.
        repaints.reset();
        tick();
        EXPECT_EQ (probe.shuffleButton().isVisible(), c.shown) << c.mode;
        EXPECT_EQ (probe.shownMode(), (int) c.mode);
        // Looks for exactly this rectangle among the repaints, as other parts may repaint in the
        // same tick.
        const bool bandRepainted = std::find (repaints.areas.begin(), repaints.areas.end(),
                                              juce::Rectangle<int> (0, 520, 1180, 28)) != repaints.areas.end();
        EXPECT_TRUE (bandRepainted) << c.mode;
    }
}

TEST_F (FrameUpdate, BandsRepaintOnlyOnChange)
{
    tick (60); // the galaxy's haze and reveal settle
    auto& repaints = test::RepaintCounter::installOn (probe.content());
    const juce::Rectangle<int> status (0, 728, 1180, 32), grains (1020, 728, 160, 32);
    const auto count = [&repaints] (juce::Rectangle<int> area) {
        // Counts exact matches only, so a repaint of a larger area that covers the band does not
        // count as one.
        return (int) std::count (repaints.areas.begin(), repaints.areas.end(), area);
    };

    // The galaxy repaints its own area every frame; nothing else repaints without a change.
    tick (5);
    EXPECT_EQ (repaints.count() - count (probe.galaxy().getBounds()), 0);

    probe.showMessage ("hello", false);
    tick (3);
    // Three ticks with the same text give a single repaint. The message's life counts down
    // meanwhile, but nothing visible changes.
    EXPECT_EQ (count (status), 1);

    processor.engine.activeGrainCount = 1;
    tick (3);
    // The count is repainted at the change from 0 to 1 and not on the two ticks after it. The
    // later checks add up: 2 after the change to 7, and 3 after the return to 0.
    EXPECT_EQ (count (grains), 1);
    EXPECT_EQ (probe.shownGrainCount(), 1);
    processor.engine.activeGrainCount = 7;
    tick();
    EXPECT_EQ (count (grains), 2);
    processor.engine.activeGrainCount = 0;
    tick();
    EXPECT_EQ (count (grains), 3);
}

TEST_F (FrameUpdate, GrainCountAtTheRightEnd)
{
    // Left of the window's resize corner.
    const auto countArea = juce::Rectangle<int> (1020, 0, 140, 32);
    const auto dimText = juce::Colour (0xFF868DA3);
    const auto lit = [&] { return test::countPixelsNear (statusBand(), countArea, dimText, 60); };
    tick();
    const int none = lit();
    processor.engine.activeGrainCount = 1;
    tick();
    const int one = lit();
    processor.engine.activeGrainCount = 388;
    tick();
    const int many = lit();
    // With no grains nothing is drawn, not even a zero.
    EXPECT_EQ (none, 0);
    EXPECT_GT (one, 20);
    // Three digits cover more pixels than one, so the number itself must have changed.
    EXPECT_GT (many, one);
}

namespace
{
// One situation in which the sound changes, with the result expected. Positions are in percent
// while start is a fraction of the sound, so a start of 0.3 corresponds to a position of 30.
struct AnnouncementCase
{
    const char* label;
    bool pending;
    bool userSound;
    float mode;
    float positionPercent;
    float start;
    bool announced;
    float positionAfter; // percent
};
} // namespace

TEST_F (FrameUpdate, AnnouncesOnlyTheUsersOwnNewSound)
{
    // In play mode the position is raised to the start but never lowered: from 0 it goes to 30,
    // while 50 stays. In the other modes it is left alone.
    const AnnouncementCase cases[] = {
        { "play mode raises position", true, true, 0.0f, 0.0f, 0.3f, true, 30.0f },
        { "position already past start", true, true, 0.0f, 50.0f, 0.3f, true, 50.0f },
        { "sequence mode keeps position", true, true, 1.0f, 0.0f, 0.3f, true, 0.0f },
        { "slice mode keeps position", true, true, 2.0f, 0.0f, 0.3f, true, 0.0f },
        { "no request, no notice", false, true, 0.0f, 0.0f, 0.3f, false, 0.0f },
        { "built-in sound", true, false, 0.0f, 0.0f, 0.3f, false, 0.0f },
    };
    int serial = 0;
    for (const auto& c : cases)
    {
        setPlain ("mode", c.mode);
        setPlain ("position", c.positionPercent);
        tick();
        probe.showMessage ("", false);
        // Uses up the whole life of the empty message, so an announcement from the row before
        // can't be taken for one from this row.
        tick (180);

        // The running number gives each row its own text, and a new object is needed anyway for
        // the editor to see a change of sound.
        auto sound = test::makeUserSound ("Take " + juce::String (++serial), 60.0f, 0.0f, c.start);
        // A factory index marks the sound as built in. Such a sound is not announced even when a
        // request is pending.
        if (! c.userSound)
            sound->factoryIndex = 2;
        // The request has to stand before the tick that sees the new sound, since that tick
        // decides whether to announce it.
        probe.setSoundPending (c.pending);
        processor.setCurrentSample (sound);
        tick();

        EXPECT_EQ (probe.lastSound(), sound) << c.label;
        if (c.announced)
        {
            EXPECT_EQ (probe.statusText(), sound->name + " is loaded. Try the presets: they all play it.") << c.label;
            EXPECT_FALSE (probe.messageIsError()) << c.label;
        }
        else
        {
            EXPECT_EQ (probe.statusText(), defaultHint (true)) << c.label;
        }
        EXPECT_NEAR (processor.apvts.getRawParameterValue ("position")->load(), c.positionAfter, 0.01f) << c.label;

        // The request is used up by the change of sound, whatever it brought.
        processor.setCurrentSample (test::makeUserSound ("Later", 60.0f, 0.0f));
        tick();
        EXPECT_NE (probe.statusText(), juce::String ("Later is loaded. Try the presets: they all play it.")) << c.label;
    }
}

TEST_F (FrameUpdate, KeepSoundOffDropsThePresetHint)
{
    processor.keepSound = false;
    probe.setSoundPending (true);
    // A note of -1 stands for a sound without one clear pitch, which selects the other wording.
    // With keepSound off, presets may bring their own sound, so the sentence about them is left
    // out.
    processor.setCurrentSample (test::makeUserSound ("Rain", -1.0f, 0.0f));
    tick();
    EXPECT_EQ (probe.statusText(), "Rain: not a single note, so it plays as it is.");
}

TEST_F (FrameUpdate, NoSoundOnEitherSideIsNoChangeOfSound)
{
    ASSERT_EQ (processor.getCurrentSample(), nullptr);
    ASSERT_EQ (probe.lastSound(), nullptr);

    // A request made while no sound is there waits for the sound it asked for.
    probe.setSoundPending (true);
    // None before and none now is not a change, so the request has to survive these ticks unused.
    tick (3);
    EXPECT_EQ (probe.statusText(), defaultHint (true));

    processor.setCurrentSample (test::makeUserSound ("Harmonium", 53.0f, 0.0f));
    tick();
    EXPECT_EQ (probe.statusText(), "Harmonium is loaded. Try the presets: they all play it.");

    // Losing the sound is a change but nothing to announce, and nothing is read from it.
    probe.showMessage ("", false);
    tick (180);
    probe.setSoundPending (true);
    processor.setCurrentSample (nullptr);
    tick();
    // The editor has to remember the missing sound as well, or the next one could not be told
    // apart from the one that was lost.
    EXPECT_EQ (probe.lastSound(), nullptr);
    EXPECT_EQ (probe.statusText(), defaultHint (true));
    EXPECT_EQ (probe.soundChip().getValue(), "none");
}
