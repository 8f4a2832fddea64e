#pragma once

#include <juce_core/juce_core.h>

namespace pelimor
{
// True for a regular file (not a folder, FIFO or device), so that opening it never blocks.
bool isRegularFile (const juce::File& file);

// Walks an AIFF or AIFF-C stream's chunks the way the framework's reader does and tells whether
// that walk meets both the format (COMM) and the sound data (SSND) chunk: the framework's reader
// reads from an unset position when it meets no sound data. A walk that meets an instrument (INST)
// chunk running past the end of the stream fails too: the reader allocates all it claims, and
// writes through null where that allocation fails. The stream is left where it was.
bool aiffWalkFindsSoundData (juce::InputStream& in);
} // namespace pelimor
