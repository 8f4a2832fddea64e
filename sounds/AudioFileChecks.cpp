#include "sounds/AudioFileChecks.h"

#include <sys/stat.h>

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
        else if (chunk != chunkName ("MARK") && chunk != chunkName ("COMT")
                 && chunk != chunkName ("basc") && chunk != chunkName ("cate"))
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
