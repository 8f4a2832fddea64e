/*
 * Tests playing and controlling the instrument from the computer keyboard, from the plain mapping
 * functions up to sounding voices. In the editor two paths are kept apart: keyPressed handles
 * shortcuts and octave steps, while keyStateChanged compares the letters held with the notes
 * sounding and starts or ends notes. The fixture replaces the real keyboard with FakeKeys and
 * reads the outcome from the processor's keyboardState. Letters play notes only in a processor
 * made for the standalone wrapper, so the wrapper type is set just before construction and reset
 * right after.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/Commands.h"
#include "support/AudioFixtures.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace pelimor;

namespace
{
// Stands in for the physical keyboard: the letters held and whether Ctrl is.
struct FakeKeys
{
    std::set<juce::juce_wchar> down;
    bool ctrl = false;

    KeyQuery query()
    {
        // Both lambdas capture this, so the editor sees later changes to down and ctrl at once.
        // The FakeKeys object must therefore stay in place for as long as the query is used.
        return { [this] (juce::juce_wchar c) { return down.count (c) > 0; }, [this] { return ctrl; } };
    }
};

juce::KeyPress key (int code, juce::ModifierKeys modifiers = {})
{
    // The text character is 0, so the code under test has just the key code and the modifiers to
    // go by.
    return juce::KeyPress (code, modifiers, 0);
}

const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys ctrlShift (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);

// A processor made by the standalone wrapper, with an editor whose keys are fake.
struct StandaloneKeyboard : ::testing::Test
{
    StandaloneKeyboard()
    {
        // The AudioProcessor constructor picks this type up, so it must be set before the
        // processor is made.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<PelimorProcessor>();
        // Reset so that processors made later, in other tests too, do not count as standalone.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor = std::make_unique<PelimorEditor> (*processor);
        PelimorEditorProbe (*editor).setKeyQuery (keys.query());
    }

    ~StandaloneKeyboard() override
    {
        // The editor refers to the processor and has to go first. A test may have closed the
        // editor already; resetting an empty pointer does nothing.
        editor.reset();
        processor.reset();
    }

    // Presses or releases letters, then lets the editor look at the keyboard.
    bool press (juce::juce_wchar c)
    {
        keys.down.insert (c);
        // The fake state changes before this call because the editor asks for the held letters
        // during it. The result is the editor's own report of whether it used the change.
        return editor->keyStateChanged (true);
    }
    bool release (juce::juce_wchar c)
    {
        keys.down.erase (c);
        return editor->keyStateChanged (false);
    }

    // MIDI channels count from 1 in JUCE, so 1 is the first channel.
    bool noteOn (int note) const { return processor->keyboardState.isNoteOn (1, note); }

    // Notes 0..127 sounding on channel 1.
    std::set<int> soundingNotes() const
    {
        std::set<int> notes;
        for (int n = 0; n < 128; ++n)
            if (noteOn (n))
                notes.insert (n);
        return notes;
    }

    // Members are built in this order and destroyed in reverse: the settings are in place before
    // the processor exists, and keys outlives the editor whose query points into it.
    test::CleanSettings settings;
    FakeKeys keys;
    std::unique_ptr<PelimorProcessor> processor;
    std::unique_ptr<PelimorEditor> editor;
};
} // namespace

TEST (ComputerKeyboard, KeyMapPlaysSixteenSemitones)
{
    // A letter's position is its distance in semitones from the octave's C: 'a' is 0, 'w' 1, 'k'
    // 12 and 'p' 15.
    EXPECT_EQ (keyMap(), "awsedftgyhujkolp");
    const char* letters = "awsedftgyhujkolp";
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (keyMapIndex (letters[i]), i) << letters[i];
        EXPECT_EQ (keyMapIndex (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) letters[i])), i) << letters[i];
    }
    // These must all miss: letters outside the map, a digit, punctuation, special keys, and the
    // values 0 and -1. A search that counted the string's terminator would wrongly find 0 at
    // position 16.
    for (int code : { (int) 'b', (int) 'Z', (int) 'x', (int) '1', (int) ';', juce::KeyPress::F1Key,
                      juce::KeyPress::spaceKey, juce::KeyPress::leftKey, 0, -1 })
        EXPECT_EQ (keyMapIndex (code), -1) << code;
}

TEST (ComputerKeyboard, NotesByOctaveAndKey)
{
    // The note is 60 + 12 * octave + key index. Octave -3 with 'p' gives 60 - 36 + 15 = 39, and
    // octave 3 with 'p' gives 111, so the whole range of 24 to 111 stays within MIDI's 0 to 127.
    const struct { int octave; char letter; int note; } cases[] = {
        { 0, 'a', 60 }, { 0, 'w', 61 }, { 0, 'j', 71 }, { 0, 'k', 72 }, { 0, 'p', 75 },
        { 1, 'a', 72 }, { -3, 'p', 39 }, { -3, 'a', 24 }, { 3, 'p', 111 }, { 2, 'o', 97 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (computerKeyNote (c.octave, keyMapIndex (c.letter)), c.note) << c.octave << " " << c.letter;
}

TEST (ComputerKeyboard, ShortcutsCompareLettersWithoutCase)
{
    // Case is ignored, so Shift has to be read from the modifiers: Ctrl+Z undoes and Ctrl+Shift+Z
    // redoes, whichever case the code arrives in. Without Ctrl there is no shortcut, which leaves
    // plain Z free for the octave.
    const struct { juce::KeyPress key; Shortcut expected; } cases[] = {
        { key ('o', ctrl), Shortcut::openFile },   { key ('O', ctrl), Shortcut::openFile },
        { key ('s', ctrl), Shortcut::savePreset }, { key (83, ctrl), Shortcut::savePreset },
        { key ('y', ctrl), Shortcut::redo },       { key ('Y', ctrl), Shortcut::redo },
        { key ('z', ctrl), Shortcut::undo },       { key ('Z', ctrl), Shortcut::undo },
        { key ('Z', ctrlShift), Shortcut::redo },  { key ('z', ctrlShift), Shortcut::redo },
        { key ('b', ctrl), Shortcut::none },       { key ('a', ctrl), Shortcut::none },
        { key ('o'), Shortcut::none },             { key ('z'), Shortcut::none },
        { key ('s', alt), Shortcut::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (shortcutFor (c.key), c.expected) << c.key.getTextDescription();
}

TEST (ComputerKeyboard, OctaveKeysAndLimits)
{
    // Ctrl+Z must give 0, or an undo would also move the octave. Shift and Alt make no difference.
    const struct { juce::KeyPress key; int step; } steps[] = {
        { key ('z'), -1 }, { key ('Z'), -1 }, { key ('x'), 1 }, { key ('X', shift), 1 }, { key ('z', alt), -1 },
        { key ('z', ctrl), 0 }, { key ('c'), 0 }, { key ('a'), 0 },
    };
    for (const auto& s : steps)
        EXPECT_EQ (octaveStepFor (s.key), s.step) << s.key.getTextDescription();

    // Octaves are held within -3 to 3: a step up from 3 stays at 3, and one down from -3 stays at
    // -3.
    const struct { int octave, step, result; } shifts[] = {
        { 0, 1, 1 }, { 0, -1, -1 }, { 3, 1, 3 }, { -3, -1, -3 }, { 2, 1, 3 }, { -2, -1, -3 },
    };
    for (const auto& s : shifts)
        EXPECT_EQ (shiftedOctave (s.octave, s.step), s.result);

    // The message names the note that 'a' plays, with note 60 called C3. Octave -3 starts at note
    // 24, hence C0.
    EXPECT_EQ (octaveMessage (-3), "Computer keyboard from C0.");
    EXPECT_EQ (octaveMessage (0), "Computer keyboard from C3.");
    EXPECT_EQ (octaveMessage (3), "Computer keyboard from C6.");
}

TEST_F (StandaloneKeyboard, KeyPressedConsumesNoteAndOctaveKeysOnly)
{
    // True tells JUCE that the key was used, so it is not offered to parent components. With Ctrl
    // held, even a note letter is left unused.
    const struct { juce::KeyPress key; bool used; } cases[] = {
        { key ('a'), true }, { key ('A', shift), true }, { key ('p'), true }, { key ('k'), true },
        { key ('b'), false }, { key ('1'), false }, { key (juce::KeyPress::F5Key), false },
        { key (juce::KeyPress::returnKey), false }, { key ('q'), false },
        { key ('b', ctrl), false }, { key ('a', ctrl), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor->keyPressed (c.key), c.used) << c.key.getTextDescription();
    // Pressing alone starts nothing; the key state does.
    EXPECT_TRUE (soundingNotes().empty());
}

TEST_F (StandaloneKeyboard, OctaveMessageShowsEvenAtTheLimit)
{
    PelimorEditorProbe probe (*editor);
    // The third press reaches -3. The last two change nothing, but still count as used and still
    // show the message.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (editor->keyPressed (key ('z')));
    EXPECT_EQ (probe.octave(), -3);
    EXPECT_EQ (probe.message(), "Computer keyboard from C0.");
    EXPECT_FALSE (probe.messageIsError());
    EXPECT_EQ (probe.messageLife(), 180);

    // Six steps lead from -3 to 3, and the seventh meets the upper limit.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE (editor->keyPressed (key ('X', shift)));
    EXPECT_EQ (probe.octave(), 3);
    EXPECT_EQ (probe.message(), "Computer keyboard from C6.");
}

TEST_F (StandaloneKeyboard, LettersPlayAtTheOctave)
{
    // One octave up, so 'A' plays 60 + 12 = 72.
    editor->keyPressed (key ('x'));
    EXPECT_TRUE (press ('A'));
    EXPECT_EQ (soundingNotes(), (std::set<int> { 72 }));
    EXPECT_TRUE (release ('A'));
    EXPECT_TRUE (soundingNotes().empty());

    // Four steps down from octave 1 end at -3, where 'P' plays 24 + 15 = 39.
    for (int i = 0; i < 4; ++i)
        editor->keyPressed (key ('z'));
    EXPECT_TRUE (press ('P'));
    EXPECT_EQ (soundingNotes(), (std::set<int> { 39 }));
    // Nothing changed, nothing reported.
    EXPECT_FALSE (editor->keyStateChanged (true));
}

TEST_F (StandaloneKeyboard, TheNotePlayedEndsTheKey)
{
    EXPECT_TRUE (press ('A'));
    EXPECT_TRUE (noteOn (60));
    // The octave moves while the key is held. A release that worked the note out afresh would end
    // 72 and leave 60 hanging, so the editor has to remember the note each key started.
    editor->keyPressed (key ('x'));
    EXPECT_TRUE (release ('A'));
    EXPECT_FALSE (noteOn (60));
    EXPECT_FALSE (noteOn (72));
    EXPECT_TRUE (PelimorEditorProbe (*editor).heldKeys().empty());
}

TEST_F (StandaloneKeyboard, CtrlEndsHeldNotesAndPlaysNothing)
{
    press ('A');
    press ('S');
    EXPECT_EQ (soundingNotes(), (std::set<int> { 60, 62 }));

    // Ctrl changes while both letters stay down, so the notes must end without any letter being
    // released.
    keys.ctrl = true;
    EXPECT_TRUE (editor->keyStateChanged (true));
    EXPECT_TRUE (soundingNotes().empty());

    // Ctrl+D while Ctrl is held plays nothing.
    EXPECT_FALSE (press ('D'));
    EXPECT_TRUE (soundingNotes().empty());

    keys.ctrl = false;
    // This reports a release, yet notes start: the editor goes by the state of the keys, not by
    // the argument. D went down during Ctrl and is still held, so it joins the other two as note
    // 64.
    EXPECT_TRUE (editor->keyStateChanged (false));
    EXPECT_EQ (soundingNotes(), (std::set<int> { 60, 62, 64 }));
}

TEST_F (StandaloneKeyboard, ChordsStartAndEndKeyByKey)
{
    for (juce::juce_wchar c : { 'A', 'E', 'G', 'K' })
        press (c);
    EXPECT_EQ (soundingNotes(), (std::set<int> { 60, 63, 67, 72 }));
    release ('E');
    EXPECT_EQ (soundingNotes(), (std::set<int> { 60, 67, 72 }));
    // Held keys are stored by upper-case letter, each with the note it started; E's entry goes
    // with its release.
    EXPECT_EQ (PelimorEditorProbe (*editor).heldKeys(), (std::map<int, int> { { 'A', 60 }, { 'G', 67 }, { 'K', 72 } }));
}

TEST_F (StandaloneKeyboard, ClosingTheWindowEndsHeldKeys)
{
    press ('A');
    press ('L');
    // The processor lives on without its editor, so a note left on here would have nothing to end
    // it.
    editor.reset();
    EXPECT_TRUE (soundingNotes().empty());
}

TEST_F (StandaloneKeyboard, AModalWindowEndsHeldNotes)
{
    // A modal window takes the key releases, so the notes held when one opens end at the next
    // frame, whether or not the window took the focus.
    PelimorEditorProbe probe (*editor);
    test::TemporaryFolder folder;
    // The file already exists, so saving under the name "Night" has to ask before replacing it.
    folder.file ("Night.pelimor").replaceWithText ("an older preset");
    juce::Component blocker;

    // Three kinds of modal component: the editor's own question, a popup menu, and a bare
    // component. The last is opened with false, which takes no keyboard focus, so the notes cannot
    // be ending through a loss of focus there.
    const struct
    {
        const char* window;
        std::function<void()> open;
        std::function<void()> close;
    } cases[] = {
        { "the replace question", [&] { probe.saveChosen (folder.file ("Night")); },
          [&] { probe.replaceQuestion()->exitModalState (0); } },
        { "the sound menu", [&] { probe.soundChip().onClick(); }, [] { juce::PopupMenu::dismissAllActiveMenus(); } },
        { "a window of the wrapper", [&] { blocker.enterModalState (false); }, [&] { blocker.exitModalState (0); } },
    };
    for (const auto& c : cases)
    {
        press ('A');
        press ('S');
        // A control: if a frame ended the notes with no window open, the check after opening one
        // would prove nothing.
        probe.tick();
        ASSERT_EQ (soundingNotes(), (std::set<int> { 60, 62 })) << "frames alone end nothing";

        c.open();
        // A window may open asynchronously, so messages are run until JUCE counts a modal
        // component.
        ASSERT_TRUE (test::runMessageLoopUntil ([] { return juce::Component::getNumCurrentlyModalComponents() > 0; },
                                                3000))
            << c.window;
        probe.tick();
        EXPECT_TRUE (soundingNotes().empty()) << c.window;
        EXPECT_TRUE (probe.heldKeys().empty()) << c.window;

        // The keys let go while the window was open: nothing is left to end afterwards.
        keys.down.clear();
        c.close();
        // Waits until the window is really gone; otherwise the next round could mistake it for its
        // own window.
        ASSERT_TRUE (test::runMessageLoopUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; },
                                                3000))
            << c.window;
        // The held keys were already cleared and no letter is down, so the editor finds no change
        // to report.
        EXPECT_FALSE (editor->keyStateChanged (false)) << c.window;
        EXPECT_TRUE (soundingNotes().empty()) << c.window;
    }
    // The question was closed with 0, which must not count as consent, so the old preset keeps its
    // text.
    EXPECT_EQ (folder.file ("Night.pelimor").loadFileAsString(), "an older preset");
}

TEST_F (StandaloneKeyboard, LosingTheKeyboardFocusEndsHeldNotes)
{
    // The window loses the focus to another (as with alt-tab), or gives it away.
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::Component other;
    other.setWantsKeyboardFocus (true);
    other.setBounds (1300, 100, 200, 200);
    other.addToDesktop (0);
    other.setVisible (true);

    const auto focusEditor = [this] {
        // The window system grants focus in its own time and may pass over a request, so the
        // request is repeated until the focus arrives. True also accepts focus on a child of the
        // editor.
        return test::runMessageLoopUntil (
            [this] {
                editor->toFront (true);
                editor->grabKeyboardFocus();
                return editor->hasKeyboardFocus (true);
            },
            3000);
    };
    const struct
    {
        const char* how;
        std::function<void()> leave;
    } cases[] = {
        { "another window takes it",
          [&] {
              // The result is not needed here: if the other window never gets the focus, the check
              // after leave fails.
              test::runMessageLoopUntil (
                  [&] {
                      other.toFront (true);
                      other.grabKeyboardFocus();
                      return other.hasKeyboardFocus (false);
                  },
                  3000);
          } },
        { "the editor gives it away", [this] { editor->giveAwayKeyboardFocus(); } },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (focusEditor()) << "no keyboard focus on this display";
        press ('A');
        press ('S');
        ASSERT_EQ (soundingNotes(), (std::set<int> { 60, 62 }));

        c.leave();
        EXPECT_FALSE (editor->hasKeyboardFocus (true)) << c.how;
        EXPECT_TRUE (soundingNotes().empty()) << c.how;
        EXPECT_TRUE (PelimorEditorProbe (*editor).heldKeys().empty()) << c.how;

        // Back in focus, a key still down plays at the next key event.
        ASSERT_TRUE (focusEditor());
        // The fake letters stayed down throughout, but the editor forgot them when it lost the
        // focus. It therefore sees them as newly pressed and starts both notes again.
        EXPECT_TRUE (editor->keyStateChanged (true)) << c.how;
        EXPECT_EQ (soundingNotes(), (std::set<int> { 60, 62 })) << c.how;
        // Ends both notes, so the next case starts from silence.
        keys.down.clear();
        editor->keyStateChanged (false);
    }
    other.removeFromDesktop();
    editor->removeFromDesktop();
}

TEST_F (StandaloneKeyboard, UndoShortcutsReportWhetherAStateWasRestored)
{
    // Nothing to undo or redo: the keys are not used.
    EXPECT_FALSE (editor->keyPressed (key ('z', ctrl)));
    EXPECT_FALSE (editor->keyPressed (key ('y', ctrl)));
    EXPECT_FALSE (editor->keyPressed (key ('Z', ctrlShift)));

    auto* spray = processor->apvts.getParameter ("spray");
    const float before = spray->getValue();
    // Stores the state to return to, so it has to come before the change.
    processor->pushUndo();
    // Picks a value at least 0.4 away from the old one, so that undo and redo make a difference
    // that can be seen.
    spray->setValueNotifyingHost (before > 0.5f ? 0.1f : 0.9f);
    // Read back instead of assumed, since a parameter may round to its own steps.
    const float after = spray->getValue();

    EXPECT_TRUE (editor->keyPressed (key ('z', ctrl)));
    EXPECT_FLOAT_EQ (spray->getValue(), before);
    // Each redo shortcut gets its own round: Ctrl+Shift+Z here, then Ctrl+Y after another undo.
    // The last Ctrl+Y finds nothing left to redo and is not used.
    EXPECT_TRUE (editor->keyPressed (key ('Z', ctrlShift)));
    EXPECT_FLOAT_EQ (spray->getValue(), after);
    EXPECT_TRUE (editor->keyPressed (key ('z', ctrl)));
    EXPECT_TRUE (editor->keyPressed (key ('y', ctrl)));
    EXPECT_FLOAT_EQ (spray->getValue(), after);
    EXPECT_FALSE (editor->keyPressed (key ('y', ctrl)));
}

TEST_F (StandaloneKeyboard, OpenAndSaveShortcutsOpenTheirDialogs)
{
    PelimorEditorProbe probe (*editor);
    EXPECT_EQ (probe.fileChooser(), nullptr);
    EXPECT_TRUE (editor->keyPressed (key ('o', ctrl)));
    ASSERT_NE (probe.fileChooser(), nullptr);
    // Kept just to compare addresses; it is not followed after the next shortcut.
    const auto* openDialog = probe.fileChooser();
    EXPECT_TRUE (editor->keyPressed (key ('S', ctrl)));
    ASSERT_NE (probe.fileChooser(), nullptr);
    // One dialog at a time: the save dialog replaced the open one.
    EXPECT_NE (probe.fileChooser(), openDialog);
    // Saving made the presets folder.
    EXPECT_TRUE (PelimorProcessor::presetsFolder().isDirectory());
}

TEST (PluginKeyboard, EveryKeyPassesToTheHost)
{
    test::CleanSettings settings;
    // A plugin in a host and a processor with no known wrapper must behave alike: neither takes
    // keys.
    for (auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Undefined })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        PelimorProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        PelimorEditor editor (processor);
        FakeKeys keys;
        // Two note letters are already down, so keyStateChanged would have something to play if it
        // took keys at all.
        keys.down = { 'A', 'S' };
        PelimorEditorProbe probe (editor);
        probe.setKeyQuery (keys.query());

        for (const auto& k : { key ('a'), key ('x'), key ('z'), key ('o', ctrl), key ('s', ctrl), key ('z', ctrl) })
            EXPECT_FALSE (editor.keyPressed (k)) << k.getTextDescription();
        EXPECT_FALSE (editor.keyStateChanged (true));
        EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 60));
        EXPECT_EQ (probe.octave(), 0);
        EXPECT_EQ (probe.fileChooser(), nullptr);
    }
}

TEST (EditorButtons, DialogsAndTourOpenFromTheirButtons)
{
    test::CleanSettings settings;
    // Marks the guide as seen so that it does not open by itself; what shows it below is then the
    // button.
    setSetting ("guide", "seen");
    PelimorProcessor processor;
    PelimorEditor editor (processor);
    PelimorEditorProbe probe (editor);

    EXPECT_FALSE (probe.guide().isVisible());
    // The handler is called directly, so the test needs neither a mouse event nor a window on
    // screen.
    probe.guideButton().onClick();
    EXPECT_TRUE (probe.guide().isVisible());

    EXPECT_EQ (probe.fileChooser(), nullptr);
    probe.loadPill().onClick();
    const auto* open = probe.fileChooser();
    EXPECT_NE (open, nullptr);
    probe.saveButton().onClick();
    EXPECT_NE (probe.fileChooser(), nullptr);
    EXPECT_NE (probe.fileChooser(), open);
    // Opening a dialog changes no sound or parameter, so it must not leave an undo step.
    EXPECT_TRUE (processor.undoStack.empty());
}

TEST (StandaloneNotes, ComputerKeysReachTheEngine)
{
    test::CleanSettings settings;
    // Set around the harness's construction, since its processor has to be made as a standalone
    // one.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    test::ProcessorHarness harness;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    harness.prepare();
    harness.settle();

    FakeKeys keys;
    {
        PelimorEditor editor (harness.processor());
        PelimorEditorProbe (editor).setKeyQuery (keys.query());

        keys.down = { 'A', 'G' };
        ASSERT_TRUE (editor.keyStateChanged (true));
        // The notes travel from keyboardState to the engine while audio is rendered, so voices can
        // be counted only afterwards: one for A (60) and one for G (67).
        const auto sounding = harness.render (24000);
        EXPECT_EQ (harness.processor().engine.activeVoiceCount.load(), 2);
        // A voice can be active yet silent, so the output itself is measured too.
        EXPECT_GT (test::peakOf (sounding), 0.001f);

        keys.down.clear();
        ASSERT_TRUE (editor.keyStateChanged (false));
        harness.render (512);
        // Asks about the keys and not the voices, which may still be fading out after a short
        // block.
        for (int n : { 60, 67 })
            EXPECT_FALSE (harness.processor().keyboardState.isNoteOn (1, n));
    }
}
