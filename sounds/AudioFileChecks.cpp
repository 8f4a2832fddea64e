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
} // namespace pelimor
