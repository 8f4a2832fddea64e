/*
 * Turns key events into editor commands and notes. keyPressed runs the Ctrl shortcuts, moves the
 * octave and claims the letters that play, while keyStateChanged starts and stops the notes by
 * comparing the keys that are down with heldKeys, which maps each held key to the note it started.
 * When the focus leaves the editor or a modal window blocks it, the map is emptied with note-offs,
 * since the key releases may not arrive here. The free functions at the top work on their
 * arguments alone and touch no editor state.
 */
#include "editor/Commands.h"

#include "editor/PelimorEditor.h"
#include "plugin/PelimorProcessor.h"
#include "ui/Platform.h"

namespace pelimor
{
namespace
{
// Key codes arrive as typed characters on some systems and as upper-case letters on others.
juce::juce_wchar letterOf (int keyCode)
{
    // JUCE can give keys such as the arrows codes above 0xffff, which are no characters. The 0
    // returned here matches no case and no letter of the map.
    if (keyCode <= 0 || keyCode > 0xffff)
        return 0;
    return juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) keyCode);
}
} // namespace

const juce::String& keyMap()
{
    // The order follows a piano: a is C, w is C sharp, s is D, and k at index 12 is the C above. Z
    // and X must stay out of it, because they move the octave.
    static const juce::String map ("awsedftgyhujkolp");
    return map;
}

int keyMapIndex (int keyCode)
{
    const auto letter = letterOf (keyCode);
    if (letter == 0)
        return -1;
    return keyMap().indexOfChar (juce::CharacterFunctions::toLowerCase (letter));
}

int computerKeyNote (int octave, int index)
{
    // Octave 1 and index 12 give 60 + 12 + 12 = 84. Over the allowed octaves and 16 keys the notes
    // run from 24 to 111, inside MIDI's 0 to 127.
    return 60 + 12 * octave + index;
}

Shortcut shortcutFor (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (! modifiers.isCommandDown())
        return Shortcut::none;

    switch (letterOf (key.getKeyCode()))
    {
        case 'O': return Shortcut::openFile;
        case 'S': return Shortcut::savePreset;
        case 'Y': return Shortcut::redo;
        case 'Z': return modifiers.isShiftDown() ? Shortcut::redo : Shortcut::undo;
        default: return Shortcut::none;
    }
}

int octaveStepFor (const juce::KeyPress& key)
{
    // Leaves Ctrl+Z to undo.
    if (key.getModifiers().isCommandDown())
        return 0;
    switch (letterOf (key.getKeyCode()))
    {
        case 'Z': return -1;
        case 'X': return 1;
        default: return 0;
    }
}

int shiftedOctave (int octave, int step)
{
    // At the end of the range a step changes nothing: 3 + 1 stays 3.
    return juce::jlimit (lowestOctave, highestOctave, octave + step);
}

juce::String octaveMessage (int octave)
{
    return "Computer keyboard from C" + juce::String (octave + 3) + ".";
}

KeyQuery systemKeyQuery()
{
    // The order of the two functions must follow the fields of KeyQuery.
    return { [] (juce::juce_wchar c) { return ui::isCharacterKeyDown (c); }, [] { return ui::isCommandKeyDown(); } };
}

void PelimorEditor::attachCommands()
{
    soundChip.onClick = [this] { showSounds(); };
    presetChip.onClick = [this] { showPresets(); };
    prevSoundButton.onClick = [this] { stepSound (-1); };
    nextSoundButton.onClick = [this] { stepSound (1); };
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    saveButton.onClick = [this] { savePreset(); };
    guideButton.onClick = [this] { startGuide(); };
    loadPill.onClick = [this] { openFile(); };
}

bool PelimorEditor::undo()
{
    // Undo and redo are the same step with the two stacks exchanged. The result goes back through
    // keyPressed, which tells JUCE whether the key was used.
    return processor.stepHistory (processor.undoStack, processor.redoStack);
}

bool PelimorEditor::redo()
{
    return processor.stepHistory (processor.redoStack, processor.undoStack);
}

bool PelimorEditor::keyPressed (const juce::KeyPress& key)
{
    if (! keyboardEnabled)
        return false;

    if (key.getModifiers().isCommandDown())
    {
        switch (shortcutFor (key))
        {
            case Shortcut::openFile: openFile(); return true;
            case Shortcut::savePreset: savePreset(); return true;
            case Shortcut::undo: return undo();
            case Shortcut::redo: return redo();
            case Shortcut::none: return false;
        }
        // A Ctrl combination ends here in every case, so it can't fall through to the octave keys
        // or the letters. False lets JUCE offer it elsewhere.
        return false;
    }

    if (const int step = octaveStepFor (key); step != 0)
    {
        // Only notes started from now on use the new octave; held ones keep their pitch.
        octave = shiftedOctave (octave, step);
        showMessage (octaveMessage (octave), false);
        return true;
    }

    // Claims the letter without playing it. Key repeat can call this again and again while a key
    // is held, and the note must start only once, so that is left to keyStateChanged.
    return keyMapIndex (key.getKeyCode()) >= 0;
}

// JUCE tells only that some key went up or down, not which, so the whole map is polled and
// compared with heldKeys.
bool PelimorEditor::keyStateChanged (bool)
{
    if (! keyboardEnabled)
        return false;

    // With Ctrl held every letter counts as up, so a shortcut never plays and held notes stop.
    const bool command = keyQuery.isCommandDown != nullptr && keyQuery.isCommandDown();
    bool changed = false;

    for (int i = 0; i < keyMap().length(); ++i)
    {
        const auto c = juce::CharacterFunctions::toUpperCase (keyMap()[i]);
        const bool down = ! command && keyQuery.isCharacterDown != nullptr && keyQuery.isCharacterDown (c);
        const auto held = heldKeys.find ((int) c);

        if (down && held == heldKeys.end())
        {
            const int note = computerKeyNote (octave, i);
            // The note is stored, not worked out again on release. A pressed at octave 0 starts
            // 60; if X then raises the octave, letting go of A still stops 60 and not 72.
            heldKeys[(int) c] = note;
            processor.keyboardState.noteOn (1, note, 0.8f);
            changed = true;
        }
        else if (! down && held != heldKeys.end())
        {
            // The note that was started, whatever the octave is now.
            processor.keyboardState.noteOff (1, held->second, 0.0f);
            heldKeys.erase (held);
            changed = true;
        }
    }
    return changed;
}

void PelimorEditor::releaseHeldKeys()
{
    for (const auto& [key, note] : heldKeys)
        processor.keyboardState.noteOff (1, note, 0.0f);
    heldKeys.clear();
}

void PelimorEditor::focusLost (FocusChangeType)
{
    // Passing true counts child components as well, so moving the focus within the editor does not
    // cut held notes.
    if (! hasKeyboardFocus (true))
        releaseHeldKeys();
}

void PelimorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    if (! hasKeyboardFocus (true))
        releaseHeldKeys();
}

void PelimorEditor::releaseKeysWhileBlocked()
{
    // A modal window (a dialog, the replace question, a menu) takes every key event, releases
    // included, whether or not it took the focus.
    if (! heldKeys.empty() && isCurrentlyBlockedByAnotherModalComponent())
        releaseHeldKeys();
}

void PelimorEditor::claimKeyboardFocus()
{
    // The window takes the focus itself when it is activated; the computer keyboard needs it
    // here. A text box of the editor, or a window of the wrapper, keeps a focus it holds.
    if (! keyboardEnabled || hasKeyboardFocus (true) || ! isShowing())
        return;

    auto* top = getTopLevelComponent();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Inside a larger window the focus is taken only from that window itself. If another component
    // has it, or none does, it is left alone.
    if (top != this && focused != top)
        return;
    // Without this check the editor could pull the focus while another window is the active one.
    if (auto* peer = getPeer(); peer == nullptr || ! peer->isFocused())
        return;
    grabKeyboardFocus();
}
} // namespace pelimor
