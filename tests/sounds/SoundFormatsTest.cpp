/*
 * Loads generated audio files through SampleData::fromFile and checks what comes back. The tests
 * encode tones in memory, may then join, cut or patch the bytes, write them with writeBytes and
 * pass the file to load, which uses the shared basicFormats manager. Length, channels and pitch
 * are read from levels[0], so a stream that loads but decodes wrongly still fails. A refused file
 * must give a null pointer and a message naming it.
 */
#include "sounds/SoundFixtures.h"

#include "sounds/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
SampleData::Ptr load (const juce::File& file, juce::String& error)
{
    // Cleared first so that a message from an earlier load can't pass for this one's; the cut FLAC
    // test shares one string across its loads.
    error = {};
    return SampleData::fromFile (basicFormats(), file, error);
}

// Sign changes of channel 0 over the middle half, per second: twice a pure tone's frequency.
double crossingsPerSecond (const SampleData& sound)
{
    // Only the middle half counts, which keeps codec delay and padding at the ends out. For 22050
    // samples of 440 Hz at 44.1 kHz the window runs from 5512 to 16537 and holds about 220 sign
    // changes: 220 * 44100 / 11025 = 880. With fewer than two samples the window is empty and the
    // result is 0 / 0.
    const auto& audio = sound.levels[0];
    const int from = audio.getNumSamples() / 4, to = 3 * audio.getNumSamples() / 4;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        crossings += (audio.getSample (0, i - 1) < 0.0f) != (audio.getSample (0, i) < 0.0f);
    return crossings * sound.sampleRate / (to - from);
}

juce::MemoryBlock oggBytes (int channels, double rate, int frames, double frequency)
{
    juce::OggVorbisAudioFormat ogg;
    return encodeAudio (ogg, makeBuffer (channels, frames, sine (frequency, rate)), rate, 32);
}

juce::MemoryBlock joined (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

juce::MemoryBlock flacBytes (int frames)
{
    juce::FlacAudioFormat flac;
    return encodeAudio (flac, makeBuffer (1, frames, sine (440.0, 44100.0)), 44100.0, 24);
}
} // namespace

TEST (SoundFormats, ChainedOggPlaysWhileItsLinksMatchTheFirst)
{
    struct Case
    {
        const char* fileName;
        juce::MemoryBlock bytes;
        int channels;
        int frames;
    };
    // Two links joined end to end, as `cat a.ogg b.ogg` makes them; the first is 0.5 s of
    // stereo at 44.1 kHz.
    const auto first = oggBytes (2, 44100.0, 22050, 440.0);
    // A second link with another channel count or rate must be left out, leaving 22050 samples; a
    // matching one adds its own, for 35280 in all.
    const Case cases[] = {
        { "stereo-then-mono.ogg", joined (first, oggBytes (1, 44100.0, 13230, 880.0)), 2, 22050 },
        { "then-half-rate.ogg", joined (first, oggBytes (2, 22050.0, 6615, 880.0)), 2, 22050 },
        { "then-alike.ogg", joined (first, oggBytes (2, 44100.0, 13230, 440.0)), 2, 22050 + 13230 },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto sound = load (writeBytes (c.fileName, c.bytes), error);
        ASSERT_NE (sound, nullptr) << c.fileName << ": " << error;
        EXPECT_EQ (sound->sampleRate, 44100.0) << c.fileName;
        EXPECT_EQ (sound->levels[0].getNumChannels(), c.channels) << c.fileName;
        EXPECT_EQ (sound->levels[0].getNumSamples(), c.frames) << c.fileName;
        // In the matching case the measured window, samples 8820 to 26460, spans the join at
        // 22050. A phase jump there can add or drop a crossing, worth 2.5 a second over 0.4 s,
        // well within the tolerance.
        EXPECT_NEAR (crossingsPerSecond (*sound), 880.0, 10.0) << c.fileName;
    }
}

TEST (SoundFormats, Mp3sOfEveryMpegVersionDecodeToTheirLength)
{
    struct Case
    {
        const char* fileName;
        int rate;
        int channels;
        bool infoFrame;
        const char* tail; // bytes after the last frame
    };
    // 22.05 and 16 kHz are MPEG-2 (576 samples a frame), 8 kHz MPEG-2.5, 44.1 kHz MPEG-1.
    const Case cases[] = {
        { "s22050.mp3", 22050, 2, true, "" },
        { "m16000.mp3", 16000, 1, true, "" },
        { "m8000.mp3", 8000, 1, true, "" },
        { "s44100.mp3", 44100, 2, true, "" },
        { "tagged22050.mp3", 22050, 1, false, "TAG an ID3 version 1 tag that ends the file .................................................................." },
        { "junk24000.mp3", 24000, 2, false, "not a frame, nothing but junk at the end" },
    };
    for (const auto& c : cases)
    {
        const int frames = c.rate * 3 / 4;
        auto bytes = mp3Bytes (makeBuffer (c.channels, frames, sine (300.0, c.rate)), c.rate, c.infoFrame);
        ASSERT_GT (bytes.getSize(), 0u) << c.fileName;
        bytes.append (c.tail, std::strlen (c.tail));

        juce::String error;
        const auto sound = load (writeBytes (c.fileName, bytes), error);
        ASSERT_NE (sound, nullptr) << c.fileName << ": " << error;
        EXPECT_EQ (sound->sampleRate, (double) c.rate) << c.fileName;
        EXPECT_EQ (sound->levels[0].getNumChannels(), c.channels) << c.fileName;
        if (c.infoFrame)
        {
            // The Info frame's delay and padding trim the stream to the samples encoded.
            EXPECT_EQ (sound->levels[0].getNumSamples(), frames) << c.fileName;
        }
        else
        {
            // Without it the encoder's delay (1105 samples at most) and the last frame's
            // padding remain, and nothing more.
            EXPECT_GE (sound->levels[0].getNumSamples(), frames) << c.fileName;
            // 1152 is two frames at these MPEG-2 rates. At 24 kHz 18000 samples go in, so 18000 to
            // 20257 may come out; a tail decoded as sound would count towards that limit.
            EXPECT_LE (sound->levels[0].getNumSamples(), frames + 1105 + 1152) << c.fileName;
        }
        EXPECT_NEAR (crossingsPerSecond (*sound), 600.0, 12.0) << c.fileName;
        // The tone peaks at 0.5, so bringing it to 0.89 takes a gain of 1.78. The tolerance allows
        // for the small change lossy coding makes to the peak.
        EXPECT_NEAR (sound->gain, 0.89f / 0.5f, 0.2f) << c.fileName;
    }
}

// Either outcome passes on its own terms: a refusal must name the file, and a loaded sound must be
// finite throughout and at most 1152 samples longer than the source.
TEST (SoundFormats, DamagedMp3FramesLoadOrAreRefused)
{
    // Stereo MPEG-2 with joint stereo, its bytes overwritten at random past the first frames.
    const auto clean = mp3Bytes (makeBuffer (2, 22050, sine (300.0, 22050.0)), 22050, true);
    ASSERT_GT (clean.getSize(), 2000u);
    for (int seed = 1; seed <= 12; ++seed)
    {
        // A fresh copy for each seed, so damage doesn't add up between rounds. Seed 1 overwrites
        // up to 40 bytes and seed 12 up to 480, fewer where offsets repeat. The first 500 bytes
        // stay as encoded.
        auto bytes = clean;
        auto* data = static_cast<unsigned char*> (bytes.getData());
        juce::Random random (seed);
        for (int i = 0; i < 40 * seed; ++i)
            data[500 + random.nextInt ((int) bytes.getSize() - 500)] = (unsigned char) random.nextInt (256);

        juce::String error;
        const auto name = "damaged" + juce::String (seed) + ".mp3";
        const auto sound = load (writeBytes (name, bytes), error);
        if (sound == nullptr)
        {
            EXPECT_EQ (error, "Can't read " + name);
            continue;
        }
        const auto& audio = sound->levels[0];
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << name;
        EXPECT_LE (audio.getNumSamples(), 22050 + 1152) << name;
    }
}

TEST (SoundFormats, CutFlacKeepsOnlyWhatReallyDecoded)
{
    // 2 s at 44.1 kHz in frames of 4096 samples; the cut copies keep a prefix of the bytes.
    const int frames = 88200;
    const auto whole = flacBytes (frames);
    juce::String error;
    const auto original = load (writeBytes ("whole.flac", whole), error);
    ASSERT_NE (original, nullptr) << error;
    ASSERT_EQ (original->levels[0].getNumSamples(), frames);

    // The marker and the STREAMINFO block take 4 + 4 + 34 = 42 bytes, so the 44-byte copy has no
    // room for an audio frame.
    for (const size_t cut : { (size_t) 44, (size_t) 300, (size_t) 1000, whole.getSize() / 2 })
    {
        const auto name = "cut" + juce::String ((int) cut) + ".flac";
        const auto sound = load (writeBytes (name, juce::MemoryBlock (whole.getData(), cut)), error);
        if (cut <= 1000)
        {
            // Nothing audible decoded before the cut.
            EXPECT_EQ (sound, nullptr) << name;
            EXPECT_EQ (error, "Can't read " + name);
            continue;
        }
        ASSERT_NE (sound, nullptr) << name << ": " << error;
        const int kept = sound->levels[0].getNumSamples();
        // 88200 samples make 21 full frames and one of 2184. In whole frames, the kept length can
        // therefore be 6 * 4096 = 24576 at least and 21 * 4096 = 86016 at most.
        EXPECT_GT (kept, frames / 4) << name;
        EXPECT_LT (kept, frames) << name;
        EXPECT_EQ (kept % 4096, 0) << name;
        // FLAC is lossless, so the kept prefix must equal the full decode exactly, not just
        // nearly.
        for (int i = 0; i < kept; ++i)
            ASSERT_EQ (sound->levels[0].getSample (0, i), original->levels[0].getSample (0, i)) << name << " " << i;
    }
}

TEST (SoundFormats, FlacWithALyingTotalLoadsWhatItHolds)
{
    // 2.5 s whose header claims 300 s: the sound is the 2.5 s, sized by what decodes.
    const int frames = 110250;
    auto bytes = flacBytes (frames);
    auto* data = static_cast<unsigned char*> (bytes.getData());
    ASSERT_EQ (juce::String (reinterpret_cast<const char*> (data), 4), "fLaC");
    // The total is the low 36 bits of the eight bytes at 18: rate, channels, bits, total.
    const juce::uint64 claimed = 300ull * 44100;
    // Byte 21 is shared: its high nibble belongs to the bit depth and must survive, its low nibble
    // is the top of the total. 300 * 44100 is 13230000, or 0x00C9DFB0, so that nibble becomes 0
    // and bytes 22 to 25 become 00 C9 DF B0, high byte first.
    data[21] = (unsigned char) ((data[21] & 0xf0) | ((claimed >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        data[22 + i] = (unsigned char) (claimed >> (24 - 8 * i));

    juce::String error;
    const auto sound = load (writeBytes ("lying-total.flac", bytes), error);
    ASSERT_NE (sound, nullptr) << error;
    EXPECT_EQ (sound->levels[0].getNumSamples(), frames);
    EXPECT_NEAR (crossingsPerSecond (*sound), 880.0, 5.0);
}

TEST (SoundFormats, DesktopExtensionsLoadByTheirBytes)
{
    juce::AiffAudioFormat aiff;
    const auto audio = makeBuffer (1, 4410, sine (440.0, 44100.0));
    const struct
    {
        const char* fileName;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "desktop.oga", oggBytes (1, 44100.0, 4410, 440.0) },
        { "desktop.aifc", encodeAudio (aiff, audio, 44100.0, 16) },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto sound = load (writeBytes (c.fileName, c.bytes), error);
        ASSERT_NE (sound, nullptr) << c.fileName << ": " << error;
        EXPECT_EQ (sound->levels[0].getNumSamples(), 4410) << c.fileName;
        // Loading by path isn't enough: the manager's wildcard list must also name the extension,
        // such as *.oga.
        EXPECT_TRUE (basicFormats().getWildcardForAllFormats().contains (
            "*" + juce::File (c.fileName).getFileExtension()));
    }
}
