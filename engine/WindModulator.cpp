/*
 * Produces slowly moving values between -1 and 1 for the wind targets. drawCurves gives each
 * modulator random points, a start phase and a rate; advance then moves the phases once per chunk,
 * shifts in new points as cycles wrap, and shapes phase and points into an output.
 */
#include "engine/WindModulator.h"

#include <cmath>

namespace pelimor
{
namespace
{
// After this many wraps in one step every point has been redrawn, so further wraps change nothing
// but the generator's position.
constexpr int maxPointShifts = 4;
} // namespace

WindModulator::WindModulator()
{
    drawCurves();
}

void WindModulator::setRandomSeed (juce::int64 seed)
{
    rng.setSeed (seed);
    drawCurves();
}

void WindModulator::drawCurves()
{
    for (auto& m : modulators)
    {
        m.phase = 0.0;
        m.rate = 1.0;
        m.output = 0.0f;
    }

    for (auto& m : modulators)
    {
        // The order of draws (points, phase, rate, one modulator after another) decides which
        // random number lands where, so changing it changes what a given seed produces.
        for (auto& point : m.points)
            point = randomPoint();
        m.phase = rng.nextDouble();
        m.rate = 0.8 + 0.4 * rng.nextDouble();
    }
}

void WindModulator::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void WindModulator::advance (int numSamples, float speedHz, int shape)
{
    double increment = (double) ((float) numSamples * speedHz) / sampleRate;
    if (! std::isfinite (increment))
        increment = 0.0;

    const float k = std::exp (-(float) numSamples / (float) (sampleRate * 0.02));
    const float e = 1.0f - k;

    for (int i = 0; i < numModulators; ++i)
    {
        auto& m = modulators[i];
        // Tide leaves out the individual rates, so its modulators keep their phase offsets to one
        // another.
        m.phase += increment * (shape == tide ? 1.0 : m.rate);

        if (m.phase >= 1.0)
        {
            // A phase of 2.3 means two wraps: the points shift twice and 0.3 remains.
            const double wraps = std::floor (m.phase);
            const int shifts = wraps < (double) maxPointShifts ? (int) wraps : maxPointShifts;
            m.phase -= wraps;

            for (int s = 0; s < shifts; ++s)
            {
                m.points[0] = m.points[1];
                m.points[1] = m.points[2];
                m.points[2] = m.points[3];
                m.points[3] = randomPoint();
            }
        }

        const float t = (float) m.phase;
        float v;

        if (shape == tide)
        {
            v = std::sin (((float) i * 0.618f + t) * 6.2831855f);
        }
        else if (shape == flares)
        {
            // Eases with a 20 ms time constant towards a point that is replaced at each wrap.
            v = m.output + (m.points[1] - m.output) * e;
        }
        else
        {
            const float p0 = m.points[0], p1 = m.points[1], p2 = m.points[2], p3 = m.points[3];
            // Catmull-Rom cubic: it equals p1 at t = 0 and p2 at t = 1, so the curve stays
            // continuous when the points shift. It can overshoot them, hence the clamp below.
            v = 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t
                        + (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
        }

        m.output = juce::jlimit (-1.0f, 1.0f, v);
    }
}
} // namespace pelimor
