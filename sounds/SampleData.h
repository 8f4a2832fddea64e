#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace pelimor
{
// One sound as the instrument plays it. Complete when handed out and never changed afterwards,
// so the audio thread, the editor and the state code read it without locks.
class SampleData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleData>;

    static constexpr int overviewSize = 2048;
    static constexpr int numLevels = 4;

    struct Range
    {
        float start = 0.0f;
        float end = 1.0f;
    };

    // Takes the buffer over; null when it holds fewer than 64 samples or the rate is not above 0.
    static Ptr create (juce::AudioBuffer<float> buffer, double sampleRate, const juce::String& name);

    // Reads at most the first 300 s and two channels of a file, analysed and with its FLAC copy.
    static Ptr fromFile (juce::AudioFormatManager& formats, const juce::File& file, juce::String& error);

    // Decodes a FLAC copy from a saved state; refuses one longer than 61 s.
    static Ptr fromFlac (const juce::MemoryBlock& block, const juce::String& name);

    Range sliceRange (int slice, int count, bool useHits) const noexcept;

    // Level in dB around `position` (0..1), for the factory presets' level matching.
    float levelAt (float position) const;

    double sampleRate = 44100.0;
    juce::String name;
    juce::String path;
    int factoryIndex = -1;
    float gain = 1.0f;
    float loudness = -20.0f; // dB
    float start = 0.0f;
    float rootNote = -1.0f;
    float tuneOffset = 0.0f; // semitones
    juce::MemoryBlock flac;
    float overview[overviewSize] = {};
    juce::AudioBuffer<float> levels[numLevels];
    std::vector<float> hits[3];

    // Fewest samples a sound has.
    static constexpr int minimumSamples = 64;

    // Longest stretch of a file that is read, in seconds.
    static constexpr double maxFileSeconds = 300.0;

    // Highest sample rate a file or a FLAC copy may declare.
    static constexpr double maxSampleRate = 768000.0;

    // Most samples (frames times channels) of level 0 that a file may fill: 300 s of stereo at
    // 192 kHz. Longer reads stop there, so a header that lies about its length stays harmless.
    static constexpr juce::int64 maxSamplesRead = 115200000;

private:
    SampleData() = default;

    // As create, but an allocation failure escapes to the loaders, which report it.
    static Ptr build (juce::AudioBuffer<float>& buffer, double sampleRate, const juce::String& name);
    void encodeFlac();

    JUCE_DECLARE_NON_COPYABLE (SampleData)
};
} // namespace pelimor
