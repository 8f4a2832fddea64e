/*
 * Starts from a stopped transport at the default tempo, then replaces tempo and position
 * separately, each only if the host's value passes its checks, so a rejected position does not
 * cost the tempo.
 */
#include "plugin/HostTransport.h"

#include <cmath>

namespace pelimor
{
namespace
{
constexpr double minHostBpm = 1.0;
constexpr double maxHostBpm = 1000.0;
constexpr double maxHostPpq = 1.0e9;
} // namespace

Transport readHostTransport (juce::AudioPlayHead* playHead, double defaultBpm)
{
    Transport transport { defaultBpm, false, 0.0 };
    if (playHead == nullptr)
        return transport;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return transport;

    // Zero has to fail here: jlimit would turn it into 1 bpm instead of the default.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm))
        transport.bpm = juce::jlimit (minHostBpm, maxHostBpm, *bpm);

    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && position->getIsPlaying())
    {
        if (std::isfinite (*ppq) && std::abs (*ppq) <= maxHostPpq)
        {
            transport.playing = true;
            transport.ppq = *ppq;
        }
    }
    return transport;
}
} // namespace pelimor
