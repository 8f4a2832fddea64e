#pragma once

#include "ui/Gesture.h"
#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor::ui
{
// A horizontal slider for "output": the label at the left, the track, the level in dB at the right.
class LevelSlider : public juce::Component
{
public:
    LevelSlider (Scene& scene, const juce::String& label);

    // Repaints only when the value moved.
    void refresh();

    // The track's length: what is left between the label and the value text.
    float trackWidth() const noexcept;

    // The normalised value at x; a slider with no track keeps the value it has.
    float valueAt (float x) const noexcept;

    float getShownValue() const noexcept { return shownValue; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    Scene* scene;
    juce::RangedAudioParameter* parameter;
    juce::String label;
    float shownValue = 0.0f;
    Gesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelSlider)
};
} // namespace pelimor::ui
