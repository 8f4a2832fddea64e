#include "GrainProbe.h"

#include "engine/EffectSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Beats of the twelve "division" rows, from the note values' names.
constexpr double divisionBeats[] = { 4.0, 2.0, 4.0 / 3.0, 1.0, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 1.0 / 12.0, 0.0625 };

// One long hard grain that sounds alone for a second.
const Settings longGrain { { "grains", 0.5f }, { "length", 1000.0f }, { "position", 10.0f } };

std::vector<GrainRead> grainsOf (const Settings& s, double seconds, int note = 60, SampleData::Ptr sound = rulerSound())
{
    ProbeRig rig (s, sound);
    return rulerGrains (rig.play (note, seconds));
}

double firstPosition (const Settings& s)
{
    const auto g = grainsOf (s, 0.05);
    return g.empty() ? nan : g[0].position;
}

double firstRate (const Settings& s)
{
    const auto g = grainsOf (s, 0.05);
    return g.empty() ? nan : g[0].rate;
}

double firstLength (const Settings& s)
{
    const auto g = grainsOf (s, 0.1);
    return g.empty() ? nan : g[0].length;
}

double firstInterval (const Settings& s)
{
    const auto g = grainsOf (s, 0.8);
    return g.size() < 2 ? nan : g[1].start - g[0].start;
}

// Position read by the grain that starts exactly at `sample` after note `note`.
double positionOfGrainAt (const Settings& s, int note, int sample, SampleData::Ptr sound = rulerSound())
{
    const auto g = grainsOf (s, sample / probeRate + 0.02, note, sound);
    const auto* grain = grainAt (g, sample);
    return grain == nullptr ? nan : grain->position;
}

// Two seconds of grains, for measures over many of them.
template <typename Value>
std::vector<double> overGrains (const Settings& s, Value&& value)
{
    std::vector<double> values;
    for (const auto& g : grainsOf (s, 2.0))
        values.push_back (value (g));
    return values;
}

double largest (const std::vector<double>& values)
{
    return values.empty() ? nan : *std::max_element (values.begin(), values.end());
}

double share (const std::vector<double>& flags)
{
    if (flags.empty())
        return nan;
    double sum = 0.0;
    for (double f : flags)
        sum += f;
    return sum / (double) flags.size();
}

double positionSpread (const Settings& s)
{
    return largest (overGrains (s, [] (const GrainRead& g) { return std::abs (g.position - 0.5); }));
}

double pitchSpread (const Settings& s)
{
    return largest (overGrains (s, [] (const GrainRead& g) { return std::abs (g.semitones()); }));
}

double reversedShare (const Settings& s)
{
    return share (overGrains (s, [] (const GrainRead& g) { return g.rate < 0.0 ? 1.0 : 0.0; }));
}

double jumpShare (const Settings& s)
{
    return share (overGrains (s, [] (const GrainRead& g) { return std::abs (g.semitones()) > 6.0 ? 1.0 : 0.0; }));
}

// Grains on the intervals only "major" has (4, 7 and 16; 12 is in "octaves" too).
double majorOnlyShare (const Settings& s)
{
    return share (overGrains (s, [] (const GrainRead& g) {
        const double p = g.semitones();
        const double nearest = std::round (p);
        const bool exact = std::abs (p - nearest) < 0.02;
        return exact && (nearest == 4.0 || nearest == 7.0 || nearest == 16.0) ? 1.0 : 0.0;
    }));
}

double largestPan (const Settings& s)
{
    ProbeRig rig (s, levelSound());
    double most = 0.0;
    for (double pan : grainPans (rig.play (60, 2.0)))
        most = std::max (most, std::abs (pan));
    return most;
}

// How far the reading point moves per output sample, in samples of the sound.
double scanSpeed (const Settings& s)
{
    const auto g = grainsOf (s, 1.0);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& grain : g)
    {
        sx += grain.start;
        sy += grain.position;
        sxx += (double) grain.start * grain.start;
        sxy += grain.start * grain.position;
    }
    const double n = (double) g.size();
    return n < 10 ? nan : (n * sxy - sx * sy) / (n * sxx - sx * sx) * probeLength;
}

// The largest difference in reading point from the same render with "scan" at 0.
double driftFromStill (const Settings& s)
{
    const auto moved = grainsOf (s, 1.0);
    const auto still = grainsOf (around (s, { { "scan", 0.0f } }), 1.0);
    if (moved.size() != still.size() || moved.size() < 10)
        return nan;
    double most = 0.0;
    for (size_t i = 0; i < moved.size(); ++i)
        most = std::max (most, std::abs (moved[i].position - still[i].position));
    return most;
}

// The rate of the first grain of a sound tuned 3 semitones away from C.
double rateOfTunedSound (const Settings& s)
{
    const auto g = grainsOf (s, 0.05, 60, rulerSound (3.0f));
    return g.empty() ? nan : g[0].rate;
}

double shownTuneOffset (const Settings& s)
{
    ProbeRig rig (s, rulerSound (3.0f));
    return rig.processor().getTuneOffset();
}

// A pluck grain's level a quarter of the way in over its level half way.
double pluckShape (const Settings& s)
{
    ProbeRig rig (s);
    const auto out = rig.play (60, 0.01);
    return out.getSample (1, 60) / out.getSample (1, 120);
}

// Level of a long grain of a sine, over the level of a plain hard grain of that sound.
double sustainedSine (const Settings& s, double hz, float gain)
{
    ProbeRig rig (around (longGrain, s), sineSound (hz, gain));
    const auto out = rig.play (60, 0.8);
    return amplitudeAt (out, 0, 9600, 24000, hz) / hardGrainLevel (gain);
}

// Envelope and output stage, read on a long grain of a level sound.
double levelAt (const Settings& s, int sample)
{
    ProbeRig rig (around (longGrain, s), levelSound());
    const auto out = rig.play (60, 0.4);
    return out.getSample (1, sample) / hardGrainLevel();
}

double releaseFall (const Settings& s)
{
    ProbeRig rig (around (longGrain, s), levelSound());
    const auto out = rig.play (60, 0.3, 0.1);
    return out.getSample (1, 4800 + 4799) / out.getSample (1, 4799);
}

// The output level 6 ms after "output" moves from 0 dB to the row's value.
double outputAfterSixMilliseconds (const Settings& s)
{
    ProbeRig rig (longGrain, levelSound());
    rig.play (60, 0.1);
    rig.set (s[0].id, s[0].value);
    const auto out = rig.render (0.02);
    return out.getSample (1, 287) / hardGrainLevel();
}

double dryLevel (const Settings& s)
{
    ProbeRig rig (s, levelSound());
    const auto out = rig.play (60, 0.01);
    double sum = 0.0;
    for (int i = 48; i < 192; ++i) // the flat top of the 5 ms hard grain, before any reverb
        sum += out.getSample (1, i);
    return sum / 144.0 / hardGrainLevel();
}

// Samples from a lone short grain's start to its first echo in a channel.
double echoArrival (const Settings& s, int channel)
{
    ProbeRig rig (around ({ { "grains", 0.5f } }, s), levelSound());
    const auto out = rig.play (60, 0.6);
    return firstAbove (out, channel, 0.02f * (float) hardGrainLevel(), 300);
}

// A 50 ms sine grain's first echo, on the left, over the grain itself.
double firstEchoLevel (const Settings& s)
{
    ProbeRig rig (around ({ { "grains", 0.5f }, { "length", 50.0f } }, s), sineSound (1000.0));
    const int delay = (int) samplesOfBeats (0.75); // the plain patch's "1/8."
    const auto out = rig.play (60, (delay + 3000) / probeRate);
    return amplitudeAt (out, 0, delay + 600, 1200, 1000.0) / amplitudeAt (out, 0, 600, 1200, 1000.0);
}

// How much of the wind's output shows in each grain's reading point.
double windInPosition (ProbeRig& rig)
{
    const auto grains = rulerGrains (rig.play (60, 1.0));
    double sx = 0, sy = 0, sxx = 0, sxy = 0, low = 1, high = -1;
    for (const auto& g : grains)
    {
        const double x = rig.windSignal[(size_t) (g.start / probeBlock)];
        const double y = g.position - 0.5;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        low = std::min (low, x);
        high = std::max (high, x);
    }
    const double n = (double) grains.size();
    if (n < 20 || high - low < 1.5)
        return nan;
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

double windInPosition (const Settings& s)
{
    ProbeRig rig (s);
    return windInPosition (rig);
}

// The same with the mod wheel at 64 first.
double windInPositionWithTheWheel (const Settings& s)
{
    ProbeRig rig (s);
    rig.render (0.01, { { 0, juce::MidiMessage::controllerEvent (1, 1, 64) } });
    return windInPosition (rig);
}

// The wind's output seen as a sine at `hz`: its amplitude, 1 for "tide".
double windSineAt (const Settings& s, double hz)
{
    ProbeRig rig (s);
    rig.play (60, 1.0);
    return amplitudeAt (rig.windSignal, 0, (int) rig.windSignal.size(), hz, probeRate / probeBlock);
}

// A second of a note under a full wind in "tide", with each of `targets` at the middle of its
// range and its depth at `depth`.
struct UnderWind
{
    juce::AudioBuffer<float> out;
    std::vector<std::array<float, numWindTargets>> positions;
};

UnderWind underWind (const juce::StringArray& targets, float depth)
{
    ProbeRig rig ({ { "wind", 100.0f }, { "windshape", 1.0f }, { "windspeed", 3.0f } });
    for (const auto& target : targets)
    {
        rig.set (target, rig.processor().apvts.getParameter (target)->convertFrom0to1 (0.5f));
        rig.set ("wind_" + target, depth);
    }
    auto out = rig.play (60, 1.0);
    return { std::move (out), rig.positions };
}

std::pair<float, float> travelOf (const UnderWind& render, int index)
{
    float low = 1.0f, high = 0.0f;
    for (const auto& shown : render.positions)
    {
        low = std::min (low, shown[(size_t) index]);
        high = std::max (high, shown[(size_t) index]);
    }
    return { low, high };
}

// Half the travel of the depth's target, or NaN when another target moves as well or the output
// is the same as without the depth.
double depthSwing (const Settings& s)
{
    const juce::String target = juce::String (s[0].id).fromFirstOccurrenceOf ("wind_", false, false);
    const auto moved = underWind ({ target }, s[0].value);
    const auto still = underWind ({ target }, 0.0f);

    double swing = nan;
    for (int i = 0; i < numWindTargets; ++i)
    {
        const auto [low, high] = travelOf (moved, i);
        if (i == windTargetIndex (target))
            swing = 0.5 * (high - low);
        else if (high - low > 1.0e-6f)
            return nan;
    }

    auto difference = moved.out;
    for (int c = 0; c < 2; ++c)
        difference.addFrom (c, 0, still.out, c, 0, still.out.getNumSamples(), -1.0f);
    return peakOf (difference) > 0.0f ? swing : nan;
}

// With every depth at 50 %, the largest difference between two targets' travels: each target
// follows its own modulator.
double ownModulators (const Settings&)
{
    juce::StringArray targets;
    for (const char* id : windTargetIds)
        targets.add (id);
    const auto render = underWind (targets, 50.0f);
    double most = 0.0;
    for (int i = 0; i < numWindTargets; ++i)
        for (int j = i + 1; j < numWindTargets; ++j)
            for (const auto& shown : render.positions)
                most = std::max (most, (double) std::abs (shown[(size_t) i] - shown[(size_t) j]));
    return most;
}

int divisionIndex (const std::array<float, numWindTargets>& shown)
{
    return (int) std::lround (shown[0] * 11.0f);
}

// With "sync" on, how far the division index travels under the wind.
double divisionIndexTravel (const Settings& s)
{
    ProbeRig rig (s);
    rig.play (60, 1.0);
    int low = 11, high = 0;
    for (const auto& shown : rig.positions)
    {
        low = std::min (low, divisionIndex (shown));
        high = std::max (high, divisionIndex (shown));
    }
    return high - low;
}

// With "sync" on, the largest distance in samples of a grain from the beat grid of the division
// index shown for its chunk. (A wind speed whose period is no multiple of the grid's samples, so
// that ticks find every division.)
double ticksOffTheShownDivision (const Settings& s)
{
    ProbeRig rig (s);
    const auto grains = rulerGrains (rig.play (60, 2.0));
    if (grains.size() < 5)
        return nan;
    double most = 0.0;
    for (const auto& g : grains)
    {
        const double beats = divisionBeats[divisionIndex (rig.positions[(size_t) (g.start / probeBlock)])];
        const double beat = g.start / samplesOfBeats (1.0);
        most = std::max (most, std::abs (beat - std::round (beat / beats) * beats) * samplesOfBeats (1.0));
    }
    return most;
}

// The tone filter at the amount's cut-off: the state-variable low-pass or high-pass with
// resonance 1.25, mixed in by 25 times the amount.
double toneResponse (double amount, double hz)
{
    const double cutoff = std::min (amount < 0.0 ? 20000.0 * std::pow (0.0055, -amount) : 20.0 * std::pow (175.0, amount),
                                    0.45 * probeRate);
    const double r = std::tan (pi * hz / probeRate) / std::tan (pi * cutoff / probeRate);
    const std::complex<double> denominator (1.0 - r * r, 1.25 * r);
    const std::complex<double> filtered = amount > 0.0 ? -r * r / denominator : 1.0 / denominator;
    return std::abs (1.0 + (filtered - 1.0) * std::min (25.0 * std::abs (amount), 1.0));
}

// Warmth's gain on a quiet sine: drive, makeup and the slope of tanh at the bias, through the
// anti-aliasing's half-sample average, the 12 Hz DC tracker and the low-pass.
double warmthGain (double amount, double hz)
{
    const double drive = 1.0 + 9.0 * amount * amount;
    const double slope = 1.0 - std::pow (std::tanh (0.18 * amount), 2.0);
    const double w = 2.0 * pi * hz / probeRate;
    const auto average = 0.5 * (1.0 + std::polar (1.0, -w));
    const auto dc = 1.0 - onePoleLowPass (onePoleCoefficientAt (12.0, probeRate), hz, probeRate);
    const auto lowPass = onePoleLowPass (onePoleCoefficientAt (18000.0 - 9000.0 * amount, probeRate), hz, probeRate);
    const auto wet = drive * std::pow (drive, -0.72) * slope * average * dc * lowPass;
    return std::abs (1.0 + (wet - 1.0) * std::min (6.0 * amount, 1.0));
}

// The echo's first repeat: 0.85 times the amount through the 4200 Hz low-pass and the 180 Hz cut.
double firstEchoGain (double amount, double hz)
{
    const auto lowPass = onePoleLowPass (onePoleCoefficientAt (4200.0, probeRate), hz, probeRate);
    const auto lowCut = onePoleLowPass (onePoleCoefficientAt (180.0, probeRate), hz, probeRate);
    return 0.85 * amount * std::abs (lowPass * (1.0 - lowCut));
}

double smoothstep (double x) { return x * x * (3.0 - 2.0 * x); }

// Reading point of a slice: its start plus "position" (50 % unless given) of its span, times 0.999.
double sliceRead (double start, double span, double position = 0.5) { return start + position * span * 0.999; }

SampleData::Ptr soundWithHits()
{
    auto sound = rulerSound();
    sound->hits[1] = { 0.0f, 0.3f, 0.35f, 0.5f, 0.55f, 0.6f, 0.8f, 0.9f }; // eight slices
    return sound;
}

using Measure = double (*) (const Settings&);

struct Row
{
    const char* what;
    Settings settings; // the parameter under test first, then what its measure needs
    Measure measure;
    double expected;
    double tolerance;
};

const Row rows[] = {
    { "grains: 16 a second", { { "grains", 16.0f } }, firstInterval, probeRate / 16.0, 1.0 },
    { "sync: a sixteenth at the host's tempo", { { "sync", 1.0f } }, firstInterval, samplesOfBeats (0.25), 1.0 },
    { "division: an eighth", { { "division", 5.0f }, { "sync", 1.0f } }, firstInterval, samplesOfBeats (0.5), 1.0 },
    { "length: 37.5 ms", { { "length", 37.5f }, { "grains", 10.0f } }, firstLength, 1800.0, 1.0 },
    { "window: pluck decays as exp(-4.5 x)", { { "window", 5.0f } }, pluckShape, std::exp (4.5 * 0.25), 0.01 },
    { "spray: half of it scatters by a quarter of two seconds", { { "spray", 50.0f } }, positionSpread, 0.125, 0.012 },
    { "blur: 70 % bends by up to 0.49 semitones", { { "blur", 70.0f } }, pitchSpread, 0.49, 0.04 },
    { "reverse: half of the grains", { { "reverse", 50.0f } }, reversedShare, 0.5, 0.15 },
    { "width: pans within 60 %", { { "width", 60.0f } }, largestPan, 0.6, 0.05 },
    { "position: 30 %", { { "position", 30.0f } }, firstPosition, 0.3, 5.0e-5 },
    { "scan: half the sound's speed", { { "scan", 50.0f } }, scanSpeed, 0.5, 0.02 },
    { "scan: in slice mode from the slice's reading point", { { "scan", 100.0f }, { "mode", 2.0f } },
      [] (const Settings& s) { return positionOfGrainAt (s, 62, 4800); }, sliceRead (2.0 / 8, 1.0 / 8) + 4800.0 / probeLength,
      5.0e-5 },
    { "scan: in sequence mode from each step's reading point", { { "scan", 100.0f }, { "mode", 1.0f } },
      [] (const Settings& s) { return positionOfGrainAt (s, 60, (int) samplesOfBeats (0.5) + 4800); },
      sliceRead (1.0 / 8, 1.0 / 8) + 4800.0 / probeLength, 5.0e-5 },
    { "scan: 0.4 % is still", { { "scan", 0.4f } }, driftFromStill, 0.0, 1.0e-6 },
    { "tune: a fifth", { { "tune", 7.0f } }, firstRate, std::pow (2.0, 7.0 / 12.0), 0.002 },
    { "tune: an octave reads the half-rate copy at the same place", { { "tune", 12.0f } }, firstPosition, 0.5, 5.0e-5 },
    { "intune: the sound's offset in play mode", { { "intune", 1.0f } }, rateOfTunedSound, std::pow (2.0, 3.0 / 12.0), 0.002 },
    { "intune: no offset in slice mode", { { "intune", 1.0f }, { "mode", 2.0f } }, rateOfTunedSound, 1.0, 0.002 },
    { "intune: the offset shown in play mode", { { "intune", 1.0f } }, shownTuneOffset, 3.0, 1.0e-6 },
    { "intune: no offset shown in slice mode", { { "intune", 1.0f }, { "mode", 2.0f } }, shownTuneOffset, 0.0, 1.0e-6 },
    { "harmony: half of the grains jump", { { "harmony", 50.0f } }, jumpShare, 0.5, 0.15 },
    { "chord: major", { { "chord", 2.0f }, { "harmony", 100.0f } }, majorOnlyShare, 0.75, 0.15 },
    { "tone: thin 60 at 250 Hz", { { "tone", 60.0f } }, [] (const Settings& s) { return sustainedSine (s, 250.0, 0.5f); },
      toneResponse (0.6, 250.0), 0.005 },
    { "tone: dark 60 at 2 kHz", { { "tone", -60.0f } }, [] (const Settings& s) { return sustainedSine (s, 2000.0, 0.5f); },
      toneResponse (-0.6, 2000.0), 0.005 },
    { "warmth: half, on a quiet sine", { { "warmth", 50.0f } }, [] (const Settings& s) { return sustainedSine (s, 500.0, 0.02f); },
      warmthGain (0.5, 500.0), 0.01 },
    { "echo: 40 %", { { "echo", 40.0f } }, firstEchoLevel, firstEchoGain (0.4, 1000.0), 0.01 },
    { "echotime: an eighth triplet on the left", { { "echotime", 1.0f }, { "echo", 50.0f } },
      [] (const Settings& s) { return echoArrival (s, 0); }, samplesOfBeats (1.0 / 3.0), 100.0 },
    { "echotime: twice that on the right", { { "echotime", 1.0f }, { "echo", 50.0f } },
      [] (const Settings& s) { return echoArrival (s, 1); }, 2.0 * samplesOfBeats (1.0 / 3.0), 100.0 },
    { "air: the dry level dips by 35 % of it", { { "air", 50.0f } }, dryLevel, 1.0 - 0.35 * 0.5, 0.003 },
    { "attack: a quarter of 100 ms", { { "attack", 100.0f } }, [] (const Settings& s) { return levelAt (s, 1199); },
      smoothstep (0.25), 0.003 },
    { "release: half of 200 ms falls by 30 dB", { { "release", 200.0f } }, releaseFall, std::pow (0.001, 0.5), 0.002 },
    { "output: -12 dB", { { "output", -12.0f } }, [] (const Settings& s) { return levelAt (s, 2400); },
      std::pow (10.0, -0.6), 0.002 },
    { "output: 6 ms one-pole", { { "output", -12.0f } }, outputAfterSixMilliseconds,
      std::pow (10.0, -0.6) + (1.0 - std::pow (10.0, -0.6)) * std::exp (-1.0), 0.005 },
    { "wind: half of a half depth moves the position",
      { { "wind", 50.0f }, { "wind_position", 50.0f }, { "windshape", 1.0f }, { "windspeed", 4.0f } }, windInPosition, 0.25,
      0.01 },
    { "wind: the mod wheel adds to it",
      { { "wind", 20.0f }, { "wind_position", 50.0f }, { "windshape", 1.0f }, { "windspeed", 4.0f } },
      windInPositionWithTheWheel, 0.5 * (0.2 + 64.0 / 127.0), 0.01 },
    { "wind: every target has its own modulator", { { "wind", 100.0f } }, ownModulators, 1.0, 0.4 },
    { "windspeed: 5 Hz", { { "windspeed", 5.0f }, { "windshape", 1.0f } },
      [] (const Settings& s) { return windSineAt (s, 5.0); }, 1.0, 0.02 },
    { "windshape: tide is a sine at the wind speed", { { "windshape", 1.0f } },
      [] (const Settings& s) { return windSineAt (s, 2.0); }, 1.0, 0.02 },
    { "mode: sequence plays step 1's slice on its beat", { { "mode", 1.0f } },
      [] (const Settings& s) { return positionOfGrainAt (s, 60, (int) samplesOfBeats (0.5)); }, sliceRead (1.0 / 8, 1.0 / 8),
      5.0e-5 },
    { "mode: slice plays the note's slice", { { "mode", 2.0f }, { "slices", 0.0f }, { "position", 90.0f } },
      [] (const Settings& s) { return positionOfGrainAt (s, 62, 0); }, sliceRead (2.0 / 4, 1.0 / 4, 0.9), 5.0e-5 },
    { "slices: 16", { { "slices", 2.0f }, { "mode", 2.0f } }, [] (const Settings& s) { return positionOfGrainAt (s, 63, 0); },
      sliceRead (3.0 / 16, 1.0 / 16), 5.0e-5 },
    { "slicing: hits", { { "slicing", 1.0f }, { "mode", 2.0f } },
      [] (const Settings& s) { return positionOfGrainAt (s, 61, 0, soundWithHits()); }, sliceRead (0.3, 0.05), 5.0e-5 },
    { "steps: 2 wraps at the third step", { { "steps", 2.0f }, { "mode", 1.0f } },
      [] (const Settings& s) { return positionOfGrainAt (s, 60, (int) samplesOfBeats (1.0)); }, sliceRead (0.0, 1.0 / 8),
      5.0e-5 },
    { "steplength: a sixteenth", { { "steplength", 1.0f }, { "mode", 1.0f } },
      [] (const Settings& s) { return positionOfGrainAt (s, 60, (int) samplesOfBeats (0.25)); }, sliceRead (1.0 / 8, 1.0 / 8),
      5.0e-5 },
    { "wind_grains", { { "wind_grains", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_length", { { "wind_length", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_spray", { { "wind_spray", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_blur", { { "wind_blur", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_reverse", { { "wind_reverse", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_width", { { "wind_width", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_position", { { "wind_position", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_scan", { { "wind_scan", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_tune", { { "wind_tune", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_harmony", { { "wind_harmony", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_tone", { { "wind_tone", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_warmth", { { "wind_warmth", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_echo", { { "wind_echo", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_air", { { "wind_air", 50.0f } }, depthSwing, 0.5, 0.01 },
    { "wind_grains with sync: the whole division table",
      { { "wind_grains", 100.0f }, { "sync", 1.0f }, { "wind", 100.0f }, { "windshape", 1.0f }, { "windspeed", 11.3f } },
      divisionIndexTravel, 11.0, 0.5 },
    { "wind_grains with sync: grains on the grid of the division shown",
      { { "wind_grains", 100.0f }, { "sync", 1.0f }, { "wind", 100.0f }, { "windshape", 1.0f }, { "windspeed", 11.3f } },
      ticksOffTheShownDivision, 0.0, 1.0 },
};
} // namespace

// Each parameter, set by id over a plain patch, reaches its own destination with its own range:
// one render through processBlock and the one effect the parameter has, measured in the output.
TEST (ParameterWiring, EveryParameterMovesItsOwnEffect)
{
    juce::StringArray covered;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_NEAR (row.measure (row.settings), row.expected, row.tolerance);
        covered.addIfNotAlreadyThere (row.settings[0].id);
    }

    PelimorProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_TRUE (covered.contains (id)) << id << " has no row";
    }
}
