#pragma once

#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace pelimor::ui
{
// The dust under a window curve in a box of cw x ch units whose bottom (value 0) is at `base`,
// left edge at 12: one small square's top-left corner and size per candidate that falls under
// the curve. The candidates are the same at every call; only the shape decides which show.
std::vector<juce::Rectangle<float>> shapeDust (int shape, float cw, float ch, float base);

// A picture of the grain window ("window") with its name; a click or a wheel step picks the next.
class ShapePicker : public juce::Component
{
public:
    explicit ShapePicker (Scene& scene);

    // Picks shape i, wrapping around the seven shapes, after an undo checkpoint.
    void setShape (int i);

    // Repaints only when the shape differs from the one shown.
    void refresh();

    int getShape() const noexcept { return shape; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    Scene* scene;
    juce::RangedAudioParameter* parameter;
    int shape = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapePicker)
};
} // namespace pelimor::ui
