#pragma once

namespace pelimor
{
class Echo
{
public:
    void prepare (double newSampleRate);
    void clear();

    // Processes a chunk in place; right == left means mono.
    void process (float* left, float* right, int numSamples, float amount, double delaySeconds);

private:
    double sampleRate = 44100.0;
    float mix = 0.0f;
};
} // namespace pelimor
