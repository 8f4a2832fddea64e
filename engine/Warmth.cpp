#include "engine/Warmth.h"

// Interim version: passes audio through until the effect lands.
namespace pelimor
{
void Warmth::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    amount = 0.0f;
}

void Warmth::process (float*, float*, int, float target)
{
    amount = target;
}
} // namespace pelimor
