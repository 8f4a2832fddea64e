/*
 * Renders sounds offline: makeBuffer supplies silence, addPartial mixes decaying sines into it,
 * and finishSound adds reverb, fades and the final level. finishSound belongs last, since anything
 * mixed in afterwards would escape the fades and could exceed the peak it sets.
 */
#include "sounds/SynthToolkit.h"

#include <algorithm>
#include <cmath>

namespace pelimor
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// About 4 ms at 44100 Hz.
constexpr int fadeSamples = 176;
} // namespace

juce::AudioBuffer<float> makeBuffer (double seconds)
{
    juce::AudioBuffer<float> buffer (2, (int) std::floor (seconds * synthRate));
    // A new AudioBuffer holds uninitialised memory, and panAdd adds to what is there.
    buffer.clear();
    return buffer;
}

void addPartial (juce::AudioBuffer<float>& buffer, double startSeconds, double frequencyHz, double amplitude,
                 double decaySeconds, double attackSeconds, double pan, double phase)
{
    if (frequencyHz > 15000.0)
        return;

    const double omega = twoPi * frequencyHz / synthRate;
    const auto s0 = (juce::int64) std::floor (startSeconds * synthRate);
    // Gain per sample, chosen so that decaySeconds * synthRate steps multiply to 0.001, which is
    // -60 dB. A decay of 1 s gives about 0.99984.
    const double r = std::pow (0.001, 1.0 / (decaySeconds * synthRate));
    // A start past the buffer's end makes this negative, and then neither loop runs.
    const auto count = (juce::int64) std::min (1.2 * decaySeconds * synthRate,
                                               (double) (buffer.getNumSamples() - s0));

    // Each sine comes from the two before it, sin(x) = 2 cos(omega) sin(x - omega) - sin(x - 2
    // omega), which saves a sine call per sample. Seeded this way, the first output is sin(phase).
    const double coefficient = 2.0 * std::cos (omega);
    double y1 = std::sin (phase - omega);
    double y2 = std::sin (phase - 2.0 * omega);
    double a = amplitude;
    const PanGains gains (pan);

    // A zero (or negative) attack would divide by zero: such partials start at full level.
    const double attackSamples = attackSeconds * synthRate;
    const auto rampEnd = attackSamples > 0.0 ? std::min (count, (juce::int64) std::ceil (attackSamples)) : 0;

    juce::int64 i = 0;
    for (; i < rampEnd; ++i)
    {
        const double y = coefficient * y1 - y2;
        y2 = y1;
        y1 = y;
        panAdd (buffer, s0 + i, std::min ((double) i / attackSamples, 1.0) * y * a, gains);
        a *= r;
    }

    // From here on the envelope is exactly 1.
    for (; i < count; ++i)
    {
        const double y = coefficient * y1 - y2;
        y2 = y1;
        y1 = y;
        panAdd (buffer, s0 + i, y * a, gains);
        a *= r;
    }
}

juce::AudioBuffer<float> finishSound (juce::AudioBuffer<float> buffer, double reverbAmount)
{
    const int n = buffer.getNumSamples();

    if (reverbAmount > 0.0 && buffer.getNumChannels() >= 2)
    {
        juce::Reverb reverb;
        reverb.setSampleRate (synthRate);
        juce::Reverb::Parameters parameters;
        parameters.roomSize = 0.62f;
        parameters.damping = 0.55f;
        parameters.wetLevel = (float) reverbAmount;
        parameters.dryLevel = (float) (1.0 - 0.4 * reverbAmount);
        parameters.width = 1.0f;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
    }

    // The fades follow the reverb because its tail may still ring at the cut. Clamping to n keeps
    // n - fade from going negative.
    const int fade = std::min (fadeSamples, n);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        buffer.applyGainRamp (c, 0, fade, 0.0f, 1.0f);
        buffer.applyGainRamp (c, n - fade, fade, 1.0f, 0.0f);
    }

    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, n));
    // The floor avoids dividing by zero, so a silent buffer stays silent; the gain is at most
    // 8000.
    buffer.applyGain (0.8f / std::max (peak, 0.0001f));
    return buffer;
}
} // namespace pelimor
