#pragma once

#include "ui/Scene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pelimor::ui
{
// A rounded one-line button. Style 0 is filled with the accent, 1 with the panel colour, any
// other style is text only.
class Pill : public juce::Component
{
public:
    Pill (Scene& scene, const juce::String& text, const juce::String& help, int style, juce::Colour accent,
          std::function<void()> onClick);

    // Relabels and repaints, every time.
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;

private:
    Scene* scene;
    juce::String text;
    int style;
    juce::Colour accent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pill)
};
} // namespace pelimor::ui
