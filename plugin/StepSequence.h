#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace pelimor
{
inline constexpr int numSteps = 16;

// One sequencer step; the audio thread reads the fields while the message thread writes them.
struct Step
{
    std::atomic<int32_t> slice { 0 };    // -1 is a rest, else 0..15
    std::atomic<int32_t> pitch { 0 };    // -12..12 semitones
    std::atomic<int32_t> level { 100 };  // 0..100 %
    std::atomic<int32_t> chance { 100 }; // 0..100 %
};

// The sixteen steps as text: "slice:pitch:level:chance" tokens joined by single spaces.
juce::String sequenceToText (const Step (&steps)[numSteps]);

// Replaces every step from a text; missing tokens give the default step, short tokens read 0.
void sequenceFromText (Step (&steps)[numSteps], const juce::String& text);
} // namespace pelimor
