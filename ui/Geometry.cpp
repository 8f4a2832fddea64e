#include "ui/Geometry.h"

#include <cmath>

namespace pelimor::ui
{
float smoothstep (float a, float b, float x)
{
    const float s = juce::jlimit (0.0f, 1.0f, (x - a) / (b - a));
    return s * s * (3.0f - 2.0f * s);
}

juce::Point<float> polarPoint (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace pelimor::ui
