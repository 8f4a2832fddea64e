/*
 * Connects a JUCE stream to vorbisfile through C-style callbacks and collects the decoded floats.
 * decodeVorbis takes the format from the first link, adds up the lengths announced by matching
 * links, rewinds, and reads until the end, a changed link, damage or a full output. After a
 * successful open each way out passes through ov_clear.
 */
#include "sounds/VorbisDecoding.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace pelimor
{
namespace
{
size_t readBytes (void* buffer, size_t size, size_t count, void* source)
{
    if (size == 0)
        return 0;
    // The 1 MiB cap keeps the size within int; a short read is allowed here.
    const auto wanted = (int) juce::jmin (size * count, (size_t) 1 << 20);
    // A failed read counts as 0 items, which vorbisfile takes as the end.
    return (size_t) juce::jmax (0, static_cast<juce::InputStream*> (source)->read (buffer, wanted)) / size;
}

int seekTo (void* source, ogg_int64_t offset, int whence)
{
    auto& in = *static_cast<juce::InputStream*> (source);
    if (whence == SEEK_CUR)
        offset += in.getPosition();
    else if (whence == SEEK_END)
        offset += in.getTotalLength();
    return offset >= 0 && in.setPosition (offset) ? 0 : -1;
}

long tellPosition (void* source)
{
    return (long) static_cast<juce::InputStream*> (source)->getPosition();
}
} // namespace

bool decodeVorbis (juce::InputStream& in, const DecodeLimits& limits, DecodedAudio& out)
{
    OggVorbis_File file {};
    // With no close callback, ov_clear leaves the stream to the caller.
    const ov_callbacks callbacks { readBytes, seekTo, nullptr, tellPosition };
    if (ov_open_callbacks (&in, &file, nullptr, 0, callbacks) != 0)
        return false;

    const auto* first = ov_info (&file, 0);
    if (first == nullptr || ! out.start (first->channels, (double) first->rate, limits))
    {
        ov_clear (&file);
        return false;
    }
    // Copied because vorbisfile reuses its one info for the next link when the stream cannot seek.
    const int channels = first->channels;
    const long rate = first->rate;

    // What the links that match the first announce, to tell a stream that broke off early.
    juce::int64 announced = 0;
    bool known = ov_seekable (&file) != 0;
    for (int link = 0; known && link < ov_streams (&file); ++link)
    {
        const auto* info = ov_info (&file, link);
        // Stops where the read loop will stop, so links that are not read are not missed as lost
        // audio.
        if (info == nullptr || info->channels != channels || info->rate != rate)
            break;
        const auto total = ov_pcm_total (&file, link);
        known = total >= 0;
        announced += total;
    }

    // Opening a seekable chain can leave the decoder at a later link.
    if (ov_seekable (&file) != 0 && ov_pcm_seek (&file, 0) != 0)
    {
        ov_clear (&file);
        return false;
    }

    for (;;)
    {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float (&file, &pcm, 4096, &link);
        if (got == 0)
            break;
        if (got < 0)
        {
            out.markDamaged();
            break;
        }
        // Checked before append, as pcm has one pointer per channel of the current link, not of
        // the first.
        const auto* info = ov_info (&file, -1);
        if (info == nullptr || info->channels != channels || info->rate != rate)
            break;
        if (! out.append (pcm, (int) got))
            break;
    }

    // A full output is short by choice. Otherwise 60000 frames out of 100000 announced means the
    // stream broke off.
    if (! out.isFull() && ! out.isDamaged() && known && out.getNumFrames() < announced)
        out.markDamaged();
    ov_clear (&file);
    return true;
}
} // namespace pelimor
