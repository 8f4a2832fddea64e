#include "plugin/PelimorProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

// Feeds each input to setStateInformation. A refused input must leave the state byte for byte as
// it was; an applied one must leave every parameter finite and in range, and is then undone.
namespace
{
struct Fixture
{
    Fixture()
    {
        processor.loadFactoryPreset (10);
        processor.getStateInformation (previous);
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    pelimor::PelimorProcessor processor;
    juce::MemoryBlock previous;
};

bool parametersAreSane (pelimor::PelimorProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float value = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;
    auto& processor = fixture.processor;

    const int generation = processor.loadGeneration.load();
    processor.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
    processor.takeStatusMessage();

    if (processor.loadGeneration.load() == generation)
    {
        juce::MemoryBlock now;
        processor.getStateInformation (now);
        if (! (now == fixture.previous))
            std::abort();
        return 0;
    }

    if (! parametersAreSane (processor))
        std::abort();

    processor.setStateInformation (fixture.previous.getData(), (int) fixture.previous.getSize());
    return 0;
}
