/*
 * Runs the processor without a host: a render is cut into blocks, each block gets its MIDI events
 * at block-relative offsets, and the outputs are joined into one buffer. The sample count and the
 * play head carry on from one render to the next, so events in a later render are timed from the
 * harness's first sample. Call prepare before rendering; the helpers at the end build events and
 * measure output.
 */
#include "support/ProcessorHarness.h"

#include "support/AllocationProbe.h"

#include <cmath>

namespace pelimor::test
{
// An empty result means the host gives no position at all, while a cleared tempo or PPQ flag
// leaves just that field unset, so the processor sees it as absent and not as zero.
juce::Optional<juce::AudioPlayHead::PositionInfo> FakePlayHead::getPosition() const
{
    if (! hasPosition)
        return {};

    PositionInfo info;
    if (hasTempo)
        info.setBpm (bpm);
    if (hasPpq)
        info.setPpqPosition (ppq);
    info.setIsPlaying (playing);
    return info;
}

ProcessorHarness::ProcessorHarness() : proc (std::make_unique<PelimorProcessor>())
{
    proc->setPlayHead (&playHead);
}

ProcessorHarness::~ProcessorHarness()
{
    proc->setPlayHead (nullptr);
}

void ProcessorHarness::prepare (double rate, int size, int channels)
{
    sampleRate = rate;
    blockSize = size;
    numChannels = channels;
    // The layout of no inputs and `channels` outputs is set first, so prepareToPlay already finds
    // the right channel count.
    proc->setPlayConfigDetails (0, channels, rate, size);
    proc->prepareToPlay (rate, size);
}

juce::AudioBuffer<float> ProcessorHarness::render (int64_t numSamples, const std::vector<TimedMidi>& events,
                                                   int size, int64_t* allocations, int64_t* frees)
{
    if (size <= 0)
        size = blockSize;

    juce::AudioBuffer<float> output (numChannels, (int) numSamples);
    juce::AudioBuffer<float> block (numChannels, juce::jmax (size, 1));
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    const int64_t startSample = renderedSamples;
    int64_t done = 0;
    size_t nextEvent = 0;

    // The second condition lets a request for zero samples run one empty block, which the break at
    // the end then stops. With blocks of 512, a render of 1000 samples runs 512 and then 488.
    while (done < numSamples || (numSamples == 0 && done == 0))
    {
        const int n = (int) juce::jmin ((int64_t) size, numSamples - done);
        // Shrinking for a short last block reuses the storage. The samples are not cleared, so the
        // processor receives whatever the block held before and must overwrite it.
        block.setSize (numChannels, n, false, false, true);
        midi.clear();

        // Events must be sorted by sample, because the index only moves forward. In the block
        // starting at 512, an event at 600 lands at offset 88; one that is already overdue is
        // moved to offset 0, and one past the end of the render is dropped.
        while (nextEvent < events.size() && events[nextEvent].sample < startSample + done + n)
        {
            const int at = (int) juce::jmax ((int64_t) 0, events[nextEvent].sample - (startSample + done));
            midi.addEvent (events[nextEvent].message, at);
            ++nextEvent;
        }

        {
            // The probe's scope holds just the processor call, so filling the MIDI buffer and
            // copying the output do not count.
            AllocationProbe probe;
            proc->processBlock (block, midi);
            if (allocations != nullptr)
                *allocations += probe.allocations();
            if (frees != nullptr)
                *frees += probe.frees();
        }

        for (int c = 0; c < numChannels; ++c)
            if (n > 0)
                output.copyFrom (c, (int) done, block, c, 0, n);

        // Moves on after the block, so the processor saw the position of the block's first sample.
        // At 120 bpm and 48 kHz, 512 samples add 512 * 120 / (60 * 48000), about 0.0213 quarter
        // notes.
        if (playHead.playing)
            playHead.ppq += n * playHead.bpm / (60.0 * sampleRate);

        done += n;
        renderedSamples += n;
        if (n == 0)
            break;
    }

    return output;
}

void ProcessorHarness::setParameter (const juce::String& id, float plainValue)
{
    auto* parameter = proc->apvts.getParameter (id);
    jassert (parameter != nullptr);
    // Hosts exchange normalised values, so the plain value is mapped to 0..1 through the
    // parameter's own range first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void ProcessorHarness::settle()
{
    render (0);
}

TimedMidi noteOn (int64_t sample, int note, float velocity)
{
    return { sample, juce::MidiMessage::noteOn (1, note, velocity) };
}

TimedMidi noteOff (int64_t sample, int note)
{
    return { sample, juce::MidiMessage::noteOff (1, note) };
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    // A negative length means everything from `start` to the end: start 30 in a buffer of 100
    // measures 70 samples.
    if (length < 0)
        length = buffer.getNumSamples() - start;
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, start, length));
    return peak;
}

float rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    return buffer.getRMSLevel (channel, start, length);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace pelimor::test
