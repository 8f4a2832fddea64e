#include "engine/WindModulator.h"

// Interim version: the modulator shapes land with the solar-wind work.
namespace pelimor
{
WindModulator::WindModulator() = default;

void WindModulator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void WindModulator::advance (int, float, int)
{
}
} // namespace pelimor
