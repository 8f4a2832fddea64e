/*
 * Renders five instrument sounds into buffers by arithmetic alone. Each maker takes a buffer from
 * makeBuffer, seeds its own generator with a fixed number, adds its voices or notes one after
 * another through panAdd or addPartial, and hands the sum to finishSound. Nothing carries over
 * from one maker to another. Because one seed supplies all the randomness of a sound, adding,
 * dropping or moving a single draw changes the random values after it.
 */
#include "sounds/BuiltInSounds.h"

#include "sounds/SynthToolkit.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Choir, Felt, Bells, Strings and Harp. Every random value comes from the sound's one generator,
// in a fixed order: a voice's setup, then its samples in order, then the next voice.
namespace pelimor
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
} // namespace

// Twenty saw voices, five to each of four notes, run through one fixed low-pass for body and three
// moving band-passes that shape the vowel.
juce::AudioBuffer<float> makeChoir()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (9.0);
    const int length = buffer.getNumSamples();
    juce::Random random (11);

    constexpr double notes[] = { 48.0, 55.0, 60.0, 67.0 };
    constexpr double noteLevels[] = { 1.0, 0.75, 0.8, 0.4 };
    constexpr double vowels[4][3] = { { 740.0, 1180.0, 2650.0 },
                                      { 480.0, 860.0, 2550.0 },
                                      { 340.0, 720.0, 2400.0 },
                                      { 560.0, 1700.0, 2500.0 } };
    constexpr double formantGains[] = { 1.0, 0.55, 0.28 };
    constexpr double formantQs[] = { 5.0, 7.0, 9.0 };
    const Svf::Coefficients bodyCoefficients (1600.0, 0.6);

    for (int note = 0; note < 4; ++note)
    {
        for (int v = -2; v <= 2; ++v)
        {
            const PanGains pan (0.4 * v);
            double sawPhase = random.nextDouble();
            SmoothRandom pitchDrift (random, 1.7);
            SmoothRandom levelDrift (random, 0.6);
            const double vibratoRate = (4.6 + 1.1 * random.nextDouble()) * twoPi;
            const double vibratoPhase = 6.0 * random.nextDouble();
            const double voiceNote = notes[note] + (random.nextDouble() - 0.5) * 0.16;
            const double formantScale = 0.94 + 0.12 * random.nextDouble();

            Svf body;
            Svf formants[3];

            for (int i = 0; i < length; ++i)
            {
                const double t = i / synthRate;
                const double pitch = voiceNote + 0.07 * pitchDrift.next() + 0.11 * std::sin (vibratoRate * t + vibratoPhase);
                const double x = blepSaw (sawPhase, noteToHz (pitch)) + (random.nextDouble() - 0.5) * 0.22;

                body.process (x, bodyCoefficients);
                const double bodyOut = 0.22 * body.lowPass;

                const double u = t / 3.0;
                // Three glides of 3 s join the four vowels. At 4.5 s, u is 1.5, so s is 1, f is
                // 0.5 and the first formant is halfway from 480 to 340, at 410 Hz before scaling.
                // The cap at 2 keeps s + 1 inside the table.
                const int s = std::min ((int) std::floor (u), 2);
                const double f = u - s;
                double formantSum = 0.0;
                for (int k = 0; k < 3; ++k)
                {
                    const double frequency = (vowels[s][k] + (vowels[s + 1][k] - vowels[s][k]) * f) * formantScale;
                    formants[k].process (x, frequency, formantQs[k]);
                    formantSum += formantGains[k] * formants[k].bandPass;
                }

                const double y = bodyOut + 0.35 * formantSum;
                const double level = 0.75 + 0.25 * levelDrift.next();
                panAdd (buffer, i, level * noteLevels[note] * y * 0.1, pan);
            }
        }
    }

    return finishSound (std::move (buffer), 0.3);
}

// Eight notes, 1.2 s apart, each made of detuned pairs of partials and a short noise thump. A note
// draws its 28 phases before its thump noise, so changing either count alters the notes that
// follow.
juce::AudioBuffer<float> makeFelt()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (9.6);
    juce::Random random (22);

    constexpr double notes[] = { 60.0, 67.0, 62.0, 72.0, 69.0, 64.0, 74.0, 55.0 };
    const Svf::Coefficients thumpLowCoefficients (190.0, 1.2);
    const Svf::Coefficients thumpBandCoefficients (900.0, 1.5);
    constexpr int thumpSamples = 3969;

    for (int i = 0; i < 8; ++i)
    {
        const double start = 1.2 * i + 0.005;
        const double centre = (notes[i] - 65.0) / 40.0;
        const double f0 = noteToHz (notes[i]);

        for (int m = 1; m <= 14; ++m)
        {
            for (int c = -1; c <= 1; c += 2)
            {
                // The square root stretches the upper partials as a stiff string does: the tenth
                // lies at about 10.2 times f0 instead of 10. The last factor sets the pair 0.07
                // percent apart, so the two beat slowly.
                const double frequency = m * f0 * std::sqrt (1.0 + 0.0004 * (m * m)) * (1.0 + 0.00035 * c);
                double amplitude = std::exp (-0.62 * (m - 1)) * 0.2;
                // On a string struck a seventh of the way along, these harmonics are weak because
                // they have a node there.
                if (m == 7 || m == 14)
                    amplitude *= 0.3;
                const double decay = 3.4 / (1.0 + 0.45 * (m - 1));
                const double pan = centre + 0.2 * c;
                const double phase = 0.6 * random.nextDouble();
                addPartial (buffer, start, frequency, amplitude, decay, 0.006, pan, phase);
            }
        }

        const auto first = (juce::int64) std::floor (start * synthRate);
        const PanGains pan (0.5 * centre);
        Svf low, band;
        for (int j = 0; j < thumpSamples; ++j)
        {
            const double t = j / synthRate;
            const double w = 2.0 * random.nextDouble() - 1.0;
            low.process (w * std::exp (-70.0 * t), thumpLowCoefficients);
            band.process (w * std::exp (-160.0 * t), thumpBandCoefficients);
            panAdd (buffer, first + j, 0.35 * low.lowPass + 0.09 * band.bandPass, pan);
        }
    }

    return finishSound (std::move (buffer), 0.18);
}

// Eight notes, 1.25 s apart. The ratios that aren't whole numbers give the metallic ring, and each
// partial is a slightly detuned pair on opposite sides.
juce::AudioBuffer<float> makeBells()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (10.0);
    juce::Random random (33);

    constexpr double notes[] = { 72.0, 79.0, 74.0, 84.0, 76.0, 81.0, 79.0, 86.0 };
    constexpr double ratios[] = { 0.5, 1.0, 2.0, 2.76, 3.01, 4.07, 5.4, 6.8 };
    constexpr double levels[] = { 0.25, 1.0, 0.42, 0.3, 0.2, 0.16, 0.12, 0.06 };

    for (int i = 0; i < 8; ++i)
    {
        const double start = 1.25 * i + 0.005;
        const double f0 = noteToHz (notes[i]);

        for (int j = 0; j < 8; ++j)
        {
            for (int c = -1; c <= 1; c += 2)
            {
                // Phase and pan are drawn in statements of their own: as arguments of the one call
                // they could be evaluated in either order, and the sound would then depend on the
                // compiler.
                const double phase = random.nextDouble();
                const double pan = (random.nextDouble() - 0.5) * 0.3 + 0.45 * c;
                addPartial (buffer, start, f0 * ratios[j] * (1.0 + 0.0007 * c), levels[j] * 0.2,
                            4.5 / (1.0 + 0.5 * j), 0.0012, pan, phase);
            }
        }
    }

    return finishSound (std::move (buffer), 0.28);
}

// Twenty-four saw voices, four to each of six notes, follow one shared pitch drift, so the section
// wanders together while each voice keeps its own vibrato, bow and brightness.
juce::AudioBuffer<float> makeStrings()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (10.0);
    const int length = buffer.getNumSamples();
    juce::Random random (44);

    // The shared drift draws all its values before any voice draws.
    std::vector<double> drift ((size_t) length);
    {
        SmoothRandom sharedDrift (random, 0.9);
        for (auto& d : drift)
            d = 0.09 * sharedDrift.next();
    }

    constexpr double notes[] = { 36.0, 48.0, 55.0, 60.0, 62.0, 67.0 };
    constexpr double noteLevels[] = { 0.7, 1.0, 0.8, 0.8, 0.35, 0.5 };
    const Svf::Coefficients lowCutCoefficients (130.0, 0.6);

    for (int note = 0; note < 6; ++note)
    {
        for (int v = 0; v < 4; ++v)
        {
            const PanGains pan ((v - 1.5) * 0.55);
            double sawPhase = random.nextDouble();
            SmoothRandom brightnessDrift (random, 0.35);
            SmoothRandom bowDrift (random, 7.0);
            // The fixed spread is -0.09, -0.03, 0.03 and 0.09 of a semitone, from the leftmost
            // voice to the rightmost. The random part, at most 0.02 either way, can't change that
            // order.
            const double voiceNote = notes[note] + (random.nextDouble() - 0.5) * 0.04 + (v - 1.5) * 0.06;
            const double vibratoRate = (5.0 + random.nextDouble()) * twoPi;
            const double vibratoPhase = 6.0 * random.nextDouble();

            Svf tone, lowCut;

            for (int n = 0; n < length; ++n)
            {
                const double t = n / synthRate;
                // b sets the level and, squared, the filter cutoff, so louder moments are also
                // brighter. With the drift at zero, b is 0.62 and the cutoff about 1230 Hz; at b =
                // 1 it is 2400 Hz.
                const double b = 0.62 + 0.38 * brightnessDrift.next();
                const double x = blepSaw (sawPhase, noteToHz (voiceNote + drift[(size_t) n]
                                                              + 0.08 * std::sin (vibratoRate * t + vibratoPhase)));
                const double bow = 1.0 + 0.12 * bowDrift.next();
                const double noise = (random.nextDouble() - 0.5) * 0.05;
                tone.process (bow * x + noise, 500.0 + 1900.0 * (b * b), 0.8);
                lowCut.process (tone.lowPass, lowCutCoefficients);
                panAdd (buffer, n, (tone.lowPass - 0.35 * lowCut.lowPass) * b * noteLevels[note] * 0.07, pan);
            }
        }
    }

    return finishSound (std::move (buffer), 0.25);
}

// Sixteen plucked strings, half a second apart: a delay line about one period long is filled with
// softened noise, then read round and round with a small loss on each trip.
juce::AudioBuffer<float> makeHarp()
{
    const juce::ScopedNoDenormals noDenormals;
    auto buffer = makeBuffer (8.0);
    const auto length = (juce::int64) buffer.getNumSamples();
    juce::Random random (55);

    constexpr double notes[] = { 48.0, 55.0, 60.0, 62.0, 64.0, 67.0, 72.0, 74.0,
                                 76.0, 79.0, 76.0, 72.0, 69.0, 67.0, 64.0, 62.0 };
    constexpr juce::int64 noteSamples = 158760;
    std::vector<double> line;

    // Every note fades out along the same curve.
    std::vector<double> fade ((size_t) noteSamples);
    for (size_t k = 0; k < fade.size(); ++k)
        fade[k] = std::exp (-0.8 * (double) k / synthRate);

    for (int i = 0; i < 16; ++i)
    {
        const auto first = (juce::int64) std::floor ((0.5 * i + 0.005) * synthRate);
        const PanGains pan (((i % 5) - 2) * 0.3);

        const double f = noteToHz (notes[i]);
        // The line is half a sample short of a period because averaging y with previous adds half
        // a sample of delay. If d is 100.3, size is 101 and fraction 0.3: line[next] is 100
        // samples old and line[r] 101, so the blend is 100.3 old.
        const double d = synthRate / f - 0.5;
        const auto size = (size_t) std::floor (d) + 1;
        const double fraction = d - std::floor (d);

        line.assign (size, 0.0);
        double s = 0.0;
        for (auto& entry : line)
        {
            s += ((2.0 * random.nextDouble() - 1.0) - s) * 0.45;
            entry = s;
        }

        // Each trip round the line keeps a share chosen so that 3.2 s of trips leave a thousandth:
        // at 100 Hz, 320 trips of about 0.979 each. The 0.5 turns the sum of y and previous into
        // their mean.
        const double loss = 0.5 * std::pow (0.001, 1.0 / (3.2 * f));
        size_t r = 0;
        double previous = 0.0;
        double dc = 0.0;

        // The string draws nothing once its line is filled, so a note is simply cut at the end.
        const auto count = std::min (noteSamples, length - first);
        // count keeps both indexes in range: fade holds noteSamples entries, and the last note
        // starts at 7.505 s, with about half a second of buffer left.
        for (juce::int64 k = 0; k < count; ++k)
        {
            const size_t next = (r + 1) % size;
            const double y = (1.0 - fraction) * line[next] + fraction * line[r];
            line[r] = (y + previous) * loss;
            // The slow mean comes off the output only, so the string's own loop, and with it the
            // tuning and decay, is untouched.
            dc += (y - dc) * 0.002;
            panAdd (buffer, first + k, (y - dc) * 0.4 * fade[(size_t) k], pan);
            previous = y;
            r = next;
        }
    }

    return finishSound (std::move (buffer), 0.2);
}
} // namespace pelimor
