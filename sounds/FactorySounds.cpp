#include "sounds/FactorySounds.h"

#include <cmath>

// Interim version: the nine recipes land with the built-in sounds work.
namespace pelimor
{
std::shared_ptr<FactorySounds> FactorySounds::shared()
{
    static juce::SpinLock slotLock;
    static std::weak_ptr<FactorySounds> slot;

    const juce::SpinLock::ScopedLockType scope (slotLock);
    auto instance = slot.lock();
    if (instance == nullptr)
    {
        instance = std::make_shared<FactorySounds>();
        slot = instance;
    }
    return instance;
}

juce::StringArray FactorySounds::names()
{
    return { "Choir", "Felt", "Bells", "Strings", "Harp", "Glass", "Drums", "Dusk", "Breath" };
}

int FactorySounds::indexOf (const juce::String& name)
{
    return names().indexOf (name, false);
}

SampleData::Ptr FactorySounds::get (int index)
{
    if (index < 0 || index >= numSounds)
        return nullptr;

    const juce::ScopedLock scope (lock);
    auto& entry = cache[index];
    if (entry == nullptr)
    {
        juce::AudioBuffer<float> buffer (2, 44100 * 2);
        const double hz = 220.0 * std::pow (2.0, index / 12.0);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        entry = SampleData::create (std::move (buffer), 44100.0, names()[index]);
        entry->factoryIndex = index;
    }
    return entry;
}
} // namespace pelimor
