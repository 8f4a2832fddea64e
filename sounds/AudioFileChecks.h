#pragma once

#include <juce_core/juce_core.h>

namespace pelimor
{
// True for a regular file (not a folder, FIFO or device), so that opening it never blocks.
bool isRegularFile (const juce::File& file);

// Walks an AIFF or AIFF-C stream's chunks the way the framework's reader does and tells whether
// that walk meets both the format (COMM) and the sound data (SSND) chunk: the framework's reader
// reads from an unset position when it meets no sound data. The walk fails too where the reader
// would go wrong in a chunk it reads: an instrument (INST) chunk claiming more than a megabyte past
// the end of the stream (the reader allocates all it claims, and writes through null where that
// fails), or a category (cate) chunk ending inside a tag (the reader reads past its copy). The
// stream is left where it was.
bool aiffWalkFindsSoundData (juce::InputStream& in);

// Walks a WAV (RIFF or RF64) stream's chunks the way the framework's reader does and tells whether
// each chunk that reader allocates by its claimed length (bext, smpl, inst, cue) is backed by the
// stream, or claims no more than a megabyte: it writes through null where that allocation fails.
// The stream is left where it was.
bool wavChunksFit (juce::InputStream& in);
} // namespace pelimor
