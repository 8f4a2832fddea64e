/*
 * Loads sounds, steps through a folder's files and hands the chosen sound over for playing. File
 * loads run on loadPool, and each carries a number from loadGeneration, so only the latest request
 * may deliver. Every route ends in setCurrentSample, which publishes the sound and also puts it in
 * releasePool. timerCallback later frees the pooled sounds that nothing else holds. Where both
 * locks are needed, stateLock is taken before handoffLock.
 */
#include "plugin/PelimorProcessor.h"

#include "sounds/AudioFileChecks.h"
#include "sounds/FileNames.h"

#include <algorithm>
#include <functional>

namespace pelimor
{
namespace
{
const char* const presetExtension = ".pelimor";

// Paths name the same file when they are equal, ignoring case only where the file system does.
bool samePath (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
}

// Natural order ignoring case, with names that differ only in case kept apart in a fixed order,
// so that each of them has a place of its own to step from.
struct FolderOrder
{
    int compareElements (const juce::File& a, const juce::File& b) const
    {
        const int natural = naturalOrder.compareElements (a, b);
        return natural != 0 ? natural : a.getFullPathName().compare (b.getFullPathName());
    }

    juce::File::NaturalFileComparator naturalOrder { false };
};
} // namespace

void PelimorProcessor::loadFile (const juce::File& file)
{
    // If request 6 arrives while job 5 is decoding, job 5 finds 6 here when it ends, and drops its
    // sound and error without touching the loading flag.
    const int generation = ++loadGeneration;
    pendingPath = file.getFullPathName();
    loading = true;

    // The destructor waits for every job to end, so the job may use the processor throughout.
    loadPool.addJob ([this, file, generation] {
        // A request overtaken while it waited in the queue is skipped before any decoding.
        if (generation != loadGeneration.load())
            return;

        juce::String error;
        auto sound = SampleData::fromFile (formatManager, file, error);

        // Decoding is done by now, so the lock is held only briefly. The number is checked again
        // because a newer request may have come in meanwhile. setCurrentSample takes the same
        // lock, which a thread may enter twice.
        const juce::ScopedLock scope (stateLock);
        if (generation == loadGeneration.load())
        {
            // A failed load leaves the current sound playing and only passes on its error text.
            if (sound != nullptr)
                setCurrentSample (sound);
            statusMessage = error;
            loading = false;
        }
    });
}

// Goes by the extension alone; whether the contents can be read shows only on loading.
bool PelimorProcessor::canLoadFile (const juce::File& file) const
{
    const auto extension = extensionOf (file);
    if (extension.isEmpty())
        return false;
    if (extension.equalsIgnoreCase (presetExtension))
        return true;
    return formatManager.findFormatForFileExtension (extension) != nullptr;
}

bool PelimorProcessor::stepFile (int delta)
{
    const auto current = getCurrentSample();
    // During a load, steps count from the requested file, so quick repeated steps move on and
    // don't restart from the sound still playing.
    const juce::String path = loading ? pendingPath : (current != nullptr ? current->path : juce::String());
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File here (path);
    juce::Array<juce::File> files;
    for (const auto& candidate : here.getParentDirectory().findChildFiles (
             juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*"))
    {
        const auto extension = extensionOf (candidate);
        if (extension.isNotEmpty() && formatManager.findFormatForFileExtension (extension) != nullptr
            && isRegularFile (candidate))
            files.add (candidate);
    }

    if (files.isEmpty())
        return false;
    // A single file that isn't the current one, say because that was deleted, is still loaded.
    if (files.size() == 1 && samePath (files[0].getFullPathName(), path))
        return false;

    FolderOrder order;
    files.sort (order);

    // Stays 0 if the current file is no longer in the list, so the step then counts from the first
    // file.
    int index = 0;
    for (int i = 0; i < files.size(); ++i)
        if (samePath (files[i].getFullPathName(), path))
        {
            index = i;
            break;
        }

    const int count = files.size();
    // The remainder of a negative number is negative, hence the second round. With 5 files, index
    // 0 and delta -7, the first gives -2 and the second 3.
    const int next = ((count + index + delta) % count + count) % count;
    loadFile (files[next]);
    return true;
}

void PelimorProcessor::loadFactorySound (int index)
{
    ++loadGeneration;
    loading = false;
    setCurrentSample (factorySounds->get (index));
}

void PelimorProcessor::ensureSoundLoaded()
{
    // Setting a null sound counts as well, so a restored state whose file is missing stays empty
    // and doesn't get the default sound.
    if (soundEverSet)
        return;

    // Synthesised outside the processor's locks; a restore that set a sound meanwhile wins.
    auto sound = factorySounds->get (FactorySounds::indexOf (factoryPresets()[0].sound));

    const juce::ScopedLock scope (stateLock);
    if (! soundEverSet)
        setCurrentSample (sound);
}

void PelimorProcessor::setCurrentSample (SampleData::Ptr sound)
{
    const juce::ScopedLock scope (stateLock);

    // The pool keeps a reference to both the old and the new sound, so whoever lets go of one
    // elsewhere never drops the last reference and never has to free the memory.
    if (currentSample != nullptr)
        releasePool.push_back (currentSample);
    if (sound != nullptr)
        releasePool.push_back (sound);

    currentSample = sound;
    soundEverSet = true;

    // Only a pointer and a flag change under the spin lock. The flag tells a handed-over null
    // sound from no handover. A pending sound replaced here is still in the pool, so it isn't
    // freed under the lock.
    const juce::SpinLock::ScopedLockType handoff (handoffLock);
    pendingSample = std::move (sound);
    pendingReady = true;
}

// The returned pointer holds a reference, so the sound stays valid after the lock is released.
SampleData::Ptr PelimorProcessor::getCurrentSample() const
{
    const juce::ScopedLock scope (stateLock);
    return currentSample;
}

bool PelimorProcessor::isUserSound() const
{
    const auto sound = getCurrentSample();
    return sound != nullptr && sound->factoryIndex < 0;
}

// The offset counts only with intune on and in modes other than 2; otherwise it is 0.
float PelimorProcessor::getTuneOffset() const
{
    const auto sound = getCurrentSample();
    if (sound == nullptr)
        return 0.0f;
    const bool tuned = rawValue ("intune") > 0.5f && (int) rawValue ("mode") != 2;
    return tuned ? sound->tuneOffset : 0.0f;
}

void PelimorProcessor::timerCallback()
{
    // A load that finished since the last step may have left the history holding one more sound.
    limitHistorySounds();

    const juce::ScopedLock scope (stateLock);

    // Sorting by address puts duplicates side by side for unique. std::less gives a defined order
    // even for unrelated pointers.
    std::sort (releasePool.begin(), releasePool.end(),
               [] (const SampleData::Ptr& a, const SampleData::Ptr& b) { return std::less<SampleData*>() (a.get(), b.get()); });
    // Must come before the count check: a sound is pooled when set and again when replaced, and
    // two entries would keep its count at 2 for good.
    releasePool.erase (std::unique (releasePool.begin(), releasePool.end()), releasePool.end());
    // A count of 1 means that only the pool still holds the sound, so erasing the entry frees it
    // here, on the timer's thread.
    releasePool.erase (std::remove_if (releasePool.begin(), releasePool.end(),
                                       [] (const SampleData::Ptr& s) { return s->getReferenceCount() == 1; }),
                       releasePool.end());
}
} // namespace pelimor
