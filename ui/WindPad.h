#pragma once

#include "ui/Gesture.h"
#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace pelimor::ui
{
// One drifting streak of the wind pad: a line from `from` to `to`.
struct WindStreak
{
    juce::Point<float> from, to;
    float alpha;
    float thickness;
};

// The streaks of a pad w x h at this phase and wind (normalised): 26 to 136 of them, the same
// ones at every call for the same arguments.
std::vector<WindStreak> windStreaks (float phase, float wind, float w, float h);

// A two-dimensional pad for the solar wind: up is more wind ("wind"), right is faster
// ("windspeed"). Animated by tick.
class WindPad : public juce::Component
{
public:
    explicit WindPad (Scene& scene);

    // One editor frame of dt seconds: reads both parameters, moves the streaks, repaints every
    // second tick (every tick while pressed).
    void tick (float dt);

    // The normalised values at a point; an axis with no room keeps the value it has.
    float speedAt (float x) const noexcept;
    float windAt (float y) const noexcept;

    // The puck's centre for the values read at the last tick.
    juce::Point<float> puckCentre() const noexcept;

    float getPhase() const noexcept { return phase; }
    float getWind() const noexcept { return wind; }
    float getSpeed() const noexcept { return speed; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void setFrom (juce::Point<float> position);

    Scene* scene;
    juce::RangedAudioParameter* windParameter;
    juce::RangedAudioParameter* speedParameter;
    float wind = 0.0f;
    float speed = 0.0f;
    float phase = 0.0f;
    bool oddTick = false;
    Gesture windGesture;
    Gesture speedGesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindPad)
};
} // namespace pelimor::ui
