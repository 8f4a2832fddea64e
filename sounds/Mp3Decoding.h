#pragma once

#include "sounds/DecodedAudio.h"

namespace pelimor
{
// Decodes an MPEG audio stream (layers I to III, MPEG-1, 2 and 2.5) from its start with the
// system's libmpg123, gapless where the stream carries the encoder's delay and padding. A
// change of rate or channel count ends the sound. False when no frame can be found; otherwise
// `out` holds what decoded, marked damaged when decoding failed before the stream's end.
bool decodeMp3 (juce::InputStream& in, const DecodeLimits& limits, DecodedAudio& out);
} // namespace pelimor
