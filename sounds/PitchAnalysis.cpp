/*
 * Estimates a sound's root note and its gated loudness. detectPitch spreads short windows over the
 * sound, finds each one's period from the lag at which the signal best matches itself, and passes
 * the resulting notes, weighted by level, to voteOnPitch. The vote ignores octaves first and
 * settles the octave afterwards. detectPitch reads one of the reduced-rate levels, so these must
 * be built before it runs; measureLoudness needs level 0 and the gain.
 */
#include "sounds/PitchAnalysis.h"

#include <cmath>

namespace pelimor
{
namespace
{
// A lag must dip below the first figure to count as a period; its multiples may be slightly worse,
// up to the second.
constexpr float dipThreshold = 0.14f;
constexpr float multipleThreshold = 0.2f;
constexpr int maxFrames = 48;

// Normalised difference d'(tau) for tau = 0..maxLag+1 over a window of w samples from x.
void normalisedDifference (const float* x, int w, int maxLag, float* d) noexcept
{
    d[0] = 1.0f;
    float running = 0.0f;
    for (int tau = 1; tau <= maxLag + 1; ++tau)
    {
        const float* shifted = x + tau;
        float sum = 0.0f;
        for (int j = 0; j < w; ++j)
        {
            const float e = x[j] - shifted[j];
            sum += e * e;
        }
        // Each difference is divided by the mean of all differences up to its lag. Small lags,
        // where neighbouring samples are alike anyway, therefore stay near 1 instead of looking
        // like periods.
        running += sum;
        d[tau] = running > 0.0f ? (float) tau * sum / running : 1.0f;
    }
}

// Parabolic sub-sample offset of the dip at lag t (needs t-1 and t+1 in the table).
float dipOffset (const float* d, int t) noexcept
{
    // Values 0.3, 0.1, 0.2 give c = 0.3 and an offset of 0.05 / 0.3 = 0.17, towards the lower
    // right neighbour. A flat or upward bulge gives no offset.
    const float c = d[t - 1] - 2.0f * d[t] + d[t + 1];
    if (c > 1e-9f)
        return juce::jlimit (-0.5f, 0.5f, (d[t - 1] - d[t + 1]) * 0.5f / c);
    return 0.0f;
}

// The frame's period in samples, or 0 when no lag dips far enough.
float framePeriod (const float* d, int minLag, int maxLag) noexcept
{
    // The first lag under the threshold wins, not the deepest, since multiples of the true period
    // dip as well and would give a note octaves too low.
    int tau = minLag;
    while (tau <= maxLag && d[tau] >= dipThreshold)
        ++tau;
    if (tau > maxLag)
        return 0.0f;
    // The threshold is crossed on the slope, so walk on to the bottom of the dip.
    while (tau < maxLag && d[tau] > d[tau + 1])
        ++tau;

    float period = (float) tau + dipOffset (d, tau);

    // Multiples of the period sharpen it, as long as they still dip.
    for (int m = 2; (float) maxLag > (float) m * period + 2.0f; ++m)
    {
        // The rounded multiple may miss the dip, so up to three steps move it downhill. The check
        // against maxLag keeps d[i + 1] inside the table.
        int i = (int) std::nearbyint ((float) m * period); // halves to even
        for (int move = 0; move < 3; ++move)
        {
            if (i <= maxLag && d[i] > d[i + 1])
                ++i;
            else if (i > 1 && d[i] > d[i - 1])
                --i;
        }
        if (d[i] > multipleThreshold)
            break;
        // The table ends at maxLag + 1, whose right neighbour the offset would need.
        if (i > maxLag)
            break;
        // Dividing by m divides the lag's error too: a dip at 200.8 for m = 2 gives a period of
        // 100.4.
        period = ((float) i + dipOffset (d, i)) / (float) m;
    }
    return period;
}
} // namespace

// Takes away the nearest whole number of octaves: 14 becomes 2 and 7 becomes -5.
float foldSemitones (float semitones) noexcept
{
    return semitones - 12.0f * std::round (semitones / 12.0f);
}

PitchEstimate voteOnPitch (const std::vector<PitchCandidate>& candidates, float totalWeight)
{
    PitchEstimate result;
    // Notes agree when they lie within half a semitone once octaves are dropped, so 57.2 and 69
    // do.
    const auto agrees = [] (float a, float b) { return std::abs (foldSemitones (b - a)) < 0.5f; };

    float bestScore = 0.0f;
    int best = -1;
    for (size_t a = 0; a < candidates.size(); ++a)
    {
        float score = 0.0f;
        for (const auto& b : candidates)
            if (agrees (candidates[a].note, b.note))
                score += b.weight;
        // A later candidate must score strictly more, so the first of equals wins.
        if (best < 0 || score > bestScore)
        {
            bestScore = score;
            best = (int) a;
        }
    }

    // The winner needs 55% of the total weight. The negated comparisons also turn away NaN.
    if (best < 0 || ! (bestScore >= 0.55f * totalWeight) || ! (bestScore > 0.0f))
        return result;

    const float winner = candidates[(size_t) best].note;
    float classSum = 0.0f;
    float noteSum = 0.0f;
    for (const auto& b : candidates)
        if (agrees (winner, b.note))
        {
            classSum += foldSemitones (b.note - winner) * b.weight;
            noteSum += b.note * b.weight;
        }

    // Averaging folded distances keeps octave errors out of the pitch class; the plain mean only
    // picks the octave. Notes 69 (weight 2) and 57.2 (weight 1) give class 69.07 and mean 65.07,
    // so the root stays 69.07 and the offset to C is 2.93.
    const float pitchClass = winner + classSum / bestScore;
    const float mean = noteSum / bestScore;
    result.rootNote = pitchClass + 12.0f * std::round ((mean - pitchClass) / 12.0f);
    result.tuneOffset = -foldSemitones (pitchClass);
    return result;
}

void detectPitch (SampleData& sound)
{
    // The highest level whose rate stays above 20 kHz: up to about 40 kHz is analysed.
    int k = 0;
    // At 48 kHz level 1 is chosen, running at 24 kHz; at 96 kHz it is level 2, at the same rate.
    // Fewer samples make the lag search much cheaper.
    while (k < 3 && sound.sampleRate / (double) (2 << k) > 20000.0)
        ++k;

    const double rate = sound.sampleRate / (double) (1 << k);
    const auto& level = sound.levels[k];
    const juce::int64 n = level.getNumSamples();
    const int channels = level.getNumChannels();
    if (n <= 0 || channels <= 0 || ! (rate > 0.0))
        return;

    // At 24 kHz the lags run from 16 to 631 samples.
    const auto maxLag64 = (juce::int64) std::floor (rate / 38.0);            // 38 Hz
    const auto minLag64 = juce::jmax ((juce::int64) 2, (juce::int64) std::floor (rate / 1500.0)); // 1500 Hz
    // Leaving room for maxLag + 2 samples keeps the shifted window inside the sound, even at the
    // largest lag of the table.
    const auto window64 = juce::jmin (n - maxLag64 - 2, (juce::int64) std::floor (rate * 0.046));
    // With less than 15 ms left to compare, the sound keeps the values it came with.
    if (window64 < juce::jmax ((juce::int64) 1, (juce::int64) std::floor (rate * 0.015)))
        return;

    // From here every figure is below n, which fits an int.
    const int maxLag = (int) maxLag64;
    const int minLag = (int) minLag64;
    const int window = (int) window64;
    const int length = (int) n;

    const float* first = level.getReadPointer (0);
    // For a mono sound both pointers are the same channel, and the average leaves it unchanged.
    const float* last = level.getReadPointer (channels - 1);
    std::vector<float> mono ((size_t) length);
    double monoEnergy = 0.0;
    double firstEnergy = 0.0;
    for (int j = 0; j < length; ++j)
    {
        mono[(size_t) j] = (first[j] + last[j]) * 0.5f;
        monoEnergy += (double) mono[(size_t) j] * mono[(size_t) j];
        firstEnergy += (double) first[j] * first[j];
    }
    if (monoEnergy < 0.1 * firstEnergy) // the channels cancel
        std::copy (first, first + length, mono.begin());

    const juce::int64 span = n - window - maxLag - 1;
    // Windows overlap by about half until the cap is reached: a span of 24000 with a window of
    // 1104 gives 24000 / 552 + 1 = 44. Longer sounds get 48, spread further apart.
    const auto frameCount = (int) juce::jlimit ((juce::int64) 1, (juce::int64) maxFrames,
                                                span / juce::jmax (1, window / 2) + 1);

    juce::int64 frameStart[maxFrames] = {};
    float frameEnergy[maxFrames] = {};
    float loudest = 0.0f;
    for (int p = 0; p < frameCount; ++p)
    {
        // The last window starts exactly at span, where its largest shift ends on the final
        // sample.
        frameStart[p] = frameCount > 1 ? span * p / (frameCount - 1) : 0;
        const float* x = mono.data() + frameStart[p];
        float energy = 0.0f;
        for (int j = 0; j < window; ++j)
            energy += x[j] * x[j] / (float) window;
        frameEnergy[p] = energy;
        loudest = juce::jmax (loudest, energy);
    }

    // Frames more than 20 dB below the loudest are left out entirely, so they don't count against
    // the winner either.
    const float gate = 0.01f * loudest;
    std::vector<float> difference ((size_t) maxLag + 2);
    std::vector<PitchCandidate> candidates;
    float totalWeight = 0.0f;

    for (int p = 0; p < frameCount; ++p)
    {
        if (frameEnergy[p] < gate || frameEnergy[p] < 1e-9f)
            continue;
        const float weight = std::sqrt (frameEnergy[p]);
        totalWeight += weight;

        normalisedDifference (mono.data() + frameStart[p], window, maxLag, difference.data());
        const float period = framePeriod (difference.data(), minLag, maxLag);
        if (period > 0.0f)
        {
            const auto frequency = (float) (rate / (double) period);
            // 440 Hz is note 69, and 220 Hz gives 57.
            candidates.push_back ({ 12.0f * std::log2 (frequency / 440.0f) + 69.0f, weight });
        }
    }

    const auto estimate = voteOnPitch (candidates, totalWeight);
    sound.rootNote = estimate.rootNote;
    sound.tuneOffset = estimate.tuneOffset;
}

void measureLoudness (SampleData& sound)
{
    const auto& audio = sound.levels[0];
    const juce::int64 n = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    // Silence keeps this value, which is also what the 1e-9 floor below amounts to.
    sound.loudness = -90.0f;
    if (n <= 0 || channels <= 0)
        return;

    const auto blockLength = juce::jmax ((juce::int64) 32, (juce::int64) std::floor (sound.sampleRate * 0.05)); // 50 ms
    // Samples after the last full block are ignored: 5000 samples in blocks of 2400 make two
    // blocks. A sound shorter than one block is measured as a single short one.
    const auto blockCount = juce::jmax ((juce::int64) 1, n / blockLength);
    const bool silent = audio.hasBeenCleared();
    const double gain = sound.gain;

    std::vector<double> power ((size_t) blockCount);
    double loudest = 0.0;
    for (juce::int64 q = 0; q < blockCount; ++q)
    {
        const juce::int64 from = q * blockLength;
        const auto count = (int) juce::jmin (blockLength, n - from);
        double sum = 0.0;
        for (int c = 0; c < channels && ! silent; ++c)
        {
            const float* x = audio.getReadPointer (c) + from;
            double squares = 0.0;
            for (int j = 0; j < count; ++j)
                squares += (double) x[j] * x[j];
            const double rms = std::sqrt (squares / count);
            // The gain is applied here, so the loudness is that of the normalised sound.
            sum += (gain * rms) * (gain * rms);
        }
        power[(size_t) q] = sum / channels;
        loudest = juce::jmax (loudest, power[(size_t) q]);
    }

    // Quiet blocks are dropped so that pauses and long tails don't pull the figure down. Powers
    // 0.04, 0.04 and 0.00001 leave the first two, which gives -14 dB.
    double gated = 0.0;
    int passing = 0;
    for (const double p : power)
        if (p >= 0.001 * loudest && p > 0.0) // within 30 dB of the loudest block
        {
            gated += p;
            ++passing;
        }

    if (passing > 0)
        sound.loudness = (float) (10.0 * std::log10 (gated / passing + 1e-9));
}
} // namespace pelimor
