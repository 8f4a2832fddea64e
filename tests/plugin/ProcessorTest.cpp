/*
 * Checks a PelimorProcessor from the host's side: its fixed answers, start-up state, editors and
 * block processing, together with the functions that shape the output level and read the host's
 * transport. Plain queries build the processor directly, while rendering goes through
 * ProcessorHarness, which is prepared first and then driven with parameters and timed MIDI. The
 * probe that counts heap calls has a test of its own, because a zero count proves nothing unless
 * the probe is known to count.
 */
#include "plugin/HostTransport.h"
#include "plugin/OutputStage.h"
#include "support/AllocationProbe.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pelimor;
using test::ProcessorHarness;

TEST (Processor, HostFacingAnswers)
{
    PelimorProcessor processor;
    EXPECT_EQ (processor.getName(), "Pelimor");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 14.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.getProgramName (5).isEmpty());

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (Processor, AcceptsStereoAndMonoOutputsOnly)
{
    PelimorProcessor processor;
    struct Row
    {
        juce::AudioChannelSet output;
        juce::Array<juce::AudioChannelSet> inputs;
        bool supported;
    };
    // The third row adds a quadraphonic input and is still accepted; the output set alone
    // separates accepted rows from refused ones.
    const Row rows[] = {
        { juce::AudioChannelSet::stereo(), {}, true },
        { juce::AudioChannelSet::mono(), {}, true },
        { juce::AudioChannelSet::stereo(), { juce::AudioChannelSet::quadraphonic() }, true },
        { juce::AudioChannelSet::create5point1(), {}, false },
        { juce::AudioChannelSet::quadraphonic(), {}, false },
        { juce::AudioChannelSet::disabled(), {}, false },
    };
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = row.inputs;
        layout.outputBuses.add (row.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), row.supported) << row.output.getDescription();
    }
}

TEST (Processor, ConstructionAppliesTheFirstPresetAndTheDefaultSequence)
{
    PelimorProcessor processor;
    EXPECT_EQ (processor.getPresetName(), "First Light");
    EXPECT_TRUE (processor.keepSound);
    EXPECT_FALSE (processor.loading);
    // No sound is chosen at construction. It arrives with prepareToPlay or createEditor, as the
    // tests below check.
    EXPECT_EQ (processor.getCurrentSample(), nullptr);

    juce::StringArray tokens;
    for (int i = 0; i < 16; ++i)
        tokens.add (juce::String (i) + ":0:100:100");
    EXPECT_EQ (processor.getSequence(), tokens.joinIntoString (" "));

    struct Row
    {
        const char* id;
        float value;
    };
    const Row rows[] = { { "output", -4.6f }, { "length", 340.0f }, { "wind_position", 12.0f },
                         { "wind_tone", 26.0f }, { "wind_length", 10.0f }, { "wind_air", 0.0f },
                         { "windspeed", 0.18f }, { "reverse", 0.0f }, { "intune", 1.0f } };
    for (const auto& row : rows)
        EXPECT_NEAR (processor.apvts.getRawParameterValue (row.id)->load(), row.value, 0.0005f) << row.id;
}

TEST (Processor, PrepareSetsTheDefaultSoundOnlyWhenNoneWasSet)
{
    {
        PelimorProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        auto sound = processor.getCurrentSample();
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->name, "Choir");
        EXPECT_EQ (sound->factoryIndex, 0);
    }
    {
        PelimorProcessor processor;
        // A sound chosen before prepareToPlay has to survive it; falling back to the default here
        // would replace "Drums" with "Choir".
        processor.loadFactorySound (6);
        processor.prepareToPlay (48000.0, 512);
        EXPECT_EQ (processor.getCurrentSample()->name, "Drums");
    }
}

TEST (Processor, EditorsComeAndGoOverOneProcessor)
{
    PelimorProcessor processor;
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        // Nothing has called prepareToPlay, so creating the editor must be enough to provide a
        // sound.
        EXPECT_NE (processor.getCurrentSample(), nullptr);
    }
}

TEST (OutputStage, SoftClipCurve)
{
    struct Row
    {
        float in, out;
    };
    // Up to 0.75 the signal passes unchanged. Above that the points fit 0.75 + 0.25 * tanh ((x -
    // 0.75) / 0.25): an input of 1 gives 0.75 + 0.25 * 0.76159 = 0.9404, and 100 has reached the
    // limit of 1. Negative inputs mirror positive ones.
    const Row rows[] = { { 0.0f, 0.0f },   { 0.5f, 0.5f },   { 0.75f, 0.75f },         { -0.75f, -0.75f },
                         { 1.0f, 0.9403985f }, { -1.0f, -0.9403985f }, { 100.0f, 1.0f }, { -100.0f, -1.0f } };
    for (const auto& row : rows)
        EXPECT_NEAR (outputClip (row.in), row.out, 1.0e-6f) << row.in;

    // Continuous at the knee and monotonic above it.
    EXPECT_NEAR (outputClip (0.7500001f), 0.75f, 1.0e-6f);
    float previous = 0.0f;
    for (float y = 0.0f; y < 4.0f; y += 0.01f)
    {
        // Equal neighbours are allowed because the curve flattens out near 1, where steps of 0.01
        // no longer change a float.
        EXPECT_GE (outputClip (y), previous);
        previous = outputClip (y);
    }
}

TEST (OutputStage, TargetGain)
{
    EXPECT_EQ (outputTargetGain (-48.0f), 0.0f);
    // Exactly zero is required a little above -48 dB as well, so the switch to silence lies
    // between -47.95 and -47.9.
    EXPECT_EQ (outputTargetGain (-47.95f), 0.0f);
    EXPECT_GT (outputTargetGain (-47.9f), 0.0f);
    EXPECT_FLOAT_EQ (outputTargetGain (0.0f), 1.0f);
    EXPECT_NEAR (outputTargetGain (6.0f), 1.9952623f, 1.0e-6f);
    // Ordered comparisons with NaN are false, so a simple threshold test wouldn't catch it; the
    // result must still be silence.
    EXPECT_EQ (outputTargetGain (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

namespace
{
struct TransportRow
{
    bool hasPosition, hasTempo, hasPpq;
    double bpm;
    bool playing;
    double ppq;
    double expectedBpm;
    bool expectedPlaying;
    double expectedPpq;
};
} // namespace

TEST (HostTransport, TempoAndPosition)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Tempo and position fail separately. A tempo that is missing, zero or not finite gives the
    // fallback of 120, while a finite positive one is held to 1..1000, so 1.0e9 becomes 1000 and
    // 0.001 becomes 1. A missing, non-finite or enormous position reports the transport as stopped
    // at 0, whatever the host says about playing. A negative position is valid.
    const TransportRow rows[] = {
        { false, false, false, 0, false, 0, 120, false, 0 },     // no position at all
        { true, false, true, 0, true, 8, 120, true, 8 },         // no tempo
        { true, true, true, 0, false, 3, 120, false, 0 },        // tempo 0
        { true, true, true, 90, false, 3, 90, false, 0 },        // stopped host keeps its tempo
        { true, true, true, 90, true, 3, 90, true, 3 },          // playing
        { true, true, false, 140, true, 0, 140, false, 0 },      // playing without a musical position
        { true, true, true, nan, true, 2, 120, true, 2 },        // NaN tempo
        { true, true, true, inf, true, 2, 120, true, 2 },        // infinite tempo
        { true, true, true, 1.0e9, true, 2, 1000, true, 2 },     // absurd tempo
        { true, true, true, 0.001, true, 2, 1, true, 2 },        // absurdly slow
        { true, true, true, 120, true, nan, 120, false, 0 },     // NaN position
        { true, true, true, 120, true, -inf, 120, false, 0 },    // infinite position
        { true, true, true, 120, true, 1.0e15, 120, false, 0 },  // absurd position
        { true, true, true, 120, true, -4, 120, true, -4 },      // pre-roll
    };
    for (const auto& row : rows)
    {
        test::FakePlayHead head;
        head.hasPosition = row.hasPosition;
        head.hasTempo = row.hasTempo;
        head.hasPpq = row.hasPpq;
        head.bpm = row.bpm;
        head.playing = row.playing;
        head.ppq = row.ppq;
        const auto t = readHostTransport (&head, 120.0);
        EXPECT_DOUBLE_EQ (t.bpm, row.expectedBpm) << row.bpm;
        EXPECT_EQ (t.playing, row.expectedPlaying) << row.bpm << " " << row.ppq;
        EXPECT_DOUBLE_EQ (t.ppq, row.expectedPpq) << row.ppq;
    }
    const auto none = readHostTransport (nullptr, 120.0);
    EXPECT_DOUBLE_EQ (none.bpm, 120.0);
    EXPECT_FALSE (none.playing);
}

TEST (BlockProcessing, PublishesNormalisedPositionsAndWindAmount)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 256);
    // Wind goes to zero first so that the published positions equal the settings themselves, with
    // no modulation to allow for in the expected values.
    harness.setParameter ("wind", 0.0f);
    harness.setParameter ("spray", 50.0f);
    harness.setParameter ("tune", 12.0f);
    harness.setParameter ("sync", 0.0f);
    harness.render (256);

    auto& p = harness.processor();
    EXPECT_FLOAT_EQ (p.windAmountDisplay.load(), 0.0f);
    EXPECT_NEAR (p.modulatedPositions[2].load(), 0.5f, 1.0e-6f);  // spray
    EXPECT_NEAR (p.modulatedPositions[8].load(), 0.75f, 1.0e-6f); // tune +12 of -24..24
    EXPECT_NEAR (p.modulatedPositions[13].load(), 0.42f, 1.0e-6f); // air 42 from the first preset

    // With sync on, entry 0 shows the division index over 11.
    harness.setParameter ("sync", 1.0f);
    harness.setParameter ("division", 5.0f);
    harness.render (256);
    EXPECT_NEAR (p.modulatedPositions[0].load(), 5.0f / 11.0f, 1.0e-6f);

    // The amount is published as a fraction, so 40 reads back as 0.4; a block is rendered first to
    // carry the new setting through.
    harness.setParameter ("wind", 40.0f);
    harness.render (256);
    EXPECT_NEAR (p.windAmountDisplay.load(), 0.4f, 1.0e-6f);
}

TEST (BlockProcessing, EmptyBlocksAndOddSizesStayFinite)
{
    ProcessorHarness harness;
    harness.prepare (44100.0, 4096);
    for (int size : { 0, 1, 64, 127, 128, 129, 300, 4096 })
    {
        // The harness lives through the whole loop, so the note is stamped with its running sample
        // count rather than 0, to fall at the start of this pass.
        const auto out = harness.render (size == 0 ? 0 : size * 3, { test::noteOn (harness.renderedSamples, 60) }, size);
        EXPECT_TRUE (test::allFinite (out)) << size;
        EXPECT_LE (test::peakOf (out), 1.0f) << size;
    }
}

TEST (BlockProcessing, ProcessingNeverAllocatesOrFrees)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    harness.settle();

    int64_t allocations = 0, frees = 0;
    std::vector<test::TimedMidi> events;
    // Sixteen notes start 37 samples apart. The first and last are 555 samples apart, so the
    // starts can't all fall in one block of 512.
    for (int i = 0; i < 16; ++i)
        events.push_back (test::noteOn (100 + i * 37, 48 + i));
    events.push_back ({ 9000, juce::MidiMessage::pitchWheel (1, 12000) });
    events.push_back ({ 9100, juce::MidiMessage::controllerEvent (1, 1, 90) });
    // The sustain pedal goes down before the note-offs at 20000 to 20165 and comes up at 30000, so
    // the note-offs arrive while it is held and the later release by pedal is counted too.
    events.push_back ({ 9200, juce::MidiMessage::controllerEvent (1, 64, 127) });
    for (int i = 0; i < 16; ++i)
        events.push_back (test::noteOff (20000 + i * 11, 48 + i));
    events.push_back ({ 30000, juce::MidiMessage::controllerEvent (1, 64, 0) });
    harness.render (48000, events, 512, &allocations, &frees);
    harness.render (4800, {}, 129, &allocations, &frees);
    harness.render (4800, {}, 1, &allocations, &frees);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

TEST (AllocationProbe, CountsOnlyItsOwnThreadAndLife)
{
    int64_t allocations = 0, frees = 0, afterThread = 0;
    {
        test::AllocationProbe probe;
        // Calling the operators directly matters: a compiler may drop a matching new and delete
        // expression, but not these calls.
        void* p = ::operator new (16);
        ::operator delete (p);
        void* q = ::operator new[] (64);
        // Both counts are read while q is still held, hence two allocations against one free.
        allocations = probe.allocations();
        frees = probe.frees();
        ::operator delete[] (q);
        std::thread other ([] { ::operator delete (::operator new (8)); });
        other.join();
        afterThread = probe.allocations();
    }
    EXPECT_EQ (allocations, 2);
    EXPECT_EQ (frees, 1);
    EXPECT_GE (afterThread, 2); // the thread's own calls are not counted here, its start may be

    ::operator delete (::operator new (8));
    // The pair above ran with no probe alive, so a new one must start from zero.
    test::AllocationProbe after;
    EXPECT_EQ (after.allocations(), 0);
}
