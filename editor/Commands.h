#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor
{
// The computer keyboard's letters: the character at index i plays i semitones above its C.
const juce::String& keyMap();

inline constexpr int lowestOctave = -3;
inline constexpr int highestOctave = 3;

// The index in keyMap of a key code's letter, in either case; -1 for any other key.
int keyMapIndex (int keyCode);

// The MIDI note of key index i at an octave shift (60 is C3).
int computerKeyNote (int octave, int index);

enum class Shortcut
{
    none,
    openFile,
    savePreset,
    undo,
    redo
};

// The command of a key pressed with Ctrl: O, S, Y, Z and Shift+Z; none without Ctrl.
Shortcut shortcutFor (const juce::KeyPress& key);

// -1 for Z, +1 for X pressed without Ctrl (Shift and Alt do not matter), else 0.
int octaveStepFor (const juce::KeyPress& key);

// The octave moved by a step, held to -3..3.
int shiftedOctave (int octave, int step);

// "Computer keyboard from C4." for octave 1.
juce::String octaveMessage (int octave);

// What the standalone program's computer keyboard asks of the system: whether the key of a
// character is down now, and whether Ctrl is held.
struct KeyQuery
{
    std::function<bool (juce::juce_wchar)> isCharacterDown;
    std::function<bool()> isCommandDown;
};

KeyQuery systemKeyQuery();
} // namespace pelimor
