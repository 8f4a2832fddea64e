/*
 * Measures how much faster than real time audio renders offline, and what one sample of one grain
 * costs. One path goes through the whole processor with chosen settings, the other drives the
 * grain engine alone on a noise sound. Both send their notes in the first block, hold them through
 * an untimed warm-up, and then pass a block renderer that returns the sounding grain count to the
 * shared timing code. That code works in segments of about a second and keeps the fastest, from
 * which the table rows are made.
 */
#include "Bench.h"

#include "engine/GrainEngine.h"
#include "plugin/PelimorProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Takes the value in the parameter's own units and converts it to the 0 to 1 the setter expects.
// The id must name an existing parameter, since the pointer is used unchecked.
void setPlain (pelimor::PelimorProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct Render
{
    // Seconds of audio rendered per second of wall time; above 1 is faster than real time.
    double realTimeFactor = 0.0;
    double grainSamples = 0.0; // sum over the timed blocks of sounding grains times block length
    double seconds = 0.0;
    int soundingGrains = 0; // on average over the timed blocks
};

// Times blocks in segments of a second and keeps the fastest segment, since other work on the
// machine only ever slows a segment down.
template <typename RenderBlock>
Render timeSegments (double timedSeconds, RenderBlock&& renderBlock)
{
    // Rounded down: 48000 / 512 is 93.75, so a segment has 93 blocks, or 0.992 s of audio.
    const int blocksPerSegment = (int) (rate / blockSize);
    const int segments = std::max (1, (int) timedSeconds);
    Render best;
    for (int segment = 0; segment < segments; ++segment)
    {
        Render r;
        r.seconds = pelimor::bench::secondsOf ([&] {
            // The grain count is read once after each block and taken to hold for all 512 samples
            // of it.
            for (int b = 0; b < blocksPerSegment; ++b)
                r.grainSamples += (double) renderBlock() * blockSize;
        });
        // 93 blocks are 47,616 samples, or 0.992 s; rendered in 0.01 s they give a factor of 99.2.
        r.realTimeFactor = blocksPerSegment * blockSize / rate / r.seconds;
        r.soundingGrains = (int) (r.grainSamples / ((double) blocksPerSegment * blockSize));
        // The whole segment is kept, so its time and its grain count belong together. The factor
        // starts at 0, so the first segment is taken.
        if (r.realTimeFactor > best.realTimeFactor)
            best = r;
    }
    return best;
}

// Offline rendering through the whole processor: held notes from the start, a warm-up, then timed blocks.
Render renderProcessor (const std::vector<std::pair<const char*, float>>& settings, int numNotes,
                        double warmUpSeconds, double timedSeconds)
{
    auto processor = std::make_unique<pelimor::PelimorProcessor>();
    for (const auto& [id, value] : settings)
        setPlain (*processor, id, value);
    processor->setPlayConfigDetails (0, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The notes start at 48 and all fall on the first sample of the first block. No note-off
    // follows, so they stay held through the timed blocks.
    for (int i = 0; i < numNotes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i, 0.8f), 0);
    processor->processBlock (buffer, midi);

    const int warmUpBlocks = (int) (warmUpSeconds * rate / blockSize);
    for (int b = 0; b < warmUpBlocks; ++b)
    {
        // Without this the note-ons still in the buffer would be sent again with each block.
        midi.clear();
        processor->processBlock (buffer, midi);
    }

    return timeSegments (timedSeconds, [&] {
        midi.clear();
        processor->processBlock (buffer, midi);
        return processor->engine.activeGrainCount.load();
    });
}

// The engine alone with a saturated pool, for the cost of one grain sample.
Render renderEngine (bool stereoSound, int window, double timedSeconds)
{
    // 288,000 samples, declared below as 44.1 kHz, so the sound lasts about 6.5 s and its rate
    // differs from the engine's 48 kHz. The fixed seeds for noise and engine make runs repeatable.
    juce::AudioBuffer<float> audio (stereoSound ? 2 : 1, (int) (rate * 6));
    juce::Random random (3);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);
    const auto sound = pelimor::SampleData::create (std::move (audio), 44100.0, "noise");

    auto engine = std::make_unique<pelimor::GrainEngine>();
    engine->prepare (rate);
    engine->setRandomSeed (1);
    engine->setSample (sound);

    pelimor::EngineParams params;
    params.grains = 120.0f;
    params.length = 3000.0f;
    params.window = window;
    params.spray = 0.3f;
    params.width = 0.8f;
    params.harmony = 0.3f;
    params.scan = 0.1f;
    pelimor::Transport transport;
    pelimor::Step steps[pelimor::numSteps];

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i, 0.8f), 0);

    // Feeds one block to the engine in pieces of maxChunk samples that write straight into the
    // block's memory. Each call gets the whole event list with the piece's offset, and a flag that
    // is true for the last piece. The block size must be a multiple of maxChunk, because the
    // pieces are never shortened.
    auto runBlock = [&] (const juce::MidiBuffer& events) {
        block.clear();
        for (int pos = 0; pos < blockSize; pos += pelimor::GrainEngine::maxChunk)
        {
            juce::AudioBuffer<float> chunk (block.getArrayOfWritePointers(), 2, pos, pelimor::GrainEngine::maxChunk);
            engine->process (chunk, events, pos, pos + pelimor::GrainEngine::maxChunk >= blockSize, params, transport,
                             steps);
        }
    };

    runBlock (midi);
    midi.clear();
    // Four seconds, 375 blocks, let the grains build up before timing.
    for (int b = 0; b < (int) (4.0 * rate / blockSize); ++b)
        runBlock (midi);

    return timeSegments (timedSeconds, [&] {
        runBlock (midi);
        return engine->activeGrainCount.load();
    });
}

const std::vector<std::pair<const char*, float>> effectsOff { { "tone", 0.0f }, { "warmth", 0.0f }, { "echo", 0.0f },
                                                              { "air", 0.0f } };
const std::vector<std::pair<const char*, float>> effectsFull { { "tone", 100.0f }, { "warmth", 100.0f },
                                                               { "echo", 100.0f }, { "air", 100.0f } };

// Works on its own copy, so the shared effect lists stay as they are. The two settings are the
// grain count and length that the engine-only render uses too.
std::vector<std::pair<const char*, float>> saturated (std::vector<std::pair<const char*, float>> settings)
{
    settings.push_back ({ "grains", 120.0f });
    settings.push_back ({ "length", 3000.0f });
    return settings;
}

void addRender (pelimor::bench::Table& table, const std::string& name, const Render& r)
{
    table.add ("engine", name + ": real-time factor", r.realTimeFactor, "x");
    // With no grains the cost would divide by zero, so both grain rows are left out.
    if (r.grainSamples > 0.0)
    {
        table.add ("engine", name + ": sounding grains", r.soundingGrains, "grains");
        // All the render time is shared among the grains, including effects where they run. For
        // example, 0.1 s for 200 grains over 47,616 samples is about 10.5 ns.
        table.add ("engine", name + ": cost per grain-sample", r.seconds / r.grainSamples * 1.0e9, "ns");
    }
}

const pelimor::bench::Registrar registrar ("engine", [] (pelimor::bench::Table& table) {
    addRender (table, "first preset, one note", renderProcessor ({}, 1, 1.0, 20.0));
    addRender (table, "first preset, one note, effects off", renderProcessor (effectsOff, 1, 1.0, 20.0));
    addRender (table, "first preset, 16 notes", renderProcessor ({}, 16, 1.0, 10.0));
    addRender (table, "saturated pool, effects off", renderProcessor (saturated (effectsOff), 16, 4.0, 10.0));
    addRender (table, "saturated pool, effects at 100 %", renderProcessor (saturated (effectsFull), 16, 4.0, 10.0));
});

// Registered under its own name, so the filter can choose it apart from the processor renders.
const pelimor::bench::Registrar grainPool ("grainpool", [] (pelimor::bench::Table& table) {
    addRender (table, "engine alone, saturated, stereo sound", renderEngine (true, 0, 10.0));
    addRender (table, "engine alone, saturated, mono sound", renderEngine (false, 0, 10.0));
    addRender (table, "engine alone, saturated, stereo, hard window", renderEngine (true, 4, 10.0));
});
} // namespace
