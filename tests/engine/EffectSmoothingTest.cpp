/*
 * Checks that the amounts of four effects approach a new target at their own speed, whatever the
 * chunk size. Each table row holds a time constant and a function that builds a fresh effect,
 * feeds it silence and returns the smoothed amount. The test runs the rows for one time constant
 * and compares the results with the closed formula.
 */
#include "engine/Air.h"
#include "engine/Echo.h"
#include "engine/ToneFilter.h"
#include "engine/Warmth.h"

#include "EffectSignals.h"

#include <gtest/gtest.h>


using namespace pelimor;
using namespace pelimor::test;

namespace
{
constexpr double rate = 48000.0;

// The smoothed amount of a prepared effect after `total` silent samples in chunks towards 1.
template <typename Effect, typename Process, typename Amount>
float afterAStep (int chunk, int total, Process&& process, Amount&& amount)
{
    Effect effect;
    effect.prepare (rate);
    std::vector<float> left ((size_t) total, 0.0f), right = left;
    inChunks (total, chunk, [&] (int pos, int n) { process (effect, left.data() + pos, right.data() + pos, n); });
    return amount (effect);
}
} // namespace

// Each effect's amount follows a step of its target through a one-pole with its own time
// constant, whatever the chunk sizes: 63 % of the way after one time constant.
TEST (EffectSmoothing, AmountsFollowTheirTargetWithTheirOwnTimeConstants)
{
    struct Row
    {
        const char* effect;
        double timeConstant; // seconds
        // The lambdas in the rows capture nothing, so they convert to this plain pointer; what
        // varies between runs has to come in as arguments.
        float (*run) (int chunk, int total);
    };
    const Row rows[] = {
        { "tone", 0.02,
          [] (int chunk, int total) {
              return afterAStep<ToneFilter> (
                  chunk, total, [] (ToneFilter& e, float* l, float* r, int n) { e.process (l, r, n, 1.0f); },
                  [] (const ToneFilter& e) { return e.smoothedAmount(); });
          } },
        { "warmth", 0.03,
          [] (int chunk, int total) {
              return afterAStep<Warmth> (
                  chunk, total, [] (Warmth& e, float* l, float* r, int n) { e.process (l, r, n, 1.0f); },
                  [] (const Warmth& e) { return e.smoothedAmount(); });
          } },
        { "echo", 1.0 / (2.0 * pi * 8.0),
          [] (int chunk, int total) {
              return afterAStep<Echo> (
                  chunk, total, [] (Echo& e, float* l, float* r, int n) { e.process (l, r, n, 1.0f, 0.25); },
                  [] (const Echo& e) { return e.smoothedMix(); });
          } },
        { "haze", 1.0 / (2.0 * pi * 8.0),
          [] (int chunk, int total) {
              return afterAStep<Air> (
                  chunk, total, [] (Air& e, float* l, float* r, int n) { e.process (l, r, n, 1.0f); },
                  [] (const Air& e) { return e.smoothedAmount(); });
          } },
    };

    for (const auto& row : rows)
    {
        const int total = (int) std::lround (row.timeConstant * rate);
        // With the echo's 955 samples in total, size 960 gives one single chunk, while warmth's
        // 1440 samples split into 960 and 480.
        for (const int chunk : { 1, 32, 120, 960 })
        {
            // Uses the rounded total, not exactly one time constant: the echo's 954.93 samples
            // become 955. The result is about 0.632.
            const double expected = 1.0 - std::exp (-(double) total / (row.timeConstant * rate));
            EXPECT_NEAR (row.run (chunk, total), expected, 1.0e-3) << row.effect << ", chunks of " << chunk;
        }
    }
}
