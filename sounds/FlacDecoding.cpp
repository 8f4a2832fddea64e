/*
 * Decodes a FLAC stream by letting libFLAC call back into a FlacSession on the stack. The metadata
 * callback starts the output from the stream header, writeFrame appends each frame, and both
 * report through the session's flags, which decodeFlac checks between steps. Reaching the limits
 * ends the sound normally; a failure or a shortfall marks what was kept as damaged.
 */
#include "sounds/FlacDecoding.h"

#include <FLAC/stream_decoder.h>

namespace pelimor
{
namespace
{
struct FlacSession
{
    juce::InputStream& in;
    const DecodeLimits& limits;
    DecodedAudio& out;
    bool started = false;
    bool failed = false; // a header out of range, a frame that changes format, or a decoding error
    bool full = false;
    unsigned int channels = 0;
    unsigned int bits = 0;
    unsigned int rate = 0;
    FLAC__uint64 announced = 0; // 0: unknown
};

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto& session = *static_cast<FlacSession*> (data);
    // The cap of 1 MiB keeps the size within the int that read takes.
    const auto got = session.in.read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));
    *bytes = (size_t) juce::jmax (0, got);
    // A failed read counts as the end of the stream; the comparison with the announced length then
    // shows that something is missing.
    return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
{
    auto& session = *static_cast<FlacSession*> (data);
    // Only the first STREAMINFO block starts the output; a later one can't change the format
    // halfway.
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO || session.started)
        return;

    const auto& info = block->data.stream_info;
    session.channels = info.channels;
    session.bits = info.bits_per_sample;
    session.rate = info.sample_rate;
    session.announced = info.total_samples;
    session.started = session.bits >= 4 && session.bits <= 32
                      && session.out.start ((int) session.channels, (double) session.rate, session.limits);
    session.failed = ! session.started;
}

FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* data)
{
    auto& session = *static_cast<FlacSession*> (data);
    const auto& header = frame->header;
    // The output was started for one channel count, depth and rate, so a frame that differs in one
    // of them can't be appended.
    if (! session.started || session.failed || header.channels != session.channels
        || header.bits_per_sample != session.bits || header.sample_rate != session.rate)
    {
        session.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    static_assert (sizeof (FLAC__int32) == sizeof (int), "FLAC samples are read as ints");
    if (! session.out.append (reinterpret_cast<const int* const*> (buffer), (int) header.blocksize, (int) session.bits))
    {
        // Set apart from failed, so that a sound cut at the limits isn't marked damaged.
        session.full = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// A lost sync, a bad header or a CRC mismatch: what decoded before it is kept, nothing after.
void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<FlacSession*> (data)->failed = true;
}
} // namespace

bool decodeFlac (juce::InputStream& in, const DecodeLimits& limits, DecodedAudio& out)
{
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return false;

    FlacSession session { in, limits, out };
    bool decoded = false;
    if (FLAC__stream_decoder_init_stream (decoder, readBytes, nullptr, nullptr, nullptr, nullptr, writeFrame, metadata,
                                          error, &session)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        // A failed frame makes the decoder resynchronise and go on; stop at the first instead.
        while (! session.failed && ! session.full)
        {
            // Each call handles one metadata block or one frame, so the flags are looked at before
            // the next one is decoded.
            if (! FLAC__stream_decoder_process_single (decoder))
                break;
            const auto state = FLAC__stream_decoder_get_state (decoder);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                break;
        }
        // True even if no frame followed the header; the caller has to look at what `out` holds.
        decoded = session.started;
    }
    FLAC__stream_decoder_delete (decoder);

    if (decoded && ! session.full)
    {
        // With 48000 frames announced and 30000 decoded the sound is damaged; an announced 0 means
        // unknown and proves nothing.
        const bool shortOfHeader = session.announced > 0 && (FLAC__uint64) out.getNumFrames() < session.announced;
        if (session.failed || shortOfHeader)
            out.markDamaged();
    }
    return decoded;
}
} // namespace pelimor
