#pragma once

#include "engine/DelayLine.h"

namespace pelimor
{
// The haze reverb: per channel a low cut, a pre-delay and four allpasses feed an eight-line
// feedback delay network mixed by a Hadamard matrix.
class Air
{
public:
    static constexpr int numLines = 8;
    static constexpr int numStages = 4;

    // Four allpass stages in series.
    struct Diffuser
    {
        DelayLine stages[numStages];
    };

    // Stores the rate (a non-positive or non-finite one keeps the last), sizes every line and clears.
    void prepare (double newSampleRate);

    // Zeroes every line and filter state and the amount; the write positions and the LFO stay.
    void clear() noexcept;

    // Processes a chunk in place towards target (0 to 1); right == left means mono.
    void process (float* left, float* right, int numSamples, float target);

    const DelayLine& networkLine (int index) const noexcept { return lines[index]; }
    float networkLineLength (int index) const noexcept { return lineLength[index]; }
    const DelayLine& preDelayLine (int channel) const noexcept { return preDelay[channel]; }
    const DelayLine& diffuserStage (int channel, int stage) const noexcept { return diffusers[channel].stages[stage]; }
    float diffuserStageLength (int channel, int stage) const noexcept { return diffuserLength[channel][stage]; }
    float smoothedAmount() const noexcept { return amount; }
    bool isCleared() const noexcept { return cleared; }

private:
    DelayLine lines[numLines];
    float lineLength[numLines] = {};
    float damping[numLines] = {};
    DelayLine preDelay[2];
    Diffuser diffusers[2];
    float diffuserLength[2][numStages] = {};
    float highPass[2] = {};
    double sampleRate = 44100.0;
    float amount = 0.0f;
    float lfoPhase = 0.0f;
    bool cleared = true;
};
} // namespace pelimor
