#pragma once

#include <juce_core/juce_core.h>

namespace pelimor
{
// File names as the file system gives them are bytes, which need not be valid UTF-8 (a disk
// written by a system in another encoding). The framework's strings keep such bytes but count
// their characters inconsistently, so names are taken apart here by their bytes.

bool isValidUtf8 (const juce::String& text);

// The file name's extension: from its last dot, or empty when it has none.
juce::String extensionOf (const juce::File& file);

// The text itself when it is valid UTF-8; otherwise its bytes that are not UTF-8 read as Latin-1.
juce::String readableText (const juce::String& text);

// The file name with its extension, readable: bytes that are not UTF-8 are read as Latin-1.
juce::String readableFileName (const juce::File& file);

// The readable file name up to its last dot, when that dot comes after its first character.
juce::String readableName (const juce::File& file);
} // namespace pelimor
