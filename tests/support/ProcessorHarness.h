#pragma once

#include "plugin/PelimorProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace pelimor::test
{
// A play head whose tempo and position the test sets; the harness moves the position on
// by each block's length while `playing` is set.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;
    bool hasTempo = true;
    bool hasPpq = true;
    double bpm = 120.0;
    bool playing = false;
    double ppq = 0.0;
};

// One MIDI message at an absolute sample of a render.
struct TimedMidi
{
    int64_t sample;
    juce::MidiMessage message;
};

// Drives a PelimorProcessor offline: prepare, MIDI in, blocks out.
class ProcessorHarness
{
public:
    ProcessorHarness();
    ~ProcessorHarness();

    PelimorProcessor& processor() { return *proc; }

    void prepare (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2);

    // Renders `numSamples` in blocks of `blockSize` and returns the whole output. Events are
    // placed at their own sample inside the block that holds them. When `probe` is given, only
    // the processBlock calls are counted by an allocation probe and the totals added to it.
    juce::AudioBuffer<float> render (int64_t numSamples, const std::vector<TimedMidi>& events = {},
                                     int blockSize = -1, int64_t* allocations = nullptr, int64_t* frees = nullptr);

    // Sets a parameter to a plain value, as the host would.
    void setParameter (const juce::String& id, float plainValue);

    // Makes the processor hand its pending sound to the engine by running one empty block.
    void settle();

    FakePlayHead playHead;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;
    int64_t renderedSamples = 0;

private:
    std::unique_ptr<PelimorProcessor> proc;
};

// Note on and note off on channel 1.
TimedMidi noteOn (int64_t sample, int note, float velocity = 0.8f);
TimedMidi noteOff (int64_t sample, int note);

// Level measurements.
float peakOf (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1);
float rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1);
bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace pelimor::test
