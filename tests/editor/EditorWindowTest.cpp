/*
 * Checks the editor as a window: its state on first opening, scaling and size limits, keyboard
 * focus, timer, buttons, and what remains after it closes. The tests build real editors over a
 * processor and reach their inner parts through PelimorEditorProbe. Several destroy the editor in
 * mid-test and then look at the processor, which outlives it. Where a button's state depends on
 * the processor, a tick of the probe comes first so that the editor can take up the change.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/StatusTexts.h"
#include "support/AllocationProbe.h"
#include "support/MessageLoop.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace pelimor;

namespace
{
// The settings file is removed before the processor is built and again after it is destroyed, so a
// view stored by one test doesn't reach the next.
struct EditorWindow : ::testing::Test
{
    test::CleanSettings settings;
    PelimorProcessor processor;
};

// The content is scaled by a transform, and mat00 is its horizontal factor.
float contentScale (PelimorEditor& editor)
{
    return PelimorEditorProbe (editor).content().getTransform().mat00;
}
} // namespace

TEST_F (EditorWindow, FirstOpeningDefaults)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);
    EXPECT_EQ (editor.getWidth(), 1180);
    EXPECT_EQ (editor.getHeight(), 760);
    EXPECT_EQ (probe.content().getBounds(), juce::Rectangle<int> (0, 0, 1180, 760));
    EXPECT_FLOAT_EQ (contentScale (editor), 1.0f);
    EXPECT_TRUE (probe.simpleView());
    EXPECT_EQ (probe.viewPill().getText(), "more controls");
    EXPECT_EQ (&editor.getLookAndFeel(), &probe.content().getLookAndFeel());
    EXPECT_TRUE (editor.isTimerRunning());
    // 30 ticks a second make an interval of 1000 / 30 = 33.3 ms, cut to 33.
    EXPECT_EQ (editor.getTimerInterval(), 33);
    EXPECT_EQ (probe.timerHz(), 30);
    EXPECT_EQ (editor.getNumChildComponents() >= 1, true);
    // Child 0 is the rearmost one, so anything else the editor adds lies over the content.
    EXPECT_EQ (editor.getChildComponent (0), &probe.content());
    // The first update ran before the first paint.
    EXPECT_EQ (probe.presetChip().getCaption(), "preset");
    EXPECT_EQ (probe.soundChip().getValue(), "none");
    EXPECT_EQ (probe.statusText(), defaultHint (true));
}

TEST_F (EditorWindow, OnlyTheStandaloneProgramTakesTheKeyboard)
{
    PelimorEditor editor (processor);
    EXPECT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_FALSE (PelimorEditorProbe (editor).keyboardEnabled());
    EXPECT_FALSE (editor.getWantsKeyboardFocus());
}

// Doesn't use the fixture, because the wrapper type must be set before the processor is
// constructed and the fixture's processor would already exist. The inner blocks destroy each
// editor and processor before the next type is set.
TEST (EditorKeyboard, StandaloneProgramTakesTheKeyboard)
{
    test::CleanSettings settings;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    {
        PelimorProcessor standalone;
        PelimorEditor editor (standalone);
        EXPECT_TRUE (PelimorEditorProbe (editor).keyboardEnabled());
        EXPECT_TRUE (editor.getWantsKeyboardFocus());
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    {
        PelimorProcessor plugin;
        PelimorEditor editor (plugin);
        EXPECT_FALSE (PelimorEditorProbe (editor).keyboardEnabled());
        EXPECT_FALSE (editor.getWantsKeyboardFocus());
    }
    // The setting outlasts this test, so it is put back for processors that later tests create.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
}

// Only the exact text "full" opens the full view; other spellings, unknown words and an empty
// value fall back to the simple one. The setting is stored before each editor is built, since that
// is when the view is chosen.
TEST_F (EditorWindow, ViewSettingChoosesTheView)
{
    const struct { const char* stored; bool simple; } cases[] = {
        { "full", false }, { "simple", true }, { "", true }, { "Full", true }, { "wide", true },
    };
    for (const auto& c : cases)
    {
        setSetting ("view", c.stored);
        PelimorEditor editor (processor);
        PelimorEditorProbe probe (editor);
        EXPECT_EQ (probe.simpleView(), c.simple) << c.stored;
        EXPECT_EQ (probe.viewPill().getText(), c.simple ? "more controls" : "fewer controls") << c.stored;
    }
}

// The content keeps its own width of 1180 at each size and only its transform changes: 708 / 1180
// = 0.6 and 1770 / 1180 = 1.5. Layout code inside it can therefore work in design units.
TEST_F (EditorWindow, DesignSpaceScalesWithTheWidth)
{
    PelimorEditor editor (processor);
    const struct { int w, h; float scale; } cases[] = {
        { 708, 456, 0.6f }, { 2360, 1520, 2.0f }, { 1770, 1140, 1.5f }, { 1180, 760, 1.0f },
    };
    for (const auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        EXPECT_FLOAT_EQ (contentScale (editor), c.scale) << c.w;
        EXPECT_EQ (PelimorEditorProbe (editor).content().getBounds().getWidth(), 1180);
        // The scaled design space covers the window (to a rounding of its last row).
        const auto shown = PelimorEditorProbe (editor).content().getBoundsInParent();
        EXPECT_EQ (shown.getTopLeft(), juce::Point<int> (0, 0)) << c.w;
        EXPECT_EQ (shown.getWidth(), c.w);
        EXPECT_NEAR (shown.getHeight(), c.h, 1) << c.w;
    }
}

TEST_F (EditorWindow, HostResizingKeepsAspectAndLimits)
{
    PelimorEditor editor (processor);
    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1180.0 / 760.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 708);
    EXPECT_EQ (constrainer->getMinimumHeight(), 456);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2360);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1520);

    const struct { int w, h; } asks[] = { { 3000, 3000 }, { 400, 200 }, { 1500, 760 }, { 900, 900 } };
    for (const auto& a : asks)
    {
        // Goes through the constrainer, as a resize by the host would. The requests are too large,
        // too small, or of the wrong shape.
        editor.setBoundsConstrained ({ 0, 0, a.w, a.h });
        EXPECT_GE (editor.getWidth(), 708) << a.w;
        EXPECT_LE (editor.getWidth(), 2360) << a.w;
        // Whole pixels can't hold the ratio exactly: at a width of 708, one pixel of height shifts
        // it by about 0.0034, well within the 0.01 allowed.
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1180.0 / 760.0, 0.01) << a.w << " x " << a.h;
        EXPECT_NEAR (contentScale (editor), editor.getWidth() / 1180.0f, 1.0e-6f);
    }
}

TEST_F (EditorWindow, CreateEditorGivesTheInstrumentsWindow)
{
    // The caller owns the editor. The processor just keeps track of it, and must forget it once it
    // is destroyed.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<PelimorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (processor.getActiveEditor(), editor.get());
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST_F (EditorWindow, ManyEditorsOverOneProcessorLeaveNothingBehind)
{
    processor.setCurrentSample (test::makeUserSound ("Cello", 58.0f, 0.0f));
    // A whole life of an editor: built, ticked twice, painted once and destroyed on return.
    const auto cycle = [this] {
        auto editor = std::make_unique<PelimorEditor> (processor);
        PelimorEditorProbe probe (*editor);
        probe.tick();
        probe.tick();
        (void) test::renderComponent (*editor);
    };

    // The first editors build the process's caches (palette stops, typeface, noise, glyphs); the
    // glyph cache grows in steps until the text drawn each time (the tour's too) fits in it.
    for (int i = 0; i < 12; ++i)
        cycle();

    constexpr int cycles = 40;
    int64_t allocations = 0, frees = 0;
    {
        // Starts counting after the warm-up above, so blocks that the caches keep for good aren't
        // taken for leaks.
        test::AllocationProbe probe;
        for (int i = 0; i < cycles; ++i)
            cycle();
        allocations = probe.allocations();
        frees = probe.frees();
    }
    // Proves that the probe counts at all; with both counters stuck at zero the balance below
    // would pass.
    EXPECT_GT (allocations, cycles);
    // One block kept per editor would leave 40 behind; the framework's shared caches (typefaces,
    // glyphs, posted messages) may move a few blocks between threads or across the window.
    EXPECT_LE (std::abs (allocations - frees), cycles / 4) << allocations << " allocations, " << frees << " frees";
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST_F (EditorWindow, TimerRunsWhileOpenAndStopsWithTheEditor)
{
    auto editor = std::make_unique<PelimorEditor> (processor);
    PelimorEditorProbe probe (*editor);
    double ticks = 0;
    // Replaces the clock with a counter, so each reading of the time leaves a trace. In 300 ms
    // about nine ticks fit, and asking for three leaves room for a slow machine.
    probe.setClock ([&ticks] { return ++ticks; });
    test::runMessageLoop (300);
    EXPECT_GE (ticks, 3.0);

    // No tick after the editor is gone: a timer left behind would read the clock again.
    editor.reset();
    const double ticksAtClose = ticks;
    test::runMessageLoop (200);
    EXPECT_EQ (ticks, ticksAtClose);
}

// Notes 60 and 62 are entered as held by computer keys, while 67 sounds without such an entry.
// Closing must end the first two and leave 67 alone, which a plain release of all notes would not
// do.
TEST_F (EditorWindow, ClosingEndsHeldComputerKeyboardNotes)
{
    auto editor = std::make_unique<PelimorEditor> (processor);
    auto& held = PelimorEditorProbe (*editor).heldKeys();
    held['A'] = 60;
    held['S'] = 62;
    processor.keyboardState.noteOn (1, 60, 0.8f);
    processor.keyboardState.noteOn (1, 62, 0.8f);
    processor.keyboardState.noteOn (1, 67, 0.8f);
    editor.reset();
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 62));
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 67));
}

TEST_F (EditorWindow, ButtonsThatNeedNoOtherWindowAct)
{
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);

    // The view pill switches the view both ways.
    probe.viewPill().onClick();
    EXPECT_FALSE (probe.simpleView());
    probe.viewPill().onClick();
    EXPECT_TRUE (probe.simpleView());

    // The dice and the shuffle first take a checkpoint; undo and redo move along the history.
    const auto before = processor.undoStack.size();
    probe.diceButton().onClick();
    EXPECT_EQ (processor.undoStack.size(), before + 1);
    auto* spray = processor.apvts.getParameter ("spray");
    // Moves the value by at least 0.3 wherever the dice left it, so the current state surely
    // differs from the checkpoint that undo returns to.
    spray->setValueNotifyingHost (spray->getValue() > 0.5f ? 0.2f : 0.8f);
    // The button learns of the new history on a tick, so its state can't be read straight after
    // the click.
    probe.tick();
    EXPECT_TRUE (probe.undoButton().isActive());
    probe.undoButton().onClick();
    EXPECT_EQ (processor.redoStack.size(), 1u);
    probe.tick();
    EXPECT_TRUE (probe.redoButton().isActive());
    probe.redoButton().onClick();
    EXPECT_TRUE (processor.redoStack.empty());

    // The shuffle (shown in sequence mode) takes a checkpoint of the old pattern, then a new one.
    auto* mode = processor.apvts.getParameter ("mode");
    mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
    probe.tick();
    ASSERT_TRUE (probe.shuffleButton().isVisible());
    const auto pattern = processor.getSequence();
    const auto checkpoints = processor.undoStack.size();
    // This button is driven by a mouse release inside it, not by calling onClick as for the
    // others.
    probe.shuffleButton().mouseUp (test::mouseAt (probe.shuffleButton(), { 14.0f, 14.0f }));
    EXPECT_EQ (processor.undoStack.size(), checkpoints + 1);
    // The checkpoint has to hold the old pattern. Taken after the shuffle it would hold the new
    // one, and the undo below would bring nothing back.
    EXPECT_EQ (processor.undoStack.back().sequence, pattern);
    EXPECT_NE (processor.getSequence(), pattern);
    probe.undoButton().onClick();
    EXPECT_EQ (processor.getSequence(), pattern);
}
