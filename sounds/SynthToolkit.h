#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace pelimor
{
// Building blocks of the built-in sound generators. Everything runs in double precision at a
// fixed rate; results depend only on the arguments and the caller's random source.
constexpr double synthRate = 44100.0;

double noteToHz (double midiNote);

// A cleared stereo buffer of floor(seconds * synthRate) samples.
juce::AudioBuffer<float> makeBuffer (double seconds);

// Constant-power pan gains for a pan of -1 (left) .. 1 (right).
struct PanGains
{
    explicit PanGains (double pan);

    double left;
    double right;
};

// Adds v at one sample; an index outside the buffer writes nothing.
void panAdd (juce::AudioBuffer<float>& buffer, juce::int64 index, double v, double pan);
void panAdd (juce::AudioBuffer<float>& buffer, juce::int64 index, double v, const PanGains& gains);

// A random drift through signed targets, eased between them with a smoothstep.
class SmoothRandom
{
public:
    SmoothRandom (juce::Random& random, double rateHz);

    double next();

private:
    juce::Random& random;
    double step;
    double phase = 0.0;
    double previous = 0.0;
    double target;
};

// Zero-delay-feedback state-variable filter; both outputs are kept after each sample.
class Svf
{
public:
    struct Coefficients
    {
        Coefficients (double cutoffHz, double q);

        double g;
        double k;
        double a;
    };

    void process (double x, double cutoffHz, double q);
    void process (double x, const Coefficients& c);

    double lowPass = 0.0;
    double bandPass = 0.0;

private:
    double s1 = 0.0;
    double s2 = 0.0;
};

// One sample of a polyBLEP sawtooth; advances phase (0..1).
double blepSaw (double& phase, double frequencyHz);

// Adds an exponentially decaying sine: -60 dB after `decay` seconds, running for 1.2 times that
// or to the buffer's end. An attack of 0 starts at full level.
void addPartial (juce::AudioBuffer<float>& buffer, double startSeconds, double frequencyHz, double amplitude,
                 double decaySeconds, double attackSeconds, double pan, double phase);

// Reverb (skipped for amount 0), 176-sample fades at both ends, then a peak of 0.8.
juce::AudioBuffer<float> finishSound (juce::AudioBuffer<float> buffer, double reverbAmount);
} // namespace pelimor
