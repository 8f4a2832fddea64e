#include "sounds/SampleData.h"

#include "sounds/AudioFileChecks.h"
#include "sounds/DecodedAudio.h"
#include "sounds/FileNames.h"
#include "sounds/FlacDecoding.h"
#include "sounds/OnsetSlicing.h"
#include "sounds/PitchAnalysis.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace pelimor
{
namespace
{
constexpr double maxFlacSeconds = 61.0;
constexpr double maxFlacCopySeconds = 60.0;
constexpr float startThreshold = 0.12f;

// 31-tap windowed-sinc low-pass at 0.23 of the input rate, for the half-rate levels.
struct HalfBandFilter
{
    static constexpr int radius = 15;
    static constexpr int numTaps = 2 * radius + 1;
    float taps[numTaps] {};
    float sum = 0.0f;

    HalfBandFilter()
    {
        for (int i = -radius; i <= radius; ++i)
        {
            const double window = 0.42 + 0.5 * std::cos (juce::MathConstants<double>::pi * i / 16.0)
                                  + 0.08 * std::cos (2.0 * juce::MathConstants<double>::pi * i / 16.0);
            const double x = 0.46 * juce::MathConstants<double>::pi * i;
            const double sinc = i == 0 ? 1.0 : std::sin (x) / x;
            taps[i + radius] = (float) (window * sinc);
        }
        for (const float tap : taps)
            sum += tap;
    }
};

const HalfBandFilter& halfBandFilter()
{
    static const HalfBandFilter filter;
    return filter;
}

// One decimation step of one channel: out has max(4, n / 2) samples.
void decimate (const float* in, int n, float* out, int outLength) noexcept
{
    const auto& filter = halfBandFilter();
    const int radius = HalfBandFilter::radius;
    const int half = n / 2;

    // Near the ends the missing taps are left out; the sum is still divided by the full sum.
    const auto edgeSample = [&] (int m) {
        float acc = 0.0f;
        for (int p = juce::jmax (0, 2 * m - radius); p <= juce::jmin (n - 1, 2 * m + radius); ++p)
            acc += filter.taps[p - 2 * m + radius] * in[p];
        return acc / filter.sum;
    };

    // Outputs whose taps all lie inside the input.
    const int firstInner = juce::jmin (half, (radius + 1) / 2);
    const int lastInner = juce::jmax (firstInner, juce::jmin (half, (n - 1 - radius) / 2 + 1)); // exclusive

    for (int m = 0; m < firstInner; ++m)
        out[m] = edgeSample (m);

    constexpr int blockSize = 256;
    float acc[blockSize];
    for (int m0 = firstInner; m0 < lastInner; m0 += blockSize)
    {
        const int count = juce::jmin (blockSize, lastInner - m0);
        std::fill (acc, acc + count, 0.0f);
        // Tap-outer order still adds each output's products in input order.
        for (int t = 0; t < HalfBandFilter::numTaps; ++t)
        {
            const float tap = filter.taps[t];
            const float* src = in + 2 * m0 + t - radius;
            for (int q = 0; q < count; ++q)
                acc[q] += tap * src[2 * q];
        }
        for (int q = 0; q < count; ++q)
            out[m0 + q] = acc[q] / filter.sum;
    }

    for (int m = lastInner; m < half; ++m)
        out[m] = edgeSample (m);
    for (int m = half; m < outLength; ++m)
        out[m] = 0.0f;
}

// Replaces NaN and infinite samples by silence. Float samples beyond +-64 (36 dB over full
// scale) are damage when they are isolated, at most one in ten thousand: they become silence, so
// that one broken sample cannot scale the rest of the sound down to nothing. Where they are more
// common they are the sound's own, held at +-1e6 so that filtering, gain and interpolation can
// never overflow.
void sanitise (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr float loud = 64.0f;
    constexpr float limit = 1.0e6f;
    if (buffer.hasBeenCleared())
        return;

    const auto total = (juce::int64) buffer.getNumChannels() * buffer.getNumSamples();
    juce::int64 louder = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* x = buffer.getWritePointer (c);
        for (int j = 0; j < buffer.getNumSamples(); ++j)
        {
            const float v = x[j];
            if (! (std::abs (v) <= loud))
            {
                if (std::abs (v) <= FLT_MAX)
                    ++louder;
                else
                    x[j] = 0.0f;
            }
        }
    }
    if (louder == 0)
        return;

    const bool isolated = louder <= juce::jmax ((juce::int64) 4, total / 10000);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* x = buffer.getWritePointer (c);
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            if (std::abs (x[j]) > loud)
                x[j] = isolated ? 0.0f : juce::jlimit (-limit, limit, x[j]);
    }
}

float peakOf (const juce::AudioBuffer<float>& buffer, int from, int count)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = juce::jmax (peak, buffer.getMagnitude (c, from, count));
    return peak;
}

// Uncompressed readers give their own bit depth and read from the file byte for byte.
bool isUncompressed (const juce::AudioFormatReader& reader)
{
    static const juce::String wav = juce::WavAudioFormat().getFormatName();
    static const juce::String aiff = juce::AiffAudioFormat().getFormatName();
    return reader.getFormatName() == wav || reader.getFormatName() == aiff;
}

// Checks a header's figures before anything is sized by them. The rate "not above 0" case is
// left to create, which refuses it.
bool isSaneHeader (const juce::AudioFormatReader& reader)
{
    if (reader.sampleRate > SampleData::maxSampleRate || reader.numChannels > 64)
        return false;
    if (isUncompressed (reader))
    {
        const auto bits = reader.bitsPerSample;
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }
    return true;
}

// Samples per channel to read: the reader's length held to `seconds`, to what the file can
// hold for uncompressed formats, and to the read budget.
juce::int64 framesToRead (const juce::AudioFormatReader& reader, double seconds, juce::int64 fileBytes, int channels)
{
    auto frames = juce::jmax ((juce::int64) 0, reader.lengthInSamples);
    if (reader.sampleRate > 0.0)
        frames = juce::jmin (frames, (juce::int64) std::floor (reader.sampleRate * seconds));
    else
        frames = 0;

    if (fileBytes >= 0 && isUncompressed (reader))
    {
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
        if (bytesPerFrame > 0)
            frames = juce::jmin (frames, fileBytes / bytesPerFrame);
    }
    return juce::jmin (frames, SampleData::maxSamplesRead / channels);
}

// Reads the first one or two channels from the start; false when the reader fails.
bool readInto (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer)
{
    if (reader.numChannels == 0 || buffer.getNumSamples() == 0)
    {
        buffer.clear();
        return true;
    }
    return reader.read (&buffer, 0, buffer.getNumSamples(), 0, true, buffer.getNumChannels() > 1);
}

int channelsFor (const juce::AudioFormatReader& reader)
{
    return (int) juce::jlimit (1u, 2u, reader.numChannels);
}
} // namespace

SampleData::Ptr SampleData::build (juce::AudioBuffer<float>& buffer, double rate, const juce::String& soundName)
{
    if (buffer.getNumSamples() < minimumSamples || buffer.getNumChannels() < 1 || ! (rate > 0.0) || ! std::isfinite (rate))
        return nullptr;

    Ptr sound (new SampleData());
    sound->sampleRate = rate;
    sound->name = soundName;
    sound->levels[0] = std::move (buffer);
    buffer = {};

    auto& full = sound->levels[0];
    sanitise (full);
    const int n = full.getNumSamples();
    const int channels = full.getNumChannels();

    const float peak = peakOf (full, 0, n);
    sound->gain = peak > 0.0001f ? juce::jmin (0.89f / peak, 16.0f) : 1.0f;

    for (int k = 1; k < numLevels; ++k)
    {
        const auto& in = sound->levels[k - 1];
        auto& out = sound->levels[k];
        const int inLength = in.getNumSamples();
        const int outLength = juce::jmax (4, inLength / 2);
        out.setSize (channels, outLength, false, false, false);
        for (int c = 0; c < channels; ++c)
            decimate (in.getReadPointer (c), inLength, out.getWritePointer (c), outLength);
    }

    const bool silent = full.hasBeenCleared();
    for (int i = 0; i < overviewSize; ++i)
    {
        const auto a = (juce::int64) i * n / overviewSize;
        const auto b = juce::jmin (juce::jmax (a + 1, (juce::int64) (i + 1) * n / overviewSize), (juce::int64) n);
        const float columnPeak = silent ? 0.0f : peakOf (full, (int) a, (int) (b - a));
        sound->overview[i] = juce::jlimit (0.0f, 1.0f, columnPeak * sound->gain / 0.89f);
    }

    sound->start = 0.0f;
    for (int i = 0; i < overviewSize; ++i)
        if (sound->overview[i] > startThreshold)
        {
            sound->start = (float) i / (float) overviewSize;
            break;
        }

    detectHits (*sound);
    measureLoudness (*sound);
    return sound;
}

SampleData::Ptr SampleData::create (juce::AudioBuffer<float> buffer, double rate, const juce::String& soundName)
{
    try
    {
        return build (buffer, rate, soundName);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

SampleData::Ptr SampleData::fromFile (juce::AudioFormatManager& formats, const juce::File& file, juce::String& error)
{
    const auto fail = [&] (const juce::String& message) {
        error = message;
        return Ptr();
    };
    const auto cantRead = "Can't read " + readableFileName (file);

    // A FIFO or a device would block the loading thread on open.
    if (! isRegularFile (file))
        return fail (cantRead);

    try
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || ! isSaneHeader (*reader))
            return fail (cantRead);

        juce::AudioBuffer<float> buffer;
        if (auto* decoded = dynamic_cast<DecodedAudioReader*> (reader.get()))
        {
            // Decoded when opened, within the same limits.
            buffer = decoded->takeAudio();
        }
        else
        {
            const int channels = channelsFor (*reader);
            buffer.setSize (channels, (int) framesToRead (*reader, maxFileSeconds, file.getSize(), channels));
            if (! readInto (*reader, buffer))
                return fail (cantRead);
        }

        auto sound = build (buffer, reader->sampleRate, readableName (file));
        if (sound == nullptr)
            return fail (readableFileName (file) + " is too short");

        sound->path = file.getFullPathName();
        detectPitch (*sound);
        sound->encodeFlac();
        return sound;
    }
    catch (const std::bad_alloc&)
    {
        return fail (cantRead);
    }
}

SampleData::Ptr SampleData::fromFlac (const juce::MemoryBlock& block, const juce::String& soundName)
{
    try
    {
        // A second beyond the limit shows a copy that is too long without decoding all of it.
        juce::MemoryInputStream in (block, false);
        DecodedAudio decoded;
        if (! decodeFlac (in, { maxFlacSeconds + 1.0, maxSamplesRead }, decoded) || ! decoded.isSound())
            return nullptr;
        const double rate = decoded.getSampleRate();
        if (decoded.getNumFrames() > (juce::int64) std::floor (rate * maxFlacSeconds))
            return nullptr;

        auto buffer = decoded.take();
        auto sound = build (buffer, rate, soundName);
        if (sound == nullptr)
            return nullptr;

        sound->flac = block;
        detectPitch (*sound);
        return sound;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void SampleData::encodeFlac()
{
    flac.reset();
    const auto& audio = levels[0];
    const int n = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if ((double) n / sampleRate > maxFlacCopySeconds)
        return;

    juce::MemoryBlock encoded;
    bool written = false;
    {
        juce::FlacAudioFormat format;
        auto* stream = new juce::MemoryOutputStream (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, sampleRate, (unsigned int) channels, 24, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return;
        }

        // Every reader normalises by the peak, so a copy scaled into -1..1 plays exactly like
        // the original while a float sound louder than full scale keeps its peaks.
        const float peak = peakOf (audio, 0, n);
        if (peak <= 1.0f)
        {
            written = writer->writeFromAudioSampleBuffer (audio, 0, n);
        }
        else
        {
            constexpr int chunk = 4096;
            juce::AudioBuffer<float> scaled (channels, chunk);
            written = true;
            for (int from = 0; from < n && written; from += chunk)
            {
                const int count = juce::jmin (chunk, n - from);
                for (int c = 0; c < channels; ++c)
                    juce::FloatVectorOperations::multiply (scaled.getWritePointer (c), audio.getReadPointer (c, from),
                                                           1.0f / peak, count);
                written = writer->writeFromAudioSampleBuffer (scaled, 0, count);
            }
        }
    } // the writer finishes the stream as it goes

    if (written)
        flac = std::move (encoded);
}

SampleData::Range SampleData::sliceRange (int slice, int count, bool useHits) const noexcept
{
    count = juce::jlimit (1, 16, count);
    slice = juce::jlimit (0, count - 1, slice);

    const auto& table = hits[count < 5 ? 0 : (count < 9 ? 1 : 2)];
    if (! useHits || table.size() < (size_t) count)
        return { (float) slice / (float) count, (float) (slice + 1) / (float) count };

    return { table[(size_t) slice], slice + 1 < count ? table[(size_t) slice + 1] : 1.0f };
}

float SampleData::levelAt (float position) const
{
    const auto& audio = levels[0];
    const int n = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if (n < 2 || channels < 1)
        return loudness;

    const float product = (float) n * (std::isfinite (position) ? position : 0.0f);
    const int from = (int) juce::jlimit (0.0f, (float) (n - 2), product);
    const int count = (int) juce::jmin ((juce::int64) std::floor (sampleRate * 0.35), (juce::int64) (n - from)); // 350 ms

    double power = 0.0;
    if (count >= 1 && ! audio.hasBeenCleared())
        for (int c = 0; c < channels; ++c)
        {
            const float* x = audio.getReadPointer (c, from);
            double squares = 0.0;
            for (int j = 0; j < count; ++j)
                squares += (double) x[j] * x[j];
            const double rms = std::sqrt (squares / count);
            power += (gain * rms) * (gain * rms);
        }
    power /= channels;

    const double level = 10.0 * std::log10 (power + 1e-9);
    return (float) ((juce::jmax (level, (double) loudness - 24.0) + loudness) / 2.0);
}
} // namespace pelimor
