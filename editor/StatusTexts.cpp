/*
 * Makes the short texts of the status line and the sound chip from plain values, and finds the
 * help text under a point. The functions keep no state, so the same input gives the same text;
 * only helpTextAt looks at live components.
 */
#include "editor/StatusTexts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace pelimor
{
juce::String noteName (float note)
{
    if (! std::isfinite (note))
        return {};
    const double below = std::floor ((double) note);
    const double fraction = (double) note - below;
    double rounded = fraction > 0.5 ? below + 1.0 : below;
    // An exact half goes up only from an odd note: 61.5 becomes 62, while 60.5 stays 60. The range
    // is checked after rounding, so 127.4 still has a name and 127.5 has none.
    if (fraction == 0.5 && std::fmod (below, 2.0) != 0.0)
        rounded = below + 1.0;
    if (rounded < 0.0 || rounded > 127.0)
        return {};
    return juce::MidiMessage::getMidiNoteName ((int) rounded, true, true, 3);
}

juce::String defaultHint (bool simpleView)
{
    return simpleView ? "drop any audio file on this window. Drag the ring along the galaxy to choose where notes start."
                      : "right-drag a knob to let the solar wind move it. Double-click it to reset, hold shift to be precise.";
}

juce::String shortenedName (const juce::String& name)
{
    // A name of 40 characters comes out with 35, dots included.
    return name.length() > 34 ? name.substring (0, 32) + "..." : name;
}

juce::String announcementText (const juce::String& name, float rootNote, float tuneOffset, bool keepSound)
{
    const auto shown = shortenedName (name);
    juce::String text;
    // Tested first, because a negative root note has no name to show. Any offset other than zero
    // counts here, whereas soundCaption wants more than tuningShownAbove: 0.02 is announced but
    // does not change the caption.
    if (rootNote < 0.0f)
        text = shown + ": not a single note, so it plays as it is.";
    else if (tuneOffset != 0.0f)
        text = shown + " plays " + noteName (rootNote) + ": now in tune with the keyboard.";
    else
        text = shown + " is loaded.";

    if (keepSound)
        text << " Try the presets: they all play it.";
    return text;
}

juce::String soundCaption (bool userSound, float tuneOffset, float rootNote)
{
    if (! userSound)
        return "sound";
    // A sound without a single note has no tuning to name.
    if (std::abs (tuneOffset) > tuningShownAbove && rootNote >= 0.0f)
        return "your sound, tuned from " + noteName (rootNote);
    return "your sound";
}

juce::String soundValue (bool loading, bool hasSound, const juce::String& name)
{
    // Loading wins over a sound that is already there.
    if (loading)
        return "one moment...";
    return hasSound ? name : juce::String ("none");
}

juce::String grainCountText (int count)
{
    if (count <= 0)
        return {};
    return juce::String (count) + (count == 1 ? " grain" : " grains");
}

juce::String helpTextAt (juce::Component& root, juce::Point<int> point)
{
    // Climbs from the deepest component towards root and stops before it, so root's own help text
    // is never returned. A point outside root gives null and ends the loop at once.
    for (auto* c = root.getComponentAt (point); c != nullptr && c != &root; c = c->getParentComponent())
    {
        const auto help = c->getHelpText();
        if (help.isNotEmpty())
            return help;
    }
    return {};
}
} // namespace pelimor
