/*
 * Gives the framework's five basic formats readers chosen here, while their names and writers stay
 * the framework's. registerSoundFormats pairs each format with an opener function; createReaderFor
 * calls that opener and then settles who owns the stream. The WAV and AIFF openers check the
 * chunks and hand the live stream to the framework's reader, while the other three decode into
 * memory first.
 */
#include "sounds/SoundFormats.h"

#include "sounds/AudioFileChecks.h"
#include "sounds/FlacDecoding.h"
#include "sounds/Mp3Decoding.h"
#include "sounds/SampleData.h"
#include "sounds/VorbisDecoding.h"

namespace pelimor
{
namespace
{
juce::StringArray extensionsOf (juce::AudioFormat& format, const juce::StringArray& more)
{
    auto all = format.getFileExtensions();
    all.addArray (more);
    return all;
}

// What a file may fill: its first 300 s, within the read budget.
DecodeLimits fileLimits()
{
    return { SampleData::maxFileSeconds, SampleData::maxSamplesRead };
}

// The decoder is a template argument, so each instantiation is a plain function that fits the
// Opener pointer, which cannot hold a lambda with captures.
template <bool (*decode) (juce::InputStream&, const DecodeLimits&, DecodedAudio&)>
juce::AudioFormatReader* openDecoded (juce::AudioFormat& framework, juce::InputStream& in)
{
    DecodedAudio decoded;
    if (! decode (in, fileLimits(), decoded))
        return nullptr;
    return readerFor (nullptr, framework.getFormatName(), decoded);
}

juce::AudioFormatReader* openWav (juce::AudioFormat& framework, juce::InputStream& in)
{
    if (! wavChunksFit (in))
        return nullptr;
    // False leaves a refused stream alive: createReaderFor still holds it and may delete it, so
    // deleting it here as well would free it twice.
    return framework.createReaderFor (&in, false);
}

juce::AudioFormatReader* openAiff (juce::AudioFormat& framework, juce::InputStream& in)
{
    if (! aiffWalkFindsSoundData (in))
        return nullptr;
    return framework.createReaderFor (&in, false);
}

} // namespace

// The base class is initialised before the members, so the name and extensions are read from
// frameworkFormat while it still owns the format; the move comes after.
SoundFormat::SoundFormat (std::unique_ptr<juce::AudioFormat> frameworkFormat, const juce::StringArray& moreExtensions,
                          Opener openerToUse)
    : juce::AudioFormat (frameworkFormat->getFormatName(), extensionsOf (*frameworkFormat, moreExtensions)),
      framework (std::move (frameworkFormat)),
      opener (openerToUse)
{
}

juce::AudioFormatReader* SoundFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto* reader = opener (*framework, *sourceStream);
    if (reader == nullptr)
    {
        // Without the flag a refused stream stays the caller's, who can offer it to another
        // format.
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }

    // A reader that decoded everything up front no longer needs the stream.
    if (reader->input != sourceStream)
        delete sourceStream;
    return reader;
}

juce::AudioFormatWriter* SoundFormat::createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                                       unsigned int numberOfChannels, int bitsPerSample,
                                                       const juce::StringPairArray& metadataValues, int qualityOptionIndex)
{
    return framework->createWriterFor (streamToWriteTo, sampleRateToUse, numberOfChannels, bitsPerSample, metadataValues,
                                       qualityOptionIndex);
}

void registerSoundFormats (juce::AudioFormatManager& formats)
{
    // The manager takes ownership of each format passed to it. True makes WAV its default format.
    formats.registerFormat (new SoundFormat (std::make_unique<juce::WavAudioFormat>(), {}, openWav), true);
    formats.registerFormat (new SoundFormat (std::make_unique<juce::AiffAudioFormat>(), { ".aifc" }, openAiff), false);
    formats.registerFormat (new SoundFormat (std::make_unique<juce::FlacAudioFormat>(), {}, openDecoded<decodeFlac>), false);
    formats.registerFormat (new SoundFormat (std::make_unique<juce::OggVorbisAudioFormat>(), { ".oga" },
                                             openDecoded<decodeVorbis>),
                            false);
    formats.registerFormat (new SoundFormat (std::make_unique<juce::MP3AudioFormat>(), {}, openDecoded<decodeMp3>), false);
}
} // namespace pelimor
