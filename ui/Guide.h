#pragma once

#include "ui/Pill.h"
#include "ui/Scene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace pelimor::ui
{
// One step of the guided tour.
struct GuideStep
{
    juce::String title;
    juce::String text;              // at most two lines
    juce::Rectangle<int> target;    // design units of the editor's content
    float anchor = 0.5f;            // where along the target's width the pointer aims, 0..1
};

// Where the parts of a step go inside a guide of the given size.
struct GuideGeometry
{
    static constexpr float bubbleWidth = 392.0f;
    static constexpr float bubbleHeight = 142.0f;

    juce::Rectangle<float> bubble;
    juce::Rectangle<int> nextPill;
    juce::Rectangle<int> skipPill;
    float aim = 0.0f;         // the x the pointer aims at
    float pointerX = 0.0f;    // the pointer's x, kept 30 units inside the bubble's corners
    bool bubbleBelow = false; // the pointer then sits on the bubble's top edge
};

GuideGeometry guideGeometry (const GuideStep& step, float width, float height);

// The tour overlay: dims everything but a spotlight on the step's target and shows a speech
// bubble with "next" (or "got it") and "skip". Clicks pass through to the controls beneath it,
// except on its two pills.
class Guide : public juce::Component
{
public:
    Guide (Scene& scene, std::function<void()> onClose);

    void start (std::vector<GuideStep> newSteps);
    void next();
    void skip();

    // Advances when the guide is visible and shows `step`; returns whether it did.
    bool stepDone (int step);

    // New steps of the same count replace the current ones, keeping the step shown.
    void updateSteps (std::vector<GuideStep> newSteps);

    void layout();

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getIndex() const noexcept { return index; }
    const std::vector<GuideStep>& getSteps() const noexcept { return steps; }
    const juce::Rectangle<float>& getBubble() const noexcept { return bubble; }
    bool showsStep() const noexcept { return index >= 0 && index < (int) steps.size(); }

    Pill nextPill;
    Pill skipPill;
    std::function<void()> onClose;

private:
    Scene* scene;
    std::vector<GuideStep> steps;
    int index = 0;
    juce::Rectangle<float> bubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Guide)
};
} // namespace pelimor::ui
