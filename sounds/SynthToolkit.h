#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace pelimor
{
// Building blocks of the built-in sound generators. Everything runs in double precision at a
// fixed rate; results depend only on the arguments and the caller's random source.
// The per-sample helpers are inline: the generators call them tens of millions of times.
constexpr double synthRate = 44100.0;

inline double noteToHz (double midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0);
}

// A cleared stereo buffer of floor(seconds * synthRate) samples.
juce::AudioBuffer<float> makeBuffer (double seconds);

// Constant-power pan gains for a pan of -1 (left) .. 1 (right).
struct PanGains
{
    explicit PanGains (double pan)
        : left (std::cos ((pan + 1.0) * juce::MathConstants<double>::pi / 4.0)),
          right (std::sin ((pan + 1.0) * juce::MathConstants<double>::pi / 4.0))
    {
    }

    double left;
    double right;
};

// Adds v at one sample; an index outside the buffer writes nothing.
inline void panAdd (juce::AudioBuffer<float>& buffer, juce::int64 index, double v, const PanGains& gains)
{
    if (index < 0 || index >= buffer.getNumSamples())
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    left[index] = (float) ((double) left[index] + gains.left * v);
    right[index] = (float) ((double) right[index] + gains.right * v);
}

inline void panAdd (juce::AudioBuffer<float>& buffer, juce::int64 index, double v, double pan)
{
    panAdd (buffer, index, v, PanGains (pan));
}

// A random drift through signed targets, eased between them with a smoothstep.
class SmoothRandom
{
public:
    SmoothRandom (juce::Random& source, double rateHz)
        : random (source), step (rateHz / synthRate), target (2.0 * source.nextDouble() - 1.0)
    {
    }

    double next()
    {
        phase += step;
        if (phase >= 1.0)
        {
            previous = target;
            phase -= 1.0;
            target = 2.0 * random.nextDouble() - 1.0;
        }
        return previous + (target - previous) * phase * phase * (3.0 - 2.0 * phase);
    }

private:
    juce::Random& random;
    double step;
    double phase = 0.0;
    double previous = 0.0;
    double target;
};

// Zero-delay-feedback state-variable filter; both outputs are kept after each sample. Cutoffs are
// held at 19845 Hz (0.45 of the rate), below the tangent's pole at Nyquist.
class Svf
{
public:
    struct Coefficients
    {
        Coefficients (double cutoffHz, double q)
            : g (std::tan (juce::MathConstants<double>::pi * std::min (cutoffHz, 19845.0) / synthRate)),
              k (1.0 / q),
              a (1.0 / (1.0 + g * (g + k)))
        {
        }

        double g;
        double k;
        double a;
    };

    void process (double x, const Coefficients& c)
    {
        bandPass = c.a * (s1 + c.g * (x - s2));
        lowPass = s2 + c.g * bandPass;
        s1 = 2.0 * bandPass - s1;
        s2 = 2.0 * lowPass - s2;
    }

    void process (double x, double cutoffHz, double q)
    {
        process (x, Coefficients (cutoffHz, q));
    }

    double lowPass = 0.0;
    double bandPass = 0.0;

private:
    double s1 = 0.0;
    double s2 = 0.0;
};

// One sample of a polyBLEP sawtooth; advances phase (0..1).
inline double blepSaw (double& phase, double frequencyHz)
{
    const double dt = frequencyHz / synthRate;
    phase += dt;
    phase -= std::floor (phase);
    double out = 2.0 * phase - 1.0;
    if (phase < dt)
    {
        const double u = phase / dt;
        out -= 2.0 * u - u * u - 1.0;
    }
    else if (phase > 1.0 - dt)
    {
        const double u = (phase - 1.0) / dt;
        out -= u * u + 2.0 * u + 1.0;
    }
    return out;
}

// Adds an exponentially decaying sine: -60 dB after `decay` seconds, running for 1.2 times that
// or to the buffer's end. An attack of 0 starts at full level.
void addPartial (juce::AudioBuffer<float>& buffer, double startSeconds, double frequencyHz, double amplitude,
                 double decaySeconds, double attackSeconds, double pan, double phase);

// Reverb (skipped for amount 0), 176-sample fades at both ends, then a peak of 0.8.
juce::AudioBuffer<float> finishSound (juce::AudioBuffer<float> buffer, double reverbAmount);
} // namespace pelimor
