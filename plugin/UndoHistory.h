#pragma once

#include "sounds/SampleData.h"

#include <juce_data_structures/juce_data_structures.h>

namespace pelimor
{
// One undo checkpoint: everything the user can change by hand.
struct Snapshot
{
    juce::ValueTree params;
    juce::String sequence;
    juce::String presetName;
    SampleData::Ptr sound;

    // The preset name takes no part in the comparison.
    bool operator== (const Snapshot& other) const;
    bool operator!= (const Snapshot& other) const { return ! operator== (other); }
};

inline constexpr int maxUndoSteps = 60;
} // namespace pelimor
