#include "ui/GalaxyGeometry.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
float spiralLaw (float r)
{
    return std::log (std::sqrt (r * r + 0.0169f) / 0.13f) / 0.3f;
}

const float tipLaw = spiralLaw (1.0f);
const float cosRotation = std::cos (galaxy::rotation);
const float sinRotation = std::sin (galaxy::rotation);
} // namespace

float armAngle (float r)
{
    return spiralLaw (r) - tipLaw;
}

ArmCoordinates armCoordinates (float r, float dTheta)
{
    const float pi = juce::MathConstants<float>::pi;
    const float w = dTheta / pi;
    const float c = std::floor (w + 0.5f);
    const bool armB = ((long long) c & 1) != 0;
    ArmCoordinates result;
    result.distance = (w - c) * pi * r * 0.287f;
    result.t = juce::jlimit (0.0f, 1.0f, armB ? 0.5f - 0.5f * r : 0.5f + 0.5f * r);
    return result;
}

juce::Point<float> projectDisk (float x, float y, float z, float tilt, float centreY)
{
    const float m = 1.0f / (1.0f - galaxy::perspective * y);
    const float f = (y * tilt - z) * m;
    return { (m * x * cosRotation - f * sinRotation) * galaxy::scale + galaxy::centreX,
             (f * cosRotation + m * x * sinRotation) * galaxy::scale + centreY };
}

juce::Point<float> armPointAt (float t, float tilt, float centreY)
{
    const float u = 2.0f * t - 1.0f;
    const float r = std::abs (u);
    const float theta = armAngle (r) + (u < 0.0f ? juce::MathConstants<float>::pi : 0.0f);
    return projectDisk (r * std::cos (theta), r * std::sin (theta), 0.0f, tilt, centreY);
}

DiskPoint unprojectView (float px, float py, float tilt, float centreY)
{
    DiskPoint p;
    const float X = (px - galaxy::centreX) / galaxy::scale;
    const float Y = (py - centreY) / galaxy::scale;
    p.up = Y * cosRotation - X * sinRotation;
    p.across = Y * sinRotation + X * cosRotation;

    // Above the horizon of a flat disk the denominator reaches 0; such points see no disk.
    const float denominator = galaxy::perspective * p.up + tilt;
    if (! (denominator > 1.0e-6f))
        return p;

    p.y = p.up / denominator;
    p.x = (1.0f - galaxy::perspective * p.y) * p.across;
    p.radius = std::sqrt (p.x * p.x + p.y * p.y);
    p.angle = std::atan2 (p.y, p.x);
    p.onDisk = std::isfinite (p.radius);
    return p;
}

float tiltForHeight (float height)
{
    return std::pow (juce::jmax (0.0f, height) / 372.0f, 1.3f) * 0.3f;
}

float renderScaleFor (float factor)
{
    const float s = std::round (4.0f * factor) / 4.0f;
    return s < 1.0f || ! std::isfinite (s) ? 1.0f : juce::jmin (s, 1.5f);
}
} // namespace pelimor::ui
