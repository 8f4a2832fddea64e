#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace pelimor
{
// The nine built-in sound generators: each returns a finished stereo buffer at 44100 Hz, the same
// samples on every call. Each flushes denormals while it runs, so its samples do not depend on the
// calling thread's floating-point mode.
juce::AudioBuffer<float> makeChoir();
juce::AudioBuffer<float> makeFelt();
juce::AudioBuffer<float> makeBells();
juce::AudioBuffer<float> makeStrings();
juce::AudioBuffer<float> makeHarp();
juce::AudioBuffer<float> makeGlass();
juce::AudioBuffer<float> makeDrums();
juce::AudioBuffer<float> makeDusk();
juce::AudioBuffer<float> makeBreath();

// The noise-driven events of the drum bar. Each draws from `random` for its whole length, also
// where it runs past the buffer's end (writing nothing there), so later events draw the same values.
void addKick (juce::AudioBuffer<float>& buffer, juce::Random& random, juce::int64 startSample, double level);
void addSnare (juce::AudioBuffer<float>& buffer, juce::Random& random, juce::int64 startSample, double level);
void addHat (juce::AudioBuffer<float>& buffer, juce::Random& random, juce::int64 startSample, double level,
             double decayRate, double pan);

constexpr int kickSamples = 14112;
constexpr int snareSamples = 11466;
constexpr int hatSamples = 8820;
} // namespace pelimor
