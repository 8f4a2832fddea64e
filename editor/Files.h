#pragma once

#include "sounds/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace pelimor
{
// The open dialog's wildcard: every audio format the manager knows, and presets.
juce::String openWildcard (const juce::AudioFormatManager& formats);

// The name the save dialog proposes: a factory preset's name gets " 2", any other stays.
juce::String proposedPresetName (const juce::String& presetName, const std::vector<FactoryPreset>& presets);

// The file the save dialog starts on, in the presets folder.
juce::File proposedPresetFile (const juce::File& folder, const juce::String& proposal);

// The file a preset chosen in the save dialog is written to. Only a real extension counts as one:
// the preset's (in any case) stays, an audio format's is replaced by the preset's; any other dot
// is part of the typed name, which keeps its text and gains the preset extension, so
// "v1.2 final" is written as "v1.2 final.pelimor".
juce::File presetFileFor (const juce::File& chosen, const juce::AudioFormatManager& formats);

// Whether writing to `target` would replace a file the save dialog did not warn about: the
// extension changed the name, and a file of that name exists.
bool needsReplaceQuestion (const juce::File& chosen, const juce::File& target);

// The first of the dropped paths that `canLoad` accepts; the empty file when there is none.
juce::File firstLoadable (const juce::StringArray& paths, const std::function<bool (const juce::File&)>& canLoad);

// Whether the file is a preset by its extension, in any letter case.
bool isPresetFile (const juce::File& file);
} // namespace pelimor
