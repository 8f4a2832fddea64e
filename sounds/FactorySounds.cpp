/*
 * Serves the built-in sounds by index, making each one when it is first asked for and caching it.
 * Callers of shared get the same cache, which lives as long as one of them holds it. A single
 * table ties names, indexOf and get together, so an index means the same sound in all three.
 */
#include "sounds/FactorySounds.h"

#include "sounds/BuiltInSounds.h"
#include "sounds/SynthToolkit.h"

namespace pelimor
{
namespace
{
struct BuiltInSound
{
    const char* name;
    juce::AudioBuffer<float> (*generate)();
};

// Index order is the order of the sounds menu and of the saved state's names.
constexpr BuiltInSound builtInSounds[FactorySounds::numSounds] = {
    { "Choir", makeChoir },     { "Felt", makeFelt },   { "Bells", makeBells },
    { "Strings", makeStrings }, { "Harp", makeHarp },   { "Glass", makeGlass },
    { "Drums", makeDrums },     { "Dusk", makeDusk },   { "Breath", makeBreath },
};

struct SharedSlot
{
    juce::SpinLock lock;
    std::weak_ptr<FactorySounds> instance;
};
} // namespace

std::shared_ptr<FactorySounds> FactorySounds::shared()
{
    static SharedSlot slot;

    const juce::SpinLock::ScopedLockType scope (slot.lock);
    // Promoting the weak pointer before the check keeps the instance alive until the return, and
    // the lock stops two callers from each making one.
    auto instance = slot.instance.lock();
    if (instance == nullptr)
    {
        instance = std::make_shared<FactorySounds>();
        slot.instance = instance;
    }
    return instance;
}

juce::StringArray FactorySounds::names()
{
    juce::StringArray result;
    for (const auto& sound : builtInSounds)
        result.add (sound.name);
    return result;
}

int FactorySounds::indexOf (const juce::String& name)
{
    for (int i = 0; i < numSounds; ++i)
        if (name == builtInSounds[i].name)
            return i;
    // get answers -1 with null, so the result for an unknown name can be passed straight to it.
    return -1;
}

SampleData::Ptr FactorySounds::get (int index)
{
    if (index < 0 || index >= numSounds)
        return nullptr;

    // Held through synthesis: a second caller waits for the sound instead of making it again.
    const juce::ScopedLock scope (lock);
    auto& entry = cache[index];
    if (entry == nullptr)
    {
        // If create gives null, the entry stays empty and the next call tries again.
        entry = SampleData::create (builtInSounds[index].generate(), synthRate, builtInSounds[index].name);
        if (entry != nullptr)
            entry->factoryIndex = index;
    }
    return entry;
}
} // namespace pelimor
