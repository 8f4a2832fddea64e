#include "plugin/PelimorProcessor.h"

// Interim version: the dice land with the randomise work.
namespace pelimor
{
void PelimorProcessor::randomisePatch()
{
}

void PelimorProcessor::randomiseSequence()
{
}
} // namespace pelimor
