#pragma once

namespace pelimor
{
class ToneFilter
{
public:
    void prepare (double newSampleRate);

    // Processes a chunk in place; right == left means mono.
    void process (float* left, float* right, int numSamples, float amount);

private:
    double sampleRate = 44100.0;
    float amount = 0.0f;
};
} // namespace pelimor
