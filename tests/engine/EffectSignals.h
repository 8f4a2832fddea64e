#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <vector>

// Signals and measurements shared by the effect tests.
namespace pelimor::test
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double hz, double sampleRate, int numSamples, float amplitude = 1.0f)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / sampleRate);
    return out;
}

inline std::vector<float> noise (int numSamples, juce::int64 seed, float amplitude = 0.5f)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples);
    for (auto& x : out)
        x = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return out;
}

inline std::vector<float> impulse (int numSamples, int at = 0, float height = 1.0f)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    out[(size_t) at] = height;
    return out;
}

// Amplitude of the sinusoid at hz in samples [start, start + length), by a least-squares fit of
// a sine and a cosine.
inline double amplitudeAt (const std::vector<float>& x, int start, int length, double hz, double sampleRate)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (int i = start; i < start + length; ++i)
    {
        const double w = 2.0 * pi * hz * i / sampleRate;
        const double s = std::sin (w), c = std::cos (w), v = x[(size_t) i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += v * s;
        xc += v * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::sqrt (a * a + b * b);
}

// Calls process (offset, count) over numSamples in chunks of chunkSize.
template <typename Process>
void inChunks (int numSamples, int chunkSize, Process&& process)
{
    for (int pos = 0; pos < numSamples; pos += chunkSize)
        process (pos, std::min (chunkSize, numSamples - pos));
}

inline bool allFinite (const std::vector<float>& x)
{
    for (auto v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

inline int firstNonZero (const std::vector<float>& x, int from = 0)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (x[(size_t) i] != 0.0f)
            return i;
    return -1;
}

inline int peakIndex (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

// From `from` on, every sample is below 1e-30 and none is subnormal: a decayed tail that costs
// nothing to process.
inline bool settledSilent (const std::vector<float>& x, int from)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) >= 1.0e-30f || std::fpclassify (x[(size_t) i]) == FP_SUBNORMAL)
            return false;
    return true;
}

// Response at hz of the one-pole y += (x - y) * c.
inline std::complex<double> onePoleLowPass (double c, double hz, double sampleRate)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    return c / (1.0 - (1.0 - c) * z1);
}

inline double onePoleCoefficientAt (double hz, double sampleRate)
{
    return 1.0 - std::exp (-2.0 * pi * hz / sampleRate);
}
} // namespace pelimor::test
