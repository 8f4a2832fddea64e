#pragma once

#include "ui/Scene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pelimor::ui
{
// A two-line text button: a small caption over a large value.
class Chip : public juce::Component
{
public:
    Chip (Scene& scene, const juce::String& title, const juce::String& help, std::function<void()> onClick);

    // Repaints only when either line differs from what is shown.
    void setText (const juce::String& newCaption, const juce::String& newValue);

    const juce::String& getCaption() const noexcept { return caption; }
    const juce::String& getValue() const noexcept { return value; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Where the two lines go, in the chip's own coordinates; the owner lays buttons over the rest.
    juce::Rectangle<int> textArea;
    std::function<void()> onClick;

private:
    Scene* scene;
    juce::String caption;
    juce::String value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chip)
};
} // namespace pelimor::ui
