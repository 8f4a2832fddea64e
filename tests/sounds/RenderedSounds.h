#pragma once

#include "sounds/FactorySounds.h"

#include <memory>

// One cache of the nine built-in sounds for the whole test binary, apart from the process-wide
// slot, so that tests of the slot's lifetime are not disturbed by it.
namespace pelimor::test
{
inline FactorySounds& renderedSounds()
{
    static const auto cache = std::make_shared<FactorySounds>();
    return *cache;
}

inline const juce::AudioBuffer<float>& renderedBuffer (int index)
{
    return renderedSounds().get (index)->levels[0];
}

// Figures of a whole buffer that any change of a recipe moves: energy, lag-one product and the
// left-right energy balance.
struct Checksum
{
    double energy;
    double lagProduct;
    double balance;
};

inline Checksum checksumOf (const juce::AudioBuffer<float>& buffer)
{
    Checksum sum { 0.0, 0.0, 0.0 };
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* x = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            sum.energy += (double) x[i] * x[i];
            if (i + 1 < buffer.getNumSamples())
                sum.lagProduct += (double) x[i] * x[i + 1];
            sum.balance += (c == 0 ? 1.0 : -1.0) * x[i] * x[i];
        }
    }
    return sum;
}
} // namespace pelimor::test
