#pragma once

#include "ui/Scene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace pelimor
{
class SampleData;
}

namespace pelimor::ui
{
// The long control under the galaxy: a keyboard of notes 36 to 96 in play mode, the editor of the
// step pattern in sequence mode and a row of slice keys in slice mode.
class Strip : public juce::Component
{
public:
    static constexpr int lowestNote = 36;
    static constexpr int highestNote = 96;
    static constexpr float laneColumnWidth = 84.0f;

    explicit Strip (Scene& scene);
    ~Strip() override;

    // Polled every frame; repaints only when something it shows changed.
    void refresh();

    // The note under a point in the strip's coordinates, or -1.
    int noteAt (juce::Point<float> point) const;

    // Geometry, in the strip's own coordinates.
    static bool isBlackKey (int note) noexcept;
    static int whiteKeysBelow (int note) noexcept;
    juce::Rectangle<float> keyBounds (int note) const noexcept;
    juce::Rectangle<float> columnBounds (int column) const noexcept;
    juce::Rectangle<float> sliceKeyBounds (int slice) const;

    int getMode() const noexcept { return mode; }
    int getLane() const noexcept { return lane; }
    int getHeldNote() const noexcept { return heldNote; }
    int getSliceCount() const noexcept { return sliceCount; }
    int getStepCount() const noexcept { return stepCount; }
    int getCurrentStep() const noexcept { return currentStep; }
    std::uint64_t getHeldMask() const noexcept { return heldMask; }

    static const juce::StringArray laneNames;
    static const juce::StringArray laneHelp;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void playNote (int note);
    int columnAt (float x) const noexcept;
    bool applyAt (juce::Point<float> point);
    void patternEdited();
    void paintKeys (juce::Graphics& g);
    void paintSequence (juce::Graphics& g);
    void paintSliceKeys (juce::Graphics& g);

    Scene& scene;
    int mode = 0;
    int sliceCount = 8;
    int stepCount = 8;
    int lane = 0;
    int currentStep = -1;
    int heldNote = -1;
    int paintSlice = -1;
    bool hits = false;
    bool dragging = false;
    bool rightDrag = false;
    juce::String sequenceText;
    std::uint64_t heldMask = 0;
    const SampleData* soundSeen = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Strip)
};
} // namespace pelimor::ui
