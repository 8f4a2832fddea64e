#include "engine/Air.h"
#include "engine/Echo.h"
#include "engine/ToneFilter.h"
#include "engine/Warmth.h"

#include "EffectSignals.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pelimor;
using namespace pelimor::test;

// Each effect's amount follows a step of its target through a one-pole with its own time
// constant, whatever the chunk sizes: 63 % of the way after one time constant.
TEST (EffectSmoothing, AmountsFollowTheirTargetWithTheirOwnTimeConstants)
{
    const double rate = 48000.0;
    struct Row
    {
        const char* effect;
        double timeConstant; // seconds
        std::function<float (int chunk, int total)> run; // smoothed amount after `total` samples towards 1
    };
    const Row rows[] = {
        { "tone", 0.02,
          [rate] (int chunk, int total) {
              ToneFilter tone;
              tone.prepare (rate);
              std::vector<float> x ((size_t) total, 0.0f);
              inChunks (total, chunk, [&] (int pos, int n) { tone.process (x.data() + pos, x.data() + pos, n, 1.0f); });
              return tone.smoothedAmount();
          } },
        { "warmth", 0.03,
          [rate] (int chunk, int total) {
              Warmth warmth;
              warmth.prepare (rate);
              std::vector<float> x ((size_t) total, 0.0f);
              inChunks (total, chunk, [&] (int pos, int n) { warmth.process (x.data() + pos, x.data() + pos, n, 1.0f); });
              return warmth.smoothedAmount();
          } },
        { "echo", 1.0 / (2.0 * pi * 8.0),
          [rate] (int chunk, int total) {
              Echo echo;
              echo.prepare (rate);
              std::vector<float> l ((size_t) total, 0.0f), r = l;
              inChunks (total, chunk, [&] (int pos, int n) { echo.process (l.data() + pos, r.data() + pos, n, 1.0f, 0.25); });
              return echo.smoothedMix();
          } },
        { "haze", 1.0 / (2.0 * pi * 8.0),
          [rate] (int chunk, int total) {
              Air air;
              air.prepare (rate);
              std::vector<float> l ((size_t) total, 0.0f), r = l;
              inChunks (total, chunk, [&] (int pos, int n) { air.process (l.data() + pos, r.data() + pos, n, 1.0f); });
              return air.smoothedAmount();
          } },
    };

    for (const auto& row : rows)
    {
        const int total = (int) std::lround (row.timeConstant * rate);
        for (const int chunk : { 1, 32, 120, 960 })
        {
            const double expected = 1.0 - std::exp (-(double) total / (row.timeConstant * rate));
            EXPECT_NEAR (row.run (chunk, total), expected, 1.0e-3) << row.effect << ", chunks of " << chunk;
        }
    }
}
