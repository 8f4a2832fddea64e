#pragma once

#include "ui/Scene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pelimor::ui
{
// A round button with a stroked icon; inactive, it is dimmed and ignores clicks.
class IconButton : public juce::Component
{
public:
    IconButton (Scene& scene, int iconId, const juce::String& help, bool bright, std::function<void()> onClick);

    // Repaints only when the state changes.
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;

private:
    Scene* scene;
    juce::Path icon;
    bool bright;
    bool active = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace pelimor::ui
