/*
 * Builds small audio files on disk, loads each through SampleData::fromFile and checks either the
 * finished sound or the null result with its exact error text. Ordinary files run from a case
 * table through makeFixture, which picks a JUCE writer and bit depth; damaged files are laid out
 * byte by byte. Inputs on which a reader might hang go through loadWithin, which gives up after a
 * time limit. The special tests cover names, channels, levels, non-finite samples and truncation.
 * The last one lowers the address space limit of the whole process and has to put it back before
 * anything else runs.
 */
#include "sounds/SoundFixtures.h"

#include "sounds/SampleData.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// Chooses the writer and the bit depth only. The extension comes from FileCase::fileName, so a new
// row has to keep the two in agreement.
enum class Kind
{
    wav16,
    wav24,
    wavFloat,
    aiff16,
    flac24,
    ogg
};

// Each way of failing stands for one exact error text in LoadsOrReports, where the sound must also
// be null.
enum class Outcome
{
    loads,
    tooShort,
    cantRead
};

struct FileCase
{
    const char* label;
    const char* fileName;
    Kind kind;
    int channels;
    double rate;
    int frames;
    // Called inside makeFixture's writing callback, so the table holds a way to make the signal
    // and building the table computes no audio.
    std::function<Signal()> signal;
    Outcome outcome;
    // This and the two expectations below are compared only when the outcome is loads; the
    // tooShort rows fill them with zeros and false.
    int expectedChannels;
    int expectedFrames; // -1: not checked
    bool expectFlac;
};

juce::AudioFormat* formatFor (Kind kind)
{
    // Static, so the returned pointer stays valid for the rest of the run. Callers borrow the
    // format and must not delete it.
    static juce::WavAudioFormat wav;
    static juce::AiffAudioFormat aiff;
    static juce::FlacAudioFormat flac;
    static juce::OggVorbisAudioFormat ogg;
    switch (kind)
    {
        case Kind::aiff16: return &aiff;
        case Kind::flac24: return &flac;
        case Kind::ogg: return &ogg;
        case Kind::wav16:
        case Kind::wav24:
        // The WAV kinds leave the switch for the return below. With no default label, a compiler's
        // switch warning can point out a Kind that was added but not handled here.
        case Kind::wavFloat: break;
    }
    return &wav;
}

// JUCE's WAV writer stores floating point at 32 bits, which is what sets wavFloat apart from wav16
// and wav24. For Ogg Vorbis, 32 is the one depth JUCE lists.
int bitsFor (Kind kind)
{
    switch (kind)
    {
        case Kind::wav24:
        case Kind::flac24: return 24;
        case Kind::wavFloat:
        case Kind::ogg: return 32;
        case Kind::wav16:
        case Kind::aiff16: break;
    }
    return 16;
}

juce::File makeFixture (const FileCase& c)
{
    // The file name is all that identifies a fixture here, so two rows with different audio need
    // different names. A failed ASSERT_TRUE leaves just this lambda, not the test, which then goes
    // on to load whatever the path holds.
    return cachedFixture (c.fileName, [&] (const juce::File& file) {
        const auto audio = makeBuffer (c.channels, c.frames, c.signal());
        ASSERT_TRUE (writeAudio (file, *formatFor (c.kind), audio, c.rate, bitsFor (c.kind), c.kind == Kind::ogg ? 5 : 0));
    });
}

// The 0.5 amplitude is what the gain check in LoadsOrReports relies on. A period is about 100
// samples, so even the 64-sample file spans more than half a period and reaches a peak. The step
// per sample is fixed for 44100 Hz, so the pitch shifts in files of other rates.
Signal tone()
{
    return sine (440.0, 44100.0, 0.5f);
}

// Used by the long files, whose rate is 8000 Hz: 301 s then takes 2408000 frames, where 44100 Hz
// would take over 13 million.
Signal lowTone()
{
    return sine (100.0, 8000.0, 0.5f);
}

// Rows sit on both sides of each limit. 64 samples load and 63 do not. At 8000 Hz, 60 s is 480000
// frames and keeps a FLAC copy, while 60.5 s does not, so the length can't be cut to whole seconds
// before it is compared. Of 301 s, 300 * 8000 = 2400000 frames remain.
const FileCase fileCases[] = {
    { "64 samples load", "s64.wav", Kind::wav16, 1, 44100, 64, tone, Outcome::loads, 1, 64, true },
    { "63 samples are too short", "s63.wav", Kind::wav16, 1, 44100, 63, tone, Outcome::tooShort, 0, 0, false },
    { "an empty WAV is too short", "empty.wav", Kind::wav16, 2, 44100, 0, tone, Outcome::tooShort, 0, 0, false },
    { "63 AIFF samples are too short", "s63.aiff", Kind::aiff16, 2, 44100, 63, tone, Outcome::tooShort, 0, 0, false },
    { "stereo AIFF", "stereo.aiff", Kind::aiff16, 2, 44100, 44100, tone, Outcome::loads, 2, 44100, true },
    { "mono FLAC stays mono", "mono.flac", Kind::flac24, 1, 48000, 24000, tone, Outcome::loads, 1, 24000, true },
    { "stereo Ogg", "stereo.ogg", Kind::ogg, 2, 44100, 22050, tone, Outcome::loads, 2, 22050, true },
    { "3 channels read as 2", "three.wav", Kind::wav24, 3, 44100, 4410, tone, Outcome::loads, 2, 4410, true },
    { "96 kHz keeps its rate", "rate96.wav", Kind::wav24, 2, 96000, 9600, tone, Outcome::loads, 2, 9600, true },
    { "60 s keeps a FLAC copy", "s60.wav", Kind::wav16, 1, 8000, 480000, lowTone, Outcome::loads, 1, 480000, true },
    { "60.5 s has no FLAC copy", "s60_5.wav", Kind::wav16, 1, 8000, 484000, lowTone, Outcome::loads, 1, 484000, false },
    { "61 s has no FLAC copy", "s61.wav", Kind::wav16, 1, 8000, 488000, lowTone, Outcome::loads, 1, 488000, false },
    { "301 s keeps its first 300 s", "s301.wav", Kind::wav16, 1, 8000, 2408000, lowTone, Outcome::loads, 1, 2400000, false },
    { "301 s FLAC keeps its first 300 s", "s301.flac", Kind::flac24, 1, 8000, 2408000, lowTone, Outcome::loads, 1, 2400000, false },
};

class FromFile : public ::testing::TestWithParam<FileCase>
{
};

TEST_P (FromFile, LoadsOrReports)
{
    const auto& c = GetParam();
    const auto file = makeFixture (c);
    // A marker text: if it is still there after a successful load, fromFile left the caller's
    // string alone.
    juce::String error = "untouched";
    const auto sound = SampleData::fromFile (basicFormats(), file, error);

    switch (c.outcome)
    {
        case Outcome::loads:
        {
            ASSERT_NE (sound, nullptr) << error;
            EXPECT_EQ (error, "untouched");
            EXPECT_EQ (sound->sampleRate, c.rate);
            EXPECT_EQ (sound->name, file.getFileNameWithoutExtension());
            EXPECT_EQ (sound->path, file.getFullPathName());
            EXPECT_EQ (sound->factoryIndex, -1);
            if (c.expectedFrames >= 0)
            {
                EXPECT_EQ (sound->levels[0].getNumSamples(), c.expectedFrames);
            }
            // Starts from the length actually loaded, so the chain of levels is checked even in a
            // row that leaves expectedFrames unchecked.
            int expectedLength = sound->levels[0].getNumSamples();
            for (int k = 0; k < SampleData::numLevels; ++k)
            {
                EXPECT_EQ (sound->levels[k].getNumChannels(), c.expectedChannels) << "level " << k;
                // Each halving rounds down, and the next starts from the rounded value: 4410 gives
                // 2205, then 1102. Levels after the first never go below 4 samples.
                if (k > 0)
                    expectedLength = juce::jmax (4, expectedLength / 2);
                EXPECT_EQ (sound->levels[k].getNumSamples(), expectedLength) << "level " << k;
            }
            EXPECT_EQ (sound->flac.getSize() > 0, c.expectFlac);
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ (sound->hits[t].size(), (size_t) 4 << t);
            // The gain lifts the signal's 0.5 peak to 0.89, so about 1.78 is expected.
            EXPECT_NEAR (sound->gain, 0.89f / 0.5f, 0.1f); // Ogg is lossy
            break;
        }
        case Outcome::tooShort:
            EXPECT_EQ (sound, nullptr);
            EXPECT_EQ (error, file.getFileName() + " is too short");
            break;
        case Outcome::cantRead:
            EXPECT_EQ (sound, nullptr);
            EXPECT_EQ (error, "Can't read " + file.getFileName());
            break;
    }
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique, so
// the label is stripped. Two labels that differ only in spaces or punctuation would collide.
INSTANTIATE_TEST_SUITE_P (Files, FromFile, ::testing::ValuesIn (fileCases),
                          [] (const auto& row) { return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

// Files that must be refused with "Can't read " and the file name, without reading them.
struct BadFile
{
    const char* label;
    const char* fileName;
    std::function<juce::MemoryBlock()> bytes;
};

// The byte counts agree with the headers, so the declared format is at fault and not a cut file:
// 3000 channels of 16 bits make 6000 bytes a frame, here 100 frames; 2000 frames of 4 bits make
// 1000 bytes and of 12 bits 3000. The garbage row's length of 33 leaves out the literal's closing
// zero.
const BadFile badFiles[] = {
    { "garbage", "corrupt.wav", [] { return juce::MemoryBlock ("RIFF not a wave header, only text", 33); } },
    { "a zero-byte file", "zero.wav", [] { return juce::MemoryBlock(); } },
    { "a header with 3000 channels", "channels3000.wav", [] { return wavBytes (3000, 44100, 16, 6000 * 100, 6000 * 100); } },
    { "a header with a 2 GHz rate", "rate2g.wav", [] { return wavBytes (1, 2000000000u, 16, 20000, 20000); } },
    { "a 4-bit AIFF", "bits4.aiff", [] { return aiffBytes (1, 2000, 4, 1000); } },
    { "a 12-bit AIFF", "bits12.aiff", [] { return aiffBytes (1, 2000, 12, 3000); } },
    { "an AIFF without sound data", "nossnd.aiff", [] {
          auto bytes = aiffBytes (1, 2000, 16, 4000);
          // The chunk's name lies at byte 38, after 12 bytes of FORM header and 26 of COMM chunk.
          // Its length field is unchanged, so the file still divides into proper chunks and merely
          // has no sound among them.
          std::memcpy (static_cast<char*> (bytes.getData()) + 38, "APPL", 4); // SSND renamed
          return bytes; } },
    { "an unknown extension", "sound.xyz", [] { return wavBytes (1, 44100, 16, 2000, 2000); } },
};

// Runs fromFile on a thread of its own; a reader stuck in a loop or a blocking open fails the
// test instead of hanging it (the stuck thread is left behind).
std::optional<std::pair<SampleData::Ptr, juce::String>> loadWithin (const juce::File& file, int seconds)
{
    // Shared with the thread, so a load that finishes after the time limit still has a promise to
    // fill when this function has long returned.
    auto result = std::make_shared<std::promise<std::pair<SampleData::Ptr, juce::String>>>();
    // A future from a promise does not wait in its destructor, as one from std::async would; that
    // is what lets the timeout below really return.
    auto future = result->get_future();
    // The captures are copies because the thread may outlive this call and its arguments. It is
    // detached because joining would wait for a stuck reader, and destroying a joinable thread
    // ends the process.
    std::thread ([result, file] {
        juce::String error;
        auto sound = SampleData::fromFile (basicFormats(), file, error);
        result->set_value ({ sound, error });
    }).detach();
    // An empty optional means only that time ran out. A refused file comes back as a pair with a
    // null sound and its error text.
    if (future.wait_for (std::chrono::seconds (seconds)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

class UnreadableFile : public ::testing::TestWithParam<BadFile>
{
};

TEST_P (UnreadableFile, IsRefusedByName)
{
    const auto& c = GetParam();
    const auto file = writeBytes (c.fileName, c.bytes());
    const auto result = loadWithin (file, 20);
    // Has to stop the test here, since the lines below dereference the optional.
    ASSERT_TRUE (result.has_value()) << c.label << " did not return";
    EXPECT_EQ (result->first, nullptr);
    EXPECT_EQ (result->second, "Can't read " + file.getFileName());
}

INSTANTIATE_TEST_SUITE_P (Files, UnreadableFile, ::testing::ValuesIn (badFiles),
                          [] (const auto& row) { return juce::String (row.param.fileName).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString(); });

// A WAV or AIFF with one more chunk after its sound data, which the framework's reader reads on its
// way: the file loads, or is refused where that reader would go wrong in the chunk.
enum class Container
{
    // Selects the bytes to start from, the byte order of the added chunk's length and where the
    // outer size is stored.
    wav,
    rf64,
    aiff
};

struct ChunkCase
{
    const char* label;
    Container container;
    // Exactly four characters are written, so a shorter name carries its space, as in "cue ".
    const char* id;
    // Written as it stands and never derived from the payload, so a case can claim more bytes than
    // the file holds.
    juce::uint32 length; // as the chunk's header claims
    std::string payload;
    bool loads;
};

// The lengths are given explicitly because a zero byte would otherwise end the literal: 6 bytes
// plus 14 zeros make the 20 that the INST rows claim.
const std::string inst20 = std::string ("\x3c\x00\x00\x7f\x00\x7f", 6) + std::string (14, '\0');

// The pairs separate a chunk cut short by the end of the file, which still loads, from one with an
// absurd length, which is refused. 0xfffffff0 is 4294967280, or -16 in a signed 32-bit integer. In
// the cate rows, 4 + 119 counts the leading 4 bytes, then 4 of "Jazz", 114 zeros and the single
// "R" that starts another tag.
const ChunkCase chunkCases[] = {
    { "an AIFF INST chunk", Container::aiff, "INST", 20, inst20, true },
    { "an AIFF INST chunk claiming 4 GB", Container::aiff, "INST", 0xfffffff0u, inst20.substr (0, 6), false },
    { "an AIFF cut inside its INST chunk", Container::aiff, "INST", 20, inst20.substr (0, 6), true },
    { "an AIFF cate chunk of one tag", Container::aiff, "cate", 4 + 50, std::string (4, '\0') + "Rhythm" + std::string (44, '\0'), true },
    { "an AIFF cate chunk ending in a tag's first byte", Container::aiff, "cate", 4 + 1, std::string (4, '\0') + "R", false },
    { "an AIFF cate chunk with a genre, then a tag's first byte", Container::aiff, "cate", 4 + 119,
      std::string (4, '\0') + "Jazz" + std::string (114, '\0') + "R", false },
    { "a WAV cue chunk of one point", Container::wav, "cue ", 28, std::string ("\x01\0\0\0", 4) + std::string (24, '\0'), true },
    { "a WAV cue chunk claiming 4 GB", Container::wav, "cue ", 0xfffffff0u, std::string ("\x01\0\0\0", 4), false },
    { "a WAV smpl chunk claiming 4 GB", Container::wav, "smpl", 0xfffffff0u, std::string (36, '\0'), false },
    { "a WAV cut inside its smpl chunk", Container::wav, "smpl", 60, std::string (36, '\0'), true },
    { "an RF64 cue chunk of one point", Container::rf64, "cue ", 28, std::string ("\x01\0\0\0", 4) + std::string (24, '\0'), true },
    { "an RF64 smpl chunk claiming 4 GB", Container::rf64, "smpl", 0xfffffff0u, std::string (36, '\0'), false },
};

class ChunkAfterSound : public ::testing::TestWithParam<ChunkCase>
{
};

// The sound as an RF64 file: its sizes in a ds64 chunk, the RIFF and data sizes all ones.
juce::MemoryBlock rf64Bytes (const juce::MemoryBlock& wav)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    // The length of the ds64 body: three 64-bit fields and one 32-bit field, 3 * 8 + 4 = 28.
    out.writeInt (28);
    // Lies at byte 20, after five 4-byte fields. The test writes the real value there, so any
    // field added before this one moves that offset too.
    out.writeInt64 (0); // the RIFF size, once the file is whole
    // The true data size, taken from byte 40 of the plain WAV's 44-byte header; the data chunk
    // itself gets all ones further down.
    out.writeInt64 ((juce::int64) juce::ByteOrder::littleEndianInt (static_cast<const char*> (wav.getData()) + 40));
    out.writeInt64 (0);
    out.writeInt (0);
    out.write (static_cast<const char*> (wav.getData()) + 12, 28); // fmt and the data chunk's name
    out.writeInt (-1);
    out.write (static_cast<const char*> (wav.getData()) + 44, wav.getSize() - 44);
    // The stream may have grown the block beyond what was written; flushing trims it to the real
    // length before it is returned.
    out.flush();
    return block;
}

TEST_P (ChunkAfterSound, LoadsOrIsRefusedBeforeTheReaderGoesWrong)
{
    const auto& c = GetParam();
    const bool aiff = c.container == Container::aiff;
    auto bytes = aiff ? aiffBytes (1, 2000, 16, 4000) : wavBytes (1, 44100, 16, 4000, 4000, 1);
    if (c.container == Container::rf64)
        bytes = rf64Bytes (bytes);
    // Opened to append, so the chunk follows the last sound byte. The 4000 bytes of sound are an
    // even number, so no padding byte is due in between.
    juce::MemoryOutputStream out (bytes, true);
    out.write (c.id, 4);
    if (aiff)
        out.writeIntBigEndian ((int) c.length);
    else
        out.writeInt ((int) c.length);
    out.write (c.payload.data(), c.payload.size());
    // Must come before getData and getSize: writing can move the block, and until the flush its
    // size may include spare room.
    out.flush();
    auto* data = static_cast<char*> (bytes.getData());
    // The outer size counts everything after its own 8 bytes of name and size. For the WAV with
    // one cue point that is 44 + 4000 + 8 + 28 - 8 = 4072.
    const auto size = (juce::uint32) bytes.getSize() - 8;
    // Brings the outer size up to date so that the added chunk lies inside the declared file. AIFF
    // stores it big-endian, WAV little-endian, and RF64 as 64 bits in ds64 at offset 20, which is
    // no multiple of 8, hence the unaligned write.
    if (aiff)
        juce::writeUnaligned<juce::uint32> (data + 4, juce::ByteOrder::swapIfLittleEndian (size));
    else if (c.container == Container::wav)
        juce::writeUnaligned<juce::uint32> (data + 4, juce::ByteOrder::swapIfBigEndian (size));
    else
        juce::writeUnaligned<juce::uint64> (data + 20, juce::ByteOrder::swapIfBigEndian ((juce::uint64) size));

    const auto file = writeBytes (aiff ? "chunk.aiff" : "chunk.wav", bytes);
    const auto result = loadWithin (file, 20);
    ASSERT_TRUE (result.has_value()) << c.label << " did not return";
    if (c.loads)
    {
        ASSERT_NE (result->first, nullptr) << c.label << ": " << result->second;
        // The 4000 sound bytes are 2000 frames of 16 bits, so nothing of the extra chunk was taken
        // for sound.
        EXPECT_EQ (result->first->levels[0].getNumSamples(), 2000);
    }
    else
    {
        EXPECT_EQ (result->first, nullptr) << c.label;
        EXPECT_EQ (result->second, "Can't read " + file.getFileName());
    }
}

INSTANTIATE_TEST_SUITE_P (Files, ChunkAfterSound, ::testing::ValuesIn (chunkCases),
                          [] (const auto& row) { return juce::String (row.param.label).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

TEST (FromFileSpecial, RefusesWhatIsNotARegularFile)
{
    // A directory with an audio extension, so the name alone gives no ground for refusing it.
    const auto folder = fixtureFolder().getChildFile ("folder.wav");
    folder.createDirectory();
    const auto missing = fixtureFolder().getChildFile ("missing.wav");
    const auto fifo = fixtureFolder().getChildFile ("pipe.wav");
    // Opening a pipe for reading waits until something opens it for writing, which never happens
    // here; hence loadWithin. mkfifo fails if the path exists, so the test needs a fixture folder
    // with no pipe.wav in it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& file : { folder, missing, fifo, juce::File ("/dev/null") })
    {
        const auto result = loadWithin (file, 10);
        ASSERT_TRUE (result.has_value()) << file.getFullPathName() << " blocked";
        EXPECT_EQ (result->first, nullptr);
        EXPECT_EQ (result->second, "Can't read " + file.getFileName());
    }
}

TEST (FromFileSpecial, NamesComeFromTheFileNotFromBackslashes)
{
    struct Case
    {
        const char* fileName;
        const char* name;
    };
    // Only the last dot and what follows it are dropped, a backslash is an ordinary character of
    // the name, and a name that starts with its only dot is kept whole.
    const Case cases[] = {
        { "my.take 2.wav", "my.take 2" },
        { "back\\slash.wav", "back\\slash" },
        { ".wav", ".wav" },
        { "noextension", "noextension" },
    };
    juce::WavAudioFormat wav;
    const auto audio = makeBuffer (1, 1000, sine (440.0, 44100.0));
    for (const auto& c : cases)
    {
        const auto file = fixtureFolder().getChildFile (c.fileName);
        ASSERT_TRUE (writeAudio (file, wav, audio, 44100.0, 16));
        juce::String error;
        const auto sound = SampleData::fromFile (basicFormats(), file, error);
        if (juce::String (c.fileName) == "noextension")
        {
            // Without an extension no format claims the file.
            EXPECT_EQ (sound, nullptr);
            EXPECT_EQ (error, "Can't read noextension");
            continue;
        }
        ASSERT_NE (sound, nullptr) << c.fileName << ": " << error;
        EXPECT_EQ (sound->name, c.name);
    }
}

TEST (FromFileSpecial, ThreeChannelsKeepTheFirstTwo)
{
    juce::WavAudioFormat wav;
    const auto file = fixtureFolder().getChildFile ("three-distinct.wav");
    // The third channel is the loudest, so the gain reveals whether it was read: 0.89 / 0.5 = 1.78
    // without it, about 0.99 with it.
    const auto audio = makeBuffer (3, 4000, [] (int c, int i) { return c == 0 ? 0.25f : (c == 1 ? -0.5f : (i % 2 ? 0.9f : -0.9f)); });
    ASSERT_TRUE (writeAudio (file, wav, audio, 44100.0, 24));
    juce::String error;
    const auto sound = SampleData::fromFile (basicFormats(), file, error);
    ASSERT_NE (sound, nullptr);
    ASSERT_EQ (sound->levels[0].getNumChannels(), 2);
    EXPECT_NEAR (sound->levels[0].getSample (0, 100), 0.25f, 1e-5f);
    EXPECT_NEAR (sound->levels[0].getSample (1, 100), -0.5f, 1e-5f);
    EXPECT_NEAR (sound->gain, 0.89f / 0.5f, 1e-4f); // the third channel's 0.9 is not read
}

TEST (FromFileSpecial, NinetySixKilohertzLevelsHalveTheRate)
{
    juce::WavAudioFormat wav;
    const auto file = fixtureFolder().getChildFile ("rate96-tone.wav");
    ASSERT_TRUE (writeAudio (file, wav, makeBuffer (1, 96000, sine (1000.0, 96000.0, 0.8f)), 96000.0, 24));
    juce::String error;
    const auto sound = SampleData::fromFile (basicFormats(), file, error);
    ASSERT_NE (sound, nullptr);
    EXPECT_EQ (sound->sampleRate, 96000.0);
    // A 1 kHz tone survives every halving at its own level: levels run at 48, 24 and 12 kHz.
    for (int k = 0; k < SampleData::numLevels; ++k)
    {
        const auto& level = sound->levels[k];
        EXPECT_EQ (level.getNumSamples(), 96000 >> k);
        // Measures the middle half of the level only, leaving out both ends, where a halving
        // filter runs past the edge of the sound.
        const int from = level.getNumSamples() / 4;
        EXPECT_NEAR (level.getMagnitude (0, from, level.getNumSamples() / 2), 0.8f, 0.02f) << "level " << k;
        // Zero crossings per second give the level's rate: 2000 crossings whatever its length.
        int crossings = 0;
        // Each comparison yields 0 or 1 and a sample of exactly zero counts as positive, so a
        // crossing that lands on zero is counted once.
        for (int i = 1; i < level.getNumSamples(); ++i)
            crossings += (level.getSample (0, i - 1) < 0.0f) != (level.getSample (0, i) < 0.0f);
        EXPECT_NEAR (crossings, 2000, 3) << "level " << k;
    }
}

TEST (FromFileSpecial, FloatPeaksAboveOneAndNonFiniteSamples)
{
    juce::WavAudioFormat wav;
    struct Case
    {
        const char* fileName;
        Signal signal;
        float expectedPeak;
    };
    const Case cases[] = {
        { "loud-float.wav", sine (440.0, 44100.0, 2.5f), 2.5f },
        { "nan-float.wav", [] (int, int i) {
              // The three periods differ, so the kinds of bad sample fall at changing distances
              // from each other, starting at samples 5, 7 and 9. The sine between them has to keep
              // its 0.5 peak.
              if (i % 997 == 5) return std::numeric_limits<float>::quiet_NaN();
              if (i % 991 == 7) return std::numeric_limits<float>::infinity();
              if (i % 983 == 9) return -std::numeric_limits<float>::infinity();
              return 0.5f * (float) std::sin (0.06 * i); },
          0.5f },
        { "all-nan.wav", [] (int, int) { return std::numeric_limits<float>::quiet_NaN(); }, 0.0f },
        // Loud samples this common are the sound's own, held at 1e6.
        { "huge-float.wav", [] (int, int i) { return i % 100 < 3 ? (i % 2 ? 3.0e38f : -3.0e38f) : 0.0f; }, 1.0e6f },
        // One broken sample in a tone is silenced; the tone keeps its level.
        { "one-damaged-float.wav", [] (int c, int i) { return c == 1 && i == 20000 ? 1.0e6f : 0.5f * (float) std::sin (0.06 * i); }, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto file = fixtureFolder().getChildFile (c.fileName);
        // 32 bits selects floating point, the one WAV form here that can carry values above one,
        // NaN and infinity into the file.
        ASSERT_TRUE (writeAudio (file, wav, makeBuffer (2, 44100, c.signal), 44100.0, 32));
        juce::String error;
        const auto sound = SampleData::fromFile (basicFormats(), file, error);
        ASSERT_NE (sound, nullptr) << c.fileName;

        float peak = 0.0f;
        for (int k = 0; k < SampleData::numLevels; ++k)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < sound->levels[k].getNumSamples(); ++i)
                {
                    const float v = sound->levels[k].getSample (ch, i);
                    // Stops at the first bad value, before it can enter the peak: a comparison
                    // with NaN is false, so jmax could hide it.
                    ASSERT_TRUE (std::isfinite (v)) << c.fileName << " level " << k << " sample " << i;
                    if (k == 0)
                        peak = juce::jmax (peak, std::abs (v));
                }
        // The tolerance is absolute up to a peak of 1 and relative above it: 0.0001 for the 0.5
        // tone, 100 for the one held at 1e6.
        EXPECT_NEAR (peak, c.expectedPeak, 1e-4f * juce::jmax (1.0f, c.expectedPeak)) << c.fileName;
        EXPECT_TRUE (std::isfinite (sound->gain) && sound->gain > 0.0f && sound->gain <= 16.0f);
        EXPECT_TRUE (std::isfinite (sound->loudness)) << c.fileName;
        EXPECT_TRUE (std::isfinite (sound->levelAt (0.5f))) << c.fileName;
        // NaN fails both comparisons, so this also proves the value finite.
        for (float v : sound->overview)
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
        EXPECT_TRUE (sound->rootNote == -1.0f || std::isfinite (sound->rootNote));
    }
}

TEST (FromFileSpecial, TruncatedWavReadsWhatTheFileHolds)
{
    struct Case
    {
        const char* fileName;
        size_t dataBytes;
        bool loads;
    };
    // The header claims 48000 mono 16-bit frames in every case.
    const Case cases[] = {
        { "truncated-long.wav", 20000, true },
        { "truncated-short.wav", 40, false },
    };
    for (const auto& c : cases)
    {
        const auto file = writeBytes (c.fileName, wavBytes (1, 48000, 16, 96000, c.dataBytes));
        juce::String error;
        const auto sound = SampleData::fromFile (basicFormats(), file, error);
        if (! c.loads)
        {
            EXPECT_EQ (sound, nullptr);
            // 40 bytes are 20 frames, and even with the 44 header bytes counted in only 42, still
            // below the 64 a sound needs.
            EXPECT_EQ (error, file.getFileName() + " is too short");
            continue;
        }
        ASSERT_NE (sound, nullptr) << error;
        // At most the frames the file's bytes can hold (its 44 header bytes included).
        EXPECT_GE (sound->levels[0].getNumSamples(), (int) c.dataBytes / 2);
        // For 20000 bytes of data the two bounds allow 10000 to 10022 frames, far fewer than the
        // 48000 claimed.
        EXPECT_LE (sound->levels[0].getNumSamples(), (int) (c.dataBytes + 44) / 2);
    }
}

TEST (FromFileSpecial, SilentMp3Loads)
{
    // JUCE has no MP3 writer; silent frames are simple enough to lay out by hand.
    const auto file = writeBytes ("silent.mp3", silentMp3Bytes (60));
    juce::String error;
    const auto sound = SampleData::fromFile (basicFormats(), file, error);
    ASSERT_NE (sound, nullptr) << error;
    EXPECT_EQ (sound->sampleRate, 44100.0);
    EXPECT_EQ (sound->levels[0].getNumChannels(), 1);
    // An MPEG-1 Layer III frame decodes to 1152 samples. The bound asks for more than 40 frames'
    // worth, so the exact number the decoder yields is left open.
    EXPECT_GT (sound->levels[0].getNumSamples(), 40 * 1152);
    EXPECT_EQ (sound->levels[0].getMagnitude (0, 0, sound->levels[0].getNumSamples()), 0.0f);
    // Silence has no peak to bring to 0.89, so the gain stays at 1 and the loudness below takes
    // its value for silence, -90.
    EXPECT_EQ (sound->gain, 1.0f);
    EXPECT_EQ (sound->loudness, -90.0f);
    EXPECT_EQ (sound->rootNote, -1.0f);
}
} // namespace

namespace
{
TEST (FromFileSpecial, AllocationFailureIsReported)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // 300 s of 192 kHz stereo claimed by a header of 42 bytes: about 460 MB for level 0.
    const auto file = writeBytes ("liar.flac", flacHeaderBytes (192000, 2, 24, 300ull * 192000));

    long pages = 0;
    {
        std::ifstream statm ("/proc/self/statm");
        // The first number in statm is the process's total virtual size in pages, the same
        // quantity that RLIMIT_AS limits.
        statm >> pages;
    }
    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &old), 0);
    // Copied so that the hard limit stays as it was. Only the soft limit goes down, and a process
    // may raise that again without privileges.
    rlimit tight = old;
    // Current size, at 4096 bytes a page, plus 256 MiB: room for ordinary work but not for the
    // roughly 460 MB of level 0.
    tight.rlim_cur = (rlim_t) pages * 4096 + ((rlim_t) 256 << 20);
    ASSERT_EQ (setrlimit (RLIMIT_AS, &tight), 0);

    juce::String error;
    const auto sound = SampleData::fromFile (basicFormats(), file, error);
    // Restored before the first expectation, since a failing one allocates memory for its message,
    // and since the limit would hold for every later test in the process.
    setrlimit (RLIMIT_AS, &old);

    EXPECT_EQ (sound, nullptr);
    EXPECT_EQ (error, "Can't read liar.flac");
}
} // namespace
