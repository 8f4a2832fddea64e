#pragma once

#include "sounds/SampleData.h"

#include <vector>

namespace pelimor
{
// One analysis frame's pitch: a fractional MIDI note and the frame's weight (its RMS).
struct PitchCandidate
{
    float note = 0.0f;
    float weight = 0.0f;
};

struct PitchEstimate
{
    float rootNote = -1.0f;  // -1: no single pitch
    float tuneOffset = 0.0f; // semitones to the nearest C
};

// Semitones folded into -6..6; an exact half folds to -6.
float foldSemitones (float semitones) noexcept;

// Octave-folding weighted vote over the frames' candidates. totalWeight counts every loud frame,
// pitched or not, so unpitched frames count against the winner.
PitchEstimate voteOnPitch (const std::vector<PitchCandidate>& candidates, float totalWeight);

// Sets rootNote and tuneOffset of a sound being built; they stay -1 and 0 without a clear pitch.
void detectPitch (SampleData& sound);

// Sets the gated loudness (dB) of a sound being built, from level 0 and its gain.
void measureLoudness (SampleData& sound);
} // namespace pelimor
