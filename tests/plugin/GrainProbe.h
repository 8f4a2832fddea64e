#pragma once

#include "support/ProcessorHarness.h"

#include <array>
#include <cmath>
#include <vector>

// A processor with a plain patch and sounds whose output tells how every grain was read, so that
// a parameter's effect can be measured in what comes out of processBlock.
namespace pelimor::test
{
constexpr double probeRate = 48000.0;
constexpr int probeLength = 96000; // samples of every probe sound: two seconds at the probe rate
constexpr double probeBpm = 90.0;  // the fake host's tempo; it reports no position
constexpr int probeBlock = 128;
constexpr int probeLeadIn = 14400; // samples of silence before a played note: 0.3 s

// Samples that `beats` last at the host's tempo.
constexpr double samplesOfBeats (double beats) { return beats * 60.0 / probeBpm * probeRate; }

// Left channel a ramp from 0 to 1 over the sound, right channel 1. While "width" is 0 both output
// channels have the same gains, so left / right of the output is the reading point as a fraction
// of the sound and the right channel is window times envelope times gain.
SampleData::Ptr rulerSound (float tuneOffset = 0.0f);
// Both channels 1, with the normalising gain set to `gain`.
SampleData::Ptr levelSound (float gain = 0.5f);
// A sine of amplitude 1 at `hz` in both channels, with the normalising gain set to `gain`.
SampleData::Ptr sineSound (double hz, float gain = 0.5f);

// The level of a centred, fully open hard grain of a sound with gain g at velocity 1: g times
// the hard window's gain, which brings its flat table to the mean square of "soft", 0.375.
inline double hardGrainLevel (double gain = 0.5) { return gain * std::sqrt (0.375); }

struct Setting
{
    const char* id;
    float value;
};
using Settings = std::vector<Setting>;

// `row` after `context`, so that the row's values win.
Settings around (const Settings& context, const Settings& row);

// A prepared processor at 48 kHz that renders in blocks of `blockSize` (128: one chunk each) with
// the plain patch: 40 hard grains of 5 ms a second from the middle of the sound, nothing
// scattered, tuned or moved, every effect and the wind off, 1 ms attack, 5 ms release, play mode,
// 8 slices; `settings` are applied over it. The engine's draws are seeded.
class ProbeRig
{
public:
    explicit ProbeRig (const Settings& settings = {}, SampleData::Ptr sound = rulerSound(), int blockSize = probeBlock);

    void set (const juce::String& id, float value);

    // After probeLeadIn samples of silence (the output gain and the effects' amounts settle),
    // plays `note` at velocity 1 and renders `seconds` from the note-on, which is sample 0 of the
    // result. A release time of 0 or more sends the note-off that many seconds after the note-on.
    juce::AudioBuffer<float> play (int note, double seconds, double releaseAfter = -1.0);

    // Renders on from where the last render ended; `events` count from this render's start.
    juce::AudioBuffer<float> render (double seconds, const std::vector<TimedMidi>& events = {});

    PelimorProcessor& processor() { return harness.processor(); }

    ProcessorHarness harness;
    const int blockSize;
    // Published after each block of the last play or render.
    std::vector<float> windSignal;
    std::vector<std::array<float, numWindTargets>> positions;

private:
    juce::AudioBuffer<float> renderBlocks (int numSamples, const std::vector<TimedMidi>& events);
};

// One grain of a ruler render: its first sample, its length, the fraction of the sound it starts
// reading at and its playback rate (negative when reversed), from a straight line through the
// output's left / right over the grain.
struct GrainRead
{
    int start = 0;
    int length = 0;
    double position = 0.0;
    double rate = 0.0;
    double semitones() const;
};

// The grains of a render: runs of non-zero samples in the right channel (grains must not overlap).
std::vector<GrainRead> rulerGrains (const juce::AudioBuffer<float>& out);
// The grain starting exactly at `sample`, or null.
const GrainRead* grainAt (const std::vector<GrainRead>& grains, int sample);
// The pan (-1 left to 1 right) of each grain of a level-sound render.
std::vector<double> grainPans (const juce::AudioBuffer<float>& out);

// The first sample from `from` on whose magnitude in `channel` exceeds `threshold`, or -1.
int firstAbove (const juce::AudioBuffer<float>& out, int channel, float threshold, int from = 0);
// Amplitude of the sinusoid at `hz` in samples [start, start + length) of a channel.
double amplitudeAt (const juce::AudioBuffer<float>& out, int channel, int start, int length, double hz);
} // namespace pelimor::test
