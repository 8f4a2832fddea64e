#pragma once

#include "ui/Gesture.h"
#include "ui/Scene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace pelimor::ui
{
// One dot of a knob's dial: where it sits along the arc (0..1), its ring radius in dial units
// and a size factor.
struct KnobStar
{
    float t;
    float radius;
    float size;
};

inline constexpr int numKnobStars = 121;

// The stars every dial is drawn with, the same on every knob and at every paint.
const std::array<KnobStar, numKnobStars>& knobStars();

// The dial angle of a normalised value: radians from straight up, clockwise, +-140.4 degrees.
float knobAngle (float normalised);

// A rotary control of one parameter and, by right-drag or alt-drag, of that parameter's wind depth.
class Knob : public juce::Component
{
public:
    Knob (Scene& scene, const juce::String& parameterId, const juce::String& label, juce::Colour accent,
          const juce::String& help);
    ~Knob() override;

    // Binds another parameter (and its wind depth); the label and captions stay.
    void bind (const juce::String& parameterId);

    // Re-reads the value, the depth and the live wind value; repaints only past small thresholds,
    // and only the live dot's old and new places when nothing else moved.
    void refresh();

    // Where the live dot of a live value lies, anti-aliased edge included.
    juce::Rectangle<int> liveDotArea (float live) const;

    // Stores the size and repaints, every time.
    void setBig (bool shouldBeBig);
    bool isBig() const noexcept { return big; }

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    juce::RangedAudioParameter* getWindParameter() const noexcept { return windParameter; }
    int getWindIndex() const noexcept { return windIndex; }
    bool isBipolar() const noexcept { return bipolar; }
    // A press on the value or on the wind depth is in progress.
    bool isDragging() const noexcept { return draggingValue || draggingWind; }

    float getShownValue() const noexcept { return shownValue; }
    float getShownDepth() const noexcept { return shownDepth; }
    float getShownLive() const noexcept { return shownLive; }
    const juce::String& getLabel() const noexcept { return label; }
    juce::TextEditor* getValueEditor() const noexcept { return valueEditor.get(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // Words under the low and the high end of a big dial.
    juce::String captionLeft;
    juce::String captionRight;

private:
    void typeValue();
    void finishTyping (juce::TextEditor* box, bool commit);
    bool onDial (float y) const noexcept;

    Scene* scene;
    juce::RangedAudioParameter* parameter = nullptr;
    juce::RangedAudioParameter* windParameter = nullptr;
    int windIndex = -1;
    juce::String label;
    juce::Colour accent;
    bool big = false;
    bool bipolar = false;
    bool draggingValue = false;
    bool draggingWind = false;
    float shownValue = 0.0f;
    float shownDepth = 0.0f;
    float shownLive = 0.0f;
    float dragValue = 0.0f;
    juce::Point<float> lastDragPosition;
    std::unique_ptr<juce::TextEditor> valueEditor;
    Gesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace pelimor::ui
