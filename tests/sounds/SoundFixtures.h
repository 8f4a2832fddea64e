#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace pelimor::test
{
// A folder for generated audio files, made once per test binary run under the temporary HOME.
juce::File fixtureFolder();

// Signals, one function of (channel, sample index) filled into a buffer.
using Signal = std::function<float (int channel, int index)>;
juce::AudioBuffer<float> makeBuffer (int channels, int frames, const Signal& signal);

Signal sine (double frequency, double rate, float amplitude = 0.5f);
Signal silence();
Signal noise (int seed, float amplitude = 0.5f);

// Writes audio with one of JUCE's writers; false when the writer refuses the settings.
bool writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                 double rate, int bitsPerSample, int quality = 0);

// The same bytes in memory (used for FLAC copies).
juce::MemoryBlock encodeAudio (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate,
                               int bitsPerSample);

// A 16-bit PCM WAV whose header fields are given as they stand, followed by `dataBytes` of data.
juce::MemoryBlock wavBytes (int channels, juce::uint32 rate, int bits, juce::uint32 claimedDataBytes,
                            size_t dataBytes, int formatTag = 1);

// An uncompressed AIFF with the given header fields and `dataBytes` of data.
juce::MemoryBlock aiffBytes (int channels, juce::uint32 frames, int bits, size_t dataBytes);

// An MPEG-1 layer III stream of silent frames (mono, 44.1 kHz, 128 kbit/s).
juce::MemoryBlock silentMp3Bytes (int numFrames);

// A FLAC stream of its STREAMINFO block alone, claiming `totalSamples` that it does not hold.
juce::MemoryBlock flacHeaderBytes (juce::uint32 rate, int channels, int bits, juce::uint64 totalSamples);

// An MP3 of the audio (one or two channels) made by LAME at the audio's own rate, with or without
// its Info frame (which carries the frame count and the encoder's delay and padding).
juce::MemoryBlock mp3Bytes (const juce::AudioBuffer<float>& audio, int rate, bool withInfoFrame);

juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes);

// A file made once per run and then reused, for long fixtures.
juce::File cachedFixture (const juce::String& name, const std::function<void (const juce::File&)>& make);

// The format manager the instrument uses.
juce::AudioFormatManager& basicFormats();
} // namespace pelimor::test
