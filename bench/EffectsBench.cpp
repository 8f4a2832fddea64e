/*
 * Measures the processor time of the tone, warmth, echo and air effects, alone and chained, and of
 * the wind modulator. A signal is copied, run through an effect in chunks of 128 and timed 15
 * times, and the fastest run becomes nanoseconds per stereo sample. The effects run once over a
 * test signal and once over silence that follows a loud second, which shows what their decaying
 * tails cost. Effect state carries over between the repeats of one figure, but each figure starts
 * with newly prepared effects.
 */
#include "Bench.h"

#include "engine/Air.h"
#include "engine/Echo.h"
#include "engine/ToneFilter.h"
#include "engine/Warmth.h"
#include "engine/WindModulator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
using namespace pelimor;

constexpr double rate = 48000.0;
// The signals are 2 s at 48 kHz, 96,000 samples, which is exactly 750 chunks. A length that is not
// a multiple of the chunk would leave a rest unprocessed but still counted in the per-sample
// figure.
constexpr int chunk = 128;
constexpr int seconds = 2;
constexpr int repeats = 15;

// All four are prepared on construction, so a new object starts without the tail of an earlier
// figure.
struct Effects
{
    ToneFilter tone;
    Warmth warmth;
    Echo echo;
    Air air;

    Effects()
    {
        tone.prepare (rate);
        warmth.prepare (rate);
        echo.prepare (rate);
        air.prepare (rate);
    }
};

// CPU seconds this thread spent in one call: time spent descheduled on a busy machine is left out.
template <typename Function>
double cpuSecondsOf (Function&& function)
{
    timespec start {}, end {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
    function();
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond difference may be negative and still adds up: from 1 s 900,000,000 ns to 2 s
    // 100,000,000 ns is 1 - 0.8 = 0.2 s.
    return (double) (end.tv_sec - start.tv_sec) + (double) (end.tv_nsec - start.tv_nsec) * 1.0e-9;
}

// Fastest of several runs over the same signal, in nanoseconds per stereo sample.
template <typename Process>
double nanosecondsPerSample (const std::vector<float>& source, Process&& process)
{
    std::vector<float> left, right;
    double best = 1.0e30;
    for (int r = 0; r < repeats; ++r)
    {
        // Processing overwrites the buffers, so they are filled again before each run, outside the
        // timing. Reversing the right one makes the channels differ.
        left = source;
        right = source;
        std::reverse (right.begin(), right.end());
        const double elapsed = cpuSecondsOf ([&] {
            for (size_t pos = 0; pos + chunk <= left.size(); pos += chunk)
                process (left.data() + pos, right.data() + pos, chunk);
        });
        best = std::min (best, elapsed);
    }
    // The best time is shared over the samples of one channel: 0.96 ms for 96,000 samples is 10 ns
    // per stereo sample.
    return best * 1.0e9 / (double) source.size();
}

// A 220 Hz sine with a little noise, at most about 0.35 in size. The fixed seed gives the same
// signal on each call, so the figures compare like with like.
std::vector<float> testSignal()
{
    juce::Random random (17);
    std::vector<float> signal ((size_t) (seconds * rate));
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = (double) i / rate;
        signal[i] = 0.3f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * t) + 0.1f * (random.nextFloat() - 0.5f);
    }
    return signal;
}

void runEffects (bench::Table& table, const char* section, const std::vector<float>& signal, bool warmUpTail)
{
    // Holds for the whole function, so denormals are flushed in the warm-up as well as in the
    // timed runs.
    const juce::ScopedNoDenormals noDenormals;
    const double echoSeconds = 0.375;

    // Warm-up and timing use the same process, and so the same effect objects; that is how the
    // loud second leaves its tail in the silent runs. The warm-up is 48,000 samples, or 375
    // chunks, and is not timed.
    const auto warmed = [&] (auto&& process) {
        // A loud second first, so a silent signal measures the decaying tails.
        if (warmUpTail)
        {
            auto loudLeft = testSignal(), loudRight = loudLeft;
            for (size_t pos = 0; pos + chunk <= (size_t) rate; pos += chunk)
                process (loudLeft.data() + pos, loudRight.data() + pos, chunk);
        }
        return nanosecondsPerSample (signal, process);
    };

    {
        Effects fx;
        table.add (section, "tone, dark 100 %", warmed ([&] (float* l, float* r, int n) { fx.tone.process (l, r, n, -1.0f); }), "ns/stereo sample");
    }
    {
        Effects fx;
        table.add (section, "warmth 100 %", warmed ([&] (float* l, float* r, int n) { fx.warmth.process (l, r, n, 1.0f); }), "ns/stereo sample");
    }
    {
        Effects fx;
        table.add (section, "echo 100 %, 375 ms", warmed ([&] (float* l, float* r, int n) { fx.echo.process (l, r, n, 1.0f, echoSeconds); }), "ns/stereo sample");
    }
    {
        Effects fx;
        table.add (section, "haze 100 %", warmed ([&] (float* l, float* r, int n) { fx.air.process (l, r, n, 1.0f); }), "ns/stereo sample");
    }
    {
        Effects fx;
        // The chain runs tone, warmth, echo, air on each chunk, every effect working on the output
        // of the one before.
        table.add (section, "all four at 100 %", warmed ([&] (float* l, float* r, int n) {
            fx.tone.process (l, r, n, -1.0f);
            fx.warmth.process (l, r, n, 1.0f);
            fx.echo.process (l, r, n, 1.0f, echoSeconds);
            fx.air.process (l, r, n, 1.0f);
        }), "ns/stereo sample");
    }
    {
        Effects fx;
        // With the amounts at 0 the four calls are still made, so this is what the switched-off
        // effects cost.
        table.add (section, "all four at 0 (bypassed)", warmed ([&] (float* l, float* r, int n) {
            fx.tone.process (l, r, n, 0.0f);
            fx.warmth.process (l, r, n, 0.0f);
            fx.echo.process (l, r, n, 0.0f, echoSeconds);
            fx.air.process (l, r, n, 0.0f);
        }), "ns/stereo sample");
    }
}

static bench::Registrar effects ("effects", [] (bench::Table& table) {
    runEffects (table, "effects 48k", testSignal(), false);
    // Long silence after a loud second: the tails decay with denormals flushed, as in processBlock.
    runEffects (table, "effects tail", std::vector<float> ((size_t) (seconds * rate), 0.0f), true);

    WindModulator wind;
    wind.setRandomSeed (1);
    const int chunks = 1000000;
    // One modulator serves all three shapes, so each continues from the state the previous one
    // left. A million calls in 0.02 s would be 20 ns per chunk.
    for (int shape = 0; shape < 3; ++shape)
    {
        const double elapsed = cpuSecondsOf ([&] {
            for (int i = 0; i < chunks; ++i)
                wind.advance (chunk, 12.0f, shape);
        });
        const char* names[] = { "wind advance, drift, 12 Hz", "wind advance, tide, 12 Hz", "wind advance, flares, 12 Hz" };
        table.add ("wind", names[shape], elapsed * 1.0e9 / chunks, "ns/chunk of 128");
    }
});
} // namespace
