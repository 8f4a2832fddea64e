#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace pelimor
{
// How much of a stream a decoder may keep.
struct DecodeLimits
{
    double seconds = 300.0;
    juce::int64 samples = 0; // frames times channels; 0 for no limit beyond the seconds
};

// Audio collected block by block while a stream decodes, so that memory follows what really
// decodes rather than what a header claims.
class DecodedAudio
{
public:
    // False when the figures are not those of a sound (no channels, a rate out of range).
    bool start (int sourceChannels, double rate, const DecodeLimits& limits);

    // Appends up to `frames` frames of the first one or two of the source's channels; returns
    // false once the limits are reached (the frames that fit are kept).
    bool append (const float* const* channels, int frames);
    bool append (const int* const* channels, int frames, int bitsPerSample);

    // The stream could not be decoded to its end.
    void markDamaged() noexcept { damaged = true; }
    bool isDamaged() const noexcept { return damaged; }

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getNumFrames() const noexcept { return frames; }
    bool isFull() const noexcept { return frames >= maxFrames; }

    // Whether anything above the silence threshold decoded.
    bool isAudible() const;

    // Worth keeping as a sound: a damaged stream counts only when enough to make a sound, and
    // something audible, decoded before the damage; otherwise it is unreadable, not silence.
    bool isSound() const;

    // The frames as one buffer; the blocks are let go as they are copied.
    juce::AudioBuffer<float> take();

private:
    float* reserve (int channel, juce::int64 frame);

    static constexpr int blockFrames = 1 << 16;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 frames = 0;
    juce::int64 maxFrames = 0;
    bool damaged = false;
    std::vector<std::unique_ptr<float[]>> blocks[2];
};

// A reader over audio decoded when the file was opened: its length is what decoded.
class DecodedAudioReader : public juce::AudioFormatReader
{
public:
    DecodedAudioReader (juce::InputStream* source, const juce::String& format, DecodedAudio& decoded);

    // Hands the audio over without a copy; the reader is empty afterwards.
    juce::AudioBuffer<float> takeAudio();

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    juce::AudioBuffer<float> audio;
};

// The reader a decoder's result becomes: none unless it is a sound.
juce::AudioFormatReader* readerFor (juce::InputStream* source, const juce::String& formatName, DecodedAudio& decoded);
} // namespace pelimor
