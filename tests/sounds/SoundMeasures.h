#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// Offline measures of rendered sounds: spectra, spectral peaks and onsets.
namespace pelimor::test
{
// Magnitude spectrum (bins 0..size/2) of the mid signal from `start`, Hann-windowed; size is a
// power of two.
inline std::vector<double> magnitudeSpectrum (const juce::AudioBuffer<float>& buffer, int start, int size)
{
    std::vector<std::complex<double>> data ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        const int index = start + i;
        double mid = 0.0;
        if (index < buffer.getNumSamples())
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                mid += buffer.getSample (c, index);
        const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size);
        data[(size_t) i] = mid * window;
    }

    for (size_t i = 1, j = 0; i < data.size(); ++i)
    {
        size_t bit = data.size() >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
    for (size_t length = 2; length <= data.size(); length <<= 1)
    {
        const double angle = -juce::MathConstants<double>::twoPi / (double) length;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < data.size(); i += length)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = data[i + k];
                const auto v = data[i + k + length / 2] * w;
                data[i + k] = u + v;
                data[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }

    std::vector<double> magnitudes ((size_t) size / 2 + 1);
    for (size_t i = 0; i < magnitudes.size(); ++i)
        magnitudes[i] = std::abs (data[i]);
    return magnitudes;
}

struct SpectralPeak
{
    double hz;
    double magnitude;
};

// Local maxima between two frequencies, strongest first, each refined by parabolic interpolation.
inline std::vector<SpectralPeak> spectralPeaks (const std::vector<double>& magnitudes, double sampleRate,
                                                double lowHz, double highHz)
{
    const double binHz = sampleRate / (2.0 * (double) (magnitudes.size() - 1));
    std::vector<SpectralPeak> peaks;
    const auto first = (size_t) std::max (1.0, std::floor (lowHz / binHz));
    const auto last = std::min (magnitudes.size() - 2, (size_t) std::ceil (highHz / binHz));
    for (size_t i = first; i <= last; ++i)
    {
        const double a = magnitudes[i - 1], b = magnitudes[i], c = magnitudes[i + 1];
        if (b > a && b >= c)
        {
            const double denominator = a - 2.0 * b + c;
            const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
            peaks.push_back ({ ((double) i + offset) * binHz, b });
        }
    }
    std::sort (peaks.begin(), peaks.end(), [] (auto& x, auto& y) { return x.magnitude > y.magnitude; });
    return peaks;
}

// The frequency of the peak nearest to `hz` among the `count` strongest (0 when there is none).
inline double nearestPeak (const std::vector<SpectralPeak>& peaks, double hz, size_t count)
{
    double nearest = 0.0;
    for (size_t p = 0; p < count && p < peaks.size(); ++p)
        if (std::abs (peaks[p].hz - hz) < std::abs (nearest - hz))
            nearest = peaks[p].hz;
    return nearest;
}

// The strongest magnitude within `cents` of a frequency.
inline double strongestNear (const std::vector<double>& magnitudes, double sampleRate, double hz, double cents)
{
    const double binHz = sampleRate / (2.0 * (double) (magnitudes.size() - 1));
    const double ratio = std::pow (2.0, cents / 1200.0);
    const auto first = (size_t) std::floor (hz / ratio / binHz);
    const auto last = std::min (magnitudes.size() - 1, (size_t) std::ceil (hz * ratio / binHz));
    double best = 0.0;
    for (size_t i = first; i <= last; ++i)
        best = std::max (best, magnitudes[i]);
    return best;
}

inline double semitonesBetween (double hz, double referenceHz)
{
    return 12.0 * std::log2 (hz / referenceHz);
}

// Onsets of the mid signal's first difference (which favours attacks over sustained lows): frames
// of `frame` samples, an onset wherever a frame's energy exceeds `ratio` times the mean of the
// `history` frames before it and a floor relative to the loudest frame. Returns onset samples.
inline std::vector<int> energyOnsets (const juce::AudioBuffer<float>& buffer, int frame, int history, double ratio,
                                      double floorDb)
{
    const int frames = buffer.getNumSamples() / frame;
    std::vector<double> energy ((size_t) frames, 0.0);
    double previous = 0.0;
    for (int f = 0; f < frames; ++f)
    {
        for (int i = f * frame; i < (f + 1) * frame; ++i)
        {
            double mid = 0.0;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                mid += buffer.getSample (c, i);
            energy[(size_t) f] += (mid - previous) * (mid - previous);
            previous = mid;
        }
    }

    const double loudest = *std::max_element (energy.begin(), energy.end());
    const double floorEnergy = loudest * std::pow (10.0, floorDb / 10.0);
    std::vector<int> onsets;
    for (int f = 0; f < frames; ++f)
    {
        double before = 0.0;
        for (int h = 1; h <= history; ++h)
            before += f - h >= 0 ? energy[(size_t) (f - h)] : 0.0;
        before /= history;
        const bool rising = energy[(size_t) f] > ratio * before + 1e-12;
        const bool risingBefore = f > 0 && ! onsets.empty() && onsets.back() == (f - 1) * frame;
        if (rising && energy[(size_t) f] > floorEnergy && ! risingBefore)
            onsets.push_back (f * frame);
    }
    return onsets;
}
} // namespace pelimor::test
