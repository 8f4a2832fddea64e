#pragma once

namespace pelimor
{
// The tone effect: a state-variable low-pass (dark, amount below 0) or high-pass (thin, above 0).
class ToneFilter
{
public:
    struct Channel
    {
        float s1 = 0.0f;
        float s2 = 0.0f;
    };

    // Stores the rate (a non-positive or non-finite one keeps the last) and zeroes the state.
    void prepare (double newSampleRate);

    // Processes a chunk in place towards amount (-1 to 1); right == left means mono.
    void process (float* left, float* right, int numSamples, float amount);

    float smoothedAmount() const noexcept { return amount; }

private:
    Channel channels[2];
    double sampleRate = 44100.0;
    float amount = 0.0f;
};
} // namespace pelimor
