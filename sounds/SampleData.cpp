#include "sounds/SampleData.h"

// Interim version: the full record (half-band levels, analysis, FLAC copy) lands with the sound-record work.
namespace pelimor
{
SampleData::Ptr SampleData::create (juce::AudioBuffer<float> buffer, double rate, const juce::String& soundName)
{
    if (buffer.getNumSamples() < 64 || ! (rate > 0.0))
        return nullptr;

    Ptr sound (new SampleData());
    sound->sampleRate = rate;
    sound->name = soundName;
    sound->levels[0] = std::move (buffer);

    float peak = 0.0f;
    for (int c = 0; c < sound->levels[0].getNumChannels(); ++c)
        peak = juce::jmax (peak, sound->levels[0].getMagnitude (c, 0, sound->levels[0].getNumSamples()));
    sound->gain = peak > 0.0001f ? juce::jmin (0.89f / peak, 16.0f) : 1.0f;

    for (int k = 1; k < numLevels; ++k)
    {
        const auto& in = sound->levels[k - 1];
        const int n = in.getNumSamples();
        auto& out = sound->levels[k];
        out.setSize (in.getNumChannels(), juce::jmax (4, n / 2));
        out.clear();
        for (int c = 0; c < in.getNumChannels(); ++c)
            for (int m = 0; m < n / 2; ++m)
                out.setSample (c, m, 0.5f * (in.getSample (c, 2 * m) + in.getSample (c, 2 * m + 1)));
    }

    static const int counts[3] = { 4, 8, 16 };
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < counts[t]; ++i)
            sound->hits[t].push_back ((float) i / (float) counts[t]);

    return sound;
}

SampleData::Ptr SampleData::fromFile (juce::AudioFormatManager& formats, const juce::File& file, juce::String& error)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "Can't read " + file.getFileName();
        return nullptr;
    }

    const auto length = (int) juce::jmin (reader->lengthInSamples, (juce::int64) (reader->sampleRate * 300.0));
    const int channels = (int) juce::jlimit (1u, 2u, reader->numChannels);
    juce::AudioBuffer<float> buffer (channels, juce::jmax (0, length));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, channels > 1);

    auto sound = create (std::move (buffer), reader->sampleRate, file.getFileNameWithoutExtension());
    if (sound == nullptr)
    {
        error = file.getFileName() + " is too short";
        return nullptr;
    }
    sound->path = file.getFullPathName();
    return sound;
}

SampleData::Ptr SampleData::fromFlac (const juce::MemoryBlock&, const juce::String&)
{
    return nullptr;
}

SampleData::Range SampleData::sliceRange (int slice, int count, bool) const noexcept
{
    count = juce::jlimit (1, 16, count);
    slice = juce::jlimit (0, count - 1, slice);
    return { (float) slice / (float) count, (float) (slice + 1) / (float) count };
}

float SampleData::levelAt (float) const
{
    return loudness;
}
} // namespace pelimor
