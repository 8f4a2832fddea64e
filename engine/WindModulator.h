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

    enum Shape
    {
        drift = 0,
        tide = 1,
        flares = 2
    };

    struct Modulator
    {
        float points[4] = {}; // the curve runs between points 1 and 2
        double phase = 0.0;   // 0..1 within the current cycle
        double rate = 1.0;    // speed factor, 0.8 to 1.2
        float output = 0.0f;  // -1 to 1
    };

    WindModulator();

    // Keeps the previous rate when the new one is not a positive, finite number.
    void prepare (double newSampleRate);

    // Moves every modulator on by numSamples at speedHz in shape 0 drift, 1 tide, 2 flares
    // (any other shape is drift). Audio thread.
    void advance (int numSamples, float speedHz, int shape);

    // Tests only: reseeds the generator and redraws every curve, phase and rate as construction
    // does, so a run can be repeated.
    void setRandomSeed (juce::int64 seed);

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 44100.0;
    juce::Random rng;

public:
    Modulator modulators[numModulators];

private:
    void drawCurves();
    float randomPoint() noexcept { return rng.nextFloat() * 2.0f - 1.0f; }
};
} // namespace pelimor
