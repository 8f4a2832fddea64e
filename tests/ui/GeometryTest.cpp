/*
 * Checks the easing curve and the polar conversion against values worked out by hand.
 */
#include "ui/Geometry.h"

#include <gtest/gtest.h>

using namespace pelimor::ui;

TEST (Geometry, Smoothstep)
{
    // At a quarter of the way t * t * (3 - 2 * t) gives 0.0625 * 2.5 = 0.15625. The last row has
    // its edges reversed: (3.5 - 4) / (2 - 4) is again 0.25.
    const struct { float a, b, x, expected; } cases[] = {
        { 0.0f, 1.0f, -1.0f, 0.0f }, { 0.0f, 1.0f, 0.0f, 0.0f },    { 0.0f, 1.0f, 0.5f, 0.5f },
        { 0.0f, 1.0f, 0.25f, 0.15625f }, { 0.0f, 1.0f, 1.0f, 1.0f }, { 0.0f, 1.0f, 3.0f, 1.0f },
        { 2.0f, 4.0f, 3.0f, 0.5f },  { 4.0f, 2.0f, 3.5f, 0.15625f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (smoothstep (c.a, c.b, c.x), c.expected, 1.0e-6f) << c.a << " " << c.b << " " << c.x;
}

TEST (Geometry, PolarPointIsClockwiseFromStraightUp)
{
    const juce::Point<float> centre (10.0f, 20.0f);
    const float pi = juce::MathConstants<float>::pi;
    // Screen y grows downwards, so straight up from y 20 by 5 is y 15.
    const struct { float angle, x, y; } cases[] = {
        { 0.0f, 10.0f, 15.0f }, { 0.5f * pi, 15.0f, 20.0f }, { pi, 10.0f, 25.0f }, { -0.5f * pi, 5.0f, 20.0f },
    };
    for (const auto& c : cases)
    {
        const auto p = polarPoint (centre, 5.0f, c.angle);
        EXPECT_NEAR (p.x, c.x, 1.0e-5f);
        EXPECT_NEAR (p.y, c.y, 1.0e-5f);
    }
}
