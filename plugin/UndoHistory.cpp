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

namespace pelimor
{
Snapshot PelimorProcessor::makeSnapshot()
{
    return { apvts.copyState(), getSequence(), getPresetName(), getCurrentSample() };
}

void PelimorProcessor::pushUndo()
{
    auto snapshot = makeSnapshot();
    redoStack.clear();

    if (! undoStack.empty() && undoStack.back() == snapshot)
        return;

    undoStack.push_back (std::move (snapshot));
    if (undoStack.size() > (size_t) maxUndoSteps)
        undoStack.erase (undoStack.begin());
}

bool PelimorProcessor::stepHistory (std::vector<Snapshot>& from, std::vector<Snapshot>& to)
{
    auto present = makeSnapshot();

    while (! from.empty() && from.back() == present)
        from.pop_back();

    if (from.empty())
        return false;

    auto entry = std::move (from.back());
    from.pop_back();
    to.push_back (std::move (present));

    // A copy, so that later parameter changes never write into the checkpoint's tree.
    apvts.replaceState (entry.params.createCopy());
    setSequence (entry.sequence);
    setPresetName (entry.presetName);

    ++loadGeneration;
    loading = false;

    const juce::ScopedLock scope (stateLock);
    if (currentSample != entry.sound)
        setCurrentSample (entry.sound);

    return true;
}
} // namespace pelimor
