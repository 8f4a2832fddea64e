/*
 * Makes the input for sound tests in three ways: signals sampled into buffers, buffers encoded
 * through JUCE writers or LAME, and headers written byte by byte whose claimed sizes need not
 * match the data that follows. Results are memory blocks or files in one fixture folder. That
 * folder, the table of files already made and the format manager are created on first use and
 * shared by the whole process.
 */
#include "sounds/SoundFixtures.h"

#include "sounds/SoundFormats.h"

#include <lame/lame.h>

#include <cmath>
#include <map>
#include <mutex>

namespace pelimor::test
{
// The folder is created by the first call only. Nothing here empties it, so files from earlier
// runs can still be there.
juce::File fixtureFolder()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sound-fixtures");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// Calls the signal channel by channel, frames in order. Signals with state depend on this: with
// noise, the second channel goes on where the first stopped.
juce::AudioBuffer<float> makeBuffer (int channels, int frames, const Signal& signal)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, signal (c, i));
    return buffer;
}

Signal sine (double frequency, double rate, float amplitude)
{
    return [=] (int, int i) {
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
    };
}

Signal silence()
{
    return [] (int, int) { return 0.0f; };
}

Signal noise (int seed, float amplitude)
{
    // Copies of a Signal share this generator, so using one again continues its sequence; only a
    // new call with the same seed repeats the values. They run from -amplitude to just under
    // amplitude.
    auto random = std::make_shared<juce::Random> (seed);
    return [=] (int, int) { return amplitude * (2.0f * random->nextFloat() - 1.0f); };
}

bool writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                 double rate, int bitsPerSample, int quality)
{
    // FileOutputStream opens an existing file at its end, so old content would stay in front of
    // the new.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, quality));
    if (writer == nullptr)
        return false;
    // The writer owns the stream from here on. Releasing it only after the null check lets the
    // unique_ptr free it when no writer could be made.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::MemoryBlock encodeAudio (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate,
                               int bitsPerSample)
{
    juce::MemoryBlock block;
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream, rate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer finishes the encoding, and its stream then trims the block to the
    // bytes written. Both must happen before block is returned.
    writer.reset();
    return block;
}

namespace
{
// WAV fields are little-endian, AIFF and FLAC fields big-endian.
void put32le (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }
void put16le (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }
void put32be (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeIntBigEndian ((int) v); }
void put16be (juce::MemoryOutputStream& out, int v) { out.writeShortBigEndian ((short) v); }

void putData (juce::MemoryOutputStream& out, size_t bytes)
{
    juce::Random random (7);
    for (size_t i = 0; i < bytes; ++i)
        out.writeByte ((char) random.nextInt (256));
}
} // namespace

juce::MemoryBlock wavBytes (int channels, juce::uint32 rate, int bits, juce::uint32 claimedDataBytes,
                            size_t dataBytes, int formatTag)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.write ("RIFF", 4);
        // 36 is 4 for WAVE, 24 for the fmt chunk and 8 for the data chunk's header. The sum is
        // unsigned and wraps for claims near 4 GB.
        put32le (out, 36 + claimedDataBytes);
        out.write ("WAVE", 4);
        out.write ("fmt ", 4);
        put32le (out, 16);
        put16le (out, formatTag);
        put16le (out, channels);
        put32le (out, rate);
        put32le (out, rate * (juce::uint32) (channels * bits / 8));
        put16le (out, channels * bits / 8);
        put16le (out, bits);
        out.write ("data", 4);
        put32le (out, claimedDataBytes);
        putData (out, dataBytes);
    }
    return block;
}

juce::MemoryBlock aiffBytes (int channels, juce::uint32 frames, int bits, size_t dataBytes)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.write ("FORM", 4);
        // 4 for the form type, 8 + 18 for COMM, and 8 + 8 for the SSND header with its offset and
        // block size.
        put32be (out, (juce::uint32) (4 + 26 + 16 + dataBytes));
        out.write ("AIFF", 4);
        out.write ("COMM", 4);
        put32be (out, 18);
        put16be (out, channels);
        put32be (out, frames);
        put16be (out, bits);
        // An 80-bit float: exponent 0x400e is 16383 + 15, and the mantissa starts with 0xac44,
        // which is 44100.
        const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, 10);
        out.write ("SSND", 4);
        put32be (out, (juce::uint32) (8 + dataBytes));
        put32be (out, 0);
        put32be (out, 0);
        putData (out, dataBytes);
    }
    return block;
}

juce::MemoryBlock silentMp3Bytes (int numFrames)
{
    // 144 * 128000 / 44100 bytes per frame without padding; zero side info and main data decode
    // to silence.
    constexpr int frameBytes = 417;
    juce::MemoryBlock block ((size_t) (frameBytes * numFrames), true);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (int f = 0; f < numFrames; ++f)
    {
        auto* frame = bytes + f * frameBytes;
        frame[0] = 0xff;
        frame[1] = 0xfb; // MPEG-1, layer III, no CRC
        frame[2] = 0x90; // 128 kbit/s, 44.1 kHz, no padding
        frame[3] = 0xc4; // mono, original
    }
    return block;
}

juce::MemoryBlock flacHeaderBytes (juce::uint32 rate, int channels, int bits, juce::uint64 totalSamples)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.write ("fLaC", 4);
        const unsigned char header[4] = { 0x80, 0, 0, 34 }; // last block, STREAMINFO, 34 bytes
        out.write (header, 4);
        put16be (out, 4096);
        put16be (out, 4096);
        for (int i = 0; i < 6; ++i)
            out.writeByte (0); // frame sizes unknown
        // From the top: 20 bits of rate, 3 of channels - 1, 5 of bits - 1 and 36 of sample count.
        // Stereo at 16 bits stores 1 and 15. A rate above 1048575 would lose its upper bits.
        const juce::uint64 packed = ((juce::uint64) rate << 44) | ((juce::uint64) (channels - 1) << 41)
                                    | ((juce::uint64) (bits - 1) << 36) | (totalSamples & 0xfffffffffull);
        out.writeInt64BigEndian ((juce::int64) packed);
        for (int i = 0; i < 16; ++i)
            out.writeByte (0); // MD5
    }
    return block;
}

juce::MemoryBlock mp3Bytes (const juce::AudioBuffer<float>& audio, int rate, bool withInfoFrame)
{
    auto* lame = lame_init();
    const int channels = audio.getNumChannels();
    lame_set_in_samplerate (lame, rate);
    lame_set_out_samplerate (lame, rate);
    lame_set_num_channels (lame, channels);
    lame_set_mode (lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_bWriteVbrTag (lame, withInfoFrame ? 1 : 0);
    lame_set_brate (lame, 64); // frames large enough for the Info frame at every rate
    lame_set_quality (lame, 5);
    juce::MemoryBlock block;
    if (lame_init_params (lame) < 0)
    {
        lame_close (lame);
        return block;
    }

    const int frames = audio.getNumSamples();
    // LAME's worst case is 1.25 * frames + 7200 bytes; this is twice that, which leaves room for
    // the flush.
    std::vector<unsigned char> out ((size_t) (frames * 5 / 4 + 7200) * 2);
    // For mono this is channel 0 again.
    const float* right = audio.getReadPointer (channels - 1);
    int bytes = lame_encode_buffer_ieee_float (lame, audio.getReadPointer (0), right, frames, out.data(), (int) out.size());
    if (bytes >= 0)
    {
        const int flushed = lame_encode_flush (lame, out.data() + bytes, (int) out.size() - bytes);
        bytes = flushed >= 0 ? bytes + flushed : -1;
    }
    if (bytes >= 0)
    {
        // LAME leaves room for the Info frame at the start; it is known only once all is encoded.
        unsigned char tag[4096];
        // If the tag did not fit, LAME would return the size it needs and write nothing, so the
        // copy below depends on the size check.
        const size_t tagBytes = withInfoFrame ? lame_get_lametag_frame (lame, tag, sizeof (tag)) : 0;
        if (tagBytes <= sizeof (tag))
            std::copy (tag, tag + tagBytes, out.begin());
        block.append (out.data(), (size_t) bytes);
    }
    lame_close (lame);
    return block;
}

juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = fixtureFolder().getChildFile (name);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::File cachedFixture (const juce::String& name, const std::function<void (const juce::File&)>& make)
{
    static std::mutex lock;
    static std::map<juce::String, bool> made;
    // Held while make runs, so two threads cannot write the same file, and make must not call
    // cachedFixture itself. The table lasts for one process, so a file left by an earlier run is
    // made again.
    const std::lock_guard<std::mutex> scope (lock);
    const auto file = fixtureFolder().getChildFile (name);
    if (! made[name])
    {
        make (file);
        made[name] = true;
    }
    return file;
}

juce::AudioFormatManager& basicFormats()
{
    static juce::AudioFormatManager formats;
    static std::once_flag once;
    // Registers the formats once, even when several threads ask first.
    std::call_once (once, [] { registerSoundFormats (formats); });
    return formats;
}
} // namespace pelimor::test
