#pragma once

#include "sounds/DecodedAudio.h"

namespace pelimor
{
// Decodes an Ogg Vorbis stream from its start with the system's vorbisfile. A chained stream is
// read while its links keep the first link's rate and channel count; the first link that
// changes either ends the sound. False when the stream is not Ogg Vorbis; otherwise `out` holds
// what decoded, marked damaged when the stream broke off early.
bool decodeVorbis (juce::InputStream& in, const DecodeLimits& limits, DecodedAudio& out);
} // namespace pelimor
