/*
 * Takes file names apart as raw bytes and turns them into text that can be shown. Both the
 * validity check and the repair walk the bytes with sequenceAt: isValidUtf8 stops at the first 0
 * it returns, while readable replaces that one byte and goes on. The public name functions cut at
 * the last slash first, so a dot in a folder name can't pass for an extension.
 */
#include "sounds/FileNames.h"

#include <string>

namespace pelimor
{
namespace
{
std::string nameBytes (const juce::File& file)
{
    const std::string path (file.getFullPathName().toRawUTF8());
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// Length of the valid UTF-8 sequence that starts at `at`, or 0.
size_t sequenceAt (const std::string& bytes, size_t at)
{
    const auto lead = (unsigned char) bytes[at];
    // Bytes 0x80 to 0xc1 and those above 0xf4 can't start a sequence, so they give 0.
    const size_t length = lead < 0x80 ? 1 : (lead >= 0xc2 && lead <= 0xdf) ? 2 : (lead >= 0xe0 && lead <= 0xef) ? 3
                                          : (lead >= 0xf0 && lead <= 0xf4) ? 4 : 0;
    if (length == 0 || at + length > bytes.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if (((unsigned char) bytes[at + i] & 0xc0) != 0x80)
            return 0;
    return length;
}

juce::String readable (const std::string& bytes)
{
    juce::String text;
    for (size_t at = 0; at < bytes.size();)
    {
        const auto length = sequenceAt (bytes, at);
        if (length == 0)
        {
            // Latin-1 codes equal the first 256 Unicode ones, so a stray byte 0xe9 becomes U+00E9.
            text += juce::String::charToString ((juce::juce_wchar) (unsigned char) bytes[at]);
            ++at;
            continue;
        }
        text += juce::String::fromUTF8 (bytes.data() + at, (int) length);
        at += length;
    }
    return text;
}
} // namespace

bool isValidUtf8 (const juce::String& text)
{
    const std::string bytes (text.toRawUTF8());
    for (size_t at = 0; at < bytes.size();)
    {
        const auto length = sequenceAt (bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

juce::String extensionOf (const juce::File& file)
{
    const auto name = nameBytes (file);
    const auto dot = name.find_last_of ('.');
    return dot == std::string::npos ? juce::String() : readable (name.substr (dot));
}

juce::String readableText (const juce::String& text)
{
    return isValidUtf8 (text) ? text : readable (text.toRawUTF8());
}

juce::String readableFileName (const juce::File& file)
{
    return readable (nameBytes (file));
}

juce::String readableName (const juce::File& file)
{
    const auto name = readableFileName (file);
    const int dot = name.lastIndexOfChar ('.');
    // A leading dot doesn't count: ".wav" stays whole, while "kick.v2.wav" gives "kick.v2".
    return dot > 0 ? name.substring (0, dot) : name;
}
} // namespace pelimor
