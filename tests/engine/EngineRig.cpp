/*
 * Drives a GrainEngine much as a host would: it cuts a render into blocks, passes each block with
 * its MIDI in smaller chunks and keeps a running sample clock and musical position. Grain events
 * are collected after each chunk and logged with the clock, so tests can ask when they happened.
 * The clock runs on from one render to the next, and MIDI times are counted on it, not from the
 * start of a render.
 */
#include "EngineRig.h"

#include <algorithm>
#include <cmath>

namespace pelimor::test
{
EngineRig::EngineRig (double rate, int64_t seed) : engine (std::make_unique<GrainEngine>()), sampleRate (rate)
{
    engine->prepare (rate);
    engine->setRandomSeed (seed);
}

void EngineRig::processChunk (juce::AudioBuffer<float>& chunk, const juce::MidiBuffer& midi, int startSample,
                              bool isLast)
{
    engine->process (chunk, midi, startSample, isLast, params, transport, steps);

    if (drainEvents)
    {
        GrainEvent buffer[256];
        // The clock has not moved on yet, so every event is logged at its chunk's first sample. A
        // full read of 256 may have left more behind, so reading goes on until one comes back
        // short.
        for (;;)
        {
            const int count = engine->readGrainEvents (buffer, 256);
            for (int i = 0; i < count; ++i)
                log.push_back ({ now, buffer[i] });
            if (count < 256)
                break;
        }
    }

    const int n = chunk.getNumSamples();
    // Adds the chunk's length in quarter notes: 480 samples at 120 bpm and 48000 Hz are 0.02.
    transport.ppq += n * transport.bpm / (60.0 * sampleRate);
    now += n;
    if (afterChunk)
        afterChunk (now);
}

juce::AudioBuffer<float> EngineRig::render (int64_t numSamples, const std::vector<EngineMidi>& midi)
{
    juce::AudioBuffer<float> output (numChannels, (int) numSamples);
    output.clear();
    juce::MidiBuffer blockMidi;
    size_t next = 0;
    int64_t done = 0;

    while (done < numSamples)
    {
        const int blockLength = (int) std::min ((int64_t) blockSize, numSamples - done);
        const int64_t blockStart = now;
        // Takes the position afresh from the clock at each block start, so rounding errors of the
        // chunk steps do not add up.
        if (transport.playing && ! std::isnan (ppqOrigin))
            transport.ppq = ppqOrigin + (double) now * transport.bpm / (60.0 * sampleRate);
        blockMidi.clear();
        // midi must be sorted by sample, as the scan stops at the first event beyond the block.
        // Event 1000 in a block that starts at 960 gets offset 40; one already past gets offset 0.
        while (next < midi.size() && midi[next].sample < blockStart + blockLength)
        {
            blockMidi.addEvent (midi[next].message, (int) std::max ((int64_t) 0, midi[next].sample - blockStart));
            ++next;
        }

        int pos = 0;
        do
        {
            const int count = std::min (chunkSize, blockLength - pos);
            // The chunk refers to output's own memory, so the engine writes straight into the
            // result.
            juce::AudioBuffer<float> chunk (output.getArrayOfWritePointers(), numChannels, (int) done + pos, count);
            processChunk (chunk, blockMidi, pos, pos + count >= blockLength);
            pos += count;
        } while (pos < blockLength);

        done += blockLength;
    }
    return output;
}

std::vector<LoggedEvent> EngineRig::eventsBetween (int64_t from, int64_t to) const
{
    std::vector<LoggedEvent> result;
    for (const auto& e : log)
        if (e.sample >= from && e.sample < to)
            result.push_back (e);
    return result;
}

std::vector<int64_t> EngineRig::onsetSamples() const
{
    std::vector<int64_t> result;
    // Entries are logged in time order, so comparing with the last result is enough to merge the
    // grains of one chunk into a single onset.
    for (const auto& e : log)
        if (result.empty() || result.back() != e.sample)
            result.push_back (e.sample);
    return result;
}

SampleData::Ptr makeSound (int numChannels, int numSamples, const std::function<float (int, int)>& value,
                           double rate)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, value (c, i));
    return SampleData::create (std::move (buffer), rate, "test");
}

SampleData::Ptr dcSound (float value, int numSamples, double rate)
{
    return makeSound (1, numSamples, [value] (int, int) { return value; }, rate);
}

SampleData::Ptr stereoDcSound (float left, float right, int numSamples, double rate)
{
    return makeSound (2, numSamples, [left, right] (int c, int) { return c == 0 ? left : right; }, rate);
}

EngineMidi on (int64_t sample, int note, int velocity)
{
    // The cast picks the JUCE overload that takes a velocity from 0 to 127, not the one that takes
    // a float from 0 to 1.
    return { sample, juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) };
}

EngineMidi off (int64_t sample, int note)
{
    return { sample, juce::MidiMessage::noteOff (1, note) };
}

EngineMidi cc (int64_t sample, int controller, int value)
{
    return { sample, juce::MidiMessage::controllerEvent (1, controller, value) };
}

EngineMidi bend (int64_t sample, int value)
{
    return { sample, juce::MidiMessage::pitchWheel (1, value) };
}

EngineParams plainParams()
{
    EngineParams p;
    p.grains = 0.1f; // one grain per voice at note-on, the next ten seconds later
    p.length = 100.0f;
    p.window = 4;
    p.attack = 1.0f;
    p.release = 600.0f;
    p.position = 0.5f;
    return p;
}

int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from)
{
    const float* data = buffer.getReadPointer (channel);
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}
} // namespace pelimor::test
