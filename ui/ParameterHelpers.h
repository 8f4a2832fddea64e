#pragma once

#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelimor::ui
{
// The parameter with this id in the processor's tree; controls bind only ids of the layout.
juce::RangedAudioParameter& findParameter (Scene& scene, const juce::String& id);

// The current plain value as a whole number: a choice index or an integer's value.
int parameterIndex (const juce::RangedAudioParameter& p);

// One complete host-visible change: begin a gesture, set the value (held to 0..1), end it.
void setWithGesture (juce::RangedAudioParameter& p, float normalised);

// The undo checkpoint a user action takes before it changes anything.
void pushCheckpoint (Scene& scene);
} // namespace pelimor::ui
