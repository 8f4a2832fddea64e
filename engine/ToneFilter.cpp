#include "engine/ToneFilter.h"

// Interim version: passes audio through until the effect lands.
namespace pelimor
{
void ToneFilter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    amount = 0.0f;
}

void ToneFilter::process (float*, float*, int, float target)
{
    amount = target;
}
} // namespace pelimor
