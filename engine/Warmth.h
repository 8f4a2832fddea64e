#pragma once

namespace pelimor
{
// The warmth effect: an anti-aliased, biased tanh saturation with DC removal and a low-pass.
class Warmth
{
public:
    struct Channel
    {
        double lastInput = 0.0;          // the previous driven input
        double lastAntiderivative = 0.0; // ln cosh of the previous driven input
        float dc = 0.0f;
        float lowPass = 0.0f;
    };

    // Stores the rate (a non-positive or non-finite one keeps the last) and zeroes the state.
    void prepare (double newSampleRate);

    // Processes a chunk in place towards amount (0 to 1); right == left means mono.
    void process (float* left, float* right, int numSamples, float amount);

    float smoothedAmount() const noexcept { return amount; }

private:
    Channel channels[2];
    double sampleRate = 44100.0;
    float amount = 0.0f;
};
} // namespace pelimor
