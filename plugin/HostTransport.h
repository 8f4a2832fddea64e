#pragma once

#include "engine/EngineParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace pelimor
{
// The host's tempo and position for one block. A missing, zero or non-finite tempo gives
// `defaultBpm`; an absurd one is held to 1..1000 bpm. A non-finite position, or one beyond a
// billion quarter notes, is ignored as if the host were stopped.
Transport readHostTransport (juce::AudioPlayHead* playHead, double defaultBpm);
} // namespace pelimor
