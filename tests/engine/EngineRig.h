#pragma once

#include "engine/GrainEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace pelimor::test
{
// A grain event with the first sample of the chunk that produced it.
struct LoggedEvent
{
    int64_t sample;
    GrainEvent event;
};

// One MIDI message at an absolute sample of an engine render.
struct EngineMidi
{
    int64_t sample;
    juce::MidiMessage message;
};

// Drives a GrainEngine directly the way block processing does: blocks split into chunks, the
// block's MIDI handed to every chunk, the host's position moved on by each chunk. Grain events
// are drained after every chunk into `log`.
class EngineRig
{
public:
    explicit EngineRig (double sampleRate = 48000.0, int64_t seed = 1);

    // Renders numSamples and returns them; the output is also kept in `lastOutput`.
    juce::AudioBuffer<float> render (int64_t numSamples, const std::vector<EngineMidi>& midi = {});

    // One process call on a caller's chunk buffer, moving the rig's clock on by its length.
    void processChunk (juce::AudioBuffer<float>& chunk, const juce::MidiBuffer& midi, int startSample, bool isLast);

    // Events logged so far whose chunk started in [from, to).
    std::vector<LoggedEvent> eventsBetween (int64_t from, int64_t to) const;
    // The distinct chunk starts that produced events, ascending.
    std::vector<int64_t> onsetSamples() const;

    std::unique_ptr<GrainEngine> engine;
    EngineParams params;
    Transport transport; // ppq moves on after every chunk
    // When set and the host plays, every block starts at ppqOrigin plus the samples rendered so far,
    // as a host reports its position per block.
    double ppqOrigin = std::numeric_limits<double>::quiet_NaN();
    Step steps[numSteps];
    double sampleRate;
    int numChannels = 2;
    int blockSize = 512;
    int chunkSize = 128;
    bool drainEvents = true;
    int64_t now = 0;
    std::vector<LoggedEvent> log;
    // Called after every chunk with the absolute sample just past it.
    std::function<void (int64_t)> afterChunk;
};

// A sound from a generator of (channel, sample) values.
SampleData::Ptr makeSound (int numChannels, int numSamples, const std::function<float (int, int)>& value,
                           double sampleRate = 48000.0);
SampleData::Ptr dcSound (float value, int numSamples = 96000, double sampleRate = 48000.0);
// A stereo sound holding `left` in channel 0 and `right` in channel 1 throughout.
SampleData::Ptr stereoDcSound (float left, float right, int numSamples = 96000, double sampleRate = 48000.0);

EngineMidi on (int64_t sample, int note, int velocity = 100);
EngineMidi off (int64_t sample, int note);
EngineMidi cc (int64_t sample, int controller, int value);
EngineMidi bend (int64_t sample, int value);

// Parameters that make single grains easy to measure: no scatter, hard window, fast attack.
EngineParams plainParams();

// The first sample index of a channel whose magnitude exceeds threshold, or -1.
int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from = 0);
} // namespace pelimor::test
