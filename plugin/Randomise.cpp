/*
 * Draws a random patch and, in mode 1, a random step sequence. Both take their numbers from the
 * calling thread's one generator, so with a given seed the result depends on the order and number
 * of draws: adding, removing or moving one changes everything drawn after it. Parameters not set
 * here, such as mode, output and slices, keep their values.
 */
#include "plugin/PelimorProcessor.h"

namespace pelimor
{
juce::Random& randomiserGenerator()
{
    // One generator per thread needs no lock, but seeding it on one thread has no effect on
    // another's draws.
    thread_local juce::Random generator;
    return generator;
}

namespace
{
// The three kinds of draw; each advances the generator once.
struct Draws
{
    juce::Random& random;

    float u() { return random.nextFloat(); }
    // Gives 0 to k - 1. So chance (45) is true for 0 to 44, which is 45 draws in 100.
    int n (int k) { return random.nextInt (k); }
    bool chance (int percent) { return n (100) < percent; }
};
} // namespace

void PelimorProcessor::randomisePatch()
{
    Draws draw { randomiserGenerator() };

    // Takes a position from 0 to 1 along the parameter's range, where setPlainValue takes the
    // value in its own units.
    const auto setNormalised = [this] (const char* id, float value) {
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (value);
    };

    setNormalised ("grains", 0.30f + 0.52f * draw.u());
    setNormalised ("length", 0.18f + 0.57f * draw.u());
    setPlainValue ("division", (float) (4 + draw.n (6)));
    // The second draw can give 0 as well, so 0 comes up about 53 times in 100, not 45.
    setPlainValue ("window", draw.chance (45) ? 0.0f : (float) draw.n (7));

    {
        // Drawn in separate statements to fix their order. The result is 0 to 8 or 12 to 70, never
        // between.
        const int kind = draw.n (100);
        const float amount = draw.u();
        setPlainValue ("spray", kind < 20 ? 8.0f * amount : 12.0f + 58.0f * amount);
    }

    setPlainValue ("blur", 26.0f * draw.u());
    setPlainValue ("reverse", draw.chance (55) ? 0.0f : 20.0f + 80.0f * draw.u());
    setPlainValue ("width", 35.0f + 65.0f * draw.u());
    setPlainValue ("position", 80.0f * draw.u());

    // Overall 30% stay at 0, 49% fall between -40 and 60, and 10.5% go to each extreme.
    if (draw.chance (30))
        setPlainValue ("scan", 0.0f);
    else if (draw.n (100) < 70)
        setPlainValue ("scan", -40.0f + 100.0f * draw.u());
    else
        setPlainValue ("scan", draw.n (100) < 50 ? 100.0f : -100.0f);

    // Repeats act as weights: 0 has half the draws, -12 a quarter, 12 and 7 an eighth each.
    static constexpr float tunes[] = { 0.0f, 0.0f, 0.0f, 0.0f, -12.0f, 12.0f, -12.0f, 7.0f };
    setPlainValue ("tune", tunes[draw.n (8)]);

    setPlainValue ("harmony", draw.chance (45) ? 0.0f : 10.0f + 45.0f * draw.u());
    setPlainValue ("chord", (float) draw.n (7));
    setPlainValue ("tone", draw.chance (30) ? 0.0f : -50.0f + 78.0f * draw.u());
    setPlainValue ("warmth", 55.0f * draw.u());
    setPlainValue ("echo", draw.chance (50) ? 0.0f : 12.0f + 38.0f * draw.u());
    setPlainValue ("echotime", (float) draw.n (7));
    setPlainValue ("air", 10.0f + 70.0f * draw.u());
    setNormalised ("attack", 0.7f * draw.u());
    setNormalised ("release", 0.25f + 0.6f * draw.u());
    setPlainValue ("wind", 20.0f + 60.0f * draw.u());
    setNormalised ("windspeed", 0.15f + 0.55f * draw.u());
    setPlainValue ("windshape", (float) draw.n (3));

    for (const char* target : windTargetIds)
        setPlainValue ("wind_" + juce::String (target), 0.0f);

    // Each attempt may hit the tune target, which uses it up, or a target already set, which is
    // overwritten. So none to four targets end up with a depth, between 8 and 40 in either
    // direction.
    const int tuneTarget = windTargetIndex ("tune");
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int k = draw.n (numWindTargets);
        if (k == tuneTarget)
            continue;
        const float sign = draw.chance (50) ? 1.0f : -1.0f;
        const float depth = 8.0f + 32.0f * draw.u();
        setPlainValue ("wind_" + juce::String (windTargetIds[k]), sign * depth);
    }

    if ((int) rawValue ("mode") == 1)
        randomiseSequence();
}

void PelimorProcessor::randomiseSequence()
{
    Draws draw { randomiserGenerator() };
    // Values 0, 1 and 2 give 4, 8 and 16 slices.
    const int sliceCount = 4 << juce::jlimit (0, 2, (int) rawValue ("slices"));

    static constexpr int32_t jumps[] = { 12, 7, -12, 5, 12 };

    for (int i = 0; i < numSteps; ++i)
    {
        auto& step = steps[i];
        // The first step never rests, and it skips this draw altogether. A rest is stored as slice
        // -1.
        const bool rest = i != 0 && draw.chance (16);
        step.slice.exchange (rest ? -1 : draw.n (sliceCount));
        step.pitch.exchange (draw.chance (18) ? jumps[draw.n (5)] : 0);
        // Steps 0, 4, 8 and so on get full level; the others get 45 to 100 in fives.
        step.level.exchange (i % 4 == 0 ? 100 : 45 + 5 * draw.n (12));
        step.chance.exchange (draw.chance (22) ? 40 + 10 * draw.n (6) : 100);
    }
}
} // namespace pelimor
