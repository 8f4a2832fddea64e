#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace pelimor
{
// Registers the formats sounds are read from: the framework's basic set (WAV, AIFF, FLAC, Ogg
// Vorbis, MP3), each under every extension whose bytes it reads (".aifc" and ".oga" too). WAV
// files are read by the framework's reader, and AIFF files by it once their chunks are checked;
// FLAC, Ogg Vorbis and MP3 are decoded by the system's codec libraries, which stop at damage
// and keep only what really decoded, so no header can make a reader invent or overrun audio.
void registerSoundFormats (juce::AudioFormatManager& formats);

// One registered format: the framework's format for its name, extensions and writer, with a
// reader of our own choosing.
class SoundFormat : public juce::AudioFormat
{
public:
    using Opener = juce::AudioFormatReader* (*) (juce::AudioFormat& framework, juce::InputStream& in);

    SoundFormat (std::unique_ptr<juce::AudioFormat> framework, const juce::StringArray& moreExtensions, Opener opener);

    juce::Array<int> getPossibleSampleRates() override { return framework->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return framework->getPossibleBitDepths(); }
    bool canDoStereo() override { return framework->canDoStereo(); }
    bool canDoMono() override { return framework->canDoMono(); }
    bool isCompressed() override { return framework->isCompressed(); }
    juce::StringArray getQualityOptions() override { return framework->getQualityOptions(); }

    // Takes the stream over when it returns a reader; deletes it on failure only when asked.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;

private:
    std::unique_ptr<juce::AudioFormat> framework;
    Opener opener;
};
} // namespace pelimor
