#pragma once

#include "engine/DelayLine.h"

namespace pelimor
{
// The tempo-synced ping-pong echo: line 0 carries the left echo, line 1 the right.
class Echo
{
public:
    // Stores the rate (a non-positive or non-finite one keeps the last), sizes the lines and clears.
    void prepare (double newSampleRate);

    // Zeroes the lines, the band filters and the mix; the write positions, delay and wobble stay.
    void clear() noexcept;

    // Processes a chunk in place; right == left means mono.
    void process (float* left, float* right, int numSamples, float amount, double delaySeconds);

    const DelayLine& line (int index) const noexcept { return lines[index]; }
    float smoothedMix() const noexcept { return mix; }
    float smoothedDelaySamples() const noexcept { return delaySamples; }
    bool isCleared() const noexcept { return cleared; }

private:
    DelayLine lines[2];
    float lowPass[2] = {};
    float lowCut[2] = {};
    double sampleRate = 44100.0;
    float mix = 0.0f;
    float delaySamples = 1000.0f;
    float lfoPhase = 0.0f;
    bool cleared = true;
};
} // namespace pelimor
