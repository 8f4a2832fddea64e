/*
 * Checks how a PelimorProcessor turns itself into bytes and back, through the host's state calls
 * and through preset files. The usual path is to save a processor, read the bytes as a ValueTree,
 * edit that tree, turn it into bytes again and restore those, often into a second processor so
 * that nothing left over can pass for restored data. Where input has to be refused, the save taken
 * before is compared with the save taken after, which covers parameters, sequence, name and sound
 * at once. Outcomes that a save does not hold, such as status messages, the loading flag and peak
 * memory, are read directly.
 */
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

using namespace pelimor;
using namespace pelimor::test;

using State = WithBuiltInSounds;

namespace
{
// Names come back in the order the tree stores them, so comparing the result with a list checks
// the order as well as the set.
juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

// A state tree as a processor saves it, to be edited by a test before it is restored.
juce::ValueTree savedTree (PelimorProcessor& processor)
{
    return treeOf (stateOf (processor));
}

// The edited tree is turned into bytes first, so it is parsed in the same way as a block that came
// from a host.
void restoreTree (PelimorProcessor& processor, const juce::ValueTree& tree)
{
    restore (processor, bytesOf (tree));
}

// A state whose sound is described by `sound` alone.
juce::ValueTree stateWithSound (PelimorProcessor& processor, const juce::ValueTree& sound)
{
    auto tree = savedTree (processor);
    // The save has already written a Sound child for the default sound, so it has to go before
    // another is added. An invalid `sound` leaves the state without one.
    tree.removeChild (tree.getChildWithName ("Sound"), nullptr);
    // A ValueTree is a handle to shared data and a node has one parent, so `sound` must not belong
    // to another tree when it is passed in.
    if (sound.isValid())
        tree.appendChild (sound, nullptr);
    return tree;
}

// With neither a "factory" nor a "flac" property, the path is the only thing a restore can get the
// sound from.
juce::ValueTree pathSound (const juce::String& name, const juce::String& path)
{
    juce::ValueTree sound ("Sound");
    sound.setProperty ("name", name, nullptr);
    sound.setProperty ("path", path, nullptr);
    return sound;
}

// Puts a processor into a state unlike a fresh one, so that any change shows.
void makeDistinct (PelimorProcessor& processor)
{
    setPlain (processor, "grains", 42.0f);
    setPlain (processor, "tone", -37.5f);
    setPlain (processor, "mode", 1.0f);
    setPlain (processor, "wind_scan", -22.0f);
    // A fresh processor has this flag on, so off is the value that shows a change.
    processor.keepSound = false;
    processor.setSequence ("3:5:80:70 -1:0:100:100 7:-12:45:40");
    processor.setPresetName ("Distinct");
    processor.loadFactorySound (4);
}
} // namespace

TEST_F (State, FreshProcessorSavesTheDocumentedLayout)
{
    PelimorProcessor processor;

    // The host's block holds exactly the state afterwards, whatever it held before.
    juce::MemoryBlock block (1 << 20, true);
    // The block starts as 1 MiB of zeros, so a save that appended to it or left its size alone
    // would fail the byte comparison at the end of the test.
    processor.getStateInformation (block);
    const auto tree = treeOf (block);

    // Fatal, because the checks that follow mean nothing if the block could not be read as a
    // state.
    ASSERT_TRUE (tree.hasType ("Pelimor"));
    EXPECT_EQ (propertyNames (tree), juce::StringArray ({ "version", "keep", "preset", "sequence" }));
    // The type is checked apart from the value because the conversion to int would also accept the
    // text "2".
    EXPECT_TRUE (tree["version"].isInt());
    EXPECT_EQ ((int) tree["version"], 2);
    EXPECT_TRUE (tree["keep"].isBool());
    EXPECT_TRUE ((bool) tree["keep"]);
    EXPECT_EQ (tree["preset"].toString(), "First Light");
    EXPECT_EQ (tree["sequence"].toString(), processor.getSequence());

    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_TRUE (tree.getChild (0).hasType ("Params"));
    EXPECT_EQ (tree.getChild (0).getNumChildren(), numParameters);
    EXPECT_TRUE (tree.getChild (1).hasType ("Sound"));

    // The default sound is synthesised by the save itself.
    EXPECT_EQ (propertyNames (tree.getChild (1)), juce::StringArray ({ "name", "factory" }));
    EXPECT_EQ (tree.getChild (1)["name"].toString(), "Choir");
    EXPECT_EQ (tree.getChild (1)["factory"].toString(), "Choir");

    // Building the state a second time must give identical bytes. Other tests rely on this when
    // they take equal bytes to mean that nothing changed.
    EXPECT_TRUE (block == bytesOf (processor.buildState()));
}

TEST_F (State, SoundDescriptionFollowsTheSound)
{
    // The sound is made by a function because a built-in one can only be fetched from a processor,
    // and each case creates its own.
    struct Case
    {
        const char* label;
        std::function<SampleData::Ptr (PelimorProcessor&)> sound;
        juce::StringArray properties;
    };

    const Case cases[] = {
        { "built-in", [] (PelimorProcessor& p) { return p.factorySounds->get (2); }, { "name", "factory" } },
        { "user with FLAC copy and path", [] (PelimorProcessor&) { return userSound (0.5, "Take", "/sounds/Take.wav"); },
          { "name", "flac", "path" } },
        { "user without FLAC copy (over 60 s)",
          [] (PelimorProcessor&) { return userSound (0.5, "Long", "/sounds/Long.wav", false); }, { "name", "path" } },
        { "restored user sound without path", [] (PelimorProcessor&) { return userSound (0.5, "Take"); },
          { "name", "flac" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        const auto sound = c.sound (processor);
        processor.setCurrentSample (sound);

        const auto description = savedTree (processor).getChildWithName ("Sound");
        // This fixes exactly which properties exist, so the conditions below only choose which
        // values to compare and cannot hide a missing property.
        EXPECT_EQ (propertyNames (description), c.properties);
        EXPECT_EQ (description["name"].toString(), sound->name);
        if (description.hasProperty ("factory"))
        {
            EXPECT_EQ (description["factory"].toString(), "Bells");
        }
        if (description.hasProperty ("flac"))
        {
            EXPECT_TRUE (*description["flac"].getBinaryData() == sound->flac);
        }
        if (description.hasProperty ("path"))
        {
            EXPECT_EQ (description["path"].toString(), sound->path);
        }
    }
}

TEST_F (State, NoSoundMeansNoSoundChild)
{
    PelimorProcessor processor;
    // Setting no sound counts as a choice, so the save must not bring in the default sound as it
    // does for an untouched processor.
    processor.setCurrentSample (nullptr);
    const auto tree = savedTree (processor);
    // The remaining child is Params, which is written even when there is no sound.
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_FALSE (tree.getChildWithName ("Sound").isValid());
}

TEST_F (State, RestoreReproducesEverythingAndSavesTheSameBytes)
{
    PelimorProcessor source;
    makeDistinct (source);
    const auto saved = stateOf (source);

    PelimorProcessor target;
    restore (target, saved);

    for (auto* parameter : source.getParameters())
    {
        // The cast is used unchecked, so every parameter of the processor has to be a
        // RangedAudioParameter.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_EQ (plainValue (target, id), plainValue (source, id)) << id;
    }
    EXPECT_EQ (target.getSequence(), source.getSequence());
    EXPECT_FALSE (target.keepSound.load());
    EXPECT_EQ (target.getPresetName(), "Distinct");
    EXPECT_EQ (target.getCurrentSample(), source.getCurrentSample()); // the shared built-in Harp
    // Saving again must give the same bytes, which also covers anything the checks above do not
    // name.
    EXPECT_TRUE (stateOf (target) == saved);
}

TEST_F (State, RestoreLeavesEveryParameterAtItsStoredValueWhateverWasSentBefore)
{
    PelimorProcessor processor;
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    juce::Random random (5);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    const auto saved = stateOf (processor);
    const auto stored = treeOf (saved).getChildWithName ("Params");
    // The state holds plain values while getValue() works from 0 to 1, so the stored number is
    // converted through the parameter's own range before it is compared.
    auto storedValue = [&stored] (juce::AudioProcessorParameter* parameter)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        return ranged->convertTo0to1 (stored.getChildWithProperty ("id", ranged->getParameterID())["value"]);
    };

    // Raw values anywhere, then raw values inside each stepped parameter's stored step, which a
    // restore must correct as well.
    for (bool sameStep : { false, true })
    {
        SCOPED_TRACE (sameStep ? "same step" : "anywhere");
        for (auto* parameter : processor.getParameters())
        {
            float raw = random.nextFloat();
            // Moves the value within less than half a step of the stored one. With three steps the
            // spacing is 1 / (3 - 1) = 0.5, and the offset is at most 0.5 * 0.9 / 2 = 0.225, below
            // the 0.25 at which rounding would reach the next step. The plain value then already
            // looks right although the raw one is off. At either end of the range the limit keeps
            // the result between 0 and 1.
            if (sameStep && parameter->isDiscrete())
                raw = juce::jlimit (0.0f, 1.0f, storedValue (parameter)
                                                    + (raw - 0.5f) * 0.9f / (float) (parameter->getNumSteps() - 1));
            parameter->setValueNotifyingHost (raw);
        }
        restore (processor, saved);

        // Compared exactly, because a raw value that is merely close enough to round to the right
        // step is the error this test looks for.
        for (auto* parameter : processor.getParameters())
            EXPECT_EQ (parameter->getValue(), storedValue (parameter)) << parameter->getName (64);
    }
}

TEST_F (State, UserSoundTravelsAsFlacAndComesBackWithItsPath)
{
    PelimorProcessor source;
    const auto sound = userSound (1.5, "Kick Loop", "/home/someone/Kick Loop.wav", true, 48000.0, 2);
    // Without a FLAC copy the restore would have only the path to go by, and the test would no
    // longer be about the copy.
    ASSERT_GT (sound->flac.getSize(), 0u);
    source.setCurrentSample (sound);
    const auto saved = stateOf (source);

    PelimorProcessor target;
    restore (target, saved);
    const auto restored = target.getCurrentSample();
    ASSERT_NE (restored, nullptr) << "the FLAC copy did not decode";

    EXPECT_EQ (restored->name, "Kick Loop");
    // The path is kept as a description of where the sound came from; the audio itself is taken
    // from the FLAC copy.
    EXPECT_EQ (restored->path, "/home/someone/Kick Loop.wav");
    EXPECT_EQ (restored->factoryIndex, -1);
    EXPECT_EQ (restored->sampleRate, 48000.0);
    EXPECT_EQ (restored->levels[0].getNumChannels(), 2);
    EXPECT_EQ (restored->levels[0].getNumSamples(), sound->levels[0].getNumSamples());
    // The restored sound has to hold the very bytes it was decoded from, or the next save would
    // differ from this one.
    EXPECT_TRUE (restored->flac == sound->flac);

    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sound->levels[0].getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (restored->levels[0].getSample (c, i) - sound->levels[0].getSample (c, i)));
    // One 24-bit step is 2^-23, about 1.2e-7, so the limit allows roughly eight steps of error.
    EXPECT_LT (worst, 1.0e-6f); // 24-bit quantisation

    EXPECT_TRUE (stateOf (target) == saved);
}

TEST_F (State, MinimalTreeIsAcceptedWithDefaults)
{
    PelimorProcessor processor;
    // Starting from changed values shows that missing entries are reset and not just left as they
    // were.
    makeDistinct (processor);

    juce::ValueTree minimal ("Pelimor");
    minimal.appendChild (juce::ValueTree ("Params"), nullptr);
    restoreTree (processor, minimal);

    // A tree without a version counts as an older one, so tuning ends up off.
    EXPECT_EQ (plainValue (processor, "intune"), 0.0f);
    EXPECT_TRUE (processor.keepSound.load());
    PelimorProcessor fresh;
    // A missing sequence must read like an empty text, so the expected result comes from giving
    // the setter exactly that.
    fresh.setSequence ({});
    EXPECT_EQ (processor.getSequence(), fresh.getSequence());
    EXPECT_EQ (processor.getPresetName(), "");
    // No Sound child means no sound, so the one set by makeDistinct must be gone.
    EXPECT_EQ (processor.getCurrentSample(), nullptr);

    // A sound has been set (none), so neither a prepare nor a save brings the default one back.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getCurrentSample(), nullptr);
    EXPECT_FALSE (savedTree (processor).getChildWithName ("Sound").isValid());
}

// The stored tuning value counts from version 2 upwards; below that it is ignored and tuning is
// off. The version is judged as a number, so the text "2" and the double 2.0 pass, while a missing
// version or one that is not a number falls on the old side.
TEST_F (State, OlderVersionsReadWithTuningOff)
{
    struct Case
    {
        const char* label;
        juce::var version; // void: no "version" property
        bool intune;
    };

    const Case cases[] = {
        { "version 2", 2, true },          { "version 3", 3, true },
        { "version 1", 1, false },         { "no version", juce::var(), false },
        { "version 0", 0, false },         { "version as text", "2", true },
        { "version not a number", std::nan (""), false }, { "version 2.0 as double", 2.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor source;
        // Tuning is on in the saved state, so a result of off can only mean that the stored value
        // was overruled or not applied.
        setPlain (source, "intune", 1.0f);
        auto tree = savedTree (source);
        if (c.version.isVoid())
            tree.removeProperty ("version", nullptr);
        else
            tree.setProperty ("version", c.version, nullptr);

        PelimorProcessor target;
        // Tuning starts off here, so a result of on can only have come from the state.
        setPlain (target, "intune", 0.0f);
        restoreTree (target, tree);
        EXPECT_EQ (plainValue (target, "intune"), c.intune ? 1.0f : 0.0f);
        EXPECT_EQ (target.getPresetName(), "First Light"); // the rest was applied
    }
}

TEST_F (State, InvalidStatesChangeNothing)
{
    PelimorProcessor donor;
    const auto valid = savedTree (donor);

    // Copying a ValueTree object only copies a handle. Without createCopy() the edits below would
    // also damage `valid`, from which the truncated bytes are made.
    auto wrongRoot = valid.createCopy();
    {
        // The type of an existing tree cannot be changed, so the contents are copied into a new
        // tree with the wrong type.
        juce::ValueTree renamed ("Other");
        renamed.copyPropertiesAndChildrenFrom (valid, nullptr);
        wrongRoot = renamed;
    }
    auto noParams = valid.createCopy();
    noParams.removeChild (noParams.getChildWithName ("Params"), nullptr);

    const auto validBytes = bytesOf (valid);
    // Losing only the last three bytes leaves a block that begins like a valid state, so the
    // damage shows only when its end is read.
    juce::MemoryBlock truncated (validBytes.getData(), validBytes.getSize() - 3);
    juce::MemoryBlock garbage (3000, false);
    juce::Random random (5);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // The names and the version are right, but this is text and not the binary form of a tree, so
    // it must be refused.
    const char* const xml = "<Pelimor version=\"2\"><Params/></Pelimor>";

    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "root of another type", bytesOf (wrongRoot) },
        { "no Params child", bytesOf (noParams) },
        { "truncated", truncated },
        { "random bytes", garbage },
        { "a single zero byte", juce::MemoryBlock (1, true) },
        { "XML text", juce::MemoryBlock (xml, strlen (xml)) },
    };

    TemporaryFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        makeDistinct (processor);
        const auto before = stateOf (processor);
        const auto sound = processor.getCurrentSample();

        restore (processor, c.bytes);
        // An empty block must be ignored too, both with a null pointer and, in the next call, with
        // a valid pointer and a size of zero.
        processor.setStateInformation (nullptr, 0);
        processor.setStateInformation (c.bytes.getData(), 0);
        EXPECT_TRUE (stateOf (processor) == before);
        EXPECT_EQ (processor.getCurrentSample(), sound);

        // The same bytes must also be refused when they arrive as a preset file, and there the
        // refusal is reported through the return value.
        const auto file = scratch.file ("Broken.pelimor");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_FALSE (processor.loadPresetFile (file));
        EXPECT_TRUE (stateOf (processor) == before);
        // The name is taken from a file only when it loads, so "Broken" must not appear.
        EXPECT_EQ (processor.getPresetName(), "Distinct");
    }
}

TEST_F (State, StoredPathsOpenOnlyWhenTheyCanBeAudioFilesHere)
{
    TemporaryFolder scratch;
    const auto wav = scratch.file ("Hit.wav");
    ASSERT_TRUE (writeAudioFile (wav, testTone (0.3), 44100.0, 24));
    const auto text = scratch.file ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    // The extension is right but the content is not audio, so this file gets past a check of the
    // name and fails when it is read.
    const auto disguisedText = scratch.file ("fake.wav");
    ASSERT_TRUE (disguisedText.replaceWithText ("not audio either"));
    const auto folderNamedWav = scratch.file ("folder.wav");
    ASSERT_TRUE (folderNamedWav.createDirectory());
    // Opening a FIFO for reading waits until something opens it for writing, which nothing does
    // here. A restore that tried to open it would hang.
    const auto fifo = scratch.file ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* label;
        juce::String path;
        bool loads;
        juce::String message;
    };
    // The message shows the last part of the stored path, with backslashes counted as separators
    // even though they are not on this system: "\\studio\share\pad.aif" becomes "pad.aif". The
    // home-relative case names the existing Hit.wav and is still refused, so "~" is not expanded.
    const Case cases[] = {
        { "a WAV file", wav.getFullPathName(), true, "" },
        { "a missing file", scratch.file ("gone/Kick.wav").getFullPathName(), false,
          "Can't find Kick.wav. Drop it here again." },
        { "a Windows path", "C:\\Users\\someone\\Samples\\Snare 02.wav", false,
          "Can't find Snare 02.wav. Drop it here again." },
        { "a network path", "\\\\studio\\share\\pad.aif", false, "Can't find pad.aif. Drop it here again." },
        { "a relative path", "Samples/Tom.wav", false, "Can't find Tom.wav. Drop it here again." },
        { "a home-relative path", "~/" + wav.getRelativePathFrom (juce::File::getSpecialLocation (juce::File::userHomeDirectory)),
          false, "Can't find Hit.wav. Drop it here again." },
        { "a file without an audio extension", text.getFullPathName(), false,
          "Can't find notes.txt. Drop it here again." },
        { "a text file named as audio", disguisedText.getFullPathName(), false,
          "Can't find fake.wav. Drop it here again." },
        { "a folder named as audio", folderNamedWav.getFullPathName(), false,
          "Can't find folder.wav. Drop it here again." },
        { "a FIFO named as audio", fifo.getFullPathName(), false, "Can't find pipe.wav. Drop it here again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        // The Sound is named "Whatever", so a message that used this name and not the file's would
        // be noticed.
        restoreTree (processor, stateWithSound (processor, pathSound ("Whatever", c.path)));

        const auto sound = processor.getCurrentSample();
        EXPECT_EQ (sound != nullptr, c.loads);
        if (sound != nullptr)
        {
            EXPECT_EQ (sound->path, c.path);
        }
        EXPECT_EQ (processor.takeStatusMessage(), c.message);
        EXPECT_EQ (processor.takeStatusMessage(), ""); // taken once
        // A sound that cannot be opened does not make the state invalid; the preset name is still
        // the stored one.
        EXPECT_EQ (processor.getPresetName(), "First Light");
    }
}

TEST_F (State, MovedSoundComesBackWhenTheFileReturns)
{
    // The second name is Latin-1, not UTF-8, as on a disk written by another system; its
    // message reads it as Latin-1.
    const struct
    {
        const char* name;
        const char* readable;
    } cases[] = { { "Long Drone.wav", "Can't find Long Drone.wav" }, { "caf\xe9 drone.wav", "Can't find caf\xc3\xa9 drone.wav" } };
    for (const auto& [name, readable] : cases)
    {
        TemporaryFolder scratch;
        // The bytes are passed on as they are, so the second name holds a single 0xE9, which is
        // not valid UTF-8, where the readable form has 0xC3 0xA9.
        const auto original = scratch.file (juce::String (juce::CharPointer_UTF8 (name)));
        const auto elsewhere = scratch.file ("Long Drone moved.wav");
        ASSERT_TRUE (writeAudioFile (original, testTone (0.5), 44100.0, 24));
        ASSERT_TRUE (original.existsAsFile());

        PelimorProcessor source;
        juce::String error;
        auto sound = SampleData::fromFile (source.formatManager, original, error);
        ASSERT_NE (sound, nullptr);
        sound->flac.reset(); // as a sound over 60 seconds keeps no copy
        source.setCurrentSample (sound);
        const auto saved = stateOf (source);
        // Makes sure the path is the only source; with a copy in the state the missing file would
        // not be noticed.
        ASSERT_FALSE (treeOf (saved).getChildWithName ("Sound").hasProperty ("flac"));

        ASSERT_TRUE (original.moveFileTo (elsewhere));
        PelimorProcessor target;
        restore (target, saved);
        EXPECT_EQ (target.getCurrentSample(), nullptr);
        EXPECT_EQ (target.takeStatusMessage(), juce::String::fromUTF8 (readable) + ". Drop it here again.");
        EXPECT_EQ (target.getPresetName(), "First Light");

        ASSERT_TRUE (elsewhere.moveFileTo (original));
        // The same saved bytes are used again, so the only thing that differs from the failed
        // attempt is that the file is back.
        restore (target, saved);
        ASSERT_NE (target.getCurrentSample(), nullptr) << name;
        EXPECT_EQ (target.takeStatusMessage(), "") << name;
        const auto& path = target.getCurrentSample()->path;
        // Compared as plain bytes, so the 0xE9 must come back unchanged and not turned into UTF-8.
        EXPECT_EQ (std::string (path.toRawUTF8()), std::string (original.getFullPathName().toRawUTF8())) << name;
        // Cuts the expected name out of the message: "Can't find Long Drone.wav" becomes "Long
        // Drone.wav" after "find ", and "Long Drone" before the last dot.
        EXPECT_EQ (target.getCurrentSample()->name, juce::String::fromUTF8 (readable).fromFirstOccurrenceOf ("find ", false, false).upToLastOccurrenceOf (".", false, false));
    }
}

TEST_F (State, UnknownBuiltInNameOrBadFlacGivesNoSoundAndNoMessage)
{
    juce::ValueTree unknown ("Sound");
    unknown.setProperty ("name", "Kazoo", nullptr);
    unknown.setProperty ("factory", "Kazoo", nullptr);

    juce::MemoryBlock noise (5000, false);
    juce::Random (9).fillBitsRandomly (noise.getData(), noise.getSize());
    juce::ValueTree badFlac ("Sound");
    badFlac.setProperty ("name", "Take", nullptr);
    badFlac.setProperty ("flac", noise, nullptr);
    // This path leads nowhere and on its own would give a "Can't find" message. None is expected,
    // so a FLAC copy that fails to decode is not followed by an attempt to use the path.
    badFlac.setProperty ("path", "/nowhere/Take.wav", nullptr);

    juce::ValueTree flacAsText ("Sound");
    flacAsText.setProperty ("name", "Take", nullptr);
    // Here the property is text and not binary data, so it cannot be used as a FLAC copy.
    flacAsText.setProperty ("flac", "ZkxhQw==", nullptr);

    for (const auto& description : { unknown, badFlac, flacAsText })
    {
        SCOPED_TRACE (description.toXmlString().toStdString());
        PelimorProcessor processor;
        restoreTree (processor, stateWithSound (processor, description));
        EXPECT_EQ (processor.getCurrentSample(), nullptr);
        EXPECT_EQ (processor.takeStatusMessage(), "");
        EXPECT_EQ (processor.getPresetName(), "First Light");
    }
}

TEST_F (State, StoredParameterValuesAreCheckedBeforeUse)
{
    struct Case
    {
        const char* label;
        const char* id;
        juce::var value;
        float expected; // nan: the parameter's default, as for an entry the state lacks
    };
    const float dropped = std::nan ("");
    // Finite numbers outside the range are limited to its nearest end, for example 1.0e9 to 100
    // for "spray" and 7 to 2 for "mode". Values that are not finite numbers are dropped, and so is
    // text, even "55", which could be read as a number.
    const Case cases[] = {
        { "in range", "spray", 61.5, 61.5f },
        { "above range", "spray", 1.0e9, 100.0f },
        { "below range", "tone", -400.0, -100.0f },
        { "integer", "steps", 12, 12.0f },
        { "choice above range", "mode", 7, 2.0f },
        { "not a number", "spray", std::nan (""), dropped },
        { "infinite", "release", std::numeric_limits<double>::infinity(), dropped },
        { "minus infinite", "output", -std::numeric_limits<double>::infinity(), dropped },
        { "text", "width", "55", dropped },
        { "binary", "width", juce::MemoryBlock (8, true), dropped },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PelimorProcessor processor;
        setPlain (processor, c.id, processor.apvts.getParameter (c.id)->getNormalisableRange().start);
        const float before = plainValue (processor, c.id);

        auto tree = savedTree (processor);
        // The entry is a handle into `tree`, so setting its value below changes the state that is
        // restored.
        auto entry = tree.getChildWithName ("Params").getChildWithProperty ("id", c.id);
        ASSERT_TRUE (entry.isValid());
        entry.setProperty ("value", c.value, nullptr);

        PelimorProcessor target;
        // The target starts at the bottom of the range, because a dropped value must lead to the
        // parameter's default and not to whatever was set before.
        setPlain (target, c.id, before);
        restoreTree (target, tree);
        auto* parameter = target.apvts.getParameter (c.id);
        const float fallback = parameter->convertFrom0to1 (parameter->getDefaultValue());
        const float after = plainValue (target, c.id);
        EXPECT_TRUE (std::isfinite (after));
        // NaN compares unequal to everything, itself included, so the marker has to be recognised
        // with isnan.
        EXPECT_FLOAT_EQ (after, std::isnan (c.expected) ? fallback : c.expected);
        EXPECT_EQ (target.getPresetName(), "First Light");
    }
}

TEST_F (State, StrayParameterEntriesAreIgnored)
{
    PelimorProcessor source;
    setPlain (source, "blur", 33.0f);
    auto tree = savedTree (source);
    auto params = tree.getChildWithName ("Params");

    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "volume", nullptr);
    unknown.setProperty ("value", 3.0, nullptr);
    params.appendChild (unknown, nullptr);

    // A second entry for an id whose first entry is usable must lose, so "blur" stays at 33 and
    // does not become 90.
    juce::ValueTree repeated ("PARAM");
    repeated.setProperty ("id", "blur", nullptr);
    repeated.setProperty ("value", 90.0, nullptr);
    params.appendChild (repeated, nullptr);

    // The id is a real parameter but the node type is not PARAM, so "width" must keep the value
    // from its proper entry.
    juce::ValueTree otherType ("Knob");
    otherType.setProperty ("id", "width", nullptr);
    otherType.setProperty ("value", 1.0, nullptr);
    params.appendChild (otherType, nullptr);

    juce::ValueTree numericId ("PARAM");
    numericId.setProperty ("id", 5, nullptr);
    numericId.setProperty ("value", 1.0, nullptr);
    params.appendChild (numericId, nullptr);

    // A repeated entry after one that had to be dropped stands in for it.
    params.getChildWithProperty ("id", "spray").setProperty ("value", std::nan (""), nullptr);
    juce::ValueTree sprayAgain ("PARAM");
    sprayAgain.setProperty ("id", "spray", nullptr);
    sprayAgain.setProperty ("value", 44.0, nullptr);
    params.appendChild (sprayAgain, nullptr);

    PelimorProcessor target;
    restoreTree (target, tree);
    EXPECT_FLOAT_EQ (plainValue (target, "blur"), 33.0f);
    EXPECT_FLOAT_EQ (plainValue (target, "spray"), 44.0f);
    EXPECT_FLOAT_EQ (plainValue (target, "width"), plainValue (source, "width"));

    // The stray entries are not carried into the next save.
    const auto saved = savedTree (target).getChildWithName ("Params");
    // One entry for each parameter, so the repeated ones are gone as well as the unknown ones.
    EXPECT_EQ (saved.getNumChildren(), numParameters);
    EXPECT_FALSE (saved.getChildWithProperty ("id", "volume").isValid());
}

TEST_F (State, RestoreEndsARunningLoadAndDecodesOnTheCallingThread)
{
    TemporaryFolder scratch;
    const auto wav = scratch.file ("Pending.wav");
    ASSERT_TRUE (writeAudioFile (wav, testTone (0.3), 44100.0, 24));
    const auto restoredWav = scratch.file ("Restored.wav");
    ASSERT_TRUE (writeAudioFile (restoredWav, testTone (0.4), 44100.0, 24));

    PelimorProcessor processor;
    // The state is made before the load starts, so that saving cannot disturb the pending load.
    const auto state = bytesOf (stateWithSound (processor, pathSound ("Restored", restoredWav.getFullPathName())));

    // Hold the load thread so the file load is still pending when the state arrives.
    juce::WaitableEvent release;
    // The wait ends by itself after ten seconds, so the job cannot block the pool for good if the
    // signal never comes.
    processor.loadPool.addJob ([&release] { release.wait (10000); });
    processor.loadFile (wav);
    ASSERT_TRUE (processor.loading.load());
    // Read after loadFile, so the difference checked below belongs to the restore alone.
    const int generation = processor.loadGeneration.load();

    // The restore runs on a thread of its own, as a host may do it, and the join makes its results
    // visible here before they are read.
    std::thread host ([&] { restore (processor, state); });
    host.join();

    // Decoded before setStateInformation returned, on the host's thread.
    ASSERT_NE (processor.getCurrentSample(), nullptr);
    EXPECT_EQ (processor.getCurrentSample()->path, restoredWav.getFullPathName());
    EXPECT_FALSE (processor.loading.load());
    // The restore moves the count on by exactly one, which leaves the pending load with a number
    // that is out of date.
    EXPECT_EQ (processor.loadGeneration.load(), generation + 1);

    // Now the held load of Pending.wav gets its turn. It must neither replace the restored sound,
    // nor set the loading flag again, nor leave a message.
    release.signal();
    while (processor.loadPool.getNumJobs() > 0)
        juce::Thread::sleep (1);
    EXPECT_EQ (processor.getCurrentSample()->path, restoredWav.getFullPathName());
    EXPECT_FALSE (processor.loading.load());
    EXPECT_EQ (processor.takeStatusMessage(), "");
}

TEST_F (State, PresetFilesHoldTheStateBytesAndTakeTheirNameFromTheFile)
{
    PelimorProcessor processor;
    makeDistinct (processor);

    const auto folder = PelimorProcessor::presetsFolder();
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Pelimor Presets"));
    EXPECT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    EXPECT_FALSE (folder.exists()); // created only by a save

    const auto nightDrive = folder.getChildFile ("Night Drive.pelimor");
    ASSERT_TRUE (processor.savePresetFile (nightDrive));
    EXPECT_EQ (processor.getPresetName(), "Night Drive");

    juce::MemoryBlock written;
    ASSERT_TRUE (nightDrive.loadFileAsData (written));
    // The file equals a save made after it was written, so the new name has to be set before the
    // state is built. Otherwise the file would still say "Distinct".
    EXPECT_TRUE (written == stateOf (processor));
    EXPECT_EQ (treeOf (written)["preset"].toString(), "Night Drive");

    // The copy still holds "Night Drive" inside, so the name "Dawn" can only come from the file
    // name.
    const auto dawn = folder.getChildFile ("Dawn.pelimor");
    ASSERT_TRUE (nightDrive.copyFileTo (dawn));

    PelimorProcessor other;
    ASSERT_TRUE (other.loadPresetFile (dawn));
    EXPECT_EQ (other.getPresetName(), "Dawn");
    EXPECT_EQ (other.getSequence(), processor.getSequence());
    EXPECT_FLOAT_EQ (plainValue (other, "grains"), plainValue (processor, "grains"));

    // Names up to the last dot; the folder and anything above it is made when missing.
    const auto nested = folder.getChildFile ("Live/Set 2/Ambient.v2.pelimor");
    ASSERT_TRUE (processor.savePresetFile (nested));
    EXPECT_EQ (processor.getPresetName(), "Ambient.v2");
    EXPECT_TRUE (nested.existsAsFile());
    // Clears the folder away, since this test begins by expecting that it does not exist.
    folder.deleteRecursively();
}

TEST_F (State, PresetFilesThatCannotBeReadChangeNothing)
{
    TemporaryFolder scratch;
    // Reading this would wait for a writer that never comes, so the load has to turn it down
    // before opening it.
    const auto fifo = scratch.file ("pipe.pelimor");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = scratch.file ("folder.pelimor");
    ASSERT_TRUE (folder.createDirectory());
    const auto empty = scratch.file ("empty.pelimor");
    ASSERT_TRUE (empty.create());

    // Sparse: larger than any state could be, without using the disk.
    const auto huge = scratch.file ("huge.pelimor");
    {
        // Seeking to 200 MiB and writing one byte gives a file of 209715201 bytes. The block
        // closes the stream, so the byte is on file before the load is tried.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (200 * 1024 * 1024));
        out.writeByte (1);
    }

    for (const auto& file : { fifo, folder, empty, huge, scratch.file ("missing.pelimor") })
    {
        SCOPED_TRACE (file.getFileName());
        PelimorProcessor processor;
        makeDistinct (processor);
        const auto before = stateOf (processor);
        EXPECT_FALSE (processor.loadPresetFile (file));
        EXPECT_TRUE (stateOf (processor) == before);
    }
}

TEST_F (State, FailedPresetWritesLeaveTheOldFileWhole)
{
    TemporaryFolder scratch;
    const auto target = scratch.file ("Keeper.pelimor");

    PelimorProcessor processor;
    processor.setCurrentSample (userSound (2.0, "Big", "/sounds/Big.wav"));
    setPlain (processor, "blur", 11.0f);
    ASSERT_TRUE (processor.savePresetFile (target));
    juce::MemoryBlock original;
    ASSERT_TRUE (target.loadFileAsData (original));
    // The state must be far larger than the 4096 bytes allowed below, or the limited save would
    // succeed.
    ASSERT_GT (original.getSize(), 100000u);

    // A file size limit makes every write past 4 kB fail, as a full disk would.
    setPlain (processor, "blur", 77.0f);
    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ ends the process by default. When it is ignored, a write past the limit returns an
    // error that the save can report.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard one stays, because a process without privileges
    // could not raise it again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    const bool written = processor.savePresetFile (target);
    // The limit and the signal handling apply to the whole process, so both are put back before
    // anything is checked or reported.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (written);
    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_TRUE (after == original);
    // The one entry is Keeper.pelimor itself. The next count includes hidden files, in case a
    // partly written one is left under a hidden name.
    EXPECT_EQ (scratch.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (scratch.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary left
    EXPECT_EQ (processor.getPresetName(), "Keeper");

    // A target that is a folder, or under a regular file, cannot be written.
    const auto folderTarget = scratch.file ("Folder.pelimor");
    ASSERT_TRUE (folderTarget.createDirectory());
    EXPECT_FALSE (processor.savePresetFile (folderTarget));
    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_FALSE (processor.savePresetFile (target.getChildFile ("Inside.pelimor")));
    // The name is taken over even though the save failed, because it is set before the file is
    // written.
    EXPECT_EQ (processor.getPresetName(), "Inside");

    // The next save that can be written replaces the file whole.
    ASSERT_TRUE (processor.savePresetFile (target));
    juce::MemoryBlock replaced;
    ASSERT_TRUE (target.loadFileAsData (replaced));
    EXPECT_TRUE (replaced == stateOf (processor));
}

TEST_F (State, StoredSequenceReadsAsTheStepReaderReadsIt)
{
    // Covers empty text, extra spaces, too many or empty fields, signs and letters in place of
    // numbers, eighteen steps in one text, fields thousands of characters long and characters
    // outside ASCII.
    const juce::String texts[] = {
        "",
        "3:4:50:60",
        " 1:1:1:1  2:2:2:2 ",
        "1:2:3:4:5:6:7 9::::: 4:-3:+77:x",
        "0:0:100:100 1:0:100:100 2:0:100:100 3:0:100:100 4:0:100:100 5:0:100:100 6:0:100:100 7:0:100:100 "
        "8:0:100:100 9:0:100:100 10:0:100:100 11:0:100:100 12:0:100:100 13:0:100:100 14:0:100:100 15:0:100:100 "
        "1:1:1:1 2:2:2:2",
        juce::String::repeatedString ("7", 5000) + ":1:2:3 " + juce::String::repeatedString ("-", 3000),
        "\xc3\xa9:1:2:3 5:\xe2\x82\xac:9:9",
    };

    for (const auto& text : texts)
    {
        // Cut to 80 characters because one of the texts is 8007 long and would swamp the test
        // output.
        SCOPED_TRACE (text.substring (0, 80).toStdString());
        PelimorProcessor source;
        auto tree = savedTree (source);
        tree.setProperty ("sequence", text, nullptr);

        PelimorProcessor target, reference;
        restoreTree (target, tree);
        // The expected result comes from setSequence and not from a written value, so the test
        // demands that both ways agree, whatever the reader makes of odd text.
        reference.setSequence (text);
        EXPECT_EQ (target.getSequence(), reference.getSequence());
    }
}

TEST_F (State, HugeStoredSequenceStaysCheap)
{
    // Forty million separators would make forty million strings if the text were split whole.
    PelimorProcessor processor;
    auto tree = savedTree (processor);
    // One ordinary step, ten spaces, then an entry of nothing but forty million colons, which
    // makes the text about 40 MB long.
    tree.setProperty ("sequence", "9:1:50:50" + juce::String::repeatedString (" ", 10) + juce::String::repeatedString (":", 40000000), nullptr);
    const auto bytes = bytesOf (tree);

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is the peak so far in kB and never falls. It is read after the bytes
    // exist, so only growth beyond that peak during the restore counts.
    const long before = usage.ru_maxrss;
    restore (processor, bytes);
    getrusage (RUSAGE_SELF, &usage);
    // 300 MB over forty million separators is under 8 bytes each, less than a single 64-bit
    // pointer for every piece, so a full split could not stay below it.
    EXPECT_LT ((usage.ru_maxrss - before) / 1024, 300); // MB

    PelimorProcessor reference;
    // Three colons stand in for the forty million: the surplus ones must make no difference to the
    // steps that are read.
    reference.setSequence ("9:1:50:50" + juce::String::repeatedString (" ", 10) + ":::");
    EXPECT_EQ (processor.getSequence(), reference.getSequence());
}
