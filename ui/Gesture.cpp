/*
 * Pairs each begin sent to a parameter with one end, closing an open gesture before another
 * starts.
 */
#include "ui/Gesture.h"

#include "ui/ParameterHelpers.h"

namespace pelimor::ui
{
Gesture::~Gesture()
{
    end();
}

void Gesture::press (Scene& scene, juce::RangedAudioParameter& p)
{
    end();
    pushCheckpoint (scene);
    begin (p);
}

void Gesture::begin (juce::RangedAudioParameter& p)
{
    end();
    parameter = &p;
    parameter->beginChangeGesture();
}

void Gesture::set (float normalised)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

void Gesture::end()
{
    if (parameter == nullptr)
        return;
    // Forgets the parameter before notifying, so a nested end() finds nothing open.
    auto* p = parameter;
    parameter = nullptr;
    p->endChangeGesture();
}
} // namespace pelimor::ui
