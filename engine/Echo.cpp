#include "engine/Echo.h"

// Interim version: passes audio through until the effect lands.
namespace pelimor
{
void Echo::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    clear();
}

void Echo::clear()
{
    mix = 0.0f;
}

void Echo::process (float*, float*, int, float amount, double)
{
    mix = amount;
}
} // namespace pelimor
