#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelimor
{
// The shared choice lists; the editor's segment rows and shape picker show the same texts.
extern const juce::StringArray modeChoices;
extern const juce::StringArray windowChoices;
extern const juce::StringArray windShapeChoices;
extern const juce::StringArray slicingChoices;
extern const juce::StringArray sliceChoices;

inline constexpr int numWindTargets = 14;

// The wind-modulated ids in their fixed order; index i is wind target i everywhere.
inline constexpr const char* windTargetIds[numWindTargets] = {
    "grains", "length", "spray", "blur", "reverse", "width", "position",
    "scan",   "tune",   "harmony", "tone", "warmth", "echo", "air",
};

inline constexpr int numParameters = 45;

// Index of `id` in windTargetIds; "division" shares target 0 with "grains"; -1 for any other id.
int windTargetIndex (const juce::String& id);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre);

// Value-to-text and text-to-value functions of the float parameters.
juce::String grainsText (float value);
juce::String percentText (float value);
juce::String scanText (float value);
juce::String tuneText (float value);
juce::String toneText (float value);
juce::String outputText (float value);
juce::String windSpeedText (float value);
juce::String msText (float value);

float parseNumber (const juce::String& text);
float timeFromText (const juce::String& text);
float toneFromText (const juce::String& text);
float outputFromText (const juce::String& text);
} // namespace pelimor
