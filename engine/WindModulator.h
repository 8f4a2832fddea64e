#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace pelimor
{
// One wind-modulated parameter: its object (for the range), its raw value and its depth's raw value.
struct WindTarget
{
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* value = nullptr;
    std::atomic<float>* depth = nullptr;
};

// The fourteen solar-wind modulators, one per wind target.
class WindModulator
{
public:
    static constexpr int numModulators = 14;

    struct Modulator
    {
        float points[4] = {};
        double phase = 0.0;
        double rate = 1.0;
        float output = 0.0f;
    };

    WindModulator();

    void prepare (double newSampleRate);

    // Moves every modulator on by numSamples at speedHz in shape 0 drift, 1 tide, 2 flares.
    void advance (int numSamples, float speedHz, int shape);

    Modulator modulators[numModulators];

private:
    double sampleRate = 44100.0;
    juce::Random rng;
};
} // namespace pelimor
