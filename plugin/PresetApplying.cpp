/*
 * Turns a factory preset's text into parameter values and switches the instrument to that preset.
 * Every ranged parameter is written, so nothing of the previous patch's parameters survives unless
 * it is put back. When the user's own sound is kept, position, intune and output are corrected
 * afterwards, because applying the preset overwrites all three.
 */
#include "plugin/PelimorProcessor.h"

#include <map>

namespace pelimor
{
// The host is given a 0 to 1 value, so the plain one is first brought to a value the range allows
// and then converted. An unknown id is ignored.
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
    // Wind depths start at 0 here, so a preset that leaves one out gets no wind on that target,
    // whatever the parameter's default is.
    std::map<juce::String, float> values;
    for (const char* target : windTargetIds)
        values["wind_" + juce::String (target)] = 0.0f;

    for (const auto& token : juce::StringArray::fromTokens (preset.parameters, " ", ""))
    {
        if (token.isEmpty())
            continue;
        // "wind=35" stores 35 under "wind"; a bare "wind" stores 0. A later token for the same id
        // replaces an earlier one.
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

void PelimorProcessor::loadFactoryPreset (int index)
{
    const auto& presets = factoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];
    const int soundIndex = FactorySounds::indexOf (preset.sound);

    auto kept = getCurrentSample();
    if (! keepSound || kept == nullptr || kept->factoryIndex >= 0)
        kept = nullptr;

    // Read before the preset is applied, which would overwrite it.
    const float intune = rawValue ("intune");

    applyPresetParameters (preset);
    setSequence (preset.sequence);
    setPresetName (preset.name);

    if (kept == nullptr)
    {
        // A file load still running sees that its number is out of date and drops its result, so
        // it can't replace the preset's sound later.
        ++loadGeneration;
        loading = false;
        setCurrentSample (factorySounds->get (soundIndex));
        return;
    }

    // The user's sound stays: the preset's position moves into the part of it that sounds, and
    // the output follows the level difference between the preset's own sound and the kept one.
    const float presetPosition = rawValue ("position");
    const auto presetSound = factorySounds->get (soundIndex);

    // With a start of 0.2, a preset position of 50 becomes 0.2 + 0.8 * 0.5 = 0.6, so 60.
    if ((int) rawValue ("mode") == 0)
        setPlainValue ("position", (kept->start + (1.0f - kept->start) * presetPosition * 0.01f) * 100.0f);

    setPlainValue ("intune", intune);

    // Measured at the position just set. If the preset's sound is null, both levels are equal and
    // output stays put. Otherwise both limits apply: a difference of 18 is cut to 8, and an output
    // of 0 then ends at 6, not 8.
    const float keptLevel = kept->levelAt (rawValue ("position") * 0.01f);
    const float presetLevel = presetSound != nullptr ? presetSound->levelAt (presetPosition * 0.01f) : keptLevel;
    const float difference = juce::jlimit (-10.0f, 8.0f, presetLevel - keptLevel);
    setPlainValue ("output", juce::jlimit (-30.0f, 6.0f, rawValue ("output") + difference));
}
} // namespace pelimor
