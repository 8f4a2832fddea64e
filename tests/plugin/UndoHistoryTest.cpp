/*
 * Exercises the processor's undo and redo, which move snapshots of the parameters, sequence,
 * preset name and sound between two stacks. A typical test records the present with pushUndo,
 * edits it, steps through the history and compares what came back. The later tests limit the
 * memory that the history may spend on sounds: a distant checkpoint then keeps just its sound's
 * path and name, and stepping to it has to read the file again. Where a load must still be
 * pending, a job waiting on an event blocks the load pool first.
 */
#include "StateTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace pelimor;
using namespace pelimor::test;

using UndoHistory = WithBuiltInSounds;

namespace
{
// The first stack is the one stepped to, and the second receives the present. The result is false
// when the first holds nothing that differs from the present.
bool undo (PelimorProcessor& p) { return p.stepHistory (p.undoStack, p.redoStack); }
bool redo (PelimorProcessor& p) { return p.stepHistory (p.redoStack, p.undoStack); }

// Everything a checkpoint covers, to compare whole states.
struct Present
{
    // copyState writes pending parameter values into the tree and returns a deep copy, so later
    // edits can't reach this record.
    explicit Present (PelimorProcessor& p)
        : params (p.apvts.copyState()), sequence (p.getSequence()), presetName (p.getPresetName()), sound (p.getCurrentSample())
    {
    }

    // The preset name counts here, unlike in Snapshot's own equality. Sounds compare by pointer,
    // so equal samples in another object make a different state.
    bool operator== (const Present& other) const
    {
        return params.isEquivalentTo (other.params) && sequence == other.sequence && presetName == other.presetName
               && sound == other.sound;
    }

    juce::ValueTree params;
    juce::String sequence;
    juce::String presetName;
    SampleData::Ptr sound;
};

// Reads the tree itself, not the live parameter, so an edit shows here only once it has been
// written to the tree. An unknown id reads as 0.
float valueIn (const juce::ValueTree& params, const juce::String& id)
{
    return (float) params.getChildWithProperty ("id", id)["value"];
}
} // namespace

TEST_F (UndoHistory, SnapshotEqualityIgnoresOnlyThePresetName)
{
    PelimorProcessor processor;
    // Gives the base a sound, without which the "no sound" row would change nothing.
    processor.loadFactorySound (3);
    const auto base = processor.makeSnapshot();

    struct Case
    {
        const char* label;
        std::function<void (Snapshot&)> change;
        bool equal;
    };
    const Case cases[] = {
        { "copy", [] (Snapshot&) {}, true },
        { "preset name", [] (Snapshot& s) { s.presetName = "Other"; }, true },
        { "sequence", [] (Snapshot& s) { s.sequence = "1:0:100:100"; }, false },
        { "parameter value", [] (Snapshot& s) { s.params.getChild (3).setProperty ("value", 0.25, nullptr); }, false },
        { "sound", [] (Snapshot& s) { s.sound = userSound (0.1); }, false },
        { "no sound", [] (Snapshot& s) { s.sound = nullptr; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Snapshot changed = base;
        // Copying a Snapshot shares its ValueTree. Without a deep copy the parameter row would
        // write into base as well, and the two would still compare equal.
        changed.params = base.params.createCopy();
        c.change (changed);
        EXPECT_EQ (changed == base, c.equal);
        EXPECT_EQ (changed != base, ! c.equal);
    }

    // The same sound's content in another object is another sound.
    Snapshot a = base, b = base;
    // Both calls use the same seed and give the same samples, so only the identity of the objects
    // differs.
    a.sound = userSound (0.1);
    b.sound = userSound (0.1);
    EXPECT_FALSE (a == b);
}

TEST_F (UndoHistory, PushSkipsUnchangedStatesAndClearsRedo)
{
    PelimorProcessor processor;
    processor.pushUndo();
    processor.pushUndo();
    EXPECT_EQ (processor.undoStack.size(), 1u);

    processor.setPresetName ("Saved As");
    processor.pushUndo();
    EXPECT_EQ (processor.undoStack.size(), 1u); // a new name alone is no change

    setPlain (processor, "blur", 40.0f);
    processor.pushUndo();
    EXPECT_EQ (processor.undoStack.size(), 2u);

    // The newest checkpoint, "blur" at 40, equals the present and is passed over; the step goes to
    // the first one. The present moves to the redo stack, and the next push clears it.
    ASSERT_TRUE (undo (processor));
    EXPECT_EQ (processor.redoStack.size(), 1u);
    processor.pushUndo();
    EXPECT_TRUE (processor.redoStack.empty());

    // An undo, an edit back to the last checkpoint and a push: nothing new is recorded, and the
    // redo stack empties all the same.
    setPlain (processor, "blur", 20.0f);
    processor.pushUndo();
    setPlain (processor, "blur", 30.0f);
    processor.pushUndo();
    setPlain (processor, "blur", 40.0f);
    ASSERT_TRUE (undo (processor)); // back to 30
    // The undo took the checkpoint of 30 and left 20 on top, so this edit makes the present equal
    // to the newest checkpoint while the redo stack still holds 40.
    setPlain (processor, "blur", 20.0f);
    const auto depth = processor.undoStack.size();
    processor.pushUndo();
    EXPECT_EQ (processor.undoStack.size(), depth);
    EXPECT_TRUE (processor.redoStack.empty());
}

TEST_F (UndoHistory, UndoWithNothingToUndoChangesNothing)
{
    PelimorProcessor processor;
    processor.loadFactoryPreset (7);
    // Placed by hand, and with another sequence so that it differs from the present. An undo that
    // finds nothing must neither use it nor add to it.
    processor.redoStack.push_back (processor.makeSnapshot());
    processor.redoStack.back().sequence = "2:0:100:100";
    const Present before (processor);

    EXPECT_FALSE (undo (processor));
    EXPECT_TRUE (Present (processor) == before);
    EXPECT_EQ (processor.redoStack.size(), 1u);

    // Entries equal to the present are skipped and lost, also when nothing else is left.
    processor.pushUndo();
    // Equality ignores the name, so the only checkpoint still counts as the present and is dropped
    // without being applied. Applying it would bring the old name back.
    processor.setPresetName ("Only the name differs");
    EXPECT_FALSE (undo (processor));
    EXPECT_TRUE (processor.undoStack.empty());
    EXPECT_EQ (processor.getPresetName(), "Only the name differs");
}

TEST_F (UndoHistory, UndoThenRedoRestoresEverything)
{
    PelimorProcessor processor;
    processor.pushUndo();
    const Present first (processor);

    // Changes every part that Present compares, so a part left out of the undo or the redo shows
    // up.
    processor.loadFactoryPreset (12);
    setPlain (processor, "tone", 31.0f);
    processor.setSequence ("4:0:90:90");
    processor.setCurrentSample (userSound (0.2, "Mine"));
    processor.setPresetName ("Changed");
    const Present second (processor);
    ASSERT_FALSE (first == second);

    const int generation = processor.loadGeneration.load();
    // Stands in for a load under way without starting one. The undo has to call it off, seen as a
    // generation one higher and a cleared flag.
    processor.loading = true;
    ASSERT_TRUE (undo (processor));
    EXPECT_TRUE (Present (processor) == first);
    EXPECT_EQ (processor.loadGeneration.load(), generation + 1);
    EXPECT_FALSE (processor.loading.load());
    EXPECT_TRUE (processor.undoStack.empty());
    EXPECT_EQ (processor.redoStack.size(), 1u);

    ASSERT_TRUE (redo (processor));
    EXPECT_TRUE (Present (processor) == second);
    EXPECT_EQ (processor.undoStack.size(), 1u);
    EXPECT_TRUE (processor.redoStack.empty());
    EXPECT_FALSE (redo (processor));
}

TEST_F (UndoHistory, HistoryKeepsTheLastSixtyCheckpoints)
{
    PelimorProcessor processor;
    // Pushes 0 to 60, one more than fits, so the checkpoint of 0 drops off and 1 becomes the
    // oldest.
    for (int i = 0; i < 61; ++i)
    {
        setPlain (processor, "spray", (float) i);
        processor.pushUndo();
    }
    EXPECT_EQ (processor.undoStack.size(), (size_t) maxUndoSteps);
    // Makes the present differ from the newest checkpoint. The first undo then gives 60 and the
    // sixtieth gives 1, leaving 99 and 60 down to 2 on the redo stack.
    setPlain (processor, "spray", 99.0f);

    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE (undo (processor)) << i;
    EXPECT_FLOAT_EQ (plainValue (processor, "spray"), 1.0f); // the second push
    EXPECT_FALSE (undo (processor));
    EXPECT_EQ (processor.redoStack.size(), 60u);

    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE (redo (processor)) << i;
    EXPECT_FLOAT_EQ (plainValue (processor, "spray"), 99.0f);
}

TEST_F (UndoHistory, CheckpointsAreNotChangedByLaterEdits)
{
    PelimorProcessor processor;
    setPlain (processor, "width", 20.0f);
    processor.pushUndo();
    const auto recorded = processor.undoStack.back().params; // shares the checkpoint's tree

    setPlain (processor, "width", 80.0f);
    // Called for its side effect: parameter edits reach the live tree when it is flushed. Without
    // this the check below would pass even if the checkpoint shared that tree.
    processor.apvts.copyState();
    EXPECT_FLOAT_EQ (valueIn (recorded, "width"), 20.0f);

    ASSERT_TRUE (undo (processor));
    EXPECT_FLOAT_EQ (plainValue (processor, "width"), 20.0f);

    // The parameters now live in a copy: editing them leaves the old checkpoint's tree alone.
    setPlain (processor, "width", 50.0f);
    processor.apvts.copyState();
    EXPECT_FLOAT_EQ (valueIn (recorded, "width"), 20.0f);

    // The undo recorded the present at 80. This entry needs the same protection from later edits
    // as those on the undo stack.
    const auto redoTree = processor.redoStack.back().params;
    setPlain (processor, "width", 60.0f);
    processor.apvts.copyState();
    EXPECT_FLOAT_EQ (valueIn (redoTree, "width"), 80.0f);
}

TEST_F (UndoHistory, SoundIsHandedOverOnlyWhenItDiffers)
{
    PelimorProcessor processor;
    const auto sound = userSound (0.2, "Steady");
    processor.setCurrentSample (sound);
    processor.pushUndo();
    setPlain (processor, "air", 70.0f);

    // Every hand-over adds the sound to the release pool; an unchanged sound gets no new holder.
    const int holders = sound->getReferenceCount();
    ASSERT_TRUE (undo (processor));
    EXPECT_EQ (processor.getCurrentSample(), sound);
    EXPECT_EQ (sound->getReferenceCount(), holders);

    const auto other = userSound (0.2, "Other");
    processor.setCurrentSample (other);
    // The redo entry gives up its own hold when it is taken, so a higher count afterwards shows
    // that the sound was handed over.
    const int before = sound->getReferenceCount();
    ASSERT_TRUE (redo (processor)); // back to "air" 70 with the first sound
    EXPECT_EQ (processor.getCurrentSample(), sound);
    EXPECT_GT (sound->getReferenceCount(), before);
}

TEST_F (UndoHistory, UndoGivesBackTheEarlierSoundAndDropsAPendingLoad)
{
    TemporaryFolder scratch;
    const auto wav = scratch.file ("Later.wav");
    ASSERT_TRUE (writeAudioFile (wav, testTone (0.3), 44100.0, 24));

    PelimorProcessor processor;
    const auto earlier = userSound (0.2, "Earlier");
    processor.setCurrentSample (earlier);
    processor.pushUndo();
    processor.setCurrentSample (userSound (0.2, "Loaded since"));

    // Hold the load thread so the file load is still pending at the undo.
    juce::WaitableEvent release;
    // Works because the pool runs one job at a time: the file load queues behind this one until
    // the event is signalled or the wait times out.
    processor.loadPool.addJob ([&release] { release.wait (10000); });
    processor.loadFile (wav);

    ASSERT_TRUE (undo (processor));
    EXPECT_EQ (processor.getCurrentSample(), earlier);
    EXPECT_FALSE (processor.loading.load());

    release.signal();
    // The blocking job refers to the local event, so it has to end before the test does. By then
    // the file load has had its chance to replace the sound, set the flag or leave a message, and
    // must have done none of these.
    while (processor.loadPool.getNumJobs() > 0)
        juce::Thread::sleep (1);
    EXPECT_EQ (processor.getCurrentSample(), earlier);
    EXPECT_FALSE (processor.loading.load());
    EXPECT_EQ (processor.takeStatusMessage(), "");
}

TEST_F (UndoHistory, KeepSoundIsNotPartOfTheHistory)
{
    PelimorProcessor processor;
    processor.pushUndo();
    // The push that follows records nothing, so this setting plays no part in comparing states.
    processor.keepSound = false;
    processor.pushUndo();
    EXPECT_EQ (processor.undoStack.size(), 1u);

    // Gives the undo a real change to step over; the setting must still be false after it.
    setPlain (processor, "echo", 30.0f);
    ASSERT_TRUE (undo (processor));
    EXPECT_FALSE (processor.keepSound.load());
}

TEST_F (UndoHistory, UndoRestoresEachParameterExactly)
{
    PelimorProcessor processor;
    std::vector<float> before;
    juce::Random random (17);
    for (auto* parameter : processor.getParameters())
    {
        parameter->setValueNotifyingHost (random.nextFloat());
        // Stores the value read back, not the random number, because a parameter's range may round
        // it. The final comparison is exact, so an undo may not lose even the last bit.
        before.push_back (plainValue (processor, dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID()));
    }
    processor.pushUndo();

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    ASSERT_TRUE (undo (processor));

    for (int i = 0; i < processor.getParameters().size(); ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[i])->getParameterID();
        EXPECT_EQ (plainValue (processor, id), before[(size_t) i]) << id;
    }
}

namespace
{
// Counts queued and running jobs alike. A job blocking the pool has to be released first, or this
// waits until that job times out.
void waitForLoads (PelimorProcessor& p)
{
    while (p.loadPool.getNumJobs() > 0)
        juce::Thread::sleep (1);
}

// Checkpoints the present with "blur" at 20, then makes another sound current with "blur" at 60
// and checkpoints that too, so a history without room lets go of the first sound; returns the other.
SampleData::Ptr checkpointThenReplace (PelimorProcessor& p)
{
    // Expects an empty undo stack, since the callers look for this first checkpoint at index 0.
    setPlain (p, "blur", 20.0f);
    p.pushUndo();
    auto other = userSound (0.2, "Other");
    p.setCurrentSample (other);
    setPlain (p, "blur", 60.0f);
    // This checkpoint equals the present, so the next undo passes over it and goes straight to the
    // one with "blur" at 20.
    p.pushUndo();
    return other;
}

// A copy of a checkpoint whose sound the history has let go of.
Snapshot letGo (Snapshot s)
{
    // Works on a copy taken by value, so the caller's snapshot keeps its sound.
    s.letGoOfSound();
    return s;
}
} // namespace

// With the sound gone there is no pointer to compare, so its path decides. Two snapshots that both
// still hold a sound go by the object instead.
TEST_F (UndoHistory, ACheckpointThatLetGoOfItsSoundEqualsSoundsFromTheSameFile)
{
    PelimorProcessor processor;
    processor.setCurrentSample (userSound (0.1, "Take", "/samples/Take.wav"));
    const auto held = processor.makeSnapshot();
    const auto released = letGo (held);
    ASSERT_TRUE (released.soundLetGo);
    ASSERT_TRUE (released.sound == nullptr);
    EXPECT_EQ (released.soundPath, "/samples/Take.wav");
    EXPECT_EQ (released.soundName, "Take");

    const auto with = [&held] (SampleData::Ptr sound) {
        auto s = held;
        s.sound = std::move (sound);
        return s;
    };
    auto otherParameters = with (held.sound);
    // All the snapshots here share one parameter tree. Changing it without a copy would change the
    // released one too, and the row would compare equal.
    otherParameters.params = held.params.createCopy();
    otherParameters.params.getChild (5).setProperty ("value", 0.75, nullptr);
    const auto pathless = with (userSound (0.1, "Take"));

    struct Case
    {
        const char* label;
        Snapshot other;
        bool equal;
    };
    const Case cases[] = {
        { "its own sound", held, true },
        { "another sound read from the same file", with (userSound (0.1, "Take", "/samples/Take.wav")), true },
        { "also let go", released, true },
        { "a sound from another file", with (userSound (0.1, "Take", "/samples/Other.wav")), false },
        { "a built-in sound", with (builtInSounds->get (4)), false },
        { "no sound", with (nullptr), false },
        { "other parameters", otherParameters, false },
    };
    // Compared both ways round, because the side that let go can be on the left or the right.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (released == c.other, c.equal);
        EXPECT_EQ (c.other == released, c.equal);
    }

    // Without a path there is nothing to tell it by: it equals no sound.
    EXPECT_FALSE (letGo (pathless) == pathless);
    EXPECT_FALSE (pathless == letGo (pathless));
}

TEST_F (UndoHistory, SoundBudgetKeepsTheNearestSoundsAndLetsTheFarthestGo)
{
    PelimorProcessor processor;
    std::vector<SampleData::Ptr> takes;
    for (int i = 0; i < 5; ++i)
    {
        const auto name = "Take " + juce::String (i);
        takes.push_back (userSound (0.2, name, "/samples/" + name + ".wav"));
    }
    const size_t each = memoryOf (*takes[0]);
    // If a take needed 100 bytes the budget would be 250: two takes use 200, and a third would
    // need 300.
    processor.historySoundBudget = each * 5 / 2; // room for two

    // Checkpoints of take 0, take 1, a built-in sound, takes 2, 3 and 4; take 4 is current.
    for (int i = 0; i < 5; ++i)
    {
        if (i == 2)
        {
            processor.loadFactorySound (4);
            processor.pushUndo();
        }
        processor.setCurrentSample (takes[(size_t) i]);
        processor.pushUndo();
    }
    ASSERT_EQ (processor.undoStack.size(), 6u);

    // Index 0 is the oldest entry of a stack and so the farthest from the present.
    const auto holds = [] (const std::vector<Snapshot>& stack) {
        std::vector<bool> result;
        for (const auto& s : stack)
            result.push_back (s.sound != nullptr);
        return result;
    };
    // The current sound and built-in sounds take no room; takes 3 and 2 are nearest.
    EXPECT_EQ (holds (processor.undoStack), (std::vector<bool> { false, false, true, true, true, true }));
    EXPECT_EQ (processor.historySoundBytes(), 2 * each);
    for (int i = 0; i < 2; ++i)
    {
        // Path and name must outlive the sound: a reload needs the first, and the message about a
        // missing file can need either.
        EXPECT_TRUE (processor.undoStack[(size_t) i].soundLetGo);
        EXPECT_EQ (processor.undoStack[(size_t) i].soundPath, takes[(size_t) i]->path);
        EXPECT_EQ (processor.undoStack[(size_t) i].soundName, takes[(size_t) i]->name);
    }

    // Undoing to the built-in sound puts takes 4, 3 and 2 on the redo side; take 4 is farthest.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (undo (processor));
    // The first undo passes over take 4's own checkpoint and gives take 3, the next gives take 2
    // and the third the built-in sound. The redo stack is then takes 4, 3, 2, with the nearest
    // last.
    EXPECT_EQ (processor.getCurrentSample()->factoryIndex, 4);
    EXPECT_EQ (holds (processor.redoStack), (std::vector<bool> { false, true, true }));
    EXPECT_EQ (processor.redoStack[0].soundPath, takes[4]->path);
    EXPECT_EQ (processor.historySoundBytes(), 2 * each);
}

TEST_F (UndoHistory, ASoundReplacedSinceTheLastCheckpointIsLetGoOnTheTimer)
{
    PelimorProcessor processor;
    // Leaves no room at all, so a checkpoint keeps a user's sound just as long as that sound is
    // current.
    processor.historySoundBudget = 0;
    processor.setCurrentSample (userSound (0.2, "Dropped", "/samples/Dropped.wav"));
    processor.pushUndo();
    ASSERT_TRUE (processor.undoStack.back().sound != nullptr); // current, so it takes no room

    processor.setCurrentSample (userSound (0.2, "Loaded since")); // as a load finishing
    // Nothing is pushed or stepped after the replacement, so the sound can be let go only by the
    // timer, which needs the message loop to run.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return processor.undoStack.back().soundLetGo; }, 3000));
    EXPECT_EQ (processor.historySoundBytes(), 0u);
}

TEST_F (UndoHistory, SteppingToALetGoSoundReloadsItsFileUnlessAnotherStepFollows)
{
    TemporaryFolder scratch;
    const auto wav = scratch.file ("Kept.wav");
    ASSERT_TRUE (writeAudioFile (wav, testTone (0.3), 44100.0, 24));

    PelimorProcessor processor;
    processor.historySoundBudget = 0;
    processor.loadFile (wav);
    waitForLoads (processor);
    // Held to the end of the test, so a reloaded sound can't reuse this object's address and the
    // later pointer comparison means something.
    const auto first = processor.getCurrentSample();
    ASSERT_TRUE (first != nullptr && first->path == wav.getFullPathName());
    const auto other = checkpointThenReplace (processor);
    ASSERT_TRUE (processor.undoStack[0].soundLetGo);

    // Undo while the load thread is held: the parameters come back at once, the sound follows.
    juce::WaitableEvent release;
    processor.loadPool.addJob ([&release] { release.wait (10000); });
    const int generation = processor.loadGeneration.load();
    // Passes over the checkpoint of the present and reaches the one that let go. Until the file is
    // read, the other sound stays current.
    ASSERT_TRUE (undo (processor));
    EXPECT_FLOAT_EQ (plainValue (processor, "blur"), 20.0f);
    EXPECT_TRUE (processor.loading.load());
    EXPECT_GT (processor.loadGeneration.load(), generation);
    EXPECT_EQ (processor.getCurrentSample(), other);

    // A redo before the file is read drops the reload.
    ASSERT_TRUE (redo (processor));
    EXPECT_FLOAT_EQ (plainValue (processor, "blur"), 60.0f);
    EXPECT_FALSE (processor.loading.load());
    release.signal();
    waitForLoads (processor);
    // The released job has let the queued reload run its course, and its result must not replace
    // the sound that the redo settled on.
    EXPECT_EQ (processor.getCurrentSample(), other);
    EXPECT_FALSE (processor.loading.load());

    // The state left by the redo was recorded with the file being reloaded, not the sound playing,
    // and so is a checkpoint pushed while it reloads.
    juce::WaitableEvent releaseAgain;
    processor.loadPool.addJob ([&releaseAgain] { releaseAgain.wait (10000); });
    ASSERT_TRUE (undo (processor));
    EXPECT_TRUE (processor.loading.load());
    // The file's path is recorded although the other sound is still current. Otherwise the last
    // undo would bring that other sound back.
    processor.pushUndo();
    // Makes the present differ from the checkpoint just pushed, so the last undo has somewhere to
    // go.
    setPlain (processor, "blur", 35.0f);
    releaseAgain.signal();
    waitForLoads (processor);
    const auto back = processor.getCurrentSample();
    ASSERT_TRUE (back != nullptr);
    EXPECT_EQ (back->path, wav.getFullPathName());
    // The file was read into a new object; the path, not the pointer, ties it to its checkpoint.
    EXPECT_NE (back, first);
    EXPECT_FALSE (processor.loading.load());
    EXPECT_EQ (processor.takeStatusMessage(), "");

    // Stepping to a checkpoint of the file that is current reads nothing again.
    ASSERT_TRUE (undo (processor));
    EXPECT_FLOAT_EQ (plainValue (processor, "blur"), 20.0f);
    EXPECT_FALSE (processor.loading.load());
    EXPECT_EQ (processor.getCurrentSample(), back);
}

// A step still succeeds when its sound can't be found: the parameters come back, the current sound
// stays, and a message tells the user.
TEST_F (UndoHistory, SteppingToALetGoSoundWithoutItsFileKeepsTheCurrentSound)
{
    TemporaryFolder scratch;
    const auto wav = scratch.file ("Gone.wav");
    ASSERT_TRUE (writeAudioFile (wav, testTone (0.3), 44100.0, 24));

    struct Case
    {
        const char* label;
        juce::String path;
        const char* message;
    };
    const Case cases[] = {
        { "a deleted file", wav.getFullPathName(), "Can't find Gone.wav. Drop it here again." },
        { "a sound without a path", {}, "Can't find Restored. Drop it here again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        processor.historySoundBudget = 0;
        // The path is only attached to a generated sound, so the file itself is never read here.
        processor.setCurrentSample (userSound (0.2, "Restored", c.path));
        const auto other = checkpointThenReplace (processor);
        ASSERT_TRUE (processor.undoStack[0].soundLetGo);
        // Has to come before the undo, which looks for the file. On the second pass it is already
        // gone, and the call does nothing.
        wav.deleteFile();

        ASSERT_TRUE (undo (processor));
        EXPECT_FLOAT_EQ (plainValue (processor, "blur"), 20.0f);
        EXPECT_EQ (processor.getCurrentSample(), other);
        EXPECT_FALSE (processor.loading.load());
        // The missing file is noticed before a load is queued, so the message is ready as soon as
        // the undo returns.
        EXPECT_EQ (processor.loadPool.getNumJobs(), 0);
        // The file's name is used when there is a path, hence "Gone.wav" though the sound is
        // called "Restored"; without a path the sound's name takes its place.
        EXPECT_EQ (processor.takeStatusMessage(), c.message);
    }
}
