/*
 * Collects decoded audio in fixed-size blocks, then turns it into one buffer behind a juce reader.
 * start has to succeed first, because it sets the channel count and frame limit that append works
 * by. readerFor asks isSound whether the result is worth keeping and, if so, builds a reader whose
 * constructor empties the blocks through take.
 */
#include "sounds/DecodedAudio.h"

#include "sounds/SampleData.h"

#include <cmath>

namespace pelimor
{
bool DecodedAudio::start (int sourceChannels, double rate, const DecodeLimits& limits)
{
    // Written as ! (rate > 0.0), the test also turns away a rate that is NaN.
    if (sourceChannels < 1 || sourceChannels > 64 || ! (rate > 0.0) || rate > SampleData::maxSampleRate)
        return false;

    numChannels = juce::jmin (2, sourceChannels);
    sampleRate = rate;
    frames = 0;
    maxFrames = (juce::int64) std::floor (rate * limits.seconds);
    // The limit counts frames times kept channels, so with two channels a limit of 1000 allows 500
    // frames.
    if (limits.samples > 0)
        maxFrames = juce::jmin (maxFrames, limits.samples / numChannels);
    return true;
}

// The pointer is good only to the end of its block: frame 70000 is entry 4464 of block 1. Growing
// the list moves the owning pointers, not the floats they own.
float* DecodedAudio::reserve (int channel, juce::int64 frame)
{
    auto& list = blocks[channel];
    const auto index = (size_t) (frame / blockFrames);
    while (list.size() <= index)
        list.push_back (std::make_unique<float[]> (blockFrames));
    return list[index].get() + frame % blockFrames;
}

bool DecodedAudio::append (const float* const* channels, int count)
{
    const auto room = juce::jmax ((juce::int64) 0, maxFrames - frames);
    int left = (int) juce::jmin ((juce::int64) count, room);
    int from = 0;
    while (left > 0)
    {
        // A run stops at the end of a block: with 65000 frames held, 1000 more go in as 536 and
        // then 464.
        const int run = juce::jmin (left, blockFrames - (int) (frames % blockFrames));
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c] + from, channels[c] + from + run, reserve (c, frames));
        frames += run;
        from += run;
        left -= run;
    }
    // An exact fit still returns true; the next call with a frame to add is the one that returns
    // false.
    return (juce::int64) count <= room;
}

bool DecodedAudio::append (const int* const* channels, int count, int bitsPerSample)
{
    // For 16 bits this maps -32768 to -1.0. Shifting a 64-bit one keeps 32-bit samples from
    // overflowing.
    const float scale = 1.0f / (float) ((juce::int64) 1 << (bitsPerSample - 1));
    float converted[2][1024];
    bool fitted = true;
    for (int from = 0; from < count && fitted; from += 1024)
    {
        const int run = juce::jmin (1024, count - from);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < run; ++i)
                converted[c][i] = (float) channels[c][from + i] * scale;
        const float* const pointers[2] = { converted[0], converted[1] };
        fitted = append (pointers, run);
    }
    return fitted;
}

bool DecodedAudio::isAudible() const
{
    constexpr float silence = 0.0001f;
    for (int c = 0; c < numChannels; ++c)
        for (size_t b = 0; b < blocks[c].size(); ++b)
        {
            // The last block may be partly filled, so the scan stops at the frames actually
            // appended.
            const auto count = (int) juce::jmin ((juce::int64) blockFrames, frames - (juce::int64) b * blockFrames);
            const float* x = blocks[c][b].get();
            for (int i = 0; i < count; ++i)
                if (std::abs (x[i]) > silence)
                    return true;
        }
    return false;
}

bool DecodedAudio::isSound() const
{
    if (numChannels == 0)
        return false;
    // An undamaged stream passes even when it is silent or empty.
    return ! damaged || (frames >= SampleData::minimumSamples && isAudible());
}

juce::AudioBuffer<float> DecodedAudio::take()
{
    juce::AudioBuffer<float> audio (juce::jmax (1, numChannels), (int) frames);
    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = audio.getWritePointer (c);
        for (size_t b = 0; b < blocks[c].size(); ++b)
        {
            const auto first = (juce::int64) b * blockFrames;
            const auto count = juce::jmin ((juce::int64) blockFrames, frames - first);
            if (count > 0)
                std::copy (blocks[c][b].get(), blocks[c][b].get() + count, out + first);
            blocks[c][b].reset();
        }
        blocks[c].clear();
    }
    frames = 0;
    return audio;
}

DecodedAudioReader::DecodedAudioReader (juce::InputStream* source, const juce::String& format, DecodedAudio& decoded)
    : juce::AudioFormatReader (source, format)
{
    sampleRate = decoded.getSampleRate();
    numChannels = (unsigned int) decoded.getNumChannels();
    // juce passes samples through int pointers; these two settings tell callers that the bits are
    // floats, which is what readSamples writes.
    bitsPerSample = 32;
    usesFloatingPointData = true;
    audio = decoded.take();
    lengthInSamples = audio.getNumSamples();
}

juce::AudioBuffer<float> DecodedAudioReader::takeAudio()
{
    lengthInSamples = 0;
    return std::move (audio);
}

bool DecodedAudioReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    // The part of the request that lies inside the audio; the rest reads as silence.
    const auto first = juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, -startSampleInFile);
    // With 100 frames held, a request for 200 from -10 gives first 10 and last 110: ten zeros, the
    // 100 frames, then 90 zeros.
    const auto last = juce::jlimit (first, (juce::int64) numSamples, lengthInSamples - startSampleInFile);
    for (int c = 0; c < numDestChannels; ++c)
    {
        auto* dest = reinterpret_cast<float*> (destSamples[c]);
        if (dest == nullptr)
            continue;
        dest += startOffsetInDestBuffer;
        // Destination channels beyond those held repeat the last one, so mono reaches both sides.
        const float* source = audio.getReadPointer (juce::jmin (c, audio.getNumChannels() - 1));
        std::fill (dest, dest + first, 0.0f);
        std::copy (source + startSampleInFile + first, source + startSampleInFile + last, dest + first);
        std::fill (dest + last, dest + numSamples, 0.0f);
    }
    return true;
}

// When this returns null, source stays with the caller; otherwise the reader owns it and decoded
// has been emptied.
juce::AudioFormatReader* readerFor (juce::InputStream* source, const juce::String& formatName, DecodedAudio& decoded)
{
    if (! decoded.isSound())
        return nullptr;
    return new DecodedAudioReader (source, formatName, decoded);
}
} // namespace pelimor
