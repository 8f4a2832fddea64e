// Every kernel path against the literal formulas: the effects, the grain engine and every factory
// preset through the processor differ from the reference by at most -90 dB RMS relative to the
// reference's own level, and by at most 1e-4 on any sample.

#include "EffectSignals.h"
#include "EngineRig.h"
#include "ReferenceEffects.h"
#include "ReferenceKernels.h"
#include "engine/Air.h"
#include "engine/Echo.h"
#include "engine/ToneFilter.h"
#include "engine/Warmth.h"
#include "engine/kernels/KernelPath.h"
#include "sounds/FactoryPresets.h"
#include "sounds/FactorySounds.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// As an amplitude ratio, -90 dB is about 3.2e-5, and it scales with the reference's level. The
// peak bound is absolute and catches a single bad sample that the RMS would average away.
constexpr double boundDb = -90.0;
constexpr double boundPeak = 1.0e-4;

// A test name from a case's description: its letters and digits, each word capitalised.
std::string testNameOf (const char* description)
{
    // GoogleTest needs these names to be distinct within a suite and made of letters, digits or
    // underscores. Signs and punctuation vanish here: "tone -14 % under the wind" becomes
    // "Tone14UnderTheWind", so two descriptions that differ only in a sign would collide.
    std::string name;
    bool capital = true;
    for (const char* p = description; *p != 0; ++p)
    {
        // std::isalnum and std::toupper are undefined for negative values other than EOF, which a
        // plain char can hold for bytes above 127, hence the casts.
        if (std::isalnum ((unsigned char) *p))
        {
            name += capital ? (char) std::toupper ((unsigned char) *p) : *p;
            capital = false;
        }
        else
        {
            capital = true;
        }
    }
    return name;
}

std::vector<dsp::KernelPath> availablePaths()
{
    // Paths that isAvailable turns down are left out rather than failed, so what gets compared
    // depends on where the tests run.
    std::vector<dsp::KernelPath> paths;
    for (auto path : dsp::kernelPaths)
        if (dsp::isAvailable (path))
            paths.push_back (path);
    return paths;
}

// The difference's RMS relative to the reference's RMS, in dB, and its largest sample.
void expectWithinBound (const std::vector<float>& result, const std::vector<float>& reference, const std::string& what)
{
    // A failed ASSERT returns from this function only, so the caller's loop still goes on to the
    // next path. The sizes must match before the loop below indexes both vectors.
    ASSERT_EQ (result.size(), reference.size());
    double difference = 0.0, level = 0.0, peak = 0.0;
    bool finite = true;
    for (size_t i = 0; i < result.size(); ++i)
    {
        const double d = (double) result[i] - (double) reference[i];
        // Tracked on its own because the peak would miss a NaN: std::max keeps its first argument
        // when the comparison is false.
        finite = finite && std::isfinite (result[i]);
        difference += d * d;
        level += (double) reference[i] * reference[i];
        peak = std::max (peak, std::abs (d));
    }
    ASSERT_TRUE (finite) << what;
    // Also keeps the ratio below from dividing by zero.
    ASSERT_GT (level, 0.0) << what << ": the reference is silent";
    // Both sums are energies over the same number of samples, so their ratio needs no averaging
    // and takes 10, not 20, times the logarithm: a ratio of 1e-9 gives -90 dB. Identical signals
    // skip the logarithm of zero and count as minus infinity.
    const double relativeDb = difference > 0.0 ? 10.0 * std::log10 (difference / level) : -std::numeric_limits<double>::infinity();
    std::printf ("[ deviation ] %-58s %8.1f dB RMS, peak %.2e\n", what.c_str(), relativeDb, peak);
    EXPECT_LE (relativeDb, boundDb) << what;
    EXPECT_LE (peak, boundPeak) << what;
}

// -------------------------------------------------------------------------------------------- effects

enum class Signal
{
    bench, // the benchmark's: a 220 Hz sine with a little noise, the right channel reversed
    tail,  // a second of it, then two seconds of silence for the tails
    hot    // loud: a 3 kHz sine and noise beyond full scale
};

std::vector<float> signalOf (Signal signal, double rate, int channel)
{
    // The fixed seed gives the reference and every kernel path the same input. Both channels draw
    // the same noise sequence, and differ only by the reversal below.
    juce::Random random (17);
    const int loud = signal == Signal::tail ? (int) rate : 2 * (int) rate;
    std::vector<float> x ((size_t) (signal == Signal::tail ? 3 * (int) rate : loud), 0.0f);
    for (int i = 0; i < loud; ++i)
    {
        const double t = i / rate;
        // The hot signal can reach about 1.3, with 0.9 from the sine and 0.4 from the noise; the
        // other two stay within 0.35.
        x[(size_t) i] = signal == Signal::hot
                            ? 0.9f * (float) std::sin (2.0 * pi * 3000.0 * t) + 0.8f * (random.nextFloat() - 0.5f)
                            : 0.3f * (float) std::sin (2.0 * pi * 220.0 * t) + 0.1f * (random.nextFloat() - 0.5f);
    }
    // Only the loud part is reversed. Turning the whole vector round would put the silence of the
    // tail signal first, leaving the effects no time to ring out.
    if (channel == 1)
        std::reverse (x.begin(), x.begin() + loud);
    return x;
}

// The rows below fill this by position, so the order of the fields matters. A row that stops after
// the amounts runs steadily, in stereo, at 48 kHz and in chunks of 128.
struct EffectCase
{
    const char* name;
    Signal signal;
    float tone, warmth, echo, air; // amounts, -1 to 1 for the tone
    bool moving = false;           // the amounts swing from chunk to chunk, as under the wind
    double sampleRate = 48000.0;
    int chunk = 128;
    bool mono = false;
};

const EffectCase effectCases[] = {
    { "tone dark 100 %", Signal::bench, -1.0f, 0.0f, 0.0f, 0.0f },
    { "tone thin 100 %", Signal::bench, 1.0f, 0.0f, 0.0f, 0.0f },
    { "tone -14 % under the wind", Signal::bench, -0.14f, 0.0f, 0.0f, 0.0f, true },
    { "warmth 100 %", Signal::bench, 0.0f, 1.0f, 0.0f, 0.0f },
    { "warmth 100 %, loud", Signal::hot, 0.0f, 1.0f, 0.0f, 0.0f },
    { "warmth 22 %, tail", Signal::tail, 0.0f, 0.22f, 0.0f, 0.0f },
    { "echo 100 %, 375 ms", Signal::bench, 0.0f, 0.0f, 1.0f, 0.0f },
    { "echo 50 %, tail", Signal::tail, 0.0f, 0.0f, 0.5f, 0.0f },
    { "echo under the wind, the time halved midway", Signal::bench, 0.0f, 0.0f, 0.6f, 0.0f, true },
    { "haze 100 %", Signal::bench, 0.0f, 0.0f, 0.0f, 1.0f },
    { "haze 42 %, tail", Signal::tail, 0.0f, 0.0f, 0.0f, 0.42f },
    { "haze under the wind", Signal::bench, 0.0f, 0.0f, 0.0f, 0.5f, true },
    { "all four at 100 %", Signal::bench, -1.0f, 1.0f, 1.0f, 1.0f },
    { "all four at 100 %, tail", Signal::tail, -1.0f, 1.0f, 1.0f, 1.0f },
    { "all four, mono", Signal::bench, -0.5f, 0.5f, 0.5f, 0.5f, false, 48000.0, 128, true },
    { "all four, 44.1 kHz, chunks of 100", Signal::bench, 0.6f, 0.4f, 0.7f, 0.8f, true, 44100.0, 100 },
    { "all four, 96 kHz, chunks of 37", Signal::hot, -0.8f, 0.7f, 0.3f, 0.9f, false, 96000.0, 37 },
};

// Renders the case through the four effects in processing order: the production ones with the
// kernels in use, or the reference ones.
template <typename Tone, typename Warm, typename Delay, typename Haze>
std::vector<float> renderEffects (const EffectCase& c)
{
    // New objects for each call, so no filter state or echo tail carries over from one render to
    // the next. The production and reference classes must offer the same prepare and process calls
    // to fit this template.
    Tone tone;
    Warm warmth;
    Delay echo;
    Haze air;
    tone.prepare (c.sampleRate);
    warmth.prepare (c.sampleRate);
    echo.prepare (c.sampleRate);
    air.prepare (c.sampleRate);

    auto left = signalOf (c.signal, c.sampleRate, 0);
    auto right = signalOf (c.signal, c.sampleRate, 1);
    const int n = (int) left.size();
    int chunkIndex = 0;
    inChunks (n, c.chunk, [&] (int pos, int count) {
        // The factor moves between 0.5 and 1.5 by 0.05 radians per chunk. A full cycle takes about
        // 126 chunks, roughly a third of a second at 48 kHz with chunks of 128, so the chunk size
        // also sets the speed of the motion.
        const float swing = c.moving ? 1.0f + 0.5f * (float) std::sin (0.05 * chunkIndex) : 1.0f;
        // The echo time jumps at a chunk boundary: with 96000 samples in chunks of 128, the first
        // position past 48000 is 48128.
        const double echoSeconds = c.moving && pos > n / 2 ? 0.1875 : 0.375;
        float* l = left.data() + pos;
        // In mono both pointers name the same buffer, so the effects have to cope with aliased
        // channels, and the right signal is neither processed nor returned.
        float* r = c.mono ? l : right.data() + pos;
        tone.process (l, r, count, c.tone * swing);
        warmth.process (l, r, count, c.warmth * swing);
        echo.process (l, r, count, c.echo * swing, echoSeconds);
        // The swing can lift this amount past the top of its range: 0.8 times 1.5 would be 1.2.
        air.process (l, r, count, std::min (1.0f, c.air * swing));
        ++chunkIndex;
    });
    if (! c.mono)
        left.insert (left.end(), right.begin(), right.end());
    return left;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EffectCase. Without it, a failure would print the raw bytes of the case.
void PrintTo (const EffectCase& c, std::ostream* os)
{
    *os << c.name;
}

class EffectAccuracy : public testing::TestWithParam<EffectCase>
{
};

TEST_P (EffectAccuracy, EveryPathStaysWithinTheBoundOfTheLiteralFormulas)
{
    const auto& c = GetParam();
    const auto reference = renderEffects<ReferenceToneFilter, ReferenceWarmth, ReferenceEcho, ReferenceAir> (c);
    for (auto path : availablePaths())
    {
        // Has to exist before the effects are constructed and last through their render, so both
        // stand in the same block. The reference above is rendered outside any such choice because
        // it has classes of its own.
        const ScopedKernels use (dsp::kernelsFor (path));
        const auto result = renderEffects<ToneFilter, Warmth, Echo, Air> (c);
        expectWithinBound (result, reference, std::string (c.name) + ", " + dsp::kernelsFor (path).name);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, EffectAccuracy, testing::ValuesIn (effectCases),
                          [] (const auto& param) { return testNameOf (param.param.name); });

// ---------------------------------------------------------------------------------------- grain engine

SampleData::Ptr noiseSound (int numChannels, int numSamples, double rate)
{
    // With a fixed seed, equal arguments give equal sounds, which matters because every render
    // builds its sound anew. The generator is a local captured by reference, so the lambda must
    // not be called once this function has returned.
    juce::Random random (3);
    return makeSound (numChannels, numSamples, [&random] (int, int) { return random.nextFloat() - 0.5f; }, rate);
}

// setUp runs once per render, on a new rig with default parameters, so it must set whatever its
// case relies on. Event times in midi count samples, while renderEngine converts seconds to
// samples.
struct EngineCase
{
    const char* name;
    std::function<void (EngineRig&)> setUp;
    int64_t seconds;
    std::vector<EngineMidi> midi;
};

std::vector<EngineMidi> sixteenNotes()
{
    // No note is released, so all sixteen, 48 to 63, are held from sample 0 to the end of the
    // render.
    std::vector<EngineMidi> notes;
    for (int i = 0; i < 16; ++i)
        notes.push_back (on (0, 48 + i, 100));
    return notes;
}

// The benchmark's saturated pool: sixteen voices of long, scattered grains of six seconds of noise.
void saturated (EngineRig& rig, int numChannels, int window)
{
    rig.engine->setSample (noiseSound (numChannels, 6 * 44100, 44100.0));
    rig.params.grains = 120.0f;
    rig.params.length = 3000.0f;
    rig.params.window = window;
    rig.params.spray = 0.3f;
    rig.params.width = 0.8f;
    rig.params.harmony = 0.3f;
    rig.params.scan = 0.1f;
}

// Short or long grains of one window, some reversed, from a stereo sound at another rate.
void windowed (EngineRig& rig, int window, float lengthMs)
{
    // At the original pitch, a 44.1 kHz sound in a 48 kHz engine advances about 0.919 source
    // samples per output sample, so reads fall between samples instead of landing on them.
    rig.engine->setSample (noiseSound (2, 3 * 44100, 44100.0));
    rig.params.grains = 60.0f;
    rig.params.length = lengthMs;
    rig.params.window = window;
    rig.params.spray = 0.5f;
    rig.params.blur = 0.4f;
    rig.params.reverse = 0.5f;
    rig.params.width = 1.0f;
    rig.params.scan = -0.3f;
}

// Together the rows use all windows from 0 to 6. At 0.4 ms a hard grain lasts about 19 samples,
// far too short for two ramps of 48. The row for stolen voices holds sixteen notes and then adds
// three from sample 30000, more than the pool's sixteen voices can carry.
const EngineCase engineCases[] = {
    { "saturated pool, stereo sound", [] (EngineRig& rig) { saturated (rig, 2, 0); }, 5, sixteenNotes() },
    { "saturated pool, mono sound", [] (EngineRig& rig) { saturated (rig, 1, 0); }, 5, sixteenNotes() },
    { "saturated pool, hard window", [] (EngineRig& rig) { saturated (rig, 2, 4); }, 5, sixteenNotes() },
    { "bell, 40 ms grains", [] (EngineRig& rig) { windowed (rig, 1, 40.0f); }, 2, { on (0, 60), on (5000, 67) } },
    { "peak, 700 ms grains", [] (EngineRig& rig) { windowed (rig, 2, 700.0f); }, 3, { on (0, 55), on (9000, 62) } },
    { "plateau, 5 ms grains", [] (EngineRig& rig) { windowed (rig, 3, 5.0f); }, 2, { on (0, 60), on (3000, 72) } },
    { "pluck, 120 ms grains", [] (EngineRig& rig) { windowed (rig, 5, 120.0f); }, 2, { on (0, 48), on (700, 84) } },
    { "swell, 1500 ms grains", [] (EngineRig& rig) { windowed (rig, 6, 1500.0f); }, 3, { on (0, 60) } },
    { "hard, 0.4 ms grains", [] (EngineRig& rig) { windowed (rig, 4, 0.4f); }, 1, { on (0, 60), on (100, 61) } },
    { "reversed, three octaves up and down",
      [] (EngineRig& rig) {
          windowed (rig, 0, 200.0f);
          // Must follow windowed, which sets reverse to 0.5. Notes 96 and 24 lie 36 semitones
          // either side of 60.
          rig.params.reverse = 1.0f;
          rig.params.tune = 19.0f;
      },
      2,
      { on (0, 96), on (4000, 24), on (8000, 60) } },
    { "pitch wheel",
      [] (EngineRig& rig) { windowed (rig, 0, 300.0f); },
      2,
      { on (0, 60), bend (10000, 16383), bend (30000, 0), bend (50000, 9000) } },
    { "mono output",
      [] (EngineRig& rig) {
          windowed (rig, 0, 300.0f);
          rig.numChannels = 1;
      },
      2,
      { on (0, 60), on (0, 64) } },
    { "sound switches while grains sound",
      [] (EngineRig& rig) {
          windowed (rig, 0, 400.0f);
          auto* engine = rig.engine.get();
          // The hook runs during the render, after setUp has returned, so it holds the engine
          // pointer by value. The pointer stays good because renderEngine keeps the rig until the
          // render is over.
          rig.afterChunk = [engine] (int64_t now) {
              // The times are compared for equality, so a switch happens only if the hook is
              // called with exactly that value; all three are multiples of 128. The second switch
              // follows the first by 128 samples and goes to a mono sound, and each sound has a
              // different length, 42530 samples for the first.
              if (now == 20480 || now == 20608 || now == 60032)
                  engine->setSample (noiseSound (now == 20608 ? 1 : 2, 22050 + (int) now, 32000.0));
          };
      },
      2,
      { on (0, 60), on (100, 67), on (200, 72) } },
    { "stolen voices fade",
      [] (EngineRig& rig) { windowed (rig, 0, 500.0f); },
      2,
      { on (0, 40), on (10, 41), on (20, 42), on (30, 43), on (40, 44), on (50, 45), on (60, 46), on (70, 47),
        on (80, 48), on (90, 49), on (100, 50), on (110, 51), on (120, 52), on (130, 53), on (140, 54), on (150, 55),
        on (30000, 70), on (30100, 71), on (30200, 72) } },
    { "a tiny sound read far faster than it lasts",
      [] (EngineRig& rig) {
          // 64 samples, every level filled with noise whatever the decimation makes of so short a sound.
          const auto tiny = noiseSound (2, 64, 48000.0);
          // A seed of its own makes this refill the same for every render. It has to be done
          // before setSample hands the sound to the engine.
          juce::Random random (5);
          for (auto& level : tiny->levels)
              for (int ch = 0; ch < level.getNumChannels(); ++ch)
                  for (int i = 0; i < level.getNumSamples(); ++i)
                      level.setSample (ch, i, random.nextFloat() - 0.5f);
          rig.engine->setSample (tiny);
          // 100 ms is 4800 output samples, 75 times the 64 in the sound, so grains run out of
          // material even before the tuning speeds them up.
          rig.params.length = 100.0f;
          rig.params.grains = 40.0f;
          rig.params.tune = 30.0f;
          rig.params.reverse = 0.5f;
      },
      1,
      { on (0, 60), on (2000, 96) } },
};

std::vector<float> renderEngine (const EngineCase& c)
{
    EngineRig rig (48000.0, 1);
    // Cases set only some parameters; the rest come from these defaults.
    rig.params = EngineParams();
    c.setUp (rig);
    const auto out = rig.render (c.seconds * 48000, c.midi);
    // The channels are laid end to end, so one RMS covers them all and a deviation in one channel
    // is weighed against their joint level.
    std::vector<float> all;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        all.insert (all.end(), out.getReadPointer (ch), out.getReadPointer (ch) + out.getNumSamples());
    return all;
}

void PrintTo (const EngineCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineAccuracy : public testing::TestWithParam<EngineCase>
{
};

TEST_P (EngineAccuracy, EveryPathStaysWithinTheBoundOfTheLiteralFormulas)
{
    const auto& c = GetParam();
    std::vector<float> reference;
    {
        // Here both sides run the same engine code and only the kernels differ. The inner block
        // ends the use of the reference kernels before any path is chosen.
        const ScopedKernels use (referenceKernels());
        reference = renderEngine (c);
    }
    for (auto path : availablePaths())
    {
        const ScopedKernels use (dsp::kernelsFor (path));
        expectWithinBound (renderEngine (c), reference, std::string (c.name) + ", " + dsp::kernelsFor (path).name);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineAccuracy, testing::ValuesIn (engineCases),
                          [] (const auto& param) { return testNameOf (param.param.name); });

// ------------------------------------------------------------------------------ presets, processor

std::vector<float> renderPreset (int index)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    // Every render needs the same seed; otherwise random choices could differ between the
    // reference and a path, and the comparison would measure those instead of the kernels.
    harness.processor().setRandomSeed (7);
    harness.processor().loadFactoryPreset (index);
    harness.settle();
    // The notes enter 50 ms apart and are released from 2 s on. The last release, at 110000,
    // leaves 34000 of the 144000 samples, about 0.7 s, for the sound to die away.
    const std::vector<TimedMidi> notes { noteOn (0, 60, 0.9f),    noteOn (2400, 64, 0.7f),  noteOn (4800, 67, 0.8f),
                                         noteOff (96000, 64),     noteOff (100000, 60),     noteOff (110000, 67) };
    const auto out = harness.render (48000 * 3, notes);
    std::vector<float> all (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
    // Channel 1 is read without a check, so the harness must render at least two channels.
    all.insert (all.end(), out.getReadPointer (1), out.getReadPointer (1) + out.getNumSamples());
    return all;
}

class PresetAccuracy : public testing::TestWithParam<int>
{
};

TEST_P (PresetAccuracy, EveryPathStaysWithinTheBoundOfTheLiteralFormulas)
{
    // Held until the test ends, across all its renders, each of which builds and destroys a
    // harness of its own.
    const auto keepSounds = FactorySounds::shared();
    const int index = GetParam();
    const std::string name = factoryPresets()[(size_t) index].name;
    std::vector<float> reference;
    {
        const ScopedKernels use (referenceKernels());
        reference = renderPreset (index);
    }
    for (auto path : availablePaths())
    {
        const ScopedKernels use (dsp::kernelsFor (path));
        expectWithinBound (renderPreset (index), reference, "preset " + name + ", " + dsp::kernelsFor (path).name);
    }
}

// Range leaves out its end, so the indices run from 0 to size - 1 and a preset added to the list
// is tested without a change here. Its name must still differ from the others once testNameOf has
// stripped it.
INSTANTIATE_TEST_SUITE_P (FactoryPresets, PresetAccuracy, testing::Range (0, (int) factoryPresets().size()),
                          [] (const auto& param) { return testNameOf (factoryPresets()[(size_t) param.param].name); });
} // namespace
