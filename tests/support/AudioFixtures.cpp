/*
 * Writes sample buffers and generated sines to audio files, and provides a scratch folder that
 * lasts as long as its object. The sine writer fills a buffer and passes it to the general writer,
 * which picks the format from the extension.
 */
#include "support/AudioFixtures.h"

#include "sounds/FileNames.h"

#include <cmath>

namespace pelimor::test
{
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (extensionOf (file));
    if (format == nullptr)
        return false;

    // A JUCE file stream opens an existing file at its end, so a leftover file would otherwise
    // keep its old bytes in front of the new ones.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;

    const int quality = file.hasFileExtension ("ogg") ? 5 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, quality));
    // Without a writer the stream still belongs to its unique_ptr, which closes it on return.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool writeSineFile (const juce::File& file, double seconds, double sampleRate, int channels, double hz,
                    float amplitude, int bitsPerSample)
{
    // Rounding keeps a product just under a whole number from losing a frame; 0.1 s at 44100 Hz
    // gives 4410.
    juce::AudioBuffer<float> buffer (channels, (int) std::llround (seconds * sampleRate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float v = hz > 0.0 ? amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate)
                                 : 0.0f;
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }
    return writeAudioFile (file, buffer, sampleRate, bitsPerSample);
}

TemporaryFolder::TemporaryFolder()
    : root (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                .getChildFile ("fixtures")
                .getNonexistentChildFile ("case", "", false))
{
    // Creating the folder at once reserves its name, so a second live object gets a different one.
    root.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    root.deleteRecursively();
}
} // namespace pelimor::test
