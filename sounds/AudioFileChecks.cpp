#include "sounds/AudioFileChecks.h"

#include <sys/stat.h>

#include <cstring>

namespace pelimor
{
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG (info.st_mode);
}

namespace
{
constexpr int chunkName (const char* name)
{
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
    if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && rate[1] > 0x1c))
        return false;
    if (length <= 18)
        return true;
    const auto compression = in.readInt();
    return compression == chunkName ("NONE") || compression == chunkName ("twos") || compression == chunkName ("sowt")
           || compression == chunkName ("fl32") || compression == chunkName ("FL32");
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
            // The reader allocates what this chunk claims before it reads it.
            if (chunkEnd > in.getTotalLength())
                return false;
        }
        else if (chunk == chunkName ("cate"))
        {
            if (! cateTagsInside (in, length))
                return false;
        }
        else if (chunk != chunkName ("MARK") && chunk != chunkName ("COMT") && chunk != chunkName ("basc"))
        {
            if ((version && data && format) || chunkEnd < in.getPosition() || in.isExhausted())
                break;
        }

        if (! in.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }
    return format && data;
}
} // namespace

bool aiffWalkFindsSoundData (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const bool found = walk (in);
    in.setPosition (start);
    return found;
}
} // namespace pelimor
