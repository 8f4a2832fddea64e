#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pelimor::ui
{
// The easing s * s * (3 - 2s), with s = (x - a) / (b - a) held to 0..1.
float smoothstep (float a, float b, float x);

// The point at `angle` (radians, 0 straight up, growing clockwise) on a circle about `centre`.
juce::Point<float> polarPoint (juce::Point<float> centre, float radius, float angle);
} // namespace pelimor::ui
