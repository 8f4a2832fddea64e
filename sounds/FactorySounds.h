#pragma once

#include "sounds/SampleData.h"

#include <map>
#include <memory>

namespace pelimor
{
// The nine built-in sounds, synthesised on first request and cached for the whole process.
class FactorySounds
{
public:
    static constexpr int numSounds = 9;

    // The one instance of the process while any holder keeps it alive.
    static std::shared_ptr<FactorySounds> shared();

    static juce::StringArray names();
    static int indexOf (const juce::String& name);

    // Null for an index outside 0..8; otherwise the cached sound, synthesised on first request under
    // the lock (seconds of work), so never call it from the audio thread or while holding a lock of
    // the caller's own that the audio thread takes.
    SampleData::Ptr get (int index);

private:
    juce::CriticalSection lock;
    std::map<int, SampleData::Ptr> cache;
};
} // namespace pelimor
