/*
 * Renders four more sounds from sines, filtered noise and short hits. Where a pitch moves, a phase
 * is summed sample by sample in cycles, so the wave stays continuous. Drums places its hits
 * through three add functions that draw from the caller's generator, so the order of the calls
 * decides which noise each hit gets. Dusk stacks wind, birds, drone and chime in one buffer, one
 * layer after another.
 */
#include "sounds/BuiltInSounds.h"

#include "sounds/SynthToolkit.h"

#include <algorithm>
#include <cmath>

// Glass, Drums, Dusk and Breath, drawing from one generator per sound in a fixed order.
namespace pelimor
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// A sixteenth at 120 beats a minute.
juce::int64 stepSample (double step)
{
    // Steps may be fractional, so a hit can fall between sixteenths: 30.5 lands at 3.8125 s,
    // inside the 4 s of the drum pattern.
    return (juce::int64) std::floor (step * 0.125 * synthRate);
}
} // namespace

// Six notes, each a pair of voices detuned by 0.09 percent either way and panned apart, wider for
// the higher notes. Partials at 2.32 and 4.25 times the pitch, which aren't harmonics, give the
// glassy tone.
juce::AudioBuffer<float> makeGlass()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (10.0);
    const int length = buffer.getNumSamples();
    juce::Random random (66);

    constexpr double notes[] = { 60.0, 67.0, 72.0, 74.0, 79.0, 84.0 };
    constexpr double noteLevels[] = { 1.0, 0.8, 0.8, 0.3, 0.4, 0.2 };

    for (int i = 0; i < 6; ++i)
    {
        for (int c = -1; c <= 1; c += 2)
        {
            const double f = noteToHz (notes[i]) * (1.0 + 0.0009 * c);
            const PanGains pan (c * (0.2 + 0.1 * i));

            SmoothRandom swellDrift (random, 0.45);
            SmoothRandom shimmerDrift (random, 11.0);
            double p1 = random.nextDouble();
            double p2 = random.nextDouble();
            double p3 = random.nextDouble();

            const Svf::Coefficients breathCoefficients (std::min (2.0 * f, 19845.0), 18.0);
            Svf breath;

            // Phases in cycles, advanced before use and never wrapped.
            const double step1 = f / synthRate;
            const double step2 = 2.32 * f / synthRate;
            const double step3 = 4.25 * f / synthRate;

            for (int n = 0; n < length; ++n)
            {
                // Without the floor at zero, a drift below about -1.22 would make the level
                // negative and flip the sign of the wave.
                const double e = std::max (0.0, 0.55 + 0.45 * swellDrift.next());
                const double s = shimmerDrift.next();
                breath.process ((random.nextDouble() - 0.5) * e, breathCoefficients);
                p1 += step1;
                p2 += step2;
                p3 += step3;
                // e scales the overtones here and the whole sum again below, so they fade faster
                // than the fundamental: at e = 0.5 it is at a half and they are at a quarter.
                const double y = std::sin (twoPi * p1) + 0.16 * e * std::sin (twoPi * p2)
                               + 0.05 * e * std::sin (twoPi * p3) + 0.14 * breath.bandPass;
                panAdd (buffer, n, y * e * (1.0 + 0.12 * s) * noteLevels[i] * 0.12, pan);
            }
        }
    }

    return finishSound (std::move (buffer), 0.32);
}

// A sine falls from 196 Hz towards 46 Hz, reaching about 68 Hz after 50 ms. Each call draws
// kickSamples values, one per sample, even once the click has faded.
void addKick (juce::AudioBuffer<float>& buffer, juce::Random& random, juce::int64 startSample, double level)
{
    const PanGains pan (0.0);
    double phase = 0.0;
    for (int k = 0; k < kickSamples; ++k)
    {
        const double t = k / synthRate;
        const double w = random.nextDouble();
        const double frequency = 46.0 + 150.0 * std::exp (-38.0 * t);
        // The frequency moves, so its steps are summed; the sine of frequency times t would sweep
        // through the wrong pitches.
        phase += frequency / synthRate;
        // The decay is applied after tanh, so the rounding of the wave stays the same while the
        // kick fades. The peak is about 0.92.
        const double body = std::tanh (1.6 * std::sin (twoPi * phase)) * std::exp (-11.0 * t);
        const double click = std::exp (-600.0 * t) * (w - 0.5) * 0.4;
        panAdd (buffer, startSample + k, (body + click) * level, pan);
    }
}

// Two tones of fixed pitch lie under noise whose lows are taken out by subtracting its own
// low-pass. Both tones start from zero, so the noise makes the attack.
void addSnare (juce::AudioBuffer<float>& buffer, juce::Random& random, juce::int64 startSample, double level)
{
    const PanGains pan (0.05);
    const Svf::Coefficients noiseCoefficients (1500.0, 0.8);
    Svf noise;
    for (int k = 0; k < snareSamples; ++k)
    {
        const double t = k / synthRate;
        const double w = 2.0 * random.nextDouble() - 1.0;
        noise.process (w, noiseCoefficients);
        const double tone = 0.5 * (0.6 * std::sin (twoPi * 331.0 * t) * std::exp (-36.0 * t)
                                   + std::sin (twoPi * 186.0 * t) * std::exp (-28.0 * t));
        panAdd (buffer, startSample + k, (tone + 0.42 * std::exp (-17.0 * t) * (w - noise.lowPass)) * level, pan);
    }
}

// decayRate is per second: 42 fades to 1/e in about 24 ms, 11 in about 91 ms. Each call has its
// own filter, so one hit's ringing doesn't leak into the next.
void addHat (juce::AudioBuffer<float>& buffer, juce::Random& random, juce::int64 startSample, double level,
             double decayRate, double pan)
{
    const PanGains gains (pan);
    const Svf::Coefficients noiseCoefficients (7200.0, 0.9);
    Svf noise;
    for (int k = 0; k < hatSamples; ++k)
    {
        const double t = k / synthRate;
        const double w = 2.0 * random.nextDouble() - 1.0;
        noise.process (w, noiseCoefficients);
        panAdd (buffer, startSample + k,
                std::exp (-decayRate * t) * (w - noise.lowPass - noise.bandPass) * level * 0.3, gains);
    }
}

// Hits are added by instrument, not by time, and that order fixes the draws: moving a line changes
// the noise of the hits drawn after it.
juce::AudioBuffer<float> makeDrums()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (4.0);
    juce::Random random (77);

    for (double step : { 0.0, 7.0, 10.0, 16.0, 22.0, 26.0 })
        addKick (buffer, random, stepSample (step), 0.9);

    for (double step : { 4.0, 12.0, 20.0, 28.0 })
        addSnare (buffer, random, stepSample (step), 0.8);
    for (double step : { 15.0, 30.5 })
        addSnare (buffer, random, stepSample (step), 0.3);

    // The hats between the beats are the louder ones: steps 0, 4 and 8 get 0.5, while 2, 6 and 10
    // get 0.85.
    for (int step = 0; step <= 30; step += 2)
        addHat (buffer, random, stepSample (step), step % 4 == 0 ? 0.5 : 0.85, 42.0, -0.3);
    for (double step : { 3.0, 9.0, 19.0, 25.0, 31.0 })
        addHat (buffer, random, stepSample (step), 0.45, 70.0, 0.35);
    addHat (buffer, random, stepSample (14.0), 0.8, 11.0, -0.3);

    struct ToneHit
    {
        double step, frequency, level, pan;
    };
    constexpr ToneHit toneHits[] = { { 5.0, 523.0, 0.7, 0.5 },   { 11.0, 523.0, 0.7, 0.5 },
                                     { 18.0, 523.0, 0.7, 0.5 },  { 27.0, 523.0, 0.7, 0.5 },
                                     { 6.0, 784.0, 0.55, -0.5 }, { 13.0, 784.0, 0.55, -0.5 },
                                     { 23.0, 784.0, 0.55, -0.5 }, { 29.0, 784.0, 0.55, -0.5 } };
    // addPartial is given seconds, not a sample index, so step 5 becomes 0.625 s. These hits use
    // fixed phases and draw nothing from the generator.
    for (const auto& hit : toneHits)
    {
        const double start = hit.step * 0.125;
        addPartial (buffer, start, hit.frequency, 0.45 * hit.level, 0.16, 0.0008, hit.pan, 0.4);
        addPartial (buffer, start, 2.43 * hit.frequency, 0.2 * hit.level, 0.07, 0.0005, hit.pan, 0.1);
    }

    return finishSound (std::move (buffer), 0.1);
}

// The wind, birds and drone draw from the generator in turn. The chime takes nothing from it, so
// it can be changed without altering the other layers.
juce::AudioBuffer<float> makeDusk()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (12.0);
    const int length = buffer.getNumSamples();
    juce::Random random (88);

    // Wind: two noise layers, left then right.
    for (int side = -1; side <= 1; side += 2)
    {
        const PanGains pan (0.8 * side);
        SmoothRandom swellDrift (random, 0.5);
        SmoothRandom colourDrift (random, 0.8);
        Svf low, high;
        for (int n = 0; n < length; ++n)
        {
            const double w = 2.0 * random.nextDouble() - 1.0;
            // o moves the low filter and both levels: as it rises from 0.5 to 1, the low layer's
            // gain goes from 0.12 to 0.2, while the hiss goes from 0.0075 to 0.03.
            const double o = 0.5 + 0.5 * swellDrift.next();
            low.process (w, 380.0 + 520.0 * o + 120.0 * colourDrift.next(), 1.6);
            // The colour drift moves on a second time here, so it runs at twice its nominal rate.
            high.process (w, 3600.0 + 1200.0 * colourDrift.next(), 0.8);
            panAdd (buffer, n, 0.16 * (o + 0.25) * low.bandPass + 0.03 * (o * o) * high.bandPass, pan);
        }
    }

    // Chirps: five birds, each repeating groups of three short chirps.
    constexpr int chirpSamples = 1323;
    for (int bird = 0; bird < 5; ++bird)
    {
        const PanGains pan (0.4 * bird - 0.8);
        const double tone = 3700.0 + 320.0 * bird + 120.0 * random.nextDouble();
        const double amplitude = 0.02 + 0.018 * random.nextDouble();
        double time = random.nextDouble();

        // Every chirp of a bird is the same.
        double chirp[chirpSamples];
        for (int k = 0; k < chirpSamples; ++k)
            chirp[k] = std::sin (twoPi * tone * k / synthRate) * std::sin (pi * k / chirpSamples) * amplitude;

        // How many groups fit depends on the gaps drawn, so changing the limit or the gaps also
        // shifts the draws of the later birds and the drone.
        while (time < 11.5)
        {
            for (double offset : { 0.0, 0.045, 0.09 })
            {
                const auto first = (juce::int64) std::floor ((time + offset) * synthRate);
                for (int k = 0; k < chirpSamples; ++k)
                    panAdd (buffer, first + k, chirp[k], pan);
            }
            time += 0.25 * random.nextDouble() + 0.55 + 0.1 * bird;
        }
    }

    // Drone: six sine voices with a little odd-harmonic colour.
    constexpr double droneNotes[] = { 36.0, 43.0, 48.0, 55.0, 60.0, 62.0 };
    for (int j = 0; j < 6; ++j)
    {
        const double level = 1.0 / (1.0 + 0.25 * j);
        const PanGains pan (((j % 3) - 1) * 0.5);
        SmoothRandom levelDrift (random, 0.25);
        double phase = random.nextDouble();

        for (int n = 0; n < length; ++n)
        {
            const double t = n / synthRate;
            const double pitch = droneNotes[j] + 0.03 * std::sin (1.3 * t + j);
            phase += noteToHz (pitch) / synthRate;
            const double v = std::sin (twoPi * phase);
            const double d = levelDrift.next();
            // The cube of a sine is three quarters of that sine less a quarter of its third
            // harmonic, so the voice gains about 19 percent and a third harmonic at 0.0625.
            panAdd (buffer, n, (0.5 + 0.5 * d) * (v + 0.25 * (v * v * v)) * 0.1 * level, pan);
        }
    }

    // Chime: note 72 with slightly stretched partials.
    const double chimeHz = 440.0 * std::pow (2.0, 0.25);
    // The fifth partial lies at 5 times 1.064, or 5.32, times the pitch, at a fifth of the first
    // one's level.
    for (int p = 1; p <= 5; ++p)
        addPartial (buffer, 6.2, chimeHz * p * (1.0 + 0.004 * ((p - 1) * (p - 1))), 0.05 / p, 4.0, 0.004, 0.4, 0.0);

    return finishSound (std::move (buffer), 0.35);
}

// One voice holds note 60 as four sine harmonics. One noise value per sample feeds three
// resonances tuned to the note and a broader band of air.
juce::AudioBuffer<float> makeBreath()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (8.0);
    const int length = buffer.getNumSamples();
    juce::Random random (99);

    SmoothRandom pitchDrift (random, 1.4);
    SmoothRandom breathDrift (random, 0.7);
    double phase = 0.0;
    Svf resonances[3];
    Svf air;
    const Svf::Coefficients airCoefficients (2800.0, 0.9);

    for (int n = 0; n < length; ++n)
    {
        const double t = n / synthRate;
        // The vibrato grows in over the first 1.67 s.
        const double pitch = 60.0 + 0.05 * pitchDrift.next() + 0.14 * std::sin (twoPi * 4.8 * t) * std::min (0.6 * t, 1.0);
        const double f = noteToHz (pitch);
        phase += f / synthRate;
        const double w = 2.0 * random.nextDouble() - 1.0;
        const double b = 0.75 + 0.25 * breathDrift.next();

        // One phase drives the first, second, third and fifth harmonics, so they stay locked
        // through the vibrato. b acts here and again on the sum, so the second and third swell
        // more than the fundamental.
        double y = 0.5 * std::sin (twoPi * phase) + 0.2 * b * std::sin (4.0 * pi * phase)
                 + 0.07 * b * std::sin (6.0 * pi * phase) + 0.03 * std::sin (10.0 * pi * phase);
        for (int m = 1; m <= 3; ++m)
        {
            auto& resonance = resonances[m - 1];
            resonance.process (w, std::min (m * f, 19845.0), 14.0);
            y += 0.09 * resonance.bandPass;
        }

        air.process (w, airCoefficients);
        // A 0.1 s fade-in and a slow sway across the middle.
        panAdd (buffer, n, (y + 0.09 * air.bandPass) * b * std::min (8.0 * t + 0.2, 1.0), 0.25 * std::sin (0.9 * t));
    }

    return finishSound (std::move (buffer), 0.3);
}
} // namespace pelimor
