#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace pelimor::test
{
// A sine of `hz` (or silence for 0) written with one of JUCE's writers; the format is chosen by
// the file's extension (.wav, .aif/.aiff, .flac, .ogg). Returns false when nothing could be written.
bool writeSineFile (const juce::File& file, double seconds, double sampleRate = 44100.0, int channels = 2,
                    double hz = 440.0, float amplitude = 0.5f, int bitsPerSample = 16);

// Writes a buffer with the format chosen by the file's extension.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int bitsPerSample = 16);

// A fresh empty folder under the test's temporary HOME, deleted with the object.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const juce::File& folder() const { return root; }
    juce::File file (const juce::String& name) const { return root.getChildFile (name); }

private:
    juce::File root;
};
} // namespace pelimor::test
