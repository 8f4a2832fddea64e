#include "plugin/UndoHistory.h"

namespace pelimor
{
bool Snapshot::operator== (const Snapshot& other) const
{
    return sequence == other.sequence && sound == other.sound
           && (params == other.params || params.isEquivalentTo (other.params));
}
} // namespace pelimor

#include "plugin/PelimorProcessor.h"

// Interim version: the history operations land with the undo work.
namespace pelimor
{
Snapshot PelimorProcessor::makeSnapshot()
{
    return { apvts.copyState(), getSequence(), getPresetName(), getCurrentSample() };
}

void PelimorProcessor::pushUndo()
{
}

bool PelimorProcessor::stepHistory (std::vector<Snapshot>&, std::vector<Snapshot>&)
{
    return false;
}
} // namespace pelimor
