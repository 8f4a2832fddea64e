/*
 * Exercises how PelimorProcessor replaces its current sound: by decoding a file on loadPool, by
 * picking a built-in sound, by stepping through a folder, or by a direct setCurrentSample. File
 * loads are asynchronous, so these tests start one, wait in waitForLoad until the loading flag
 * drops and the pool drains, and then read the published name, path or status message. Later tests
 * put the same handoff under concurrency: a competing default sound, a running render, and a
 * processor destroyed while its job may still be decoding. Files live in a TemporaryFolder
 * declared before the processor, so the processor is destroyed first and the folder outlasts its
 * jobs.
 */
#include "support/AllocationProbe.h"
#include "support/AudioFixtures.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

#include "sounds/SoundFormats.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

using namespace pelimor;
using test::TemporaryFolder;

namespace
{
// Waits until the processor's pending file load has published (or the time runs out).
bool waitForLoad (PelimorProcessor& processor, int timeoutMs = 10000)
{
    // Both loops below share this one deadline, so a slow load leaves less time for draining the
    // pool.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (processor.loading && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
    // The pool may still be finishing a superseded job; let it drain.
    while (processor.loadPool.getNumJobs() > 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
    // The result speaks for the pending load alone; a pool that is still busy at the deadline does
    // not turn it false.
    return ! processor.loading;
}

juce::String currentName (PelimorProcessor& processor)
{
    // The local pointer holds its own reference while the name is copied out of the sound.
    auto sound = processor.getCurrentSample();
    return sound != nullptr ? sound->name : juce::String ("<none>");
}

} // namespace

// The files are not created here, so the expected answers rest on the names alone. "a.wav.txt"
// checks that the last extension decides, and "wav" that a bare word without a dot is not taken
// for an extension.
TEST (SoundLoading, CanLoadPresetAndRegisteredAudioExtensionsInAnyCase)
{
    PelimorProcessor processor;
    struct Row
    {
        const char* name;
        bool loadable;
    };
    const Row rows[] = {
        { "a.pelimor", true }, { "a.PELIMOR", true }, { "a.wav", true },  { "a.WAV", true },  { "a.aif", true },
        { "a.aiff", true },    { "a.flac", true },    { "a.ogg", true },  { "a.mp3", true },  { "a.Mp3", true },
        { "a.oga", true },     { "a.aifc", true },    { "a.AIFC", true },
        { "a.txt", false },    { "a", false },        { "a.wav.txt", false }, { "wav", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (processor.canLoadFile (juce::File ("/tmp").getChildFile (row.name)), row.loadable) << row.name;
}

// Requests a and then b without waiting between them. The flag has to stay up across the second
// request, and the superseded load of a may neither publish its sound nor leave a status message
// behind.
TEST (SoundLoading, NewerRequestWinsAndLoadingFollowsThePendingJob)
{
    TemporaryFolder dir;
    ASSERT_TRUE (test::writeSineFile (dir.file ("a.wav"), 1.0));
    ASSERT_TRUE (test::writeSineFile (dir.file ("b.wav"), 1.0));

    PelimorProcessor processor;
    processor.loadFile (dir.file ("a.wav"));
    EXPECT_TRUE (processor.loading);
    processor.loadFile (dir.file ("b.wav"));
    EXPECT_TRUE (processor.loading);
    ASSERT_TRUE (waitForLoad (processor));
    EXPECT_EQ (currentName (processor), "b");
    EXPECT_TRUE (processor.isUserSound());
    EXPECT_EQ (processor.getCurrentSample()->path, dir.file ("b.wav").getFullPathName());
    EXPECT_TRUE (processor.takeStatusMessage().isEmpty());
}

// The 20 second file is meant to be still in progress when the built-in sound is chosen. That
// choice has to cancel the pending state at once, without waiting for the job.
TEST (SoundLoading, BuiltInSoundSupersedesAPendingFile)
{
    TemporaryFolder dir;
    ASSERT_TRUE (test::writeSineFile (dir.file ("long.wav"), 20.0));

    PelimorProcessor processor;
    processor.loadFile (dir.file ("long.wav"));
    processor.loadFactorySound (2);
    EXPECT_FALSE (processor.loading);
    EXPECT_EQ (currentName (processor), "Bells");
    // The flag is already down, so this call serves to drain the pool. The name is checked again
    // afterwards because a late job could still publish "long" over "Bells".
    waitForLoad (processor);
    EXPECT_EQ (currentName (processor), "Bells");
    EXPECT_FALSE (processor.isUserSound());
    EXPECT_TRUE (processor.takeStatusMessage().isEmpty());
}

TEST (SoundLoading, FailureKeepsTheOldSoundAndASuccessClearsAnUntakenMessage)
{
    TemporaryFolder dir;
    ASSERT_TRUE (dir.file ("broken.wav").replaceWithText ("this is not audio at all"));
    // 10 / 44100 of a second is about 0.23 ms, which decodes as audio but falls under the minimum
    // length.
    ASSERT_TRUE (test::writeSineFile (dir.file ("tiny.wav"), 10.0 / 44100.0));
    ASSERT_TRUE (test::writeSineFile (dir.file ("good.wav"), 0.5));

    PelimorProcessor processor;
    // Gives the failing loads a known sound to leave in place.
    processor.loadFactorySound (1);

    processor.loadFile (dir.file ("broken.wav"));
    ASSERT_TRUE (waitForLoad (processor));
    EXPECT_EQ (currentName (processor), "Felt");
    EXPECT_EQ (processor.takeStatusMessage(), "Can't read broken.wav");
    EXPECT_TRUE (processor.takeStatusMessage().isEmpty()); // taking clears it

    processor.loadFile (dir.file ("tiny.wav"));
    ASSERT_TRUE (waitForLoad (processor));
    EXPECT_EQ (currentName (processor), "Felt");

    // The short file's message is not taken; the next success clears it.
    processor.loadFile (dir.file ("good.wav"));
    ASSERT_TRUE (waitForLoad (processor));
    EXPECT_EQ (currentName (processor), "good");
    EXPECT_TRUE (processor.takeStatusMessage().isEmpty());
}

// Starts without a sound, unlike the test above, so a refused file has to leave the pointer null.
TEST (SoundLoading, ShortFileMessage)
{
    TemporaryFolder dir;
    ASSERT_TRUE (test::writeSineFile (dir.file ("tiny.wav"), 10.0 / 44100.0));
    PelimorProcessor processor;
    processor.loadFile (dir.file ("tiny.wav"));
    ASSERT_TRUE (waitForLoad (processor));
    EXPECT_EQ (processor.takeStatusMessage(), "tiny.wav is too short");
    EXPECT_EQ (processor.getCurrentSample(), nullptr);
}

// The names are chosen so that plain text order gives the wrong answer: it would put "take 10"
// before "take 2", and the capital in "Take 3" ahead of both. "b.pelimor" is a name canLoadFile
// accepts, yet stepping has to skip it because it is a preset and not audio.
TEST (SoundLoading, StepFileWalksTheFolderInNaturalOrderAndWraps)
{
    TemporaryFolder dir;
    for (const char* name : { "take 10.wav", "take 2.wav", "Take 3.flac", "notes.txt", ".hidden.wav", "b.pelimor" })
    {
        if (juce::String (name).endsWith (".txt") || juce::String (name).endsWith (".pelimor"))
            ASSERT_TRUE (dir.file (name).replaceWithText ("x"));
        else
            ASSERT_TRUE (test::writeSineFile (dir.file (name), 0.1));
    }
    // A folder and a FIFO with an audio extension show that the name is not enough to be a
    // candidate. Opening a FIFO that has no writer normally blocks, so a step onto pipe.wav could
    // hang the load.
    ASSERT_TRUE (dir.file ("folder.wav").createDirectory());
    ASSERT_EQ (::mkfifo (dir.file ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    PelimorProcessor processor;
    EXPECT_FALSE (processor.stepFile (1)); // no sound yet

    processor.loadFile (dir.file ("take 2.wav"));
    ASSERT_TRUE (waitForLoad (processor));

    // Natural order, case-insensitive: take 2, Take 3, take 10; hidden, folders, FIFOs and
    // non-audio files are passed over.
    const char* forward[] = { "Take 3", "take 10", "take 2", "Take 3" };
    // Each step starts from the sound the previous one loaded, so the wait inside the loop is
    // needed. The third step wraps from the last file to the first.
    for (const char* expected : forward)
    {
        ASSERT_TRUE (processor.stepFile (1));
        ASSERT_TRUE (waitForLoad (processor));
        EXPECT_EQ (currentName (processor), expected);
    }
    const char* backward[] = { "take 2", "take 10" };
    // The forward walk ended on "Take 3", so one step back gives "take 2" and the next wraps round
    // to "take 10".
    for (const char* expected : backward)
    {
        ASSERT_TRUE (processor.stepFile (-1));
        ASSERT_TRUE (waitForLoad (processor));
        EXPECT_EQ (currentName (processor), expected);
    }
}

// "A.wav" and "a.wav" tie when case is ignored. If the current file were looked up that way,
// stepping could find the wrong one of the two and go round without reaching the other.
TEST (SoundLoading, StepFileReachesNamesThatDifferOnlyInCase)
{
    TemporaryFolder dir;
    for (const char* name : { "A.wav", "a.wav", "b.wav" })
        ASSERT_TRUE (test::writeSineFile (dir.file (name), 0.1));

    // From either "a", three steps either way visit every file once and come back.
    for (const char* start : { "A.wav", "a.wav" })
        for (const int delta : { 1, -1 })
        {
            PelimorProcessor processor;
            processor.loadFile (dir.file (start));
            ASSERT_TRUE (waitForLoad (processor));
            std::set<juce::String> visited;
            for (int step = 0; step < 3; ++step)
            {
                ASSERT_TRUE (processor.stepFile (delta));
                ASSERT_TRUE (waitForLoad (processor));
                visited.insert (processor.getCurrentSample()->path);
            }
            // Three steps over three files must give three distinct paths; a skipped or repeated
            // file makes the set smaller. The last path must then be the starting one.
            EXPECT_EQ (visited.size(), 3u) << start << " " << delta;
            EXPECT_EQ (processor.getCurrentSample()->path, dir.file (start).getFullPathName()) << start << " " << delta;
        }
}

TEST (SoundLoading, StepFileStepsFromThePendingFileAndFromADeletedOne)
{
    TemporaryFolder dir;
    for (const char* name : { "1.wav", "2.wav", "3.wav" })
        ASSERT_TRUE (test::writeSineFile (dir.file (name), 0.1));

    PelimorProcessor processor;
    processor.loadFile (dir.file ("1.wav"));
    ASSERT_TRUE (waitForLoad (processor));

    // While a load of 2 is pending, stepping goes on from 2, not from the playing 1.
    processor.loadPool.addJob ([] { juce::Thread::sleep (200); });
    // The sleeping job was queued first to keep this load pending while stepFile runs. A step
    // counted from 2 gives 3, whereas one counted from the playing 1 would give 2, so the final
    // name tells which file was used.
    processor.loadFile (dir.file ("2.wav"));
    ASSERT_TRUE (processor.stepFile (1));
    ASSERT_TRUE (waitForLoad (processor));
    EXPECT_EQ (currentName (processor), "3");

    // The current file is gone: stepping starts from index 0 of what is left.
    ASSERT_TRUE (dir.file ("3.wav").deleteFile());
    // With 1.wav and 2.wav left, index 0 is 1.wav and a step of +1 lands on 2.wav.
    ASSERT_TRUE (processor.stepFile (1));
    ASSERT_TRUE (waitForLoad (processor));
    EXPECT_EQ (currentName (processor), "2");
}

// With a single candidate the wrapped step would land on the file already loaded, so stepFile
// reports false in both directions and does not reload it.
TEST (SoundLoading, StepFileNeedsAnotherFile)
{
    TemporaryFolder dir;
    ASSERT_TRUE (test::writeSineFile (dir.file ("only.wav"), 0.1));
    PelimorProcessor processor;
    processor.loadFile (dir.file ("only.wav"));
    ASSERT_TRUE (waitForLoad (processor));
    EXPECT_FALSE (processor.stepFile (1));
    EXPECT_FALSE (processor.stepFile (-1));

    processor.loadFactorySound (0);
    EXPECT_FALSE (processor.stepFile (1)); // a built-in sound has no folder
}

TEST (SoundLoading, OutOfRangeBuiltInSoundLeavesNoSound)
{
    PelimorProcessor processor;
    // Loads a valid sound first, so that the null pointer below shows index 9 cleared it.
    processor.loadFactorySound (3);
    processor.loadFactorySound (9);
    EXPECT_EQ (processor.getCurrentSample(), nullptr);
    EXPECT_FALSE (processor.isUserSound());
    EXPECT_FLOAT_EQ (processor.getTuneOffset(), 0.0f);
}

TEST (SoundLoading, DefaultSoundNeverOverwritesOneSetMeanwhile)
{
    // A fresh cache makes the default sound's synthesis take long enough to race against.
    TemporaryFolder dir;
    ASSERT_TRUE (test::writeSineFile (dir.file ("mine.wav"), 0.2));
    juce::AudioFormatManager formats;
    registerSoundFormats (formats);
    juce::String error;
    // Decoded before the thread starts, so the competing set below is a quick call with no
    // decoding in it.
    auto mine = SampleData::fromFile (formats, dir.file ("mine.wav"), error);
    ASSERT_NE (mine, nullptr);

    PelimorProcessor processor;
    std::atomic<bool> started { false };
    std::thread defaultSetter ([&] {
        started = true;
        processor.ensureSoundLoaded();
    });
    // Waits until the thread is about to enter ensureSoundLoaded. Either side may still finish
    // first, and "mine" must win in both orders.
    while (! started)
        std::this_thread::yield();
    processor.setCurrentSample (mine);
    defaultSetter.join();
    EXPECT_EQ (processor.getCurrentSample(), mine);

    // With a sound already present, a further call has to leave it alone.
    processor.ensureSoundLoaded();
    EXPECT_EQ (processor.getCurrentSample(), mine);
}

TEST (SoundLoading, NoSoundIsFreedOnTheAudioThread)
{
    test::ProcessorHarness harness;
    auto& processor = harness.processor();
    harness.prepare (48000.0, 256);

    TemporaryFolder dir;
    juce::AudioFormatManager formats;
    registerSoundFormats (formats);
    // These references keep the three sounds alive through the test and allow their counts to be
    // read at the end.
    SampleData::Ptr held[3];
    for (int i = 0; i < 3; ++i)
    {
        const auto file = dir.file ("s" + juce::String (i) + ".wav");
        ASSERT_TRUE (test::writeSineFile (file, 1.0, 48000.0, 2, 220.0 * (i + 1)));
        juce::String error;
        held[i] = SampleData::fromFile (formats, file, error);
        ASSERT_NE (held[i], nullptr);
    }

    int64_t allocations = 0, frees = 0;
    harness.render (4800, { test::noteOn (0, 60) }, 256, &allocations, &frees);
    // Six rounds install each sound twice, with a null sound in between, so that the render has to
    // let go of a sound both for another one and for none. At 48 kHz the two renders last 50 ms
    // and 25 ms.
    for (int round = 0; round < 6; ++round)
    {
        processor.setCurrentSample (held[round % 3]);
        harness.render (2400, {}, 256, &allocations, &frees);
        processor.setCurrentSample (nullptr);
        harness.render (1200, {}, 256, &allocations, &frees);
    }
    EXPECT_EQ (frees, 0);
    EXPECT_EQ (allocations, 0);

    // Once the engine has let go, the timer prunes the pool to one reference per sound,
    // on the message thread.
    processor.setCurrentSample (held[0]);
    // With held[0] current, held[1] and held[2] are the retired sounds. No counters are passed
    // because the counted part is over.
    harness.render (48000, {}, 256);
    // The expected count of 2 is the reference in held plus the pool's own; a higher count means
    // that someone else still holds the sound.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] {
        return held[1]->getReferenceCount() == 2 && held[2]->getReferenceCount() == 2;
    }));
    EXPECT_EQ (held[1]->getReferenceCount(), 2);
    EXPECT_EQ (held[2]->getReferenceCount(), 2);
}

// Swaps sounds on one thread while this one renders. The assertion sees only non-finite output; a
// data race as such would show under a thread sanitizer.
TEST (SoundLoading, SettingSoundsAgainstProcessingRunsClean)
{
    test::ProcessorHarness harness;
    auto& processor = harness.processor();
    harness.prepare (48000.0, 128);

    std::vector<SampleData::Ptr> sounds;
    // Fetches the sounds up front, so the thread spends its time on swapping them.
    for (int i = 0; i < 3; ++i)
        sounds.push_back (processor.factorySounds->get (i));

    std::atomic<bool> stop { false };
    std::thread setter ([&] {
        int i = 0;
        while (! stop)
        {
            processor.setCurrentSample (sounds[(size_t) (i++ % 3)]);
            // i has already been advanced, so a null sound follows every fifth swap.
            if (i % 5 == 0)
                processor.setCurrentSample (nullptr);
        }
    });

    std::vector<test::TimedMidi> notes;
    for (int i = 0; i < 8; ++i)
        notes.push_back (test::noteOn (i * 100, 50 + i));
    const auto out = harness.render (48000, notes, 128);
    // Set only after the render returns, so the swapping can go on throughout it.
    stop = true;
    setter.join();
    EXPECT_TRUE (test::allFinite (out));
}

TEST (SoundLoading, DestructionWaitsForARunningDecode)
{
    TemporaryFolder dir;
    ASSERT_TRUE (test::writeSineFile (dir.file ("long.wav"), 30.0, 48000.0));
    for (int i = 0; i < 3; ++i)
    {
        auto processor = std::make_unique<PelimorProcessor>();
        processor->loadFile (dir.file ("long.wav"));
        // Delays of 0, 5 and 10 ms let destruction meet the job at different stages, from barely
        // queued to further into the 30 second file.
        juce::Thread::sleep (5 * i);
        processor.reset(); // must wait for the job, which uses the processor to publish
    }
    // There is no value to compare: the test passes if no destructor crashes or hangs.
    SUCCEED();
}
