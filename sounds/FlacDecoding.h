#pragma once

#include "sounds/DecodedAudio.h"

namespace pelimor
{
// Decodes a FLAC stream from its start with the system's libFLAC. False when the stream has no
// usable header; otherwise `out` holds what decoded, marked damaged when the stream broke off
// or failed before the end its header announced.
bool decodeFlac (juce::InputStream& in, const DecodeLimits& limits, DecodedAudio& out);
} // namespace pelimor
