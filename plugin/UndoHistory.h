#pragma once

#include "sounds/SampleData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace pelimor
{
// One undo checkpoint: everything the user can change by hand.
struct Snapshot
{
    juce::ValueTree params;
    juce::String sequence;
    juce::String presetName;
    SampleData::Ptr sound;

    // Where a sound that the history let go of came from, so that stepping here can reload it.
    bool soundLetGo = false;
    juce::String soundPath;
    juce::String soundName;

    // Drops the sound itself and keeps its path and name.
    void letGoOfSound();

    // The path of the sound this checkpoint names, held or let go; empty for none or a built-in one.
    juce::String pathOfSound() const;

    // The preset name takes no part in the comparison. A sound that was let go is the same as any
    // sound, held or let go, from the same file.
    bool operator== (const Snapshot& other) const;
    bool operator!= (const Snapshot& other) const { return ! operator== (other); }
};

inline constexpr int maxUndoSteps = 60;

// Bytes of user sounds that the history may keep besides the current sound: two 300 s stereo
// 48 kHz sounds with their half-rate levels, or two dozen 30 s ones.
inline constexpr size_t defaultHistorySoundBudget = (size_t) 512 * 1024 * 1024;

// The memory a sound takes: its four levels, overview, slice tables and FLAC copy.
size_t memoryOf (const SampleData& sound);
} // namespace pelimor
