#pragma once

namespace pelimor
{
// The haze reverb.
class Air
{
public:
    void prepare (double newSampleRate);
    void clear();

    // Processes a chunk in place; right == left means mono.
    void process (float* left, float* right, int numSamples, float target);

private:
    double sampleRate = 44100.0;
    float amount = 0.0f;
};
} // namespace pelimor
