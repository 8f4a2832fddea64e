#include "plugin/PelimorProcessor.h"

#include <map>

namespace pelimor
{
void PelimorProcessor::setPlainValue (const juce::String& id, float value)
{
    if (auto* parameter = apvts.getParameter (id))
    {
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }
}

void PelimorProcessor::applyPresetParameters (const FactoryPreset& preset)
{
    std::map<juce::String, float> values;
    for (const char* target : windTargetIds)
        values["wind_" + juce::String (target)] = 0.0f;

    for (const auto& token : juce::StringArray::fromTokens (preset.parameters, " ", ""))
    {
        if (token.isEmpty())
            continue;
        const int equals = token.indexOfChar ('=');
        const auto id = equals < 0 ? token : token.substring (0, equals);
        values[id] = equals < 0 ? 0.0f : token.substring (equals + 1).getFloatValue();
    }

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto found = values.find (ranged->getParameterID());
        if (found == values.end())
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
        else
            setPlainValue (ranged->getParameterID(), found->second);
    }
}

void PelimorProcessor::loadFactoryPreset (int)
{
}
} // namespace pelimor
