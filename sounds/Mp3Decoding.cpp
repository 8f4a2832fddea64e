/*
 * Decodes MPEG audio to float through libmpg123, which reads and seeks the juce stream through two
 * callbacks. decodeMp3 fixes rate and channel count from the first format found, then pulls
 * chunks, splits them into channels and appends them until the stream ends, the limits are reached
 * or decoding fails. Handle owns the decoder, so each return path closes it.
 */
#include "sounds/Mp3Decoding.h"

#include <mpg123.h>

#include <cstdio>
#include <mutex>

namespace pelimor
{
namespace
{
mpg123_ssize_t readBytes (void* source, void* buffer, size_t bytes)
{
    return static_cast<juce::InputStream*> (source)->read (buffer, (int) juce::jmin (bytes, (size_t) 1 << 20));
}

off_t seekTo (void* source, off_t offset, int whence)
{
    auto& in = *static_cast<juce::InputStream*> (source);
    // SEEK_SET uses the offset as it is. With SEEK_END, an offset of -128 in a 1000-byte stream
    // leads to 872.
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += in.getPosition();
    else if (whence == SEEK_END)
        target += in.getTotalLength();
    if (target < 0 || ! in.setPosition (target))
        return -1;
    return (off_t) in.getPosition();
}

struct Handle
{
    Handle()
    {
        static std::once_flag once;
        // The library is initialised once per process, even when several threads decode their
        // first file together.
        std::call_once (once, [] { mpg123_init(); });
        decoder = mpg123_new (nullptr, nullptr);
    }
    ~Handle()
    {
        if (decoder != nullptr)
        {
            mpg123_close (decoder);
            mpg123_delete (decoder);
        }
    }
    mpg123_handle* decoder = nullptr;
};

bool openFloat (mpg123_handle* decoder, juce::InputStream& in)
{
    if (mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK)
        return false;

    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates (&rates, &count);
    // Clearing the formats first leaves float as the only encoding allowed, at each rate the
    // library lists, in mono or stereo. That is why two planar channels are enough below.
    mpg123_format_none (decoder);
    for (size_t i = 0; i < count; ++i)
        mpg123_format (decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    return mpg123_replace_reader_handle (decoder, readBytes, seekTo, nullptr) == MPG123_OK
           && mpg123_open_handle (decoder, &in) == MPG123_OK;
}
} // namespace

bool decodeMp3 (juce::InputStream& in, const DecodeLimits& limits, DecodedAudio& out)
{
    Handle handle;
    auto* decoder = handle.decoder;
    if (decoder == nullptr || ! openFloat (decoder, in))
        return false;

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat (decoder, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
        || ! out.start (channels, (double) rate, limits))
        return false;

    constexpr int chunkFrames = 4096;
    float interleaved[chunkFrames * 2];
    float planar[2][chunkFrames];
    for (;;)
    {
        size_t bytes = 0;
        // The size asked for follows the channel count: 16384 bytes for mono and 32768 for stereo,
        // 4096 frames either way.
        const int status = mpg123_read (decoder, interleaved, sizeof (interleaved) / 2 * (size_t) channels, &bytes);
        const int frames = (int) (bytes / (sizeof (float) * (size_t) channels));
        // Samples are kept before the status is looked at, since a call that reports the end or an
        // error may still have delivered some.
        if (frames > 0)
        {
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    planar[c][i] = interleaved[i * channels + c];
            const float* const pointers[2] = { planar[0], planar[1] };
            if (! out.append (pointers, frames))
                break;
        }
        if (status == MPG123_DONE)
            break;
        // A stream stitched from different ones, or a damaged header, ends the sound.
        if (status == MPG123_NEW_FORMAT)
        {
            long newRate = 0;
            int newChannels = 0;
            if (mpg123_getformat (decoder, &newRate, &newChannels, &encoding) != MPG123_OK || newRate != rate
                || newChannels != channels || encoding != MPG123_ENC_FLOAT_32)
            {
                out.markDamaged();
                break;
            }
            // A new format report with the same figures is harmless, so decoding goes on.
            continue;
        }
        if (status != MPG123_OK)
        {
            out.markDamaged();
            break;
        }
    }
    return true;
}
} // namespace pelimor
