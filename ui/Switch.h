#pragma once

#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor::ui
{
// An on/off box for "sync". A click toggles the parameter; the drawing follows at the next refresh.
class Switch : public juce::Component
{
public:
    Switch (Scene& scene, const juce::String& label, juce::Colour accent);

    // True when the shown state changed.
    bool refresh();

    bool isOn() const noexcept { return on; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    Scene* scene;
    juce::RangedAudioParameter* parameter;
    juce::String label;
    juce::Colour accent;
    bool on = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switch)
};
} // namespace pelimor::ui
