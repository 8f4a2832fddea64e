/*
 * Places slice starts at the strongest onsets of a sound. detectHits turns level 0 into frame
 * energies, then into rises in dB, and ranks the frames by rise; fillTable picks from that ranking
 * once per table size. The sound's gain must be set beforehand, because energies are measured
 * after it.
 */
#include "sounds/OnsetSlicing.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pelimor
{
namespace
{
constexpr int frameLength = 256;
constexpr int onsetLead = 64;      // an onset is placed a quarter frame before its frame
constexpr float minimumRise = 3.0f; // dB

void fillTable (std::vector<float>& table, size_t count, const std::vector<int>& order,
                const std::vector<float>& flux, int numSamples)
{
    // The start of the sound is the first slice in each table, whatever the onsets are.
    table.assign (1, 0.0f);
    // A third of an even slice: with 4 entries, starts stay at least 1/12 of the sound apart.
    const float spacing = 1.0f / (3.0f * (float) count);

    for (const int k : order)
    {
        // The order runs from the largest rise down, so the first weak frame ends the search.
        if (table.size() >= count || flux[(size_t) k] < minimumRise)
            break;
        // Frame 10 of a 48000-sample sound gives (2560 - 64) / 48000 = 0.052.
        const float position = (float) juce::jmax (0, frameLength * k - onsetLead) / (float) numSamples;
        const bool crowded = std::any_of (table.begin(), table.end(),
                                          [&] (float e) { return std::abs (e - position) < spacing; });
        if (! crowded && position < 1.0f - spacing)
            table.push_back (position);
    }
    std::sort (table.begin(), table.end());

    // Halve the largest gap (the earliest of equals) until the table is full.
    while (table.size() < count)
    {
        // For 4 entries, {0, 0.6} first gains 0.3, then 0.8 in the gap up to the end at 1.
        float widest = 0.0f;
        size_t at = table.size();
        for (size_t i = 0; i < table.size(); ++i)
        {
            const float gap = (i + 1 < table.size() ? table[i + 1] : 1.0f) - table[i];
            if (gap > widest)
            {
                widest = gap;
                at = i;
            }
        }
        if (at == table.size())
            break;
        table.insert (table.begin() + (std::ptrdiff_t) at + 1, table[at] + widest / 2.0f);
    }
}
} // namespace

void detectHits (SampleData& sound)
{
    const auto& audio = sound.levels[0];
    const int n = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    const int frames = n / frameLength;
    const bool silent = audio.hasBeenCleared();
    const double gainSquared = (double) sound.gain * (double) sound.gain;

    // Frame energy in dB after pre-emphasis; the frame's first sample only feeds the filter.
    std::vector<float> energy ((size_t) frames);
    for (int k = 0; k < frames; ++k)
    {
        double sum = 0.0;
        for (int c = 0; c < channels && ! silent; ++c)
        {
            const float* x = audio.getReadPointer (c) + (size_t) k * frameLength;
            for (int j = 1; j < frameLength; ++j)
            {
                const double y = (double) x[j] - 0.7 * (double) x[j - 1];
                sum += y * y;
            }
        }
        // The added 1e-7 keeps silence at a finite -70 dB.
        energy[(size_t) k] = (float) (10.0 * std::log10 (gainSquared * sum / frameLength + 1e-7));
    }

    // Rise over the loudest of the four frames before.
    std::vector<float> flux ((size_t) frames, 0.0f);
    for (int k = 1; k < frames; ++k)
    {
        // Taking the loudest of several frames keeps a wavering tail from counting as an onset.
        // Frame 0 has nothing before it and keeps a rise of 0.
        float before = energy[(size_t) k - 1];
        for (int back = 2; back <= 4 && k - back >= 0; ++back)
            before = juce::jmax (before, energy[(size_t) (k - back)]);
        flux[(size_t) k] = juce::jmax (0.0f, energy[(size_t) k] - before);
    }

    std::vector<int> order ((size_t) frames);
    std::iota (order.begin(), order.end(), 0);
    // Stable, so equal rises keep their time order and the earlier frame is placed first.
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return flux[(size_t) a] > flux[(size_t) b]; });

    for (size_t t = 0; t < 3; ++t)
        fillTable (sound.hits[t], (size_t) 4 << t, order, flux, n);
}
} // namespace pelimor
