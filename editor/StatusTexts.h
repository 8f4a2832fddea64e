#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor
{
// Frames a status message stays on the status line.
inline constexpr int messageFrames = 180;

// Semitones of tuning offset above which the sound chip names the tuning.
inline constexpr float tuningShownAbove = 0.04f;

// The name of a MIDI note, middle C (60) as "C3", with sharps; rounded to the nearest note, exact
// halves to the even one. Empty outside 0..127.
juce::String noteName (float note);

// What the status line says when no message is up and the mouse is over nothing with help.
juce::String defaultHint (bool simpleView);

// A sound name of more than 34 characters, cut to 32 and "...".
juce::String shortenedName (const juce::String& name);

// The notice for a newly loaded sound of the user's. rootNote is -1 when it has no single note.
juce::String announcementText (const juce::String& name, float rootNote, float tuneOffset, bool keepSound);

// The upper line of the sound chip.
juce::String soundCaption (bool userSound, float tuneOffset, float rootNote);

// The lower line of the sound chip; `name` is ignored without a sound.
juce::String soundValue (bool loading, bool hasSound, const juce::String& name);

// "1 grain", "12 grains"; empty for none.
juce::String grainCountText (int count);

// The help text of the deepest child of `root` at `point` (root's coordinates) or of the first of
// its parents below root that has one; empty when there is none.
juce::String helpTextAt (juce::Component& root, juce::Point<int> point);
} // namespace pelimor
