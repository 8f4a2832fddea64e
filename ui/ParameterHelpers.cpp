/*
 * Gives the controls one shared way to look up, read and change parameters and to take undo
 * checkpoints through the scene's processor.
 */
#include "ui/ParameterHelpers.h"

#include "plugin/PelimorProcessor.h"

namespace pelimor::ui
{
juce::RangedAudioParameter& findParameter (Scene& scene, const juce::String& id)
{
    auto* parameter = scene.processor.apvts.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

int parameterIndex (const juce::RangedAudioParameter& p)
{
    const float v = juce::jlimit (0.0f, 1.0f, p.getValue());
    const auto& range = p.getNormalisableRange();
    // With a range of 0 to 7 in whole steps, 0.43 converts to 3.01, snaps to 3 and is returned as
    // 3.
    return juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (v)));
}

void setWithGesture (juce::RangedAudioParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    p.endChangeGesture();
}

void pushCheckpoint (Scene& scene)
{
    scene.processor.pushUndo();
}
} // namespace pelimor::ui
