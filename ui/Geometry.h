#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pelimor::ui
{
// The easing s * s * (3 - 2s), with s = (x - a) / (b - a) held to 0..1.
inline float smoothstep (float a, float b, float x)
{
    const float s = juce::jlimit (0.0f, 1.0f, (x - a) / (b - a));
    return s * s * (3.0f - 2.0f * s);
}

// The point at `angle` (radians, 0 straight up, growing clockwise) on a circle about `centre`.
juce::Point<float> polarPoint (juce::Point<float> centre, float radius, float angle);
} // namespace pelimor::ui
