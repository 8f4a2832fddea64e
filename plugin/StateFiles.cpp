#include "plugin/PelimorProcessor.h"

// Interim version: the full state tree and preset files land with the state work.
namespace pelimor
{
juce::ValueTree PelimorProcessor::buildState()
{
    juce::ValueTree state ("Pelimor");
    state.setProperty ("version", 2, nullptr);
    state.appendChild (apvts.copyState(), nullptr);
    return state;
}

bool PelimorProcessor::applyState (const juce::ValueTree&)
{
    return false;
}

void PelimorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ensureSoundLoaded();
    destData.reset();
    juce::MemoryOutputStream stream (destData, false);
    buildState().writeToStream (stream);
}

void PelimorProcessor::setStateInformation (const void*, int)
{
}

bool PelimorProcessor::savePresetFile (const juce::File&)
{
    return false;
}

bool PelimorProcessor::loadPresetFile (const juce::File&)
{
    return false;
}

juce::File PelimorProcessor::presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Pelimor Presets");
}

juce::String PelimorProcessor::getPresetName() const
{
    const juce::ScopedLock scope (stateLock);
    return presetName;
}

void PelimorProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock scope (stateLock);
    presetName = name;
}

juce::String PelimorProcessor::takeStatusMessage()
{
    const juce::ScopedLock scope (stateLock);
    auto message = statusMessage;
    statusMessage.clear();
    return message;
}

} // namespace pelimor
