/*
 * Checks sound files before JUCE's readers get them. One function tests the file's type on disk;
 * two others walk the chunks of a WAV or an AIFF stream from its current position, then seek back
 * so that the same stream can go on to the reader. The walks copy the reader's own order of reads,
 * skips and stops, so a change that departs from it makes their answer apply to a different walk.
 */
#include "sounds/AudioFileChecks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pelimor
{
bool isRegularFile (const juce::File& file)
{
    // stat follows symbolic links, so a link to a regular file passes. A missing or unreachable
    // path gives false.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG (info.st_mode);
}

namespace
{
constexpr int chunkName (const char* name)
{
    // The first letter goes into the lowest byte, matching the little-endian readInt: "FORM"
    // becomes 0x4d524f46. Going through uint8 keeps a negative char from spreading its sign into
    // the higher bytes.
    return (int) ((juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
                  | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24));
}

// The checks the framework's reader makes of a COMM chunk before it goes on walking.
bool commAccepted (juce::InputStream& in, juce::uint32 length)
{
    in.skipNextBytes (8); // channels, frames, bits
    unsigned char rate[10] {};
    if (in.read (rate, 10) != 10)
        return false;
    const int byte0 = rate[0];
    // The rate is an 80-bit float with its exponent first, and only a first byte of 0x40 passes.
    // 44100 Hz starts 40 0e and is accepted; 1 Hz starts 3f ff and is refused.
    if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && rate[1] > 0x1c))
        return false;
    // The fields read so far fill 8 + 10 = 18 bytes; only a longer chunk has a compression type
    // after them.
    if (length <= 18)
        return true;
    const auto compression = in.readInt();
    return compression == chunkName ("NONE") || compression == chunkName ("twos") || compression == chunkName ("sowt")
           || compression == chunkName ("fl32") || compression == chunkName ("FL32");
}

// For a chunk whose claimed length the framework's reader allocates before reading it: whether that
// claim is one the stream can back. A cut file may end inside a small chunk, where the allocation
// is harmless; a large claim past the end is damage.
bool allocationBacked (juce::uint32 length, juce::int64 chunkEnd, juce::int64 total)
{
    // In a stream of 1 MiB, a chunk claiming 2 MiB fails, while one claiming 500 bytes with 100
    // left passes.
    return chunkEnd <= total || length <= (1u << 20);
}

// The framework reader's test of a category tag, reading no byte it would not: 1 for a tag, 0 for
// none, -1 where it would read past the end.
int tagAt (const char* d, const char* end)
{
    using juce::CharacterFunctions;
    if (! (CharacterFunctions::isLetterOrDigit (d[0]) && CharacterFunctions::isUpperCase (static_cast<juce::juce_wchar> (d[0]))))
        return 0;
    if (end - d < 2)
        return -1;
    if (! (CharacterFunctions::isLetterOrDigit (d[1]) && CharacterFunctions::isLowerCase (static_cast<juce::juce_wchar> (d[1]))))
        return 0;
    if (end - d < 3)
        return -1;
    return CharacterFunctions::isLetterOrDigit (d[2]) && CharacterFunctions::isLowerCase (static_cast<juce::juce_wchar> (d[2])) ? 1 : 0;
}

// Whether the tag at d (up to a zero byte or the end) names one of the genres whose tags are longer.
bool isAppleGenre (const char* d, const char* end)
{
    static const char* const genres[] = { "Rock/Blues", "Electronic/Dance", "Jazz",         "Urban",        "World/Ethnic",
                                          "Cinematic/New Age", "Orchestral", "Country/Folk", "Experimental", "Other Genre" };
    for (const auto* genre : genres)
    {
        const auto n = (std::ptrdiff_t) std::strlen (genre);
        // The name must end at a zero byte or at the end of the data, so a longer tag that merely
        // begins with a genre does not match.
        if (end - d >= n && std::memcmp (d, genre, (size_t) n) == 0 && (end - d == n || d[n] == 0))
            return true;
    }
    return false;
}

// Steps through a category (cate) chunk's tags as the framework's reader does; false where that
// reader would read past the chunk's bytes.
bool cateTagsInside (juce::InputStream& in, juce::uint32 length)
{
    in.skipNextBytes (4);
    juce::MemoryBlock block;
    in.readIntoMemoryBlock (block, (ssize_t) length - 4);
    const auto* data = static_cast<const char*> (block.getData());
    // The end comes from the bytes actually read, which are fewer than the chunk claims when the
    // file is cut.
    const auto* end = data + block.getSize();
    while (data < end)
    {
        const int tag = tagAt (data, end);
        if (tag < 0)
            return false;
        const bool genre = tag > 0 && isAppleGenre (data, end);
        data += genre ? 118 : 50;
        if (data < end && data[0] == 0)
        {
            // Each size test leaves three readable bytes at the offset it guards (50 to 52, 118 to
            // 120, 168 to 170), so tagAt cannot return -1 here. With no tag at any of them, data
            // stays on the zero byte and the next pass moves on by 50.
            if (end - data > 52 && tagAt (data + 50, end) > 0)
                data += 50;
            else if (end - data > 120 && tagAt (data + 118, end) > 0)
                data += 118;
            else if (end - data > 170 && tagAt (data + 168, end) > 0)
                data += 168;
        }
    }
    return true;
}

bool walk (juce::InputStream& in)
{
    if (in.readInt() != chunkName ("FORM"))
        return false;
    const auto formLength = in.readIntBigEndian();
    const auto end = in.getPosition() + formLength;
    const auto type = in.readInt();
    if (type != chunkName ("AIFF") && type != chunkName ("AIFC"))
        return false;

    // A break stops where the reader stops and still judges by the flags set so far: a refused
    // COMM before SSND gives false, after it true. A direct return of false overrides the flags.
    bool version = false, format = false, data = false;
    while (in.getPosition() < end)
    {
        const auto chunk = in.readInt();
        const auto length = (juce::uint32) in.readIntBigEndian();
        const auto chunkEnd = in.getPosition() + (juce::int64) length;

        if (chunk == chunkName ("FVER"))
        {
            version = true;
            const auto v = in.readIntBigEndian();
            if (v != 0 && v != (int) 0xa2805140)
                break;
        }
        else if (chunk == chunkName ("COMM"))
        {
            format = true;
            if (! commAccepted (in, length))
                break;
        }
        else if (chunk == chunkName ("SSND"))
        {
            data = true;
        }
        else if (chunk == chunkName ("INST"))
        {
            if (! allocationBacked (length, chunkEnd, in.getTotalLength()))
                return false;
        }
        else if (chunk == chunkName ("cate"))
        {
            if (! cateTagsInside (in, length))
                return false;
        }
        else if (chunk != chunkName ("MARK") && chunk != chunkName ("COMT") && chunk != chunkName ("basc"))
        {
            // Past the end of the stream readInt gives 0, which is no known name, so a FORM length
            // that is too large ends the walk here.
            if ((version && data && format) || chunkEnd < in.getPosition() || in.isExhausted())
                break;
        }

        // Chunks start at even positions: one ending at 61 is followed by one at 62. The seek also
        // undoes whatever the branches above have read.
        if (! in.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }
    return format && data;
}

bool wavChunkAllocates (int chunk)
{
    return chunk == chunkName ("bext") || chunk == chunkName ("smpl") || chunk == chunkName ("inst")
           || chunk == chunkName ("INST") || chunk == chunkName ("cue ");
}

bool walkWav (juce::InputStream& in)
{
    const auto first = in.readInt();
    juce::uint64 end = 0;
    const bool rf64 = first == chunkName ("RF64");
    if (rf64)
        in.skipNextBytes (4);
    else if (first == chunkName ("RIFF"))
    {
        const auto length = (juce::uint32) in.readInt();
        end = length + (juce::uint64) in.getPosition();
    }
    else
        return true; // not a WAV the reader reads any chunk of

    const auto start = in.getPosition();
    if (in.readInt() != chunkName ("WAVE"))
        return true;

    juce::int64 dataLength = 0;
    // For RIFF the test stops at rf64 and reads nothing, leaving the first chunk's name for the
    // loop. An RF64 stream without ds64 here keeps end at 0, so the loop never runs and the result
    // is true.
    if (rf64 && in.readInt() == chunkName ("ds64"))
    {
        const auto length = (juce::uint32) in.readInt();
        if (length < 28)
            return true;
        const auto chunkEnd = in.getPosition() + (juce::int64) length + (length & 1);
        end = (juce::uint64) in.readInt64() + (juce::uint64) start;
        dataLength = in.readInt64();
        in.setPosition (chunkEnd);
    }

    const auto total = in.getTotalLength();
    while ((juce::uint64) in.getPosition() < end && ! in.isExhausted())
    {
        const auto chunk = in.readInt();
        const auto length = (juce::uint32) in.readInt();
        // The sum is 64-bit, so a length near 4 GiB cannot wrap. An odd length gets one padding
        // byte: 5 moves on by 6.
        auto chunkEnd = in.getPosition() + (juce::int64) length + (length & 1);
        if (wavChunkAllocates (chunk) && ! allocationBacked (length, in.getPosition() + (juce::int64) length, total))
            return false;

        // In RF64 the size of the sound data comes from ds64, not from the chunk's own 32-bit
        // length.
        if (chunk == chunkName ("data") && rf64 && dataLength > 0)
            chunkEnd = in.getPosition() + dataLength + (dataLength & 1);

        static const char* const read[] = { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ",
                                            "axml", "iXML", "LIST", "acid", "Trkn" };
        // An unlisted chunk of length 0 ends the walk, as when zero bytes follow the last chunk; a
        // listed chunk of length 0 is stepped over.
        if (std::none_of (std::begin (read), std::end (read), [chunk] (const char* name) { return chunk == chunkName (name); })
            && chunkEnd <= in.getPosition())
            break;
        in.setPosition (chunkEnd);
    }
    return true;
}
} // namespace

bool wavChunksFit (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const bool fit = walkWav (in);
    in.setPosition (start);
    return fit;
}

bool aiffWalkFindsSoundData (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const bool found = walk (in);
    in.setPosition (start);
    return found;
}
} // namespace pelimor
