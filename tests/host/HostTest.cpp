/*
 * Loads the built VST3 bundle through JUCE's plug-in hosting and checks what a host sees:
 * description, parameters, sound, editor, programs and saved state. The fixture scans the bundle
 * before each test, and create then makes instances from the single description found. LayoutHost
 * supplies the declared parameters in this process, so their ids, ranges and texts can be set
 * against the hosted ones by index. That pairing holds only while the plug-in's own parameters
 * come first in the host's list, which one of the tests checks. State tests pass memory blocks
 * between instances and compare the values the host reads back.
 */
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "support/LayoutHost.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
// The path is a macro set at build time, so the tests run against the bundle on disk and need it
// to be built first.
const juce::File bundle { juce::File (PELIMOR_VST3_BUNDLE).getFullPathName() };

// Holds the format manager and the scan result for one test. GoogleTest makes a new fixture object
// for each test and skips the body when an ASSERT in SetUp fails, so test bodies can rely on
// descriptions[0].
class HostedPelimor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
        formats.addDefaultFormats();
        auto* vst3 = findVst3();
        ASSERT_NE (vst3, nullptr);
        vst3->findAllTypesForFile (descriptions, bundle.getFullPathName());
        ASSERT_EQ (descriptions.size(), 1);
    }

    // The returned pointer belongs to formats and must not be deleted. It is null when JUCE was
    // built without VST3 hosting, which SetUp turns into a failure.
    juce::AudioPluginFormat* findVst3()
    {
        for (auto* format : formats.getFormats())
            if (format->getName() == "VST3")
                return format;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double rate, int blockSize)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*descriptions[0], rate, blockSize, error);
        // ASSERT macros return without a value and so cannot be used in a function that returns
        // one. This records the error text and carries on, which is why callers must check for
        // null themselves before using the instance.
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

// Host order ids of our parameters, from the declared layout.
juce::StringArray declaredIds()
{
    // The position of an id in this list doubles as the index of the hosted parameter, so callers
    // find a parameter by id even though they address it by number.
    pelimor::test::LayoutHost declared;
    juce::StringArray ids;
    for (auto* p : declared.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    return ids;
}

std::vector<float> hostValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    // Stops at the plug-in's own parameters and leaves out those the wrapper adds behind them. The
    // values are normalised, from 0 to 1.
    for (int i = 0; i < pelimor::numParameters; ++i)
        values.push_back (instance.getParameters()[i]->getValue());
    return values;
}

// The program lists that the component publishes, each as its programs' names, read as a
// validator reads them.
std::vector<juce::StringArray> programListsOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (client.getIComponentPtr());
            // A component without the unit interface leaves the list empty, which the caller sees
            // as a failed count rather than a crash.
            if (units == nullptr)
                return;
            for (Steinberg::int32 l = 0; l < units->getProgramListCount(); ++l)
            {
                Steinberg::Vst::ProgramListInfo info {};
                if (units->getProgramListInfo (l, info) != Steinberg::kResultOk)
                    continue;
                juce::StringArray names;
                for (Steinberg::int32 p = 0; p < info.programCount; ++p)
                {
                    // The buffer is zeroed, so if getProgramName fails without writing to it, the
                    // result is an empty name and not leftover memory.
                    Steinberg::Vst::String128 name {};
                    units->getProgramName (info.id, p, name);
                    // The VST3 and JUCE types for a UTF-16 character differ in name but have the
                    // same size, hence the cast.
                    names.add (juce::String (juce::CharPointer_UTF16 (
                        reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                }
                lists.push_back (names);
            }
        }
        std::vector<juce::StringArray> lists;
    } visitor;
    instance.getExtensions (visitor);
    return visitor.lists;
}

void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), (int) state.getSize());
}

} // namespace

TEST_F (HostedPelimor, DescribesItself)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Pelimor");
    EXPECT_EQ (d.manufacturerName, "Pelimor");
    // The version is spelled out, so raising the plug-in's version means changing this line too.
    EXPECT_EQ (d.version, "1.1.0");
    EXPECT_TRUE (d.isInstrument);
    // The category is one string that can hold several terms, so the test looks for each term
    // inside it instead of comparing the whole.
    EXPECT_TRUE (d.category.contains ("Instrument")) << d.category;
    EXPECT_TRUE (d.category.contains ("Sampler")) << d.category;
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (HostedPelimor, ParametersInHostOrderWithTheirDefaults)
{
    auto instance = create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    pelimor::test::LayoutHost declared;
    const auto& ours = declared.getParameters();
    const auto& hosted = instance->getParameters();
    // Adding or removing a parameter fails here until the number is changed as well.
    ASSERT_EQ (ours.size(), 45);
    // Both checks are fatal because the loop below indexes hosted with the positions of ours.
    ASSERT_GE (hosted.size(), ours.size());

    for (int i = 0; i < ours.size(); ++i)
    {
        EXPECT_EQ (hosted[i]->getName (100), ours[i]->getName (100)) << i;
        // The default crosses the plug-in interface as a normalised number, so a small rounding
        // error is allowed; the texts must match exactly.
        EXPECT_NEAR (hosted[i]->getDefaultValue(), ours[i]->getDefaultValue(), 1.0e-5f) << ours[i]->getName (100);
        EXPECT_EQ (hosted[i]->getText (hosted[i]->getDefaultValue(), 64),
                   ours[i]->getText (ours[i]->getDefaultValue(), 64));
    }
    // Whatever the wrapper adds (its bypass and MIDI controller parameters) comes after ours.
    for (int i = ours.size(); i < hosted.size(); ++i)
        for (auto* p : ours)
            EXPECT_NE (hosted[i]->getName (100), p->getName (100));
}

TEST_F (HostedPelimor, RendersNotesAtEveryRateAndBlockSize)
{
    // While one instance lives, the module keeps its built-in sounds, as in a host's session.
    auto keeper = create (48000.0, 512);
    ASSERT_NE (keeper, nullptr);
    keeper->prepareToPlay (48000.0, 512);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // The sizes include a single sample, 129 as one more than 128, and blocks far larger than
        // that. With three rates this makes 18 runs, each with a new instance.
        for (int blockSize : { 1, 64, 128, 129, 512, 4096 })
        {
            auto instance = create (rate, blockSize);
            ASSERT_NE (instance, nullptr);
            // No inputs and two outputs are set before prepareToPlay, to match the two-channel
            // block passed in below.
            instance->setPlayConfigDetails (0, 2, rate, blockSize);
            instance->prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            const int total = (int) (rate * 1.5);
            float peak = 0.0f;
            bool finite = true;
            // Blocks are always full, so the last one may run past the total: at 48000 Hz, 4096
            // samples fit into 72000 after 18 blocks, 73728 samples in all.
            for (int done = 0; done < total; done += blockSize)
            {
                // The same buffer goes into every call, so it is emptied first; otherwise the two
                // note-ons would start again with each block. No note-off follows, and the notes
                // stay held throughout.
                midi.clear();
                if (done == 0)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.7f), 0);
                }
                block.clear();
                instance->processBlock (block, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float v = block.getSample (c, i);
                        // NaN needs its own check. A comparison with NaN is false, so jmax would
                        // keep the old peak and the limits below would not notice it.
                        finite = finite && std::isfinite (v);
                        peak = juce::jmax (peak, std::abs (v));
                    }
            }
            instance->releaseResources();
            EXPECT_TRUE (finite) << rate << " " << blockSize;
            EXPECT_LT (peak, 1.0f) << rate << " " << blockSize;
            // The lower limit catches a silent render, which would pass the other two checks.
            EXPECT_GT (peak, 0.001f) << rate << " " << blockSize;
        }
    }
}

TEST_F (HostedPelimor, StateRestoresIntoAFreshInstanceByteForByte)
{
    auto first = create (48000.0, 512);
    ASSERT_NE (first, nullptr);
    // Parameters are addressed by position here, so a change of order would silently set different
    // ones.
    first->getParameters()[5]->setValueNotifyingHost (0.8f); // spray
    first->getParameters()[26]->setValueNotifyingHost (0.5f); // mode: sequence
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = create (48000.0, 512);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (saved, again);
    // Equal bytes alone would also result if neither change had ever reached the state. Reading
    // the value back shows that it really travelled.
    EXPECT_NEAR (second->getParameters()[5]->getValue(), 0.8f, 0.001f);
}

TEST_F (HostedPelimor, EditorOpensAndCloses)
{
    auto instance = create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    // The second round opens a new editor on the same instance, which shows that closing the first
    // left the processor usable.
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::DocumentWindow window ("host", juce::Colours::black, 0);
        // The window does not take ownership, so the editor still belongs to the unique_ptr.
        // Passing true sizes the window to fit the editor.
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        // Runs the message loop for 300 ms, so that painting, timers and posted callbacks get
        // their turn while the editor is open.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        // The window must let go of the editor before it is deleted, or it would hold a dangling
        // pointer. The short loop afterwards gives callbacks still queued at that moment the
        // chance to run.
        window.clearContentComponent();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
}

TEST_F (HostedPelimor, PublishesOneNamedProgramAndNoProgramParameter)
{
    auto instance = create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    const auto programs = programListsOf (*instance);
    ASSERT_EQ (programs.size(), 1u);
    // A second program would show up as a separator and another name, so this also checks that the
    // list has exactly one entry.
    EXPECT_EQ (programs[0].joinIntoString ("|"), "Default");

    // With one program the wrapper adds no program-change parameter; the framework's host, which
    // finds programs only through one, reports none.
    EXPECT_EQ (instance->getNumPrograms(), 0);
    for (auto* p : instance->getParameters())
        EXPECT_NE (p->getName (100), "Program");
}

TEST_F (HostedPelimor, SteppedParametersReachTheHostWithTheirStepCounts)
{
    // Every parameter not listed here is continuous.
    const std::map<juce::String, int> stepCounts {
        { "division", 12 }, { "sync", 2 },      { "window", 7 }, { "intune", 2 },  { "chord", 7 },
        { "echotime", 7 },  { "windshape", 3 }, { "mode", 3 },   { "slices", 3 },  { "slicing", 2 },
        { "steps", 15 },    { "steplength", 7 },
    };
    auto instance = create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    const auto ids = declaredIds();
    ASSERT_EQ (ids.size(), pelimor::numParameters);

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* hosted = instance->getParameters()[i];
        const auto row = stepCounts.find (ids[i]);
        if (row == stepCounts.end())
        {
            EXPECT_FALSE (hosted->isDiscrete()) << ids[i];
            continue;
        }
        EXPECT_TRUE (hosted->isDiscrete()) << ids[i];
        EXPECT_EQ (hosted->getNumSteps(), row->second) << ids[i];
    }

    // "steps" keeps its texts and values: step k of 14 is k + 2 steps.
    auto* steps = instance->getParameters()[ids.indexOf ("steps")];
    // The 15 values lie 1/14 apart. For k = 7 the host value is 0.5 and the text must read 9.
    for (int k = 0; k <= 14; ++k)
        EXPECT_EQ (steps->getText ((float) k / 14.0f, 16), juce::String (k + 2)) << k;
}

TEST_F (HostedPelimor, SwitchesLeftBetweenOnAndOffRestoreExactly)
{
    auto instance = create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    const auto ids = declaredIds();

    for (const char* id : { "sync", "intune" })
    {
        auto* hosted = instance->getParameters()[ids.indexOf (id)];
        for (float saved : { 0.0f, 1.0f })
        {
            // The switch is first put exactly on one end and saved, so the state holds a clean 0
            // or 1.
            hosted->setValueNotifyingHost (saved);
            juce::MemoryBlock state;
            instance->getStateInformation (state);

            // A host may send a switch any value in between. With 0 saved, 0.2 and 0.49 already
            // lie on the saved side, so a restore that compares rounded settings could see no
            // change and leave the host reading 0.49.
            for (float raw : { 0.2f, 0.49f, 0.51f, 0.8f })
            {
                hosted->setValueNotifyingHost (raw);
                restore (*instance, state);
                EXPECT_EQ (hosted->getValue(), saved) << id << " saved " << saved << " set to " << raw;
            }
        }
    }
}

TEST_F (HostedPelimor, EveryParameterReadsBackTheSavedValueAfterARestore)
{
    auto instance = create (48000.0, 512);
    auto fresh = create (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (fresh, nullptr);
    auto& params = instance->getParameters();
    // This object must live as long as the list below, which holds plain pointers to its
    // parameters.
    pelimor::test::LayoutHost declared;
    std::vector<juce::RangedAudioParameter*> ours;
    for (auto* p : declared.getParameters())
        ours.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));
    // The fixed seed makes the same values come up in every run, so a failure can be repeated.
    juce::Random random (20240611);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        std::vector<float> set;
        for (int i = 0; i < pelimor::numParameters; ++i)
        {
            set.push_back (random.nextFloat());
            params[i]->setValueNotifyingHost (set.back());
        }
        juce::MemoryBlock state;
        instance->getStateInformation (state);

        // What the saved state holds, as an instance whose parameters the host never set reads it.
        restore (*fresh, state);
        const auto saved = hostValues (*fresh);
        for (int i = 0; i < pelimor::numParameters; ++i)
        {
            const auto& range = ours[(size_t) i]->getNormalisableRange();
            // The drawn value is converted without snapping, while the saved one may have moved to
            // the nearest step, by half an interval at most. With an interval of 1, for example,
            // 6.3 may be saved as 6. Where the interval is 0, only the small constant remains.
            EXPECT_NEAR (ours[(size_t) i]->convertFrom0to1 (saved[(size_t) i]), range.convertFrom0to1 (set[(size_t) i]),
                         range.interval * 0.5f + 1.0e-4f)
                << params[i]->getName (64);
        }

        // Raw values inside the saved step of each stepped parameter (which the restore must still
        // correct), then values anywhere.
        for (bool sameStep : { true, false })
        {
            for (int i = 0; i < pelimor::numParameters; ++i)
            {
                const int n = params[i]->getNumSteps();
                float raw = random.nextFloat();
                if (sameStep && params[i]->isDiscrete())
                    raw = juce::jlimit (0.0f, 1.0f, saved[(size_t) i] + (raw - 0.5f) * 0.9f / (float) (n - 1));
                params[i]->setValueNotifyingHost (raw);
            }
            restore (*instance, state);
            const auto restored = hostValues (*instance);
            for (int i = 0; i < pelimor::numParameters; ++i)
                EXPECT_EQ (restored[(size_t) i], saved[(size_t) i])
                    << params[i]->getName (64) << (sameStep ? " set within its step" : " set anywhere");
        }
    }
}
