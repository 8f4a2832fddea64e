#pragma once

#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelimor::ui
{
// A change gesture held open on one parameter from a press to its release. Whatever ends the
// control's life ends the gesture too, so a host never sees a begin without its end.
class Gesture
{
public:
    Gesture() = default;
    ~Gesture();

    Gesture (const Gesture&) = delete;
    Gesture& operator= (const Gesture&) = delete;

    // A press that will change p: the undo checkpoint first, then the gesture.
    void press (Scene& scene, juce::RangedAudioParameter& p);

    // Ends a gesture still open on another parameter, then begins one on p. A control that moves
    // a second parameter from the same press begins it without another checkpoint.
    void begin (juce::RangedAudioParameter& p);

    // Sets the normalised value, held to 0..1; does nothing while no gesture is open.
    void set (float normalised);

    void end();

    bool isOpen() const noexcept { return parameter != nullptr; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

private:
    juce::RangedAudioParameter* parameter = nullptr;
};
} // namespace pelimor::ui
