/*
 * Keeps two stacks of checkpoints, newest at the back, for undo and redo. Storing a checkpoint
 * empties the redo stack; a step takes one off either stack, applies it and puts the present on
 * the other. Both end by trimming the user sounds held by the checkpoints to a memory budget. A
 * trimmed checkpoint keeps just a path and a name, from which a later step loads the file again.
 */
#include "plugin/UndoHistory.h"

#include "plugin/PelimorProcessor.h"
#include "sounds/AudioFileChecks.h"

#include <algorithm>

namespace pelimor
{
namespace
{
// A user's sound that the history alone holds: the current sound is held anyway, built-in ones
// by the shared cache for the whole process.
bool weighsOnHistory (const SampleData* sound, const SampleData* current)
{
    return sound != nullptr && sound != current && sound->factoryIndex < 0;
}

template <typename List, typename Item>
bool contains (const List& list, const Item& item)
{
    return std::find (list.begin(), list.end(), item) != list.end();
}
} // namespace

void Snapshot::letGoOfSound()
{
    if (sound == nullptr)
        return;
    // The path and name must be copied before the pointer is cleared. The flag tells a released
    // sound from no sound at all, as both have a null pointer.
    soundLetGo = true;
    soundPath = sound->path;
    soundName = sound->name;
    sound = nullptr;
}

juce::String Snapshot::pathOfSound() const
{
    if (soundLetGo)
        return soundPath;
    return sound != nullptr ? sound->path : juce::String();
}

bool Snapshot::operator== (const Snapshot& other) const
{
    // Two held sounds match only as the same object. With one side let go the paths decide, and an
    // empty path matches nothing; with both let go, path and name must agree.
    bool sameSound = sound == other.sound;
    if (soundLetGo && other.soundLetGo)
        sameSound = soundPath == other.soundPath && soundName == other.soundName;
    else if (soundLetGo || other.soundLetGo)
        sameSound = pathOfSound().isNotEmpty() && pathOfSound() == other.pathOfSound();

    return sequence == other.sequence && sameSound
           && (params == other.params || params.isEquivalentTo (other.params));
}

size_t memoryOf (const SampleData& sound)
{
    size_t bytes = sizeof (SampleData) + sound.flac.getSize();
    // The casts keep the product out of int range. A stereo level of 480,000 samples adds 2 *
    // 480,000 * 4 = 3,840,000 bytes.
    for (const auto& level : sound.levels)
        bytes += (size_t) level.getNumChannels() * (size_t) level.getNumSamples() * sizeof (float);
    for (const auto& table : sound.hits)
        bytes += table.capacity() * sizeof (float);
    return bytes;
}

Snapshot PelimorProcessor::makeSnapshot()
{
    // The values follow the order of Snapshot's fields. copyState gives a separate tree, so later
    // parameter changes leave the checkpoint alone.
    Snapshot snapshot { apvts.copyState(), getSequence(), getPresetName(), getCurrentSample(), false, {}, {} };

    // While a history step reloads a sound, the present is that sound, not the one still playing.
    if (loading && loadGeneration.load() == reloadGeneration)
    {
        snapshot.sound = nullptr;
        snapshot.soundLetGo = true;
        snapshot.soundPath = reloadPath;
        snapshot.soundName = reloadName;
    }
    return snapshot;
}

// Call this before making a change, since the state stored here is what the next undo restores.
// Redo is emptied even if the state equals the newest entry and is not stored again.
void PelimorProcessor::pushUndo()
{
    auto snapshot = makeSnapshot();
    redoStack.clear();

    if (undoStack.empty() || undoStack.back() != snapshot)
    {
        undoStack.push_back (std::move (snapshot));
        if (undoStack.size() > (size_t) maxUndoSteps)
            undoStack.erase (undoStack.begin());
    }
    limitHistorySounds();
}

bool PelimorProcessor::stepHistory (std::vector<Snapshot>& from, std::vector<Snapshot>& to)
{
    auto present = makeSnapshot();

    // Stepping to an entry equal to the present would change nothing, so such entries are
    // discarded, even when that leaves none and the step fails.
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

    // The new number makes loads requested before this step stale, so a late one cannot replace
    // the sound chosen below.
    ++loadGeneration;
    loading = false;

    if (entry.soundLetGo)
    {
        bringBackSound (entry);
    }
    else
    {
        const juce::ScopedLock scope (stateLock);
        if (currentSample != entry.sound)
            setCurrentSample (entry.sound);
    }

    limitHistorySounds();
    return true;
}

// Starts a reload and notes its path, name and number for makeSnapshot to use until the sound
// arrives. If the file is not there, the current sound stays and the status names the file:
// "D:\kits\kick.wav" and "/kits/kick.wav" both give "kick.wav".
void PelimorProcessor::bringBackSound (const Snapshot& entry)
{
    const auto& path = entry.soundPath;
    const auto current = getCurrentSample();
    if (current != nullptr && path.isNotEmpty() && current->path == path)
        return;

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && isRegularFile (juce::File (path)))
    {
        // After this step's own request, so that any later sound change makes the reload stale.
        loadFile (juce::File (path));
        reloadPath = path;
        reloadName = entry.soundName;
        reloadGeneration = loadGeneration.load();
        return;
    }

    // The file name of the path, whichever system wrote it, else the sound's own name.
    const auto fileName = path.isEmpty()
                              ? entry.soundName
                              : path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    const juce::ScopedLock scope (stateLock);
    statusMessage = "Can't find " + fileName + ". Drop it here again.";
}

size_t PelimorProcessor::historySoundBytes() const
{
    const auto current = getCurrentSample();
    std::vector<const SampleData*> counted;
    size_t bytes = 0;

    for (const auto* stack : { &undoStack, &redoStack })
        for (const auto& entry : *stack)
        {
            const SampleData* sound = entry.sound.get();
            if (weighsOnHistory (sound, current.get()) && ! contains (counted, sound))
            {
                counted.push_back (sound);
                bytes += memoryOf (*sound);
            }
        }
    return bytes;
}

void PelimorProcessor::limitHistorySounds()
{
    const auto current = getCurrentSample();
    std::vector<const SampleData*> kept;
    std::vector<SampleData::Ptr> letGo; // freed at the end, here on the message thread
    size_t used = 0;

    // The nearest sounds that fit stay; the rest are let go, in every checkpoint that names them.
    const auto visit = [&] (Snapshot& entry) {
        const SampleData* sound = entry.sound.get();
        if (! weighsOnHistory (sound, current.get()) || contains (kept, sound))
            return;

        if (! contains (letGo, entry.sound))
        {
            const size_t bytes = memoryOf (*sound);
            // `used` never passes the budget, so the subtraction cannot wrap. With 512 MiB and
            // sounds of 300, 250 and 200 MiB, nearest first, 300 stays, 250 exceeds the 212 left
            // and goes, and 200 stays.
            if (bytes <= historySoundBudget - used)
            {
                used += bytes;
                kept.push_back (sound);
                return;
            }
            letGo.push_back (entry.sound);
        }
        entry.letGoOfSound();
    };

    // Distance 1 is the back of each stack, the entry one step away. At equal distance the undo
    // entry gets its share first.
    const size_t longest = std::max (undoStack.size(), redoStack.size());
    for (size_t distance = 1; distance <= longest; ++distance)
    {
        if (distance <= undoStack.size())
            visit (undoStack[undoStack.size() - distance]);
        if (distance <= redoStack.size())
            visit (redoStack[redoStack.size() - distance]);
    }
}
} // namespace pelimor
