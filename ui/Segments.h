#pragma once

#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor::ui
{
// A row of labelled segments, one per choice of a choice parameter; the selected one is filled.
class Segments : public juce::Component
{
public:
    Segments (Scene& scene, const juce::String& parameterId, juce::StringArray labels, juce::Colour accent);

    // Repaints only when the parameter's index differs from the one shown.
    void refresh();

    int getIndex() const noexcept { return index; }
    const juce::StringArray& getLabels() const noexcept { return labels; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    Scene* scene;
    juce::RangedAudioParameter* parameter;
    juce::StringArray labels;
    juce::Colour accent;
    int index = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segments)
};
} // namespace pelimor::ui
