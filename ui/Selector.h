#pragma once

#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor::ui
{
// A value box with a previous and a next arrow and a menu of every value, for a choice or an
// integer parameter; an optional label sits left of the box.
class Selector : public juce::Component
{
public:
    Selector (Scene& scene, const juce::String& parameterId, const juce::String& label, juce::Colour accent);

    // Sets a plain value from first() to first() + count() - 1, after an undo checkpoint.
    void setIndex (int value);

    // Repaints only when the plain value differs from the one shown.
    void refresh();

    int getIndex() const noexcept { return index; }
    int getFirst() const noexcept { return first; }
    int getCount() const noexcept { return count; }
    const juce::String& getValueText() const noexcept { return valueText; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    int boxStart() const noexcept;
    void showMenu();

    Scene* scene;
    juce::RangedAudioParameter* parameter;
    juce::String label;
    juce::String valueText;
    juce::Colour accent;
    int count = 1;
    int first = 0;
    int index = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};
} // namespace pelimor::ui
