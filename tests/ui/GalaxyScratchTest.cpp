/*
 * Prints how long the galaxy view's drawing and ticking take, first under a load of sixteen
 * voices, full wind and steady grains, then after that load is gone; it asserts nothing about the
 * times. The load must run before the first figures, and the voices and wind must be cleared
 * before the idle ones.
 */
#include "GalaxyTestSupport.h"
#include <gtest/gtest.h>
#include <chrono>
#include <algorithm>
using namespace pelimor;
// Gives the fastest run and the median, which for an even count is the upper middle one: v[20] of
// 40. n must be at least 1.
template <typename F> std::pair<double,double> timing (F f, int n = 40) { std::vector<double> v; for (int i = 0; i < n; ++i) { auto t0 = std::chrono::steady_clock::now(); f(); v.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count()); } std::sort (v.begin(), v.end()); return { v[0], v[v.size()/2] }; }
#define SHOW(name, expr) { auto t = expr; printf ("%-16s min %.2f median %.2f ms\n", name, t.first, t.second); }
TEST (GalaxyScratch, Saturated)
{
    test::GalaxyRig rig;
    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.setParameter ("wind", 100.0f);
    rig.processor.windAmountDisplay = 1.0f;
    for (int v = 0; v < 16; ++v)
        rig.setVoice (v, 40 + 3 * v, (float) v / 16.0f, 0.8f, v + 1);
    int counter = 0;
    // 37 shares no factor with 1000, so the positions 0, 0.037, 0.074 and on visit 1000 different
    // places before they repeat.
    auto feed = [&] { for (int i = 0; i < 256; ++i, ++counter) rig.queue.push (test::grainAt ((float) ((counter * 37) % 1000) / 1000.0f, 0.3f + (counter % 5) * 0.15f, (float) (counter % 8), counter % 4 == 0, ((counter % 11) - 5) * 0.1f, 0.1f + (counter % 7) * 0.12f)); };
    for (int i = 0; i < 60; ++i) { feed(); rig.ticks (1); }
    auto probe = rig.probe();
    SHOW ("compose", timing ([&] { probe.compose (0.0f); }));
    SHOW ("arms", timing ([&] { probe.renderArms(); }));
    SHOW ("background", timing ([&] { probe.renderBackground(); }, 5));
    SHOW ("tick", timing ([&] { feed(); rig.ticks (1); }, 90));
    rig.setParameter ("wind", 0.0f);
    for (int v = 0; v < 16; ++v) rig.setVoice (v, -1, 0, 0, v + 1);
    rig.processor.windAmountDisplay = 0.0f;
    // About 6.7 seconds of view time, so that what the load left behind can settle.
    rig.ticks (200);
    SHOW ("idle compose", timing ([&] { probe.compose (0.0f); }));
    SHOW ("idle tick", timing ([&] { rig.ticks (1); }, 90));
}
