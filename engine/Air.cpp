#include "engine/Air.h"

// Interim version: passes audio through until the effect lands.
namespace pelimor
{
void Air::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    clear();
}

void Air::clear()
{
    amount = 0.0f;
}

void Air::process (float*, float*, int, float target)
{
    amount = target;
}
} // namespace pelimor
