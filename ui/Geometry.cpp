/*
 * Converts polar to screen coordinates, subtracting the cosine because y grows downwards.
 */
#include "ui/Geometry.h"

#include <cmath>

namespace pelimor::ui
{
juce::Point<float> polarPoint (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace pelimor::ui
